/*
 * Prepares a finished crash-report record outside any crash and, at a crash, hands it to a forked
 * posting program over a socket pair. Publish rebuilds the record under mutex_ whenever
 * SetReportTarget or FillFormFields changes something, and swaps it in through an atomic pointer
 * so OnDumpCatched reads it without locking. The helpers in the anonymous namespace serve the
 * signal handler and use only send, nanosleep and stack buffers. In the posting program,
 * ParseCrashReportRecord reads the lines back, BuildCrashReportBody makes the form body, and
 * PostCrashReport sends it.
 */
#include "online/dump_catch_upload.h"

#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "core/child_process.h"
#include "core/curl_http.h"
#include "core/text_util.h"
#include "core/url_parts.h"
#include "online/user_service_mgr.h"
#include "platform/win32/debug_output.h"
#include "platform/win32/message_box.h"

// Passed to execve so the posting program inherits the crashed process's environment.
extern char** environ;

namespace {

constexpr uint32_t kConnectTimeoutMs = 10000;
constexpr uint32_t kTotalTimeoutMs = 30000;

// Set through SetProgramCrashObserver; while it is null, RefreshCrashReportFields does nothing.
CBLLDumpCatchUpload* g_programObserver = nullptr;

// ---- What the signal handler may call: no allocation, no lock, no stdio.

bool SendAll(int fd, const char* data, size_t size) {
  // send may write only part of the buffer, so the loop resumes where it stopped. It retries after
  // EINTR and gives up on other errors or a zero return; MSG_NOSIGNAL keeps a closed peer from
  // raising SIGPIPE.
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

size_t Length(const char* text) {
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

bool SendText(int fd, const char* text) { return SendAll(fd, text, Length(text)); }

// "name=<hex digits>\n".
bool SendHexLine(int fd, const char* name, uint64_t value) {
  char line[48];
  size_t n = 0;
  while (name[n] && n < 16) line[n] = name[n], ++n;
  line[n++] = '=';
  char digits[16];
  int count = 0;
  // Digits come out least significant first and are reversed while copying, and do-while yields
  // "0" for zero: code 0x1b gives "code=1b\n".
  do {
    digits[count++] = "0123456789abcdef"[value & 15];
    value >>= 4;
  } while (value != 0);
  while (count > 0) line[n++] = digits[--count];
  line[n++] = '\n';
  return SendAll(fd, line, n);
}

// "text=" and the text with every byte but letters and digits percent-encoded, "\n".
bool SendEncodedText(int fd, const char* text) {
  if (!SendText(fd, "text=")) return false;
  // Each input byte takes at most three output bytes, so "a b" becomes "a%20b".
  char chunk[3 * 128];
  size_t n = 0;
  for (const char* p = text ? text : ""; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      chunk[n++] = static_cast<char>(c);
    } else {
      chunk[n++] = '%';
      chunk[n++] = "0123456789ABCDEF"[c >> 4];
      chunk[n++] = "0123456789ABCDEF"[c & 15];
    }
    // The chunk is flushed while fewer than three bytes remain free, so the next encoded byte and
    // the final '\n' always fit.
    if (n + 3 > sizeof chunk) {
      if (!SendAll(fd, chunk, n)) return false;
      n = 0;
    }
  }
  chunk[n++] = '\n';
  return SendAll(fd, chunk, n);
}

void SleepMs(long ms) {
  // Milliseconds are split into seconds and nanoseconds: 1250 gives {1, 250000000}. nanosleep
  // writes the time left back into t, so an interrupted sleep continues only for the rest.
  timespec t{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

std::string Encoded(const std::string& value) { return UrlEncode(value, false); }

}  // namespace

bool CBLLDumpCatchUpload::SetReportTarget(const std::string& crashLogUrl, const std::string& posterPath) {
  std::lock_guard<std::mutex> lock(mutex_);
  // An empty address is accepted but still clears the record. A refused address also clears it and
  // returns false.
  const bool accepted = crashLogUrl.empty() || IsSecureOrLoopbackUrl(crashLogUrl);
  if (!accepted) OutputDebugStringW(L"Crash reports: the address is neither https nor local; none is sent\n");
  url_ = accepted ? crashLogUrl : std::string();
  poster_ = posterPath;
  Publish();
  return accepted;
}

void CBLLDumpCatchUpload::FillFormFields(const char* vform, const char* uid, const char* mcode) {
  std::lock_guard<std::mutex> lock(mutex_);
  form_["vform"] = vform ? vform : "";
  form_["uid"] = uid ? uid : "";
  form_["mcode"] = mcode ? mcode : "";
  Publish();
}

std::map<std::string, std::string> CBLLDumpCatchUpload::Form() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return form_;
}

// The record is the poster's path, a NUL, then the lines the posting program reads.
void CBLLDumpCatchUpload::Publish() {
  // Without an address or a poster path the record pointer is nulled, so a crash sends nothing.
  if (url_.empty() || poster_.empty()) {
    record_ = nullptr;
    return;
  }
  // Layout: the poster path, a NUL, then "url=…\nvform=…\nuid=…\nmcode=…\n", with a missing field
  // written as an empty value.
  std::string record = poster_;
  record.push_back('\0');
  record += "url=" + Encoded(url_) + "\n";
  for (const char* field : {"vform", "uid", "mcode"}) {
    const auto it = form_.find(field);
    record += std::string(field) + "=" + Encoded(it == form_.end() ? std::string() : it->second) + "\n";
  }
  // Every record stays allocated in records_ until the destructor. A pointer a crashing thread has
  // already loaded therefore stays valid while a later Publish replaces record_.
  records_.push_back(new std::string(std::move(record)));
  record_ = records_.back();
}

CBLLDumpCatchUpload::~CBLLDumpCatchUpload() {
  record_ = nullptr;
  for (const std::string* r : records_) delete r;
}

int CBLLDumpCatchUpload::OnDumpCatched(const DumpExceptionInfo* info, const char* text) {
  // fetch_add returns the earlier count, so only the first crash of the run goes on; later or
  // concurrent calls return 1 at once.
  if (reportsSent_.fetch_add(1) != 0) return 1;
  const std::string* record = record_.load();
  if (!record) return 1;  // no address: nothing is sent, no box shows
  const char* poster = record->c_str();
  // The path ends at the embedded NUL, so its length comes from Length and not size(). The lines
  // to send start one byte after it.
  const size_t pathLength = Length(poster);
  int fds[2];
  // SOCK_CLOEXEC keeps the parent's end out of the exec'd program. _Fork, unlike fork, runs no
  // atfork handlers, and the child's end becomes its standard input through dup2.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return 1;
  const pid_t pid = _Fork();
  if (pid == 0) {
    ::dup2(fds[1], 0);
    ::syscall(SYS_close_range, 3u, ~0u, 0u);
    // If execve fails, _exit(127) ends the child without running exit handlers.
    char* const argv[] = {const_cast<char*>(poster), nullptr};
    ::execve(poster, argv, environ);
    ::_exit(127);
  }
  ::close(fds[1]);
  // The parent closes the child's end first, so a poster that died makes send fail instead of
  // block.
  if (pid < 0) {
    ::close(fds[0]);
    return 1;
  }
  // The record's lines go first, then the encoded text, then the four numbers only when the
  // catcher gave info. Closing the socket afterwards marks the end of the input.
  bool sent = SendAll(fds[0], poster + pathLength + 1, record->size() - pathLength - 1) && SendEncodedText(fds[0], text);
  if (sent && info) {
    sent = SendHexLine(fds[0], "code", info->code) && SendHexLine(fds[0], "flags", info->flags) &&
           SendHexLine(fds[0], "address", reinterpret_cast<uintptr_t>(info->address)) &&
           SendHexLine(fds[0], "params", info->numberParameters);
  }
  ::close(fds[0]);
  // The poster posts (30 s at most) and shows its box; the crashed process waits for it, but
  // not for good.
  for (long waited = 0; waited < kPosterWaitSeconds * 1000L; waited += 50) {
    int status = 0;
    // The loop polls with WNOHANG every 50 ms, at most 2400 times for 120 s. It stops once the
    // child is reaped or waitpid fails other than with EINTR.
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) break;
    SleepMs(50);
  }
  return 1;
}

void SetProgramCrashObserver(CBLLDumpCatchUpload* observer) { g_programObserver = observer; }

CBLLDumpCatchUpload* ProgramCrashObserver() { return g_programObserver; }

void RefreshCrashReportFields() {
  CUserServiceMgr* bridge = CUserServiceMgr::Existing();
  // Nothing happens before an observer is set or while no bridge exists.
  if (!g_programObserver || !bridge) return;
  IUserServiceUpdateInfo* update = bridge->GetUpdateInfo();
  IUserServiceUserInfo* user = bridge->GetUserInfo();
  // The WideToUtf8 temporaries live until the end of the full expression, so the c_str pointers
  // stay valid while FillFormFields copies them into form_.
  g_programObserver->FillFormFields(update ? WideToUtf8(update->GetVersionInfo()).c_str() : "",
                                    user ? WideToUtf8(user->GetUserId()).c_str() : "",
                                    update ? WideToUtf8(update->GetMachineCode()).c_str() : "");
}

std::string FormatExceptionText(uint32_t code, uint32_t flags, const std::string& systemName, const void* address,
                                uint32_t numberParameters) {
  // The 016 and PRIXPTR give the address as 16 upper-case hex digits; signal 11 shows as
  // "ExceptionCode:0x0000000b".
  const char* format =
      "ExceptionCode:0x%08x,ExceptionFlags:0x%08x,SysName:%s,ExceptionAddress:0x%016" PRIXPTR
      ",NumberParameters:0x%08x\n\n\n";
  const uintptr_t at = reinterpret_cast<uintptr_t>(address);
  // The first snprintf only measures. The buffer gets one more byte for the NUL that snprintf
  // writes, and resize then drops it.
  const int n = std::snprintf(nullptr, 0, format, code, flags, systemName.c_str(), at, numberParameters);
  if (n < 0) return {};
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), format, code, flags, systemName.c_str(), at, numberParameters);
  out.resize(static_cast<size_t>(n));
  return out;
}

