// One image-to-PDF job: for one row, or for the whole list when the settings ask for a single
// PDF. The controller creates it when the row is queued; the mission manager's worker runs it
// and deletes it afterwards; the manager cancels it from the UI thread.
//
// Run opens the output folder of its batch, has the runner join the images into a PDF in the
// job's private scratch folder, copies it into a work file and only then gives it the first
// free name ("photo.pdf", "photo(1).pdf", "a_Merge.pdf" ...; see core/safe_output.h). Progress,
// errors and the outcome go to the rows of the job: its own row, or, when merging, the rows of
// the list as they stood when Run started (each held until the mission ends), so that rows
// moved, added or removed meanwhile change nothing in the job.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/safe_output.h"
#include "modules/image_to_pdf/image2pdf_out_param.h"
#include "modules/image_to_pdf/image2pdf_runner.h"

class CImage2PDFFileItem;

class CImage2PDFMission {
 public:
  // Copies the settings (the row table included); the row is held until the mission is
  // deleted. The batch is the controller's current one (a batch of its own when none is given).
  CImage2PDFMission(CImage2PDFFileItem* row, const CImage2PDFOutParam& settings,
                    std::shared_ptr<COutputBatch> batch = nullptr);
  virtual ~CImage2PDFMission();
  CImage2PDFMission(const CImage2PDFMission&) = delete;
  CImage2PDFMission& operator=(const CImage2PDFMission&) = delete;

  // On the mission worker: 0 after a job (or a cancel), -22 when the output folder cannot be
  // made or used.
  virtual int Run();
  // From any thread, at any time before or during Run: stops the job unless the row already
  // ended (done or failed); a stop that comes before the runner starts is kept. The rows of the
  // job end idle and nothing is written.
  virtual bool Cancel();

  // The runner's callbacks.
  void OnProgress(double percent, int index, const std::wstring& path);
  void OnError(int code, const std::wstring& message, const std::wstring& detail);

  CImage2PDFFileItem* GetRow() const { return row_; }
  bool IsCancelled() const { return cancelled_.load(); }

 private:
  int OutputPathError(OutputFailure failure);
  // The rows the job reports to: when merging, the list's rows taken now (held); else its own.
  void TakeJobRows();
  void ReleaseJobRows();
  // Ends every row of the job: done with the output, failed, or idle after a cancel.
  void Finish(COutputFile* output, bool failed);

  CImage2PDFFileItem* row_;
  CImage2PDFRunner runner_;
  std::atomic<bool> cancelled_{false};
  std::mutex mutex_;  // serialises Cancel with the start and the end of Run
  std::wstring outputdir_;
  int32_t outputType_;
  int32_t iscompressimage_;
  int32_t isuniformwidth_;
  int32_t isoutputsinglepdf_;
  CImage2PDFRowTable rowTable_;
  std::shared_ptr<COutputBatch> batch_;

  // The job's rows (worker thread only; rowsHeld_ says whether they are held for the job).
  std::vector<CImage2PDFFileItem*> rows_;
  bool rowsHeld_ = false;
  std::atomic<bool> failed_{false};  // the runner reported a failure
};
