// One PDF of the compression list. The page creates it on the import worker, the list adapter
// owns it, and the controller, the mission manager and the mission update it in place from the
// UI thread and the mission worker.
//
// Threads: state, phase, progress and the error code are atomics that the UI timer reads
// without a lock. The texts that two threads write (result size, output path, error text) take
// the row's mutex on every read and write (CLockedText). The texts set at creation never change.
// The field names are those the module framework's mission manager uses.
//
// Lifetime: the list releases a row with Release(); a mission that works on the row holds it
// (Hold/Unhold), so a row removed while its mission runs is destroyed by the worker's side
// when the mission ends, never under it.
#pragma once

#include <atomic>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <string>

#include "modules/pdf_compress/locked_text.h"

// State codes of a row.
enum PdfRowState : int32_t { kRowIdle = 0, kRowRunning = 1, kRowDone = 2, kRowFailed = 3 };
// Phase codes of a row.
enum PdfRowPhase : int32_t { kPhaseIdle = 0, kPhaseActive = 1, kPhaseFinished = 2 };
// Result kinds (set when queued and by the worker after the mission).
enum PdfRowResult : int32_t { kResultSucceeded = 0, kResultFailed = 1, kResultCancelled = 2, kResultQueued = 3 };

class CPDFFileItem {
 public:
  // Fills the texts and the size from the path and opens the source for reading; a source
  // that cannot be opened still gives a row.
  explicit CPDFFileItem(const std::wstring& path);
  CPDFFileItem(const CPDFFileItem&) = delete;
  CPDFFileItem& operator=(const CPDFFileItem&) = delete;

  // The list lets go of the row: clears `listed`; destroys the row at once when nothing holds
  // it (and deleteOnRelease is set), else when the last holder lets go.
  void Release();
  // A mission keeps the row alive while it exists.
  void Hold();
  void Unhold();

  void SetError(int32_t code, std::wstring text) {
    errorCode = code;
    errorText = std::move(text);
  }

  // Set at creation, never changed afterwards.
  const std::wstring baseName;  // file name without extension: the stem of the output name
  const std::wstring fileName;  // the text after the last '/'; empty without one
  const std::wstring path;      // full source path
  const std::wstring sizeText;  // FormatFileSize of size
  const std::wstring extension; // without the dot, as written in the path
  const int64_t size;           // source size in bytes at creation; 0 when missing

  std::atomic<int32_t> state{kRowIdle};
  std::atomic<int32_t> phase{kPhaseIdle};
  std::atomic<double> progress{0.0};  // percent, 0..100
  std::atomic<int32_t> resultKind{kResultQueued};
  // 0, a Ghostscript code, -1 (cancelled or input missing) or -3 (output path error).
  std::atomic<int32_t> errorCode{0};

  mutable std::mutex mutex;
  CLockedText errorText{mutex};
  CLockedText resultSizeText{mutex, L"--"};  // the compressed size, "--" until a success
  CLockedText outputPath{mutex};             // empty until a mission reserves the output name

  // Flags read by the worker under the mutex: it takes the row's mission only while loaded
  // and deleteOnRelease are set; Release clears listed.
  bool loaded = true;
  bool listed = true;
  bool deleteOnRelease = true;

  // Whether the source stream could be opened (a row of a file that cannot be read still
  // exists and fails when compressed).
  bool SourceOpened() const { return source_.is_open() && !source_.fail(); }

 private:
  // One look at the source gives its size (0 unless it is a regular file) and whether the
  // stream may open it.
  struct SourceLook {
    uint64_t bytes = 0;
    bool regular = false;
  };
  static SourceLook LookAtSource(const std::wstring& path);
  CPDFFileItem(const std::wstring& path, const SourceLook& look);
  ~CPDFFileItem() = default;
  // Destroys the row when it is released and nothing holds it; call with the mutex held,
  // answers whether the caller must delete it after unlocking.
  bool ShouldDestroyLocked() const { return released_ && holds_ == 0 && deleteOnRelease; }

  bool released_ = false;
  int holds_ = 0;
  std::ifstream source_;
};