// Lines without '=' and unknown names are skipped, and a repeated name overwrites the earlier
// value. Any of the four number lines sets hasInfo, and the numbers not given stay 0.
bool ParseCrashReportRecord(const std::string& bytes, CrashReportRecord& record) {
  record = CrashReportRecord{};
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find('\n', pos);
    if (end == std::string::npos) end = bytes.size();
    const std::string line = bytes.substr(pos, end - pos);
    pos = end + 1;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string name = line.substr(0, eq), value = line.substr(eq + 1);
    if (name == "url") record.url = PercentDecode(value);
    else if (name == "vform" || name == "uid" || name == "mcode") record.fields[name] = PercentDecode(value);
    else if (name == "text") record.text = PercentDecode(value);
    else if (name == "code" || name == "flags" || name == "address" || name == "params") {
      // Base 16: "1b" gives 27, and an unreadable value gives 0.
      const unsigned long long number = std::strtoull(value.c_str(), nullptr, 16);
      record.hasInfo = true;
      if (name == "code") record.info.code = static_cast<uint32_t>(number);
      if (name == "flags") record.info.flags = static_cast<uint32_t>(number);
      if (name == "address") record.info.address = reinterpret_cast<void*>(static_cast<uintptr_t>(number));
      if (name == "params") record.info.numberParameters = static_cast<uint32_t>(number);
    }
  }
  // A record without an address is refused, even when other lines were read.
  return !record.url.empty();
}

