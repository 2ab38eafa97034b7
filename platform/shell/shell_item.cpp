/*
 * Implements shell items as small COM objects: CShellItem holds one name and whether that name is
 * a file-system path, and CShellItemArray holds a reference to each item. Every factory creates an
 * object through CreateComInstance, fills it and hands out a reference through QueryInterface.
 * Arrays take their own references, so callers release what they passed in.
 */
#include "platform/shell/shell_item.h"

#include "platform/shell/com_object.h"

namespace {

class CShellItem final : public IShellItem, public CComObjectRoot {
 public:
  QX_COM_IUNKNOWN

  void Init(const std::wstring& name, bool fileSystem) {
    // Must run before the item is handed out; MakeItem calls it right after creation.
    name_ = name;
    fileSystem_ = fileSystem;
  }

  // Serves only SIGDN_FILESYSPATH and SIGDN_NORMALDISPLAY, and the path only for file-system
  // items. The normal name of a file-system item is its last '/' component: "/tmp/a.pdf" gives
  // "a.pdf", while "/tmp/" keeps the whole text because nothing follows the slash. Virtual items
  // show their name unchanged.
  HRESULT GetDisplayName(SIGDN kind, LPWSTR* name) override {
    if (!name) return E_POINTER;
    *name = nullptr;
    if (kind == SIGDN_FILESYSPATH && !fileSystem_) return E_INVALIDARG;
    if (kind != SIGDN_FILESYSPATH && kind != SIGDN_NORMALDISPLAY) return E_INVALIDARG;
    std::wstring text = name_;
    if (kind == SIGDN_NORMALDISPLAY && fileSystem_) {
      const size_t slash = text.find_last_of(L'/');
      if (slash != std::wstring::npos && slash + 1 < text.size()) text = text.substr(slash + 1);
    }
    return SHStrDupW(text.c_str(), name);
  }

 protected:
  void* GetInterface(REFIID riid) override {
    return IsEqualIID(riid, IID_IShellItem) ? static_cast<IShellItem*>(this) : nullptr;
  }

 private:
  std::wstring name_;
  bool fileSystem_ = true;
};

class CShellItemArray final : public IShellItemArray, public CComObjectRoot {
 public:
  QX_COM_IUNKNOWN

  ~CShellItemArray() override {
    // Drops the reference Add took for each item.
    for (IShellItem* item : items_) item->Release();
  }

  void Add(IShellItem* item) {
    item->AddRef();
    items_.push_back(item);
  }

  HRESULT GetCount(DWORD* count) override {
    if (!count) return E_POINTER;
    *count = static_cast<DWORD>(items_.size());
    return S_OK;
  }

  // The returned item carries a new reference that the caller must release.
  HRESULT GetItemAt(DWORD index, IShellItem** item) override {
    if (!item) return E_POINTER;
    *item = nullptr;
    if (index >= items_.size()) return E_INVALIDARG;
    *item = items_[index];
    (*item)->AddRef();
    return S_OK;
  }

 protected:
  void* GetInterface(REFIID riid) override {
    return IsEqualIID(riid, IID_IShellItemArray) ? static_cast<IShellItemArray*>(this) : nullptr;
  }

 private:
  std::vector<IShellItem*> items_;
};

HRESULT MakeItem(const std::wstring& name, bool fileSystem, REFIID riid, void** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  IShellItem* created = nullptr;
  // The static_cast below is valid because created came from CreateComInstance<CShellItem>.
  // QueryInterface adds the caller's reference for riid, and Release drops the creation one.
  HRESULT hr = CreateComInstance<CShellItem>(nullptr, IID_IShellItem, reinterpret_cast<void**>(&created));
  if (FAILED(hr)) return hr;
  static_cast<CShellItem*>(created)->Init(name, fileSystem);
  hr = created->QueryInterface(riid, item);
  created->Release();
  return hr;
}

}  // namespace

HRESULT SHCreateItemFromParsingName(LPCWSTR path, void*, REFIID riid, void** item) {
  // An empty path is refused before any object is made.
  if (!path || !*path) {
    if (item) *item = nullptr;
    return E_INVALIDARG;
  }
  return MakeItem(path, true, riid, item);
}

HRESULT CreateVirtualShellItem(const std::wstring& displayName, IShellItem** item) {
  return MakeItem(displayName, false, IID_IShellItem, reinterpret_cast<void**>(item));
}

HRESULT CreateShellItemArray(const std::vector<IShellItem*>& items, IShellItemArray** array) {
  if (!array) return E_POINTER;
  *array = nullptr;
  // Nulls are checked before the array exists, so a refused call creates nothing.
  for (IShellItem* item : items) {
    if (!item) return E_INVALIDARG;
  }
  IShellItemArray* created = nullptr;
  const HRESULT hr = CreateComInstance<CShellItemArray>(nullptr, IID_IShellItemArray,
                                                        reinterpret_cast<void**>(&created));
  if (FAILED(hr)) return hr;
  for (IShellItem* item : items) static_cast<CShellItemArray*>(created)->Add(item);
  *array = created;
  return S_OK;
}

HRESULT CreateShellItemArrayFromPaths(const std::vector<std::wstring>& paths,
                                      IShellItemArray** array) {
  if (!array) return E_POINTER;
  *array = nullptr;
  std::vector<IShellItem*> items;
  HRESULT hr = S_OK;
  for (const auto& path : paths) {
    IShellItem* item = nullptr;
    hr = SHCreateItemFromParsingName(path.c_str(), nullptr, IID_IShellItem,
                                     reinterpret_cast<void**>(&item));
    // Stops at the first path that fails; the array is built only if all paths succeeded.
    if (FAILED(hr)) break;
    items.push_back(item);
  }
  if (SUCCEEDED(hr)) hr = CreateShellItemArray(items, array);
  // These release the references from SHCreateItemFromParsingName on success and failure alike;
  // the array holds its own.
  for (IShellItem* item : items) item->Release();
  return hr;
}
