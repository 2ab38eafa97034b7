// "header": the column header of multi-column lists. Items have a text, a width (a layout
// size, so it follows the scale), a display order, a sort flag, user data, a visibility and a
// hover/pushed state; they are drawn side by side in display order from the left edge.
//
// Layout:
//   <header itemSkin="..." sortSkin="..." fixWidth="0" itemSwapEnable="1" sortHeader="1">
//     <items><item width="120" sortFlag="0" userData="7">Name</item>...</items>
//   </header>
// Item texts are trimmed of blanks, resolved through the named strings and shown translated.
//
// Dragging the divider at an item's right edge resizes it (EventHeaderItemChanging while the
// pointer moves, EventHeaderItemChanged at release) unless "fixWidth" is set; dragging an item
// onto another place reorders it when "itemSwapEnable" is set (EventHeaderItemSwap); a click
// raises EventHeaderClick, after toggling the item's sort flag when "sortHeader" is set.
#pragma once

#include <vector>

#include "platform/soui/swindow.h"

namespace SOUI {

// Sort flags of header items.
enum { ST_NULL = 0, ST_UP = 1, ST_DOWN = 2 };

struct SHDITEM {
  SStringW text;  // as given (shown translated)
  SLayoutSize cx{50.f};
  UINT stFlag = ST_NULL;
  LPARAM lParam = 0;
  int iOrder = 0;
  DWORD state = 0;  // WndState_Hover, WndState_PushDown
  bool bVisible = true;
};

class EventHeaderClick : public EventArgs {
  SOUI_EVENT_CLASS(EventHeaderClick, EVT_HEADER_CLICK, L"on_header_click")
 public:
  int iItem = -1;
};
class EventHeaderItemChanging : public EventArgs {
  SOUI_EVENT_CLASS(EventHeaderItemChanging, EVT_HEADER_ITEMCHANGING, L"on_header_item_changing")
 public:
  int iItem = -1;
  int nWidth = 0;  // pixels
};
class EventHeaderItemChanged : public EventArgs {
  SOUI_EVENT_CLASS(EventHeaderItemChanged, EVT_HEADER_ITEMCHANGED, L"on_header_item_changed")
 public:
  int iItem = -1;
  int nWidth = 0;
};
class EventHeaderItemSwap : public EventArgs {
  SOUI_EVENT_CLASS(EventHeaderItemSwap, EVT_HEADER_ITEMSWAP, L"on_header_item_swap")
 public:
  int iOldIndex = -1;  // display orders of the dragged item before and after
  int iNewIndex = -1;
};

class SHeaderCtrl : public SWindow {
  SOUI_CLASS_NAME(SHeaderCtrl, SWindow, L"header", Window)
 public:
  SHeaderCtrl();
  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) override;
  using SWindow::SetAttribute;
  BOOL CreateChildren(pugi::xml_node node) override;

  // Inserts an item at a position (-1 or past the end: last); it goes last in display order.
  int InsertItem(int iItem, const SStringW& text, SLayoutSize width, UINT stFlag = ST_NULL, LPARAM lParam = 0,
                 bool visible = true);
  BOOL DeleteItem(int iItem);
  void DeleteAllItems();
  int GetItemCount() const { return static_cast<int>(items_.size()); }
  const SHDITEM* GetItem(int iItem) const;

  SStringW GetItemText(int iItem) const;
  BOOL SetItemText(int iItem, const SStringW& text);
  // Width in pixels at the header's scale.
  int GetItemWidth(int iItem) const;
  void SetItemWidth(int iItem, SLayoutSize width);
  LPARAM GetItemData(int iItem) const;
  void SetItemData(int iItem, LPARAM data);
  UINT GetItemSort(int iItem) const;
  void SetItemSort(int iItem, UINT stFlag);
  bool IsItemVisible(int iItem) const;
  void SetItemVisible(int iItem, bool visible);

  // The item shown at a display order, and the order of an item.
  int GetOriItemIndex(int iOrder) const;
  int GetItemOrder(int iItem) const;
  // An item's rectangle (host coordinates); empty for a hidden item.
  RECT GetItemRect(int iItem) const;
  // The width of the visible items.
  int GetTotalWidth() const;
  // The item under a point, -1 for none; *divider tells whether the point is on its right
  // edge's divider.
  int HitTest(POINT pt, bool* divider = nullptr) const;

  BOOL IsFixWidth() const { return fixWidth_; }
  BOOL IsItemSwapEnable() const { return swapEnable_; }
  BOOL IsSortHeader() const { return sortHeader_; }
  BOOL UpdateCursor(POINT pt) override;

 protected:
  // Draws one item (skin by state, text, sort mark) into its rectangle.
  virtual void DrawItem(SRenderTarget& rt, const RECT& rc, const SHDITEM& item);
  SSkinObjBase* GetItemSkin() const { return itemSkin_; }
  SSkinObjBase* GetSortSkin() const { return sortSkin_; }

  void OnPaint(SRenderTarget& rt) override;
  void OnLButtonDown(UINT flags, POINT pt) override;
  void OnLButtonUp(UINT flags, POINT pt) override;
  void OnMouseMove(UINT flags, POINT pt) override;
  void OnMouseLeave() override;

 private:
  void SetItemState(int iItem, DWORD add, DWORD remove);
  // The display order a dragged item would take if dropped at x.
  int DropOrder(int x) const;

  std::vector<SHDITEM> items_;
  SAutoRefPtr<SSkinObjBase> itemSkin_;
  SAutoRefPtr<SSkinObjBase> sortSkin_;
  BOOL fixWidth_ = FALSE;
  BOOL swapEnable_ = TRUE;
  BOOL sortHeader_ = TRUE;

  int hover_ = -1;
  int pressed_ = -1;
  int resizing_ = -1;
  bool dragging_ = false;
  POINT pressPt_{};
  int dragX_ = 0;
};

}  // namespace SOUI
