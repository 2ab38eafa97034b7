/*
 * Turns the two forms a file manager hands a selection in, a shell item array and a CF_HDROP data
 * object, into lists of file-system paths. Both walk their input in order and release each item or
 * medium they obtained before returning.
 */
#include "shellext/selection.h"

std::vector<std::wstring> ReadSelectionPaths(IShellItemArray* items) {
  std::vector<std::wstring> paths;
  if (!items) return paths;
  DWORD count = 0;
  if (FAILED(items->GetCount(&count))) return paths;
  for (DWORD i = 0; i < count; ++i) {
    IShellItem* item = nullptr;
    // An unreadable item is skipped rather than failing the call, so the result can be shorter
    // than count.
    if (FAILED(items->GetItemAt(i, &item)) || !item) continue;
    LPWSTR path = nullptr;
    if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)) && path) {
      paths.emplace_back(path);
      CoTaskMemFree(path);
    }
    item->Release();
  }
  return paths;
}

HRESULT ReadDropPaths(IDataObject* data, std::vector<std::wstring>* paths) {
  if (!data || !paths) return E_INVALIDARG;
  FORMATETC format;
  format.cfFormat = CF_HDROP;
  format.ptd = nullptr;
  format.dwAspect = DVASPECT_CONTENT;
  format.lindex = -1;
  format.tymed = TYMED_HGLOBAL;
  STGMEDIUM medium;
  if (FAILED(data->GetData(&format, &medium))) return E_INVALIDARG;
  // The medium's HGLOBAL is locked to reach the drop list and is unlocked before ReleaseStgMedium
  // frees it.
  auto drop = static_cast<HDROP>(GlobalLock(medium.hGlobal));
  if (!drop) {
    ReleaseStgMedium(&medium);
    return E_INVALIDARG;
  }
  // Each path is read whole, however long it is; empty entries are skipped.
  std::vector<std::wstring> dropped = DragQueryFilePaths(drop);
  // The result is fixed before empty entries are dropped, so a list of only empty names still
  // gives S_OK while adding nothing; paths are appended to whatever the vector already holds.
  const HRESULT hr = dropped.empty() ? E_INVALIDARG : S_OK;
  for (auto& path : dropped) {
    if (!path.empty()) paths->push_back(std::move(path));
  }
  GlobalUnlock(medium.hGlobal);
  ReleaseStgMedium(&medium);
  return hr;
}
