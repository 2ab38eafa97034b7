// One conversion job for one row of the PDF to image list. The controller creates it when the
// row is queued; the mission manager's worker runs it and deletes it afterwards; the manager
// cancels it from the UI thread. Run prepares the output folder (a folder per PDF, or the
// folder of the long image), works out the row's pages, drives the page renderer and writes
// the outcome into the row.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "modules/pdf_to_image/pdf2image_renderer.h"

class CPDF2ImageFileItem;
class CPDF2ImageOutParam;

// The folder a row's images go into: the chosen folder (outputType 1) or the source's folder,
// then the product's sub-folder when doneCreatDir is on, then, unless the pages are joined into
// a long image, a folder named after the PDF (a trailing blank or dot of the name becomes "_").
// Ends with '/'; empty when there is no folder to start from.
std::wstring Pdf2ImageOutputFolder(const std::wstring& outputdir, int outputType, const std::wstring& sourcePath,
                                   const std::wstring& baseName, bool longImage, bool doneCreatDir);

// The page-range text a row's pages are rendered from: the process-wide default choice while
// it applies to all files, else the row's own, fitted to the row's page count.
std::wstring Pdf2ImageRangeTextFor(const CPDF2ImageFileItem& row);

class CPDF2ImageMission {
 public:
  // Copies the settings; the row is held (kept alive) until the mission is deleted.
  CPDF2ImageMission(CPDF2ImageFileItem* row, const CPDF2ImageOutParam& settings);
  virtual ~CPDF2ImageMission();
  CPDF2ImageMission(const CPDF2ImageMission&) = delete;
  CPDF2ImageMission& operator=(const CPDF2ImageMission&) = delete;

  // On the mission worker: 0 after a conversion attempt (or a cancel), -22 when the output
  // folder cannot be made.
  virtual int Run();
  // From any thread, at any time before or during Run: stops the job unless the row already
  // ended (done or failed); a stop that comes before the renderer starts is kept. The row stays
  // busy until Run has cleaned up, then shows idle with no files left.
  virtual bool Cancel();

  // The renderer's callbacks.
  void OnProgress(double percent);
  void OnError(int32_t code, const std::wstring& message);

  CPDF2ImageFileItem* GetRow() const { return row_; }
  bool IsCancelled() const { return cancelled_.load(); }

 private:
  int OutputPathError();
  // Ends a cancelled job: the images and a folder made for them removed, the row idle without
  // an error.
  void EndCancelled(const std::vector<std::wstring>& written);
  void RemoveMadeFolder();

  CPDF2ImageFileItem* row_;
  CPDF2ImageRenderer renderer_;
  std::atomic<bool> cancelled_{false};
  std::mutex mutex_;  // serialises Cancel with the end of Run
  std::wstring outputdir_;
  int32_t outputType_;
  int32_t picfmt_;
  int32_t outputdpi_;
  int32_t islongpic_;
  int32_t longpicdirection_;
  std::wstring madeFolder_;  // the per-PDF folder this mission created, removed again when left empty
};
