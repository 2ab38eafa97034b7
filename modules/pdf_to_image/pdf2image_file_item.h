// One PDF of the PDF to image list: its names, size, page count and page choice, besides the
// state every mission row has (threads and lifetime: app/module_row.h). The list adapter makes
// it on the import worker, since counting the pages runs Ghostscript.
#pragma once

#include <cstdint>
#include <string>

#include "app/module_row.h"
#include "modules/pdf_to_image/pdf_page_range.h"

class CPDF2ImageFileItem : public CModuleFileRow {
 public:
  // Fills the texts and the size from the path and counts the pages (0 when Ghostscript
  // cannot, and without asking it for anything that is not a regular file).
  explicit CPDF2ImageFileItem(const std::wstring& path);

  const int32_t pageCount;
  // The row's own page choice; read and written on the UI thread, copied by the mission when
  // it is made (the row's mutex guards the copy).
  CPDFPageRange pageRange;

 private:
  ~CPDF2ImageFileItem() override = default;
};
