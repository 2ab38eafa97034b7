/*
 * Counts the pages once at construction, only for regular files; CurrentChoice reads the shared
 * default without the row's lock.
 */
#include "modules/pdf_to_image/pdf2image_file_item.h"

#include "modules/pdf_compress/ghostscript_operation.h"

CPDF2ImageFileItem::CPDF2ImageFileItem(const std::wstring& path)
    : CModuleFileRow(path), pageCount(regularFile ? GetPdfPageCount(path) : 0) {}

CPDFPageRange CPDF2ImageFileItem::CurrentChoice() const {
  if (CPDFPageRange::s_applyToAll) return CPDFPageRange::GetDefault();
  std::lock_guard<std::mutex> lock(mutex);
  return pageRange;
}
