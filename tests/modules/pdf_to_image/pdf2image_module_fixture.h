// Shared set-up of the PDF to image module tests: the PDF compression module's data home and
// fixtures (the rows count their pages with its Ghostscript counter), rows made and released as
// the list does, and what a finished run left in a folder.
#pragma once

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "modules/pdf_to_image/pdf2image_file_item.h"
#include "tests/modules/pdf_compress/pdf_module_fixture.h"

namespace p2imod {

namespace fs = std::filesystem;

struct RowReleaser {
  void operator()(CPDF2ImageFileItem* row) const { row->Release(); }
};
using RowPtr = std::unique_ptr<CPDF2ImageFileItem, RowReleaser>;
inline RowPtr MakeRow(const fs::path& p) { return RowPtr(new CPDF2ImageFileItem(pdffx::Wide(p))); }

// The file names directly in a folder, sorted; empty when there is no folder.
inline std::vector<std::string> Names(const fs::path& folder) { return pdfmod::FilesIn(folder); }

// "1.png", "2.png" ... for the pages given.
inline std::vector<std::string> PageFiles(const std::vector<int>& pages, const std::string& ext) {
  std::vector<std::string> names;
  for (int p : pages) names.push_back(std::to_string(p) + "." + ext);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace p2imod
