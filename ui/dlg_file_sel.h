// The file and folder picker over the system's file-open dialog. It is an entry of the
// modal-dialog stack while the dialog is open, without a window of its own: the stack never
// makes it an owner and drops it without recalling it when a dialog below it ends.
//
//   CDlgFileSel picker;
//   picker.nameKind = SIGDN_FILESYSPATH;
//   picker.options = FOS_FILEMUSTEXIST | FOS_ALLOWMULTISELECT | FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR;
//   picker.AddFilter(L"PDF", L"*.pdf");
//   if (picker.Show(owner) == 101) ... picker.results ...
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/shell/file_dialog.h"
#include "ui/modal_dlg_stack.h"

class CDlgFileSel : public IDlgRecall {
 public:
  ~CDlgFileSel() override;

  // Appends a file type (ignored when the pattern is empty).
  CDlgFileSel& AddFilter(const std::wstring& name, const std::wstring& pattern);
  // Runs the dialog modally: 101 with at least one path in results, 102 for an empty
  // selection, 100 when cancelled, closed by the stack or the dialog could not be shown.
  int Show(HWND owner);
  // Closes the open dialog; Show then returns 100 without results.
  int Recall() override;
  HWND GetRecallWindow() override { return nullptr; }

  std::vector<std::wstring> results;
  std::vector<std::pair<std::wstring, std::wstring>> filters;  // (display name, pattern)
  // The folder the dialog opens in; after a choice, the folder of the chosen items.
  std::wstring folder;
  FILEOPENDIALOGOPTIONS options = 0;
  SIGDN nameKind = SIGDN_FILESYSPATH;
  IFileOpenDialog* dialog = nullptr;  // only while Show runs
  bool recalled = false;
};
