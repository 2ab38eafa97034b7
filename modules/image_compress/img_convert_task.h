// The conversion of one image through the image library: read, optionally resize, re-encode
// with a quality or a target size, write; progress into a shared 0-100 value, obeying a
// shared cancel flag.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/win32/types.h"
#include "tools/QvmImageConvert2022/QvmImageConvert2022.h"

class CImgTaskResult;

// The sub-folder that outputs go into when the sub-folder flag is set.
inline constexpr const wchar_t* kImgProductFolder = L"Tamblevort PDF File Compressor";

struct CImgConvertOptions {
  CImgConvertOptions();

  std::wstring formatText = L"JPG";  // format-table name handed to the library
  std::int32_t formatCode = 32;
  std::int32_t width = -1;           // -1: not fixed
  std::int32_t height = -1;          // -1: not fixed
  std::int32_t percent = 100;        // scale when width or height is not fixed
  std::int32_t quality = 100;
  std::uint32_t targetSize = 0;      // bytes; 0: none
  std::wstring outputFolder;         // the desktop folder, no trailing '/'
  std::int32_t outputMode = 2;       // 2: into the output folder; else beside each source
  bool subFolder = true;             // outputs go into the product sub-folder

  // The output folder, followed by the product sub-folder when the flag is set.
  std::wstring GetOutputFolder() const;
};

// Maps one library stage onto a window [base, base + span] of the shared progress value.
class CCMNProgress : public IMonitorProgress {
 public:
  CCMNProgress(std::shared_ptr<std::atomic<std::int32_t>> progress, std::shared_ptr<std::atomic<bool>> cancel,
               int stageId);

  bool OnProgress(const char* stage, std::int32_t done, std::int32_t total) override;
  int GetStageId() override { return stageId; }
  bool IsCancelled() override { return cancel && cancel->load(); }

  std::atomic<std::int32_t> base{0};
  std::atomic<std::int32_t> span{100};
  std::shared_ptr<std::atomic<std::int32_t>> progress;
  std::shared_ptr<std::atomic<bool>> cancel;
  int stageId;
  std::string prefix;                    // the first five characters of this stage's texts
  std::atomic<bool> prefixFilter{false}; // ignore reports of other stages
};

class CImgConvertTask {
 public:
  CImgConvertTask();
  virtual ~CImgConvertTask();

  // Converts result->inputPath into result->outputPath and fills cancelled, state and error
  // text; false only when no record is given.
  virtual bool Run(CImgTaskResult* result);
  // Any thread, any time: raises the cancel flag and sets the progress to 100.
  virtual bool Cancel();

  HWND ownerWindow = nullptr;  // used by the pool task
  CImgConvertOptions options;
  std::shared_ptr<std::atomic<std::int32_t>> progress;  // may be empty
  std::atomic<bool> started{false};
  std::shared_ptr<std::atomic<bool>> cancelFlag;
};