std::string BuildCrashReportBody(const CrashReportRecord& record, const std::string& systemName) {
  std::string exception = AnsiToUtf8(record.text);
  if (record.hasInfo)
    exception += FormatExceptionText(record.info.code, record.info.flags, systemName, record.info.address,
                                     record.info.numberParameters);
  std::map<std::string, std::string> form;
  form["exception"] = Encoded(exception);
  // A missing field becomes an empty value, so all four keys always reach BuildQueryString.
  for (const char* field : {"mcode", "uid", "vform"}) {
    const auto it = record.fields.find(field);
    form[field] = Encoded(it == record.fields.end() ? std::string() : it->second);
  }
  return BuildQueryString(form);
}

bool PostCrashReport(const CrashReportRecord& record) {
  // The address read from the record is checked again here, apart from the check in
  // SetReportTarget.
  if (!IsSecureOrLoopbackUrl(record.url)) {
    OutputDebugStringW(L"Crash report: the address is neither https nor local; nothing is sent\n");
    return false;
  }
  CCurlHttpPost post(record.url, 0, kConnectTimeoutMs, kTotalTimeoutMs);
  post.SetMaxResponseSize(64 * 1024);
  post.body = BuildCrashReportBody(record, WideToUtf8(GetWindowsVersionName()));
  if (post.Request()) {
    OutputDebugStringW(FormatWString(L"Crash report: posted, HTTP %ld\n", post.ResponseCode()).c_str());
    // With no owner window, both boxes are system-modal so they show even though the crashed
    // program's windows may be gone.
    MessageBoxW(nullptr, Utf8ToWide(post.Response()).c_str(), L"提示", MB_OK | MB_SYSTEMMODAL);
    return true;
  }
  OutputDebugStringW((L"Crash report: not posted, " + post.GetErrorText() + L"\n").c_str());
  MessageBoxW(nullptr, post.GetErrorText().c_str(), L"错误", MB_OK | MB_SYSTEMMODAL);
  return false;
}
