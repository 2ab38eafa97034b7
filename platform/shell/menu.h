// Menus as a model: a host creates a menu, handlers insert items into it, and the host reads
// the items back to show them. Items carry what a context menu needs: an id, a text, a type
// and a bitmap that the menu only borrows.
#pragma once

#include <string>

#include "platform/win32/types.h"

inline constexpr UINT MIIM_STATE = 0x00000001;
inline constexpr UINT MIIM_ID = 0x00000002;
inline constexpr UINT MIIM_SUBMENU = 0x00000004;
inline constexpr UINT MIIM_DATA = 0x00000020;
inline constexpr UINT MIIM_STRING = 0x00000040;
inline constexpr UINT MIIM_BITMAP = 0x00000080;
inline constexpr UINT MIIM_FTYPE = 0x00000100;

inline constexpr UINT MFT_STRING = 0x00000000;
inline constexpr UINT MFT_SEPARATOR = 0x00000800;

struct MENUITEMINFOW {
  UINT cbSize = sizeof(MENUITEMINFOW);
  UINT fMask = 0;
  UINT fType = MFT_STRING;
  UINT fState = 0;
  UINT wID = 0;
  HMENU hSubMenu = nullptr;
  ULONG_PTR dwItemData = 0;
  LPWSTR dwTypeData = nullptr;  // the text (read on insert; filled up to cch on query)
  UINT cch = 0;
  HBITMAP hbmpItem = nullptr;
};

HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU menu);
int GetMenuItemCount(HMENU menu);
// Inserts before the item at that position (byPosition) or before the item with that id; a
// position past the end appends. Only the fields named in fMask are taken.
BOOL InsertMenuItemW(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOW* info);
// Reads the fields named in fMask of the item at that position (byPosition) or with that id.
// For MIIM_STRING, cch is the buffer's size on entry and the text's length on return.
BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFOW* info);
// The text of the item at a position (empty when there is none).
std::wstring GetMenuItemText(HMENU menu, UINT position);
