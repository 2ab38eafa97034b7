// The record in which one image task reports, and the analysis of one image (size and
// resolution) through the image library.
#pragma once

#include <cstdint>
#include <string>

// Task states of CImgTaskResult.
enum : std::int32_t {
  kImgAnalyzeSucceeded = 0,
  kImgAnalyzeFailed = 1,
  kImgConvertSucceeded = 2,
  kImgConvertFailed = 3,  // also the state of a fresh record
};

class CImgTaskResult {
 public:
  CImgTaskResult() = default;
  virtual ~CImgTaskResult() = default;

  std::wstring inputPath;      // set by the creator
  std::wstring outputPath;     // set by the creator (conversion)
  std::int32_t cancelled = 0;  // 1 when the task was cancelled
  std::int32_t state = kImgConvertFailed;
  std::int64_t width = 0;      // analysis
  std::int64_t height = 0;     // analysis
  std::wstring sizeText;       // analysis: "1.50KB"
  std::wstring dimensionText;  // analysis: "1920*1080"
  std::wstring errorText;      // conversion: the image library's text of the first failed step
};

// "%lld.%02d%s" of a byte count: the value divided by 1024 while at least 1024, two decimals
// of the last remainder (truncated), unit B, KB, MB or GB.
std::wstring FormatImgSizeText(std::uint32_t bytes);

class CImgAnalyzeTask {
 public:
  virtual ~CImgAnalyzeTask() = default;
  // Probes result->inputPath: 0 when the image was probed (state 0 and the analysis fields
  // filled), 2 when not (state 1; an empty path leaves the record untouched). Any thread.
  virtual int Run(CImgTaskResult* result);
};
