// One conversion job for one row of the PDF to image list. The controller creates it when the
// row is queued; the mission manager's worker runs it and deletes it afterwards; the manager
// cancels it from the UI thread. Run opens the output folder of its batch (the chosen folder or
// the source's, the product's sub-folder when wanted, and a folder named after the PDF unless
// the pages are joined into a long image; see core/safe_output.h), works out the row's pages,
// drives the page renderer and writes the outcome into the row.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/safe_output.h"
#include "modules/pdf_to_image/pdf2image_renderer.h"

class CPDF2ImageFileItem;
class CPDF2ImageOutParam;

// The name of the folder a PDF's pages go into: the PDF's name, its last character replaced by
// "_" when it is a blank or a dot (such a folder name is not kept as given everywhere).
std::wstring Pdf2ImageFolderName(std::wstring baseName);

// The page-range text a row's pages are rendered from: the process-wide default choice while
// it applies to all files, else the row's own, fitted to the row's page count.
std::wstring Pdf2ImageRangeTextFor(const CPDF2ImageFileItem& row);

class CPDF2ImageMission {
 public:
  // Copies the settings; the row is held (kept alive) until the mission is deleted. The batch is
  // the controller's current one (a batch of its own when none is given).
  CPDF2ImageMission(CPDF2ImageFileItem* row, const CPDF2ImageOutParam& settings,
                    std::shared_ptr<COutputBatch> batch = nullptr);
  virtual ~CPDF2ImageMission();
  CPDF2ImageMission(const CPDF2ImageMission&) = delete;
  CPDF2ImageMission& operator=(const CPDF2ImageMission&) = delete;

  // On the mission worker: 0 after a conversion attempt (or a cancel), -22 when the output
  // folder cannot be made or used.
  virtual int Run();
  // From any thread, at any time before or during Run: stops the job unless the row already
  // ended (done or failed); a stop that comes before the renderer starts is kept. The row stays
  // busy until Run has cleaned up, then shows idle with no files left (a folder made for them
  // and left empty goes when the batch ends).
  virtual bool Cancel();

  // The renderer's callbacks.
  void OnProgress(double percent);
  void OnError(int32_t code, const std::wstring& message);

  CPDF2ImageFileItem* GetRow() const { return row_; }
  bool IsCancelled() const { return cancelled_.load(); }

 private:
  int OutputPathError(OutputFailure failure);
  // Ends a cancelled job: the images taken back, the row idle without an error.
  void EndCancelled();

  CPDF2ImageFileItem* row_;
  std::shared_ptr<COutputBatch> batch_;
  CPDF2ImageRenderer renderer_;
  std::atomic<bool> cancelled_{false};
  std::mutex mutex_;  // serialises Cancel with the end of Run
  std::wstring outputdir_;
  int32_t outputType_;
  int32_t picfmt_;
  int32_t outputdpi_;
  int32_t islongpic_;
  int32_t longpicdirection_;
};
