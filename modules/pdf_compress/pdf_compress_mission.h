// One compression job for one list row. The controller creates it when the row is queued;
// the mission manager's worker runs it and deletes it afterwards; the manager cancels it from
// the UI thread. Run opens the output folder of its batch, maps the chosen model, level or
// ratio to a resolution and down-sampling, runs the engine into a work file, replaces a result
// that is not smaller than its source by a copy of the source, and only then gives the file
// the first free output name (see core/safe_output.h).
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "core/safe_output.h"
#include "modules/pdf_compress/pdf_compress.h"

class CPDFFileItem;
class CPDFOutParam;

// Colour-image resolution and down-sampling of a compression choice (all use the screen
// preset): quick levels 0/1/other give 40 ds / 72 / 150; custom ratios 10..100 give 150, 130,
// 110, 90, 72, 60, 50, 45, 40 ds, 30 ds; any other ratio 72.
struct PdfCompressChoice {
  int resolution;
  bool downsample;
};
PdfCompressChoice PdfCompressChoiceFor(int model, int level, int ratio);

// The preset mode every mission passes to the engine ("-dPDFSETTINGS=/screen").
inline constexpr int kPdfMissionPresetMode = 1;

class CPDFCompressMission {
 public:
  // Copies the five settings; the row is held (kept alive) until the mission is deleted. The
  // batch is the controller's current one (a batch of its own when none is given).
  CPDFCompressMission(CPDFFileItem* row, const CPDFOutParam& settings, std::shared_ptr<COutputBatch> batch = nullptr);
  virtual ~CPDFCompressMission();
  CPDFCompressMission(const CPDFCompressMission&) = delete;
  CPDFCompressMission& operator=(const CPDFCompressMission&) = delete;

  // On the mission worker: 0 after a compression attempt (or a cancel), -22 when the output
  // folder or the work file could not be made.
  virtual int Run();
  // From any thread, at any time before or during Run: stops the job unless the row already
  // ended (done or failed). The row stays busy until Run has cleaned up, then shows idle.
  virtual bool Cancel();

  // The engine's callables.
  void OnProgress(double percent, int page, int total);
  void OnError(int code, const std::wstring& message, const std::wstring& detail);

  CPDFFileItem* GetRow() const { return row_; }
  bool IsCancelled() const { return cancelled_.load(); }

 private:
  int OutputPathError(OutputFailure failure);
  // Ends a cancelled job: the work file (or the output already published) removed, the row
  // idle without an error.
  void EndCancelled(COutputFile* output);
  // Ends a failed job with the row's error as it stands; the work file goes.
  void EndFailed(COutputFile* output);

  CPDFFileItem* row_;
  std::shared_ptr<COutputBatch> batch_;
  CPDFCompress engine_;
  std::atomic<bool> cancelled_{false};
  std::mutex mutex_;  // serialises Cancel with the end of Run
  std::wstring outputdir_;
  int outputType_;
  int model_;
  int level_;
  int ratio_;
};
