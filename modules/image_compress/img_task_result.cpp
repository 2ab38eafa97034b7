/*
 * Formats a byte count as size text, and probes one image through the image library for its byte
 * size and pixel size, filling a CImgTaskResult. Each analysis makes its own converter and
 * releases it before returning.
 */
#include "modules/image_compress/img_task_result.h"

#include "core/text_util.h"
#include "platform/soui/sstring.h"
#include "tools/QvmImageConvert2022/QvmImageConvert2022.h"

std::wstring FormatImgSizeText(std::uint32_t bytes) {
  static const wchar_t* const kUnits[] = {L"B", L"KB", L"MB", L"GB"};
  std::uint64_t value = bytes;
  std::uint64_t remainder = 0;
  int unit = 0;
  // The loop stops at GB, the last entry of kUnits, and only the last remainder feeds the
  // decimals. For example, 3000000 bytes gives 2929 rest 704, then 2 rest 881; the fraction is
  // 881*100/1024 = 86, so the text is "2.86MB".
  while (value >= 1024 && unit < 3) {
    remainder = value % 1024;
    value /= 1024;
    ++unit;
  }
  // remainder / 10.24 in exact arithmetic: 512 bytes are .50, not .49.
  const int fraction = static_cast<int>(remainder * 100 / 1024);
  SOUI::SStringW text;
  text.Format(L"%lld.%02d%s", static_cast<long long>(value), fraction, kUnits[unit]);
  return text.ToStd();
}

int CImgAnalyzeTask::Run(CImgTaskResult* result) {
  // An empty path returns before state is written, so the record keeps its fresh state.
  if (!result || result->inputPath.empty()) return 2;
  const std::string path = WideToUtf8(result->inputPath);
  int code = 2;
  if (IImgConvert* converter = CrceateImgConvert()) {
    ImgInfo info{};
    converter->Ping(&info, path.c_str(), 0, 0);
    if (!info.failed) {
      result->sizeText = FormatImgSizeText(info.fileSize);
      result->width = info.width;
      result->height = info.height;
      SOUI::SStringW dims;
      dims.Format(L"%d*%d", static_cast<int>(info.width), static_cast<int>(info.height));
      result->dimensionText = dims.ToStd();
      code = 0;
    }
    ReleaseImgConvert(converter);
  }
  result->state = code == 0 ? kImgAnalyzeSucceeded : kImgAnalyzeFailed;
  return code;
}
