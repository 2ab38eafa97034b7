// What every list row of the modules that run missions (PDF compression, PDF to image, image to
// PDF, video) shares: the state codes, the fields the mission manager and the pages read and
// write, and the row's lifetime between the list that owns it and the missions that work on it.
//
// Threads: state, phase, progress, result kind and error code are atomics that the UI timer
// reads without a lock. The texts that two threads write (error text, output path) take the
// row's mutex on every read and write (CLockedText). The texts set at creation never change.
//
// Lifetime: the list lets go of a row with Release(); a mission holds the row (Hold/Unhold)
// while it exists, so a row removed while its mission runs is destroyed when the mission ends,
// never under it. Rows are made with new and never deleted directly.
//
// Header only: the modules' engine libraries use it without linking the application shell.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "app/locked_text.h"
#include "core/file_util.h"
#include "core/path_util.h"
#include "core/text_util.h"

// State codes of a row.
enum ModuleRowState : int32_t { kRowIdle = 0, kRowRunning = 1, kRowDone = 2, kRowFailed = 3 };
// Phase codes of a row.
enum ModuleRowPhase : int32_t { kPhaseIdle = 0, kPhaseActive = 1, kPhaseFinished = 2 };
// Result kinds (set when queued and by the worker after the mission).
enum ModuleRowResult : int32_t { kResultSucceeded = 0, kResultFailed = 1, kResultCancelled = 2, kResultQueued = 3 };

class CModuleRow {
 public:
  CModuleRow(const CModuleRow&) = delete;
  CModuleRow& operator=(const CModuleRow&) = delete;

  // The list lets go of the row: clears `listed`; destroys the row at once when nothing holds
  // it (and deleteOnRelease is set), else when the last holder lets go.
  void Release() {
    bool destroy = false;
    {
      std::lock_guard<std::mutex> lock(mutex);
      listed = false;
      released_ = true;
      destroy = ShouldDestroyLocked();
    }
    if (destroy) delete this;
  }
  // A mission keeps the row alive while it exists.
  void Hold() {
    std::lock_guard<std::mutex> lock(mutex);
    ++holds_;
  }
  void Unhold() {
    bool destroy = false;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (holds_ > 0) --holds_;
      destroy = ShouldDestroyLocked();
    }
    if (destroy) delete this;
  }

  void SetError(int32_t code, std::wstring text) {
    errorCode = code;
    errorText = std::move(text);
  }

  std::atomic<int32_t> state{kRowIdle};
  std::atomic<int32_t> phase{kPhaseIdle};
  std::atomic<double> progress{0.0};  // percent, 0..100
  std::atomic<int32_t> resultKind{kResultQueued};
  // 0, a module's own failure code, -1 (cancelled or unreadable) or -3 (output path error).
  std::atomic<int32_t> errorCode{0};

  mutable std::mutex mutex;
  CLockedText errorText{mutex};
  CLockedText outputPath{mutex};  // where the row's result went; empty until a mission sets it

  // Flags read by the worker under the mutex: it takes the row's mission only while loaded
  // and deleteOnRelease are set; Release clears listed.
  bool loaded = true;
  bool listed = true;
  bool deleteOnRelease = true;

 protected:
  CModuleRow() = default;
  virtual ~CModuleRow() = default;

 private:
  bool ShouldDestroyLocked() const { return released_ && holds_ == 0 && deleteOnRelease; }

  bool released_ = false;
  int holds_ = 0;
};

// A row of one source file: its names and size, read once when the row is made. The source is
// looked at, never opened: opening a named pipe would wait for a writer, and an open stream per
// row would run the process out of descriptors on long lists (on Linux it locks nothing).
class CModuleFileRow : public CModuleRow {
 public:
  const std::wstring baseName;  // file name without extension: the stem of output names
  const std::wstring fileName;  // the text after the last '/'; empty without one
  const std::wstring filePath;  // full source path
  const std::wstring sizeText;  // FormatFileSize of fileSize
  const std::wstring extension; // without the dot, as written in the path
  const int64_t fileSize;       // source size in bytes at creation; 0 unless a regular file
  const bool regularFile;       // whether the path named a regular file at creation

  // Whether the path names a regular file (not a folder, pipe, socket or device).
  static bool IsRegularFile(const std::wstring& path) { return LookAtSource(path).regular; }

 protected:
  explicit CModuleFileRow(const std::wstring& path) : CModuleFileRow(path, LookAtSource(path)) {}

 private:
  struct SourceLook {
    uint64_t bytes = 0;
    bool regular = false;
  };
  static SourceLook LookAtSource(const std::wstring& path) {
    struct stat st {};
    if (path.empty() || ::stat(WideToUtf8(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return SourceLook{};
    return SourceLook{static_cast<uint64_t>(st.st_size), true};
  }
  static std::wstring FileNameOf(const std::wstring& path) {
    const size_t slash = path.rfind(L'/');
    return slash == std::wstring::npos ? std::wstring() : path.substr(slash + 1);
  }
  CModuleFileRow(const std::wstring& path, const SourceLook& look)
      : baseName(GetBaseName(path)),
        fileName(FileNameOf(path)),
        filePath(path),
        sizeText(FormatFileSize(look.bytes).ToStd()),
        extension(GetExtension(path)),
        fileSize(static_cast<int64_t>(look.bytes)),
        regularFile(look.regular) {}
};
