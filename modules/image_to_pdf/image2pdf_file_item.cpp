/*
 * Measures an image when its row is built. The public constructor passes MeasureImage's result to
 * a private one, so the const width and height are set once.
 */
#include "modules/image_to_pdf/image2pdf_file_item.h"

#include <climits>

#include "modules/image_compress/img_task_result.h"

CImage2PDFFileItem::CImage2PDFFileItem(const std::wstring& path) : CImage2PDFFileItem(path, MeasureImage(path)) {}

CImage2PDFFileItem::CImage2PDFFileItem(const std::wstring& path, const Measure& measure)
    : CModuleFileRow(path), width(measure.width), height(measure.height) {}

CImage2PDFFileItem::Measure CImage2PDFFileItem::MeasureImage(const std::wstring& path) {
  if (!IsRegularFile(path)) return Measure{};
  CImgTaskResult result;
  result.inputPath = path;
  // Any analysis result other than 0 leaves both sides at 0.
  if (CImgAnalyzeTask().Run(&result) != 0) return Measure{};
  // A size that does not fit counts as unmeasured, as does a zero side.
  if (result.width <= 0 || result.height <= 0 || result.width > INT32_MAX || result.height > INT32_MAX) return Measure{};
  return Measure{static_cast<int32_t>(result.width), static_cast<int32_t>(result.height)};
}
