// Rewrites one PDF through Ghostscript's pdfwrite device with a preset, a colour-image
// resolution and down-sampling; reads page progress from the interpreter's output and
// reports through callables that its owner binds.
//
// A job succeeds only when the interpreter says so and nothing it printed contradicts it (an
// I/O error of the device), its output arrived whole in the work file, opens as a PDF (read
// back by poppler) and has as many pages as the interpreter found in the source (when it told
// the source's count).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/safe_output.h"
#include "modules/pdf_compress/ghostscript_operation.h"

class CPDFCompress : public CGhostScriptOperation {
 public:
  using ProgressFn = std::function<void(double percent, int page, int total)>;
  using ReportFn = std::function<void(int code, const std::wstring& message, const std::wstring& detail)>;

  void SetProgressCallback(ProgressFn fn) { progress_ = std::move(fn); }
  void SetFailedCallback(ReportFn fn) { failed_ = std::move(fn); }
  void SetFinishedCallback(ReportFn fn) { finished_ = std::move(fn); }

  // One job, synchronous, into the work file of a running output job (which the caller
  // commits or discards); results only through the callables and the work file.
  void Compress(const std::wstring& inputPath, COutputJob& job, COutputFile& output, int mode, int resolution,
                bool downsample, const std::wstring& userPassword);
  // The same into exactly outputPath, through a work file in its folder: a file already at
  // outputPath is deleted first, and the result takes its name only when the job succeeded.
  void Compress(const std::wstring& inputPath, const std::wstring& outputPath, int mode, int resolution,
                bool downsample, const std::wstring& userPassword);

  void OnFailed(int code, const std::wstring& message, std::wstring detail);
  void OnFinished(int code, const std::wstring& message, std::wstring detail);

  // Progress parsing, and what the interpreter reports that contradicts its own result.
  int OnStdout(const std::string& chunk) override;
  int OnStderr(const std::string& chunk) override;

  int PageTotal() const { return pageTotal_; }

 private:
  // Runs the job; 0 when it succeeded, else the failure's code (the cancel flag tells a stop).
  int RunJob(COutputJob& job, COutputFile& output, int mode, int resolution, bool downsample,
             const std::wstring& userPassword);
  void Report(int result);
  void NoteEvidence(const std::string& chunk);

  std::wstring inputPath_;
  std::wstring outputPath_;
  int pageTotal_ = 0;
  int pagesDone_ = 0;  // "Page N" lines seen in the current job
  bool deviceIoError_ = false;  // the device reported an I/O error
  std::string evidenceTail_;    // the end of the last chunk, for a marker split over two
  ProgressFn progress_;
  ReportFn failed_;
  ReportFn finished_;
};

// The page count of a PDF as poppler reads it; 0 when it does not open as one.
int PopplerPageCount(const std::string& utf8Path);

// The preset element for a mode: 1 screen, 2 ebook, 3 printer, 4 prepress, else default.
const char* PdfSettingsArgument(int mode);

// The argument list of one compression job, every element UTF-8. The paths are given to
// Ghostscript as absolute paths, and "%" in the output path is doubled, since Ghostscript
// reads it as a page-number template.

// Whether the interpreter's text reports an I/O error of the output device ("ioerror", an
// "Unrecoverable error"): Ghostscript may still return 0 after such an error. (Pages it could
// not process, "Couldn't get page info" and "page not found", are caught by the page count.)
bool GsTextReportsIoError(const std::string& text);
std::vector<std::string> BuildCompressArguments(const std::string& inputUtf8, const std::string& outputUtf8,
                                                int mode, int resolution, bool downsample,
                                                const std::string& userPasswordUtf8);
