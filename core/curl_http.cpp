/*
 * Blocking libcurl client: Perform guards against overlapping use, prepares the easy handle and
 * header list, sets the options, lets subclasses add method options and hooks, runs easy_perform
 * and turns any failure into errorText_. The handle and header list are made on first use and kept
 * between transfers until Cleanup(false) or destruction. Static callbacks forward libcurl's write
 * and debug calls to the object given as their user pointer, and verbose headers pass through
 * RedactHeaders.
 */
#include "core/curl_http.h"

#include <cctype>
#include <sstream>

#include "core/debug_str.h"
#include "core/text_util.h"
#include "platform/win32/debug_output.h"

namespace {

std::wstring CurlMessage(const CurlLibrary& curl, CURLcode code) {
  return AnsiToWide(std::string(curl.easy_strerror(code)));
}

// user is the object given as CURLOPT_WRITEDATA; returning fewer bytes than offered makes libcurl
// fail the transfer.
size_t CurlWriteCallback(char* data, size_t size, size_t count, void* user) {
  return static_cast<CCurlHttpBase*>(user)->OnWrite(data, size, count);
}

int CurlAbortCallback(void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0;
}

int CurlDebugCallback(CURL*, curl_infotype type, char* data, size_t size, void* user) {
  static_cast<CCurlHttpBase*>(user)->OnDebug(type, data, size);
  return 0;
}

// prefix must be lowercase, as only the tested text is folded: "Cookie:" and "COOKIE:" both match
// "cookie:".
bool StartsWithNoCase(const std::string& s, const char* prefix) {
  for (size_t i = 0; prefix[i]; ++i)
    if (i >= s.size() || std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

// Header lines with the values of credentials and cookies replaced, and request lines
// without their query text.
std::string RedactHeaders(const std::string& block) {
  std::istringstream in(block);
  std::string line, out;
  while (std::getline(in, line)) {
    const bool cr = !line.empty() && line.back() == '\r';
    if (cr) line.pop_back();
    for (const char* name : {"cookie:", "set-cookie:", "authorization:", "proxy-authorization:"}) {
      if (StartsWithNoCase(line, name)) {
        // Keeps the name as written and drops its value: "Cookie: a=b" becomes "Cookie:
        // [removed]".
        line = line.substr(0, std::string(name).size()) + " [removed]";
        break;
      }
    }
    const size_t q = line.find('?');
    const size_t sp = line.find(' ');
    // A request line such as "GET /a?k=v HTTP/1.1" becomes "GET /a?[removed] HTTP/1.1": the first
    // blank must come before the '?' and an " HTTP/" must be present.
    if (q != std::string::npos && sp != std::string::npos && sp < q && line.find(" HTTP/") != std::string::npos)
      line = line.substr(0, q + 1) + "[removed]" + line.substr(line.find(" HTTP/"));
    out += line;
    out += cr ? "\r\n" : "\n";
  }
  return out;
}

}  // namespace

CCurlHttpBase::CCurlHttpBase(const std::string& address, int, uint32_t connectTimeoutMs, uint32_t totalTimeoutMs) {
  CCurlHttpBase::Init();
  address_ = address;
  connectTimeoutMs_ = connectTimeoutMs;
  totalTimeoutMs_ = totalTimeoutMs;
  verbose_ = false;
}

CCurlHttpBase::~CCurlHttpBase() { Cleanup(false); }

void CCurlHttpBase::Init() {
  curlLib_ = nullptr;
  curl_ = nullptr;
  headers_ = nullptr;
  connectTimeoutMs_ = 0;
  totalTimeoutMs_ = 0;
  verbose_ = false;
  inTransfer_ = false;
}

void CCurlHttpBase::ResetResponse() {
  errorText_.clear();
  // Cleanup(true) does nothing here, so the easy handle and the header list, added lines included,
  // carry over to the next transfer.
  Cleanup(true);
  response_.clear();
}

bool CCurlHttpBase::OpenCurl() {
  if (curlLib_) return true;
  std::string why;
  curlLib_ = OpenCurlLibrary(&why);
  if (!curlLib_) {
    errorText_ =
        L"Error:无法加载" + AnsiToWide(kCurlLibraryFile) + L"(" + AnsiToWide(why) + L"),CCurlHttpBase::OpenCurl";
  }
  return curlLib_ != nullptr;
}

bool CCurlHttpBase::initCurl() {
  if (!OpenCurl()) return false;
  // An existing handle is reused with the options of its last transfer; SetOptions sets most of
  // them again each time.
  if (!curl_) curl_ = curlLib_->easy_init();
  if (!curl_) {
    SetErrorText(L"Error:无法初始化curl,CCurlHttpBase::initCurl");
    return false;
  }
  return true;
}

bool CCurlHttpBase::InitHeaders() {
  if (headers_) return true;
  if (!OpenCurl()) return false;
  curl_slist* list = curlLib_->slist_append(nullptr, "Connection: keep-alive");
  curl_slist* more = list ? curlLib_->slist_append(list, "Cache-Control: no-cache") : nullptr;
  // When the second append fails the first line is freed and headers_ stays null, so the next call
  // builds the list afresh.
  if (!more) {
    curlLib_->slist_free_all(list);
    return false;
  }
  headers_ = more;
  return true;
}

bool CCurlHttpBase::AddHeader(const char* line) {
  if (!line || !InitHeaders()) return false;
  curl_slist* list = curlLib_->slist_append(headers_, line);
  if (!list) return false;
  headers_ = list;
  return true;
}

void CCurlHttpBase::FreeHeaders() {
  if (headers_) curlLib_->slist_free_all(headers_);
  headers_ = nullptr;
}

void CCurlHttpBase::Cleanup(bool keep) {
  if (keep) return;
  FreeHeaders();
  if (curl_) curlLib_->easy_cleanup(curl_);
  curl_ = nullptr;
}

bool CCurlHttpBase::Prepare() {
  ResetResponse();
  return initCurl() && InitHeaders();
}

bool CCurlHttpBase::Request() { return Perform(); }

bool CCurlHttpBase::Perform() {
  bool idle = false;
  if (!inTransfer_.compare_exchange_strong(idle, true)) {
    // Re-entered from inside this object's own transfer: the running transfer stays, this
    // call fails.
    errorText_ = L"Error:请求正在进行,CCurlHttpBase::Perform";
    return false;
  }
  // Clears inTransfer_ on every return path below; a call from another thread during a transfer
  // fails at the exchange the same way.
  struct ClearFlag {
    std::atomic<bool>& flag;
    ~ClearFlag() { flag = false; }
  } clear{inTransfer_};

  // Prepare comes first because it clears the old response and makes sure of the handle and
  // headers that the option steps use.
  if (!Prepare() || !SetOptions() || !SetMethodOptions() || !PrePerform()) return false;
  const CURLcode code = curlLib_->easy_perform(curl_);
  // PostPerform runs even for a failed transfer, so subclasses see every code; its result counts
  // only when libcurl succeeded.
  const bool post = PostPerform(code);
  if (code != CURLE_OK) {
    const std::wstring message = CurlMessage(*curlLib_, code);
    // A text set during the transfer, such as OnWrite's size error, comes first, with libcurl's
    // message after a CR LF.
    errorText_ = errorText_.empty() ? message : errorText_ + L"\r\n" + message;
    return false;
  }
  return post;
}

bool CCurlHttpBase::SetOptions() {
  CURLcode code = CURLE_OK;
  // Keeps the first failing code and skips every later set, so the reported message is that of the
  // first refusal.
  auto set = [&](CURLoption option, auto value) {
    if (code == CURLE_OK) code = curlLib_->SetOption(curl_, option, value);
  };
  set(CURLOPT_PROXY, proxy_.empty() ? static_cast<const char*>(nullptr) : proxy_.c_str());
  if (verbose_) {
    set(CURLOPT_VERBOSE, 1L);
    set(CURLOPT_DEBUGFUNCTION, &CurlDebugCallback);
    set(CURLOPT_DEBUGDATA, static_cast<void*>(this));
  } else {
    set(CURLOPT_VERBOSE, 0L);
    set(CURLOPT_DEBUGFUNCTION, static_cast<curl_debug_callback>(nullptr));
    set(CURLOPT_DEBUGDATA, static_cast<void*>(nullptr));
  }
  url_ = NormalizeUrlForCurl(address_);
  set(CURLOPT_URL, url_.c_str());
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(CURLOPT_READFUNCTION, static_cast<curl_read_callback>(nullptr));
  set(CURLOPT_WRITEFUNCTION, &CurlWriteCallback);
  set(CURLOPT_WRITEDATA, static_cast<void*>(this));
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  if (!caFile_.empty()) set(CURLOPT_CAINFO, caFile_.c_str());
  set(CURLOPT_NOSIGNAL, 1L);
  if (connectTimeoutMs_ != 0) set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeoutMs_));
  // With no total limit, a rate below 1 byte per second for 60 seconds ends the transfer.
  if (totalTimeoutMs_ != 0) {
    set(CURLOPT_TIMEOUT_MS, static_cast<long>(totalTimeoutMs_));
  } else {
    // No overall limit, but a stalled peer cannot hold the thread forever.
    set(CURLOPT_LOW_SPEED_LIMIT, 1L);
    set(CURLOPT_LOW_SPEED_TIME, 60L);
  }
  set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxResponseSize_));
  // NOPROGRESS 0 makes libcurl call the progress callback that reads the flag; without a flag
  // progress calls stay off.
  if (abort_) {
    set(CURLOPT_XFERINFOFUNCTION, &CurlAbortCallback);
    set(CURLOPT_XFERINFODATA, const_cast<void*>(static_cast<const void*>(abort_)));
    set(CURLOPT_NOPROGRESS, 0L);
  } else {
    set(CURLOPT_NOPROGRESS, 1L);
  }
  if (headers_) set(CURLOPT_HTTPHEADER, headers_);
  if (code != CURLE_OK) {
    errorText_ = CurlMessage(*curlLib_, code);
    return false;
  }
  return true;
}

