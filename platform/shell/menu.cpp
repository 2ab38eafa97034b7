/*
 * Keeps each popup menu as a vector of items that InsertMenuItemW fills from the fields named in
 * fMask and GetMenuItemInfoW reads back the same way, with FindItem locating an item by position
 * or by id. A menu owns its submenus, which DestroyMenu frees recursively, but it only borrows
 * item bitmaps, which nothing here deletes.
 */
#include "platform/shell/menu.h"

#include <algorithm>
#include <cwchar>
#include <vector>

struct HMENU__ {
  struct Item {
    UINT type = MFT_STRING;
    UINT state = 0;
    UINT id = 0;
    HMENU subMenu = nullptr;
    ULONG_PTR data = 0;
    std::wstring text;
    HBITMAP bitmap = nullptr;
  };
  std::vector<Item> items;
};

namespace {

// The index of an item by position or by id; -1 when there is none.
long FindItem(HMENU menu, UINT item, BOOL byPosition) {
  // A position equal to the item count or beyond gives -1, which InsertMenuItemW turns into an
  // append and GetMenuItemInfoW into a failure.
  if (byPosition) return item < menu->items.size() ? static_cast<long>(item) : -1;
  for (size_t i = 0; i < menu->items.size(); ++i) {
    // When ids repeat, the first item with the id wins; id 0 also matches every item inserted
    // without MIIM_ID.
    if (menu->items[i].id == item) return static_cast<long>(i);
  }
  return -1;
}

}  // namespace

HMENU CreatePopupMenu() { return new HMENU__; }

BOOL DestroyMenu(HMENU menu) {
  if (!menu) return FALSE;
  for (auto& item : menu->items) {
    // Each item's submenu is destroyed along with the menu that holds it, depth first.
    if (item.subMenu) DestroyMenu(item.subMenu);
  }
  delete menu;
  return TRUE;
}

int GetMenuItemCount(HMENU menu) { return menu ? static_cast<int>(menu->items.size()) : -1; }

BOOL InsertMenuItemW(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOW* info) {
  // cbSize must equal this structure's size, which its default member initialiser already sets.
  if (!menu || !info || info->cbSize != sizeof(MENUITEMINFOW)) return FALSE;
  HMENU__::Item entry;
  if (info->fMask & MIIM_FTYPE) entry.type = info->fType;
  if (info->fMask & MIIM_STATE) entry.state = info->fState;
  if (info->fMask & MIIM_ID) entry.id = info->wID;
  if (info->fMask & MIIM_SUBMENU) entry.subMenu = info->hSubMenu;
  if (info->fMask & MIIM_DATA) entry.data = info->dwItemData;
  if ((info->fMask & MIIM_STRING) && info->dwTypeData) entry.text = info->dwTypeData;
  if (info->fMask & MIIM_BITMAP) entry.bitmap = info->hbmpItem;
  long at = FindItem(menu, item, byPosition);
  // An unknown id fails, while a position past the end appends: with 3 items, position 7 inserts
  // at index 3.
  if (at < 0) {
    if (!byPosition) return FALSE;
    at = static_cast<long>(menu->items.size());
  }
  menu->items.insert(menu->items.begin() + at, std::move(entry));
  return TRUE;
}

BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFOW* info) {
  if (!menu || !info || info->cbSize != sizeof(MENUITEMINFOW)) return FALSE;
  const long at = FindItem(menu, item, byPosition);
  if (at < 0) return FALSE;
  const HMENU__::Item& entry = menu->items[static_cast<size_t>(at)];
  if (info->fMask & MIIM_FTYPE) info->fType = entry.type;
  if (info->fMask & MIIM_STATE) info->fState = entry.state;
  if (info->fMask & MIIM_ID) info->wID = entry.id;
  if (info->fMask & MIIM_SUBMENU) info->hSubMenu = entry.subMenu;
  if (info->fMask & MIIM_DATA) info->dwItemData = entry.data;
  if (info->fMask & MIIM_BITMAP) info->hbmpItem = entry.bitmap;
  if (info->fMask & MIIM_STRING) {
    // The text is cut to cch - 1 characters plus a terminator: with cch 4 and the text "Open
    // file", "Ope" is written and cch becomes 9. A null buffer or a cch of 0 only reports the
    // length.
    if (info->dwTypeData && info->cch > 0) {
      const size_t copied = std::min<size_t>(entry.text.size(), info->cch - 1);
      std::wmemcpy(info->dwTypeData, entry.text.c_str(), copied);
      info->dwTypeData[copied] = L'\0';
    }
    info->cch = static_cast<UINT>(entry.text.size());
  }
  return TRUE;
}

std::wstring GetMenuItemText(HMENU menu, UINT position) {
  if (!menu || position >= menu->items.size()) return {};
  return menu->items[position].text;
}
