/*
 * Wraps MediaInfoLib's C interface. Load binds its five entry points once with dlopen and dlsym.
 * Query opens a fresh MediaInfo object for each call, reads one text value and frees the object,
 * and the Get functions turn that text into seconds or kbit/s. The free functions go through the
 * process-wide instance.
 */
#include "media/mediainfo_query.h"

#include <dlfcn.h>

#include <charconv>
#include <cstdlib>

#include "core/thread_locale.h"
#include "media/metadata_tags.h"

namespace {

// MediaInfoLib's stream kinds and info kinds.
constexpr int kStreamGeneral = 0;
constexpr int kStreamVideo = 1;
constexpr int kStreamAudio = 2;
constexpr int kInfoName = 0;
constexpr int kInfoText = 1;

// The text as a 64-bit integer; text that is no number reads as 0.
long long TextToInt64(const std::wstring& text) {
  std::string narrow;
  for (wchar_t c : text) {
    // Only the ASCII prefix is kept, and from_chars reads its leading digits: "128000" gives
    // 128000, "128 kb/s" gives 128, and a leading space or an empty text gives 0.
    if (c <= 0 || c >= 0x80) break;
    narrow.push_back(static_cast<char>(c));
  }
  long long value = 0;
  const auto [ptr, ec] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), value);
  return ec == std::errc() ? value : 0;
}

template <typename F>
void Bind(void* handle, const char* name, F& target) {
  // dlsym yields null for a missing symbol; IsLoaded then reports false and every Query returns
  // empty.
  target = reinterpret_cast<F>(dlsym(handle, name));
}

}  // namespace

MCMediaInfoLib::MCMediaInfoLib(std::string libraryName) : name_(std::move(libraryName)) {}

MCMediaInfoLib::~MCMediaInfoLib() {
  if (handle_) dlclose(handle_);
}

MCMediaInfoLib& MCMediaInfoLib::Instance() {
  // The instance is made once as a function-local static and is never deleted, so the library
  // stays loaded until the process ends.
  static MCMediaInfoLib* instance = [] {
    const char* name = std::getenv("QXPDF_MEDIAINFO_LIBRARY");
    return new MCMediaInfoLib(name && *name ? name : "libmediainfo.so.0");
  }();
  return *instance;
}

void MCMediaInfoLib::Load() {
  // call_once binds at most once, even with concurrent callers; a library that failed to open is
  // not tried again.
  std::call_once(loaded_, [this] {
    handle_ = dlopen(name_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) return;
    Bind(handle_, "MediaInfo_New", new_);
    Bind(handle_, "MediaInfo_Delete", delete_);
    Bind(handle_, "MediaInfo_Open", open_);
    Bind(handle_, "MediaInfo_Close", close_);
    Bind(handle_, "MediaInfo_Get", get_);
  });
}

bool MCMediaInfoLib::IsLoaded() {
  Load();
  return new_ && delete_ && open_ && close_ && get_;
}

std::wstring MCMediaInfoLib::Query(const std::wstring& path, int streamKind,
                                   const std::wstring& parameter) {
  if (!IsLoaded()) return std::wstring();
  void* info = new_();
  if (!info) return std::wstring();
  std::wstring text;
  // MediaInfoLib turns the wide path into a file name through the C library's multibyte
  // conversion, which follows the thread's locale: make it UTF-8 for this thread only.
  std::size_t opened = 0;
  {
    ScopedThreadLocale utf8(LC_CTYPE_MASK, "C.UTF-8");
    opened = open_(info, path.c_str());
  }
  if (opened) {
    // Stream number 0 asks for the first stream of that kind, which need not be the stream the
    // demuxer chose.
    if (const wchar_t* value = get_(info, streamKind, 0, parameter.c_str(), kInfoText, kInfoName)) {
      text = value;
    }
    close_(info);
  }
  // close_ runs only after a successful open; delete_ runs in both cases.
  delete_(info);
  return text;
}

double MCMediaInfoLib::GetDuration(const std::wstring& path) {
  return ParseDurationText(Query(path, kStreamGeneral, L"Duration/String3"));
}

double MCMediaInfoLib::GetAudioBitRate(const std::wstring& path) {
  return static_cast<double>(TextToInt64(Query(path, kStreamAudio, L"BitRate"))) / 1000.0;
}

int MCMediaInfoLib::GetVideoBitRate(const std::wstring& path) {
  // The text is cast to int before the division: "2500000" gives 2500, while GetAudioBitRate keeps
  // the fraction, so "128500" gives 128.5.
  return static_cast<int>(TextToInt64(Query(path, kStreamVideo, L"BitRate"))) / 1000;
}

double MediaInfoGetDuration(const std::wstring& path) {
  return MCMediaInfoLib::Instance().GetDuration(path);
}

double MediaInfoGetAudioBitRate(const std::wstring& path) {
  return MCMediaInfoLib::Instance().GetAudioBitRate(path);
}

int MediaInfoGetVideoBitRate(const std::wstring& path) {
  return MCMediaInfoLib::Instance().GetVideoBitRate(path);
}
