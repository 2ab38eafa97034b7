// Shell items: the entries of a selection as a file manager hands them to a command, and
// the array that holds them. A host builds them from paths (or as virtual entries that have
// no file-system path); a command reads each entry's path.
#pragma once

#include <string>
#include <vector>

#include "platform/shell/com_base.h"

using SIGDN = DWORD;
inline constexpr SIGDN SIGDN_NORMALDISPLAY = 0x00000000;
inline constexpr SIGDN SIGDN_FILESYSPATH = 0x80058000;

inline constexpr IID IID_IShellItem{0x43826d1e, 0xe718, 0x42ee, {0xbc, 0x55, 0xa1, 0xe2, 0x61, 0xc3, 0x7b, 0xfe}};
inline constexpr IID IID_IShellItemArray{0xb63ea76d, 0x1f85, 0x456f, {0xa1, 0x9c, 0x48, 0x15, 0x9e, 0xfa, 0x85, 0x8b}};

struct IShellItem : IUnknown {
  // The name of the given kind in task memory (free it with CoTaskMemFree).
  virtual HRESULT GetDisplayName(SIGDN kind, LPWSTR* name) = 0;

 protected:
  ~IShellItem() = default;
};

struct IShellItemArray : IUnknown {
  virtual HRESULT GetCount(DWORD* count) = 0;
  // The index-th item with one reference.
  virtual HRESULT GetItemAt(DWORD index, IShellItem** item) = 0;

 protected:
  ~IShellItemArray() = default;
};

// An item for a file-system path (the path need not exist).
HRESULT SHCreateItemFromParsingName(LPCWSTR path, void* bindContext, REFIID riid, void** item);
// An item without a file-system path, such as an entry of a virtual folder: it has a display
// name only.
HRESULT CreateVirtualShellItem(const std::wstring& displayName, IShellItem** item);
// An array over the given items (each gets a reference of its own; null entries are refused).
HRESULT CreateShellItemArray(const std::vector<IShellItem*>& items, IShellItemArray** array);
// An array of file-system items, one per path.
HRESULT CreateShellItemArrayFromPaths(const std::vector<std::wstring>& paths,
                                      IShellItemArray** array);
