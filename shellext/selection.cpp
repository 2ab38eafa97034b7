#include "shellext/selection.h"

std::vector<std::wstring> ReadSelectionPaths(IShellItemArray* items) {
  std::vector<std::wstring> paths;
  if (!items) return paths;
  DWORD count = 0;
  if (FAILED(items->GetCount(&count))) return paths;
  for (DWORD i = 0; i < count; ++i) {
    IShellItem* item = nullptr;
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
  auto drop = static_cast<HDROP>(GlobalLock(medium.hGlobal));
  if (!drop) {
    ReleaseStgMedium(&medium);
    return E_INVALIDARG;
  }
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFFu, nullptr, 0);
  HRESULT hr = E_INVALIDARG;
  if (count > 0) {
    for (UINT i = 0; i < count; ++i) {
      // Each path is read whole, however long it is.
      const UINT length = DragQueryFileW(drop, i, nullptr, 0);
      if (length == 0) continue;
      std::wstring path(length + 1, L'\0');
      const UINT copied = DragQueryFileW(drop, i, path.data(), length + 1);
      if (copied == 0) continue;
      path.resize(copied);
      paths->push_back(std::move(path));
    }
    hr = S_OK;
  }
  GlobalUnlock(medium.hGlobal);
  ReleaseStgMedium(&medium);
  return hr;
}