bool CCurlHttpPost::SetMethodOptions() {
  // POSTFIELDS points at body without copying it, so body must stay unchanged until Perform
  // returns.
  CURLcode code = curlLib_->SetOption(curl_, CURLOPT_POST, 1L);
  if (code == CURLE_OK) code = curlLib_->SetOption(curl_, CURLOPT_POSTFIELDS, body.c_str());
  if (code != CURLE_OK) {
    errorText_ = CurlMessage(*curlLib_, code);
    return false;
  }
  return true;
}

size_t CCurlHttpBase::OnWrite(const char* data, size_t size, size_t count) {
  const size_t bytes = size * count;
  if (bytes == 0) return 0;  // nothing to take: not an error
  if (!data) return 0;  // fails the transfer with a write error
  // Checked against the running total, as a body of unannounced length arrives in pieces;
  // returning 0 turns the limit into a libcurl write error.
  if (response_.size() + bytes > maxResponseSize_) {
    errorText_ = L"Error:响应过大,CCurlHttpBase::OnWrite";
    return 0;
  }
  response_.append(data, bytes);
  return bytes;
}

void CCurlHttpBase::OnDebug(curl_infotype type, const char* data, size_t size) {
  std::string text;
  switch (type) {
    case CURLINFO_TEXT:
      text.assign(data, size);
      break;
    case CURLINFO_HEADER_IN:
    case CURLINFO_HEADER_OUT:
      text = RedactHeaders(std::string(data, size));
      break;
    default:  // bodies and TLS records may carry tokens: only their size is logged
      text = "[" + std::to_string(size) + " bytes]";
      break;
  }
  CDebugStr line(true);
  line.Write(static_cast<int>(type), AnsiToWide(text));
  OutputDebugStringW(L"\r\n");
}

long CCurlHttpBase::ResponseCode() const {
  long code = 0;
  if (curl_) curlLib_->easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &code);
  return code;
}
