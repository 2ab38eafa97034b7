// Duration and bit rates of a file asked of MediaInfoLib, which is loaded at run time.
#pragma once

#include <mutex>
#include <string>

// A handle on MediaInfoLib's C interface, bound with dlopen. A library or entry point that
// cannot be loaded makes every query read an empty text.
class MCMediaInfoLib {
 public:
  explicit MCMediaInfoLib(std::string libraryName);
  ~MCMediaInfoLib();
  MCMediaInfoLib(const MCMediaInfoLib&) = delete;
  MCMediaInfoLib& operator=(const MCMediaInfoLib&) = delete;

  // The process-wide instance, loaded on first use and kept for the rest of the process. Its
  // library is "libmediainfo.so.0", or the name in QXPDF_MEDIAINFO_LIBRARY when that is set.
  static MCMediaInfoLib& Instance();

  bool IsLoaded();

  // Opens the file, reads one value as text (stream kind 0 general, 1 video, 2 audio) and
  // closes it again; empty when the library or the value is missing.
  std::wstring Query(const std::wstring& path, int streamKind, const std::wstring& parameter);

  double GetDuration(const std::wstring& path);
  double GetAudioBitRate(const std::wstring& path);
  int GetVideoBitRate(const std::wstring& path);

 private:
  void Load();

  std::string name_;
  std::once_flag loaded_;
  void* handle_ = nullptr;
  void* (*new_)() = nullptr;
  void (*delete_)(void*) = nullptr;
  std::size_t (*open_)(void*, const wchar_t*) = nullptr;
  void (*close_)(void*) = nullptr;
  const wchar_t* (*get_)(void*, int, std::size_t, const wchar_t*, int, int) = nullptr;
};

// Seconds, kbit/s and kbit/s; each 0 when MediaInfoLib is missing or has no value.
double MediaInfoGetDuration(const std::wstring& path);
double MediaInfoGetAudioBitRate(const std::wstring& path);
int MediaInfoGetVideoBitRate(const std::wstring& path);
