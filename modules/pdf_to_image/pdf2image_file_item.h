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

  // The choice that applies to the row: the process-wide default while it applies to all
  // files, else the row's own (copied under the row's mutex).
  CPDFPageRange CurrentChoice() const;

  const int32_t pageCount;
  // The row's own page choice; written on the UI thread under the row's mutex, read by the
  // mission on its worker.
  CPDFPageRange pageRange;

 private:
  ~CPDF2ImageFileItem() override = default;
};
