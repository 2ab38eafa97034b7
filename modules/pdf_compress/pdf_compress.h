// Rewrites one PDF through Ghostscript's pdfwrite device with a preset, a colour-image
// resolution and down-sampling; reads page progress from the interpreter's output and
// reports through callables that its owner binds.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "modules/pdf_compress/ghostscript_operation.h"

class CPDFCompress : public CGhostScriptOperation {
 public:
  using ProgressFn = std::function<void(double percent, int page, int total)>;
  using ReportFn = std::function<void(int code, const std::wstring& message, const std::wstring& detail)>;

  void SetProgressCallback(ProgressFn fn) { progress_ = std::move(fn); }
  void SetFailedCallback(ReportFn fn) { failed_ = std::move(fn); }
  void SetFinishedCallback(ReportFn fn) { finished_ = std::move(fn); }

  // One job, synchronous; results only through the callables and the output file.
  void Compress(const std::wstring& inputPath, const std::wstring& outputPath, int mode, int resolution,
                bool downsample, const std::wstring& userPassword);

  void OnFailed(int code, const std::wstring& message, std::wstring detail);
  void OnFinished(int code, const std::wstring& message, std::wstring detail);

  // Progress parsing.
  int OnStdout(const std::string& chunk) override;
  int OnStderr(const std::string& chunk) override;

  int PageTotal() const { return pageTotal_; }

 private:
  std::wstring inputPath_;
  std::wstring outputPath_;
  int pageTotal_ = 0;
  int pagesDone_ = 0;  // "Page N" lines seen in the current job
  ProgressFn progress_;
  ReportFn failed_;
  ReportFn finished_;
};

// The preset element for a mode: 1 screen, 2 ebook, 3 printer, 4 prepress, else default.
const char* PdfSettingsArgument(int mode);

// The argument list of one compression job, every element UTF-8. The paths are given to
// Ghostscript as absolute paths, and "%" in the output path is doubled, since Ghostscript
// reads it as a page-number template.
std::vector<std::string> BuildCompressArguments(const std::string& inputUtf8, const std::string& outputUtf8,
                                                int mode, int resolution, bool downsample,
                                                const std::string& userPasswordUtf8);
