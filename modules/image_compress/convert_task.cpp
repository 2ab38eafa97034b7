#include "modules/image_compress/convert_task.h"

#include <cwctype>
#include <memory>

#include "core/file_util.h"
#include "core/path_util.h"
#include "core/text_util.h"
#include "modules/image_compress/img_task_result.h"
#include "platform/win32/debug_output.h"
#include "platform/win32/message.h"
#include "platform/win32/window.h"

CConvertTask::~CConvertTask() = default;

bool CConvertTask::Run() {
  if (m_reportClaimed.exchange(true)) return true;  // a cancel came first and has reported
  // With the page's "row finished" line, the debug log shows how many conversions overlap.
  OutputDebugStringW((L"Image compression: converting " + inputPath + L"\n").c_str());
  CImgTaskResult* result = nullptr;
  try {
    PrepareOutputPath();
    auto owned = std::make_unique<CImgTaskResult>();
    owned->inputPath = inputPath;
    owned->outputPath = outputPath;
    if (!inputPath.empty() && !outputPath.empty()) {
      CImgConvertTask::Run(owned.get());
      std::wstring kept;
      if (owned->state == kImgConvertSucceeded && !owned->cancelled && !m_target.Commit(kept)) {
        owned->state = kImgConvertFailed;
        owned->errorText = m_target.error();
      }
      // The output's final name; a failed or cancelled run has none (and keeps nothing).
      owned->outputPath = outputPath = kept;
    } else if (!inputPath.empty()) {
      owned->errorText = m_target.error();
      if (progress) progress->store(100);
    }
    m_target.Abort();
    result = owned.release();
  } catch (const std::exception&) {
    // Out of memory: nothing can be reported.
    return true;
  }
  SendResult(result);
  return true;
}

bool CConvertTask::Cancel() {
  cancelFlag->store(true);
  if (progress) progress->store(100);
  if (m_reportClaimed.exchange(true)) return true;  // the run reports
  try {
    auto result = std::make_unique<CImgTaskResult>();
    result->inputPath = inputPath;
    result->cancelled = 1;
    result->state = kImgConvertFailed;
    SendResult(result.release());
  } catch (const std::exception&) {
  }
  return true;
}

void CConvertTask::SendResult(CImgTaskResult* result) {
  // The receiver owns the record once it has handled the message; a window that is gone
  // (or goes before it is served) leaves it with us.
  DWORD_PTR answer = 0;
  if (!ownerWindow || !SendMessageTimeoutW(ownerWindow, WM_IMG_TASK_RESULT, reinterpret_cast<WPARAM>(result), 0,
                                           SMTO_NORMAL, INFINITE, &answer))
    delete result;
}

void CConvertTask::PrepareOutputPath() {
  std::wstring format = options.formatText;
  if (format.find(L"PNG") != std::wstring::npos) format = L"PNG";  // PNG8 ... PNG64 are PNG files
  for (auto& c : format) c = static_cast<wchar_t>(std::towlower(c));

  // The folder, and the product sub-folder inside it when outputs go there.
  std::wstring folder;
  if (options.outputMode == 2) {
    folder = options.outputFolder;
  } else {
    const auto slash = inputPath.rfind(L'/');
    folder = slash == std::wstring::npos ? inputPath : inputPath.substr(0, slash);
  }
  const std::wstring subFolder = options.subFolder ? kImgProductFolder : L"";
  const bool open = m_target.Open(outputBatch, folder, subFolder, GetBaseNameS(inputPath).ToStd(), format, inputPath);
  outputPath = open ? m_target.WritePath() : std::wstring();
}
