/*
 * Runs the system file-open dialog modally and turns the chosen items into path strings. Show
 * builds a new dialog from the public fields and puts the picker on the modal-dialog stack while
 * the dialog is up. It then reads the results, unless Recall ran in the meantime. The dialog
 * pointer is released before Show returns, so Recall only reaches a dialog while Show is running.
 */
#include "ui/dlg_file_sel.h"

namespace {

// The folder of a path: up to its last separator, which the root keeps ("/a.pdf" -> "/").
std::wstring FolderOf(const std::wstring& path) {
  const size_t slash = path.rfind(L'/');
  // A name with no separator is returned whole, so it becomes the next start folder as it is.
  if (slash == std::wstring::npos) return path;
  return slash == 0 ? std::wstring(L"/") : path.substr(0, slash);
}

}  // namespace

CDlgFileSel::~CDlgFileSel() { SafeRelease(dialog); }

CDlgFileSel& CDlgFileSel::AddFilter(const std::wstring& name, const std::wstring& pattern) {
  if (!pattern.empty()) filters.emplace_back(name, pattern);
  return *this;
}

int CDlgFileSel::Show(HWND owner) {
  // Drops any dialog a previous run left behind, so each Show starts from a fresh one.
  SafeRelease(dialog);
  if (FAILED(CreateFileOpenDialog(IID_IFileOpenDialog, reinterpret_cast<void**>(&dialog))) || !dialog) return 100;
  FILEOPENDIALOGOPTIONS current = 0;
  dialog->GetOptions(&current);
  // The picker's options are added to the dialog's own defaults and never replace them.
  dialog->SetOptions(current | options);
  IShellItem* start = nullptr;
  if (!folder.empty() && SUCCEEDED(SHCreateItemFromParsingName(folder.c_str(), nullptr, IID_IShellItem,
                                                               reinterpret_cast<void**>(&start))))
    dialog->SetFolder(start);
  if (!filters.empty()) {
    std::vector<COMDLG_FILTERSPEC> specs;
    // The specs borrow the buffers of the filter strings, so filters must not change before
    // SetFileTypes has taken them.
    for (const auto& [name, pattern] : filters) specs.push_back({name.c_str(), pattern.c_str()});
    dialog->SetFileTypes(static_cast<UINT>(specs.size()), specs.data());
  }
  // Cleared before the dialog shows, so only a Recall during this run can leave it set.
  recalled = false;
  results.clear();

  CModalDlgStack::Instance()->Push(this);
  dialog->Show(owner);
  CModalDlgStack::Instance()->Pop(this);

  int code = 100;
  IShellItemArray* items = nullptr;
  // After a Recall no results are read, so code stays 100 and results stay empty.
  if (!recalled && SUCCEEDED(dialog->GetResults(&items)) && items) {
    DWORD count = 0;
    items->GetCount(&count);
    for (DWORD i = 0; i < count; ++i) {
      IShellItem* item = nullptr;
      if (FAILED(items->GetItemAt(i, &item)) || !item) continue;
      LPWSTR name = nullptr;
      if (SUCCEEDED(item->GetDisplayName(nameKind, &name)) && name) {
        const std::wstring path = name;
        // Each chosen item overwrites folder, so with several items the last one decides where the
        // next Show opens.
        folder = FolderOf(path);
        results.push_back(path);
        CoTaskMemFree(name);
      }
      item->Release();
    }
    code = results.empty() ? 102 : 101;
    // A picked folder loses a final separator; the root keeps it.
    if (options & FOS_PICKFOLDERS)
      for (std::wstring& r : results)
        if (r.size() > 1 && r.back() == L'/') r.pop_back();
  }
  SafeRelease(items);
  SafeRelease(start);
  SafeRelease(dialog);
  return code;
}

int CDlgFileSel::Recall() {
  if (dialog) dialog->Close(100);
  recalled = true;
  return 100;
}
