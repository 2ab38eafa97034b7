// One PDF of the compression list. The page creates it on the import worker, the list adapter
// owns it, and the controller, the mission manager and the mission update it in place from the
// UI thread and the mission worker (threads and lifetime: app/module_row.h).
#pragma once

#include <string>

#include "app/module_row.h"

class CPDFFileItem : public CModuleFileRow {
 public:
  // Fills the texts and the size from the path; a source that cannot be read still gives a
  // row (it fails when compressed).
  explicit CPDFFileItem(const std::wstring& path) : CModuleFileRow(path) {}

  CLockedText resultSizeText{mutex, L"--"};  // the compressed size, "--" until a success

 private:
  ~CPDFFileItem() override = default;
};
