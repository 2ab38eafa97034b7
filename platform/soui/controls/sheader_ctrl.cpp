/*
 * Keeps header items in a vector whose positions are the item indexes, while each item's iOrder is
 * its place on screen; rectangles, hit tests and painting walk the items by order, skipping hidden
 * ones. A press on a divider resizes that item as the mouse moves, a press dragged more than a few
 * pixels moves the item to a new order, and a release on the pressed item is a click that can flip
 * its sort mark. Widths are kept in layout units and turned into pixels at the current scale.
 * Inserts, deletes and moves keep the orders a gapless 0..n-1.
 */
#include "platform/soui/controls/sheader_ctrl.h"

#include <cairo.h>

#include <algorithm>
#include <cstdlib>

#include "platform/soui/sapp.h"
#include "platform/soui/srect.h"
#include "platform/soui/stranslator.h"
#include "platform/soui/sxml.h"

namespace SOUI {

namespace {
constexpr int kDividerGrip = 4;  // pixels each side of a divider that grab it
constexpr int kDragStart = 4;    // pixels an item moves before it is dragged

// Cuts spaces, tabs and line breaks from both ends; other blanks (the ideographic space, the
// no-break space) are part of the text.
SStringW TrimBlanks(const SStringW& text) {
  const std::wstring& s = text.ToStd();
  const auto first = s.find_first_not_of(L" \t\r\n");
  if (first == std::wstring::npos) return SStringW();
  // E.g. "  Name\n" gives "Name"; text of blanks only gives an empty string.
  return SStringW(s.substr(first, s.find_last_not_of(L" \t\r\n") - first + 1));
}
}  // namespace

SHeaderCtrl::SHeaderCtrl() {
  SEventSet* events = GetEventSet();
  events->AddEvent(EventHeaderClick::EventID, EventHeaderClick::GetClassName());
  events->AddEvent(EventHeaderItemChanging::EventID, EventHeaderItemChanging::GetClassName());
  events->AddEvent(EventHeaderItemChanged::EventID, EventHeaderItemChanged::GetClassName());
  events->AddEvent(EventHeaderItemSwap::EventID, EventHeaderItemSwap::GetClassName());
}

HRESULT SHeaderCtrl::SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  auto skin = [&](SAutoRefPtr<SSkinObjBase>& out) {
    if (!SApplication::getSingleton().GetSkinAttr(value, out)) return E_INVALIDARG;
    if (!loading) Invalidate();
    return S_OK;
  };
  if (name.CompareNoCase(L"itemSkin") == 0) return skin(itemSkin_);
  if (name.CompareNoCase(L"sortSkin") == 0) return skin(sortSkin_);
  if (name.CompareNoCase(L"fixWidth") == 0) return fixWidth_ = ParseBool(value), S_FALSE;
  if (name.CompareNoCase(L"itemSwapEnable") == 0) return swapEnable_ = ParseBool(value), S_FALSE;
  if (name.CompareNoCase(L"sortHeader") == 0) return sortHeader_ = ParseBool(value), S_FALSE;
  return SWindow::SetAttribute(name, value, loading);
}

BOOL SHeaderCtrl::CreateChildren(pugi::xml_node node) {
  const pugi::xml_node items = node.child("items");
  // Without an items child the element's children are created as ordinary windows.
  if (!items) return SWindow::CreateChildren(node);
  SApplication& app = SApplication::getSingleton();
  for (pugi::xml_node item : items.children("item")) {
    const SStringW text = TrimBlanks(XmlToW(item.text().get()));
    // 50 layout units unless the item gives a width.
    SLayoutSize width(50.f);
    if (item.attribute("width")) width.ParseLength(XmlAttr(item, "width"));
    const UINT sort = static_cast<UINT>(ParseIntOr(XmlAttr(item, "sortFlag"), ST_NULL));
    const LPARAM data = ParseIntOr(XmlAttr(item, "userData"), 0);
    // An item is visible unless its visible attribute says otherwise.
    const bool visible = !item.attribute("visible") || ParseBool(XmlAttr(item, "visible"));
    InsertItem(-1, app.ResolveString(text), width, sort, data, visible);
  }
  return TRUE;
}

// ---- Items

int SHeaderCtrl::InsertItem(int iItem, const SStringW& text, SLayoutSize width, UINT stFlag, LPARAM lParam,
                            bool visible) {
  // Out of range, -1 included, appends.
  if (iItem < 0 || iItem > GetItemCount()) iItem = GetItemCount();
  SHDITEM item;
  item.text = text;
  item.cx = width;
  item.stFlag = stFlag;
  item.lParam = lParam;
  item.bVisible = visible;
  // The new item goes last on screen whatever its index, since orders 0..n-1 are taken: inserting
  // at index 0 into 3 items gives it order 3.
  item.iOrder = GetItemCount();
  items_.insert(items_.begin() + iItem, item);
  Invalidate();
  return iItem;
}

BOOL SHeaderCtrl::DeleteItem(int iItem) {
  if (iItem < 0 || iItem >= GetItemCount()) return FALSE;
  const int order = items_[static_cast<size_t>(iItem)].iOrder;
  items_.erase(items_.begin() + iItem);
  // Orders above the removed one close the gap: deleting order 1 of 0,1,2,3 leaves 0,1,2.
  for (SHDITEM& item : items_)
    if (item.iOrder > order) --item.iOrder;
  // Indexes now shift, so every tracked item is reset.
  hover_ = pressed_ = resizing_ = -1;
  Invalidate();
  return TRUE;
}

void SHeaderCtrl::DeleteAllItems() {
  items_.clear();
  hover_ = pressed_ = resizing_ = -1;
  Invalidate();
}

const SHDITEM* SHeaderCtrl::GetItem(int iItem) const {
  return iItem >= 0 && iItem < GetItemCount() ? &items_[static_cast<size_t>(iItem)] : nullptr;
}

SStringW SHeaderCtrl::GetItemText(int iItem) const {
  const SHDITEM* item = GetItem(iItem);
  return item ? item->text : SStringW();
}

BOOL SHeaderCtrl::SetItemText(int iItem, const SStringW& text) {
  if (!GetItem(iItem)) return FALSE;
  items_[static_cast<size_t>(iItem)].text = text;
  Invalidate();
  return TRUE;
}

int SHeaderCtrl::GetItemWidth(int iItem) const {
  const SHDITEM* item = GetItem(iItem);
  return item ? item->cx.ToPixels(GetScale()) : 0;
}

void SHeaderCtrl::SetItemWidth(int iItem, SLayoutSize width) {
  if (!GetItem(iItem)) return;
  items_[static_cast<size_t>(iItem)].cx = width;
  Invalidate();
}

LPARAM SHeaderCtrl::GetItemData(int iItem) const {
  const SHDITEM* item = GetItem(iItem);
  return item ? item->lParam : 0;
}

void SHeaderCtrl::SetItemData(int iItem, LPARAM data) {
  if (GetItem(iItem)) items_[static_cast<size_t>(iItem)].lParam = data;
}

UINT SHeaderCtrl::GetItemSort(int iItem) const {
  const SHDITEM* item = GetItem(iItem);
  return item ? static_cast<UINT>(item->stFlag) : static_cast<UINT>(ST_NULL);
}

void SHeaderCtrl::SetItemSort(int iItem, UINT stFlag) {
  if (!GetItem(iItem)) return;
  items_[static_cast<size_t>(iItem)].stFlag = stFlag;
  Invalidate();
}

bool SHeaderCtrl::IsItemVisible(int iItem) const {
  const SHDITEM* item = GetItem(iItem);
  return item && item->bVisible;
}

void SHeaderCtrl::SetItemVisible(int iItem, bool visible) {
  if (!GetItem(iItem)) return;
  items_[static_cast<size_t>(iItem)].bVisible = visible;
  Invalidate();
}

int SHeaderCtrl::GetOriItemIndex(int iOrder) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].iOrder == iOrder) return static_cast<int>(i);
  return -1;
}

int SHeaderCtrl::GetItemOrder(int iItem) const {
  const SHDITEM* item = GetItem(iItem);
  return item ? item->iOrder : -1;
}

RECT SHeaderCtrl::GetItemRect(int iItem) const {
  const SHDITEM* target = GetItem(iItem);
  // A hidden or unknown item gets an empty rectangle.
  if (!target || !target->bVisible) return RECT{};
  const RECT client = GetClientRect();
  int x = client.left;
  // The left edge adds the widths of visible items of lower order: order 0 at 80 px and a hidden
  // order 1 put order 2 at left+80.
  for (int order = 0; order < target->iOrder; ++order) {
    const int i = GetOriItemIndex(order);
    if (i >= 0 && items_[static_cast<size_t>(i)].bVisible) x += GetItemWidth(i);
  }
  return RECT{x, client.top, x + GetItemWidth(iItem), client.bottom};
}

int SHeaderCtrl::GetTotalWidth() const {
  int total = 0;
  for (int i = 0; i < GetItemCount(); ++i)
    if (items_[static_cast<size_t>(i)].bVisible) total += GetItemWidth(i);
  return total;
}

int SHeaderCtrl::HitTest(POINT pt, bool* divider) const {
  if (divider) *divider = false;
  const RECT client = GetClientRect();
  if (pt.y < client.top || pt.y >= client.bottom) return -1;
  int x = client.left;
  // Walks in screen order, x advancing only over visible items.
  for (int order = 0; order < GetItemCount(); ++order) {
    const int i = GetOriItemIndex(order);
    if (i < 0 || !items_[static_cast<size_t>(i)].bVisible) continue;
    const int right = x + GetItemWidth(i);
    // The divider grip reaches a little into the next item.
    if (divider && std::abs(pt.x - right) <= kDividerGrip && pt.x >= x) {
      *divider = true;
      // The grip is tested before the item's own range, so with a right edge at 100 every x from
      // 96 to 104 names this item's divider, 101 to 104 included.
      return i;
    }
    if (pt.x >= x && pt.x < right) return i;
    x = right;
  }
  return -1;
}

// ---- Painting

void SHeaderCtrl::OnPaint(SRenderTarget& rt) {
  for (int order = 0; order < GetItemCount(); ++order) {
    const int i = GetOriItemIndex(order);
    if (i < 0 || !items_[static_cast<size_t>(i)].bVisible) continue;
    RECT rc = GetItemRect(i);
    if (dragging_ && i == pressed_) continue;  // drawn at the pointer below
    DrawItem(rt, rc, items_[static_cast<size_t>(i)]);
  }
  if (dragging_ && pressed_ >= 0) {
    // The dragged item follows the pointer; a line marks where it would land.
    const RECT from = GetItemRect(pressed_);
    // dx is the pointer's travel since the press, so the item moves with it.
    const int dx = dragX_ - pressPt_.x;
    DrawItem(rt, RectOffset(from, dx, 0), items_[static_cast<size_t>(pressed_)]);
    const int order = DropOrder(dragX_);
    // Past the last item the marker sits at the end of all visible widths.
    const int at = order < GetItemCount() ? GetItemRect(GetOriItemIndex(order)).left : GetClientRect().left + GetTotalWidth();
    rt.FillRect(RECT{at - 1, from.top, at + 1, from.bottom}, RGBA(0x01, 0x7F, 0xFF, 0xFF));
  }
}

void SHeaderCtrl::DrawItem(SRenderTarget& rt, const RECT& rc, const SHDITEM& item) {
  // Item states: 0 normal, 1 hover, 2 pressed; pressed wins.
  const int state = (item.state & WndState_PushDown) ? 2 : (item.state & WndState_Hover) ? 1 : 0;
  if (itemSkin_) {
    itemSkin_->Draw(rt, rc, state);
  } else {
    static const COLORREF fills[3] = {RGBA(0xF7, 0xF8, 0xFA, 0xFF), RGBA(0xEC, 0xF3, 0xFC, 0xFF),
                                      RGBA(0xDD, 0xE8, 0xF6, 0xFF)};
    rt.FillRect(rc, fills[state]);
    // Without a skin, a one-pixel separator at the right edge, 4 px short at top and bottom.
    rt.FillRect(RECT{rc.right - 1, rc.top + 4, rc.right, rc.bottom - 4}, RGBA(0xDC, 0xDF, 0xE6, 0xFF));
  }
  const RECT pad = GetPadding();
  RECT text{rc.left + pad.left, rc.top + pad.top, rc.right - pad.right, rc.bottom - pad.bottom};
  if (item.stFlag != ST_NULL) {
    // The sort mark at the right: the skin's state 0 (up) or 1 (down), or a small triangle.
    const SIZE sz = sortSkin_ ? sortSkin_->GetSkinSize() : SIZE{8, 5};
    // Scaled by percent: the default 8x5 at scale 200 is 16x10, centred vertically at the text's
    // right.
    const int w = sz.cx * GetScale() / 100, h = sz.cy * GetScale() / 100;
    const RECT mark{text.right - w, rc.top + (RectHeight(rc) - h) / 2, text.right, rc.top + (RectHeight(rc) - h) / 2 + h};
    if (sortSkin_) {
      sortSkin_->Draw(rt, mark, item.stFlag == ST_UP ? 0 : 1);
    } else {
      cairo_t* cr = rt.Cr();
      const bool up = item.stFlag == ST_UP;
      cairo_save(cr);
      cairo_set_source_rgba(cr, 0.45, 0.45, 0.45, 1.0);
      cairo_move_to(cr, mark.left, up ? mark.bottom : mark.top);
      cairo_line_to(cr, mark.right, up ? mark.bottom : mark.top);
      cairo_line_to(cr, (mark.left + mark.right) / 2.0, up ? mark.top : mark.bottom);
      cairo_close_path(cr);
      cairo_fill(cr);
      cairo_restore(cr);
    }
    // The text ends 2 px before the mark.
    text.right = mark.left - 2;
  }
  ISwndContainer* c = GetContainer();
  // Items keep their text as given; it is translated at each paint.
  const SStringW shown = tr(item.text, c ? c->GetTranslatorContext() : SStringW());
  DrawText(rt, shown, text, (GetTextAlign() & ~DT_WORDBREAK) | DT_SINGLELINE | DT_END_ELLIPSIS);
}

// ---- Mouse

BOOL SHeaderCtrl::UpdateCursor(POINT pt) {
  bool divider = false;
  // The resize cursor shows while resizing or over a divider, unless widths are fixed.
  if (!fixWidth_ && (resizing_ >= 0 || (HitTest(pt, &divider) >= 0 && divider))) {
    if (GetContainer()) GetContainer()->SetCursorName(L"sizewe");
    return TRUE;
  }
  return SWindow::UpdateCursor(pt);
}

void SHeaderCtrl::SetItemState(int iItem, DWORD add, DWORD remove) {
  if (!GetItem(iItem)) return;
  SHDITEM& item = items_[static_cast<size_t>(iItem)];
  const DWORD old = item.state;
  // Removal comes first, so a bit in both masks ends up set.
  item.state = (item.state & ~remove) | add;
  // Only a real change repaints, and only that item.
  if (item.state != old) InvalidateRect(GetItemRect(iItem));
}

int SHeaderCtrl::DropOrder(int x) const {
  // Before the first visible item whose middle lies right of x.
  for (int order = 0; order < GetItemCount(); ++order) {
    const int i = GetOriItemIndex(order);
    if (i < 0 || !items_[static_cast<size_t>(i)].bVisible) continue;
    const RECT rc = GetItemRect(i);
    // E.g. items at 0-100 and 100-160 (middles 50 and 130): x 40 gives order 0, x 60 gives 1, x
    // 140 gives 2, the count.
    if (x < (rc.left + rc.right) / 2) return order;
  }
  return GetItemCount();
}

void SHeaderCtrl::OnLButtonDown(UINT flags, POINT pt) {
  SWindow::OnLButtonDown(flags, pt);
  bool divider = false;
  const int hit = HitTest(pt, &divider);
  pressPt_ = pt;
  dragX_ = pt.x;
  dragging_ = false;
  // With fixed widths a divider press falls through and presses the item instead.
  if (hit >= 0 && divider && !fixWidth_) {
    resizing_ = hit;
    return;
  }
  pressed_ = hit;
  if (hit >= 0) SetItemState(hit, WndState_PushDown, 0);
}

void SHeaderCtrl::OnMouseMove(UINT flags, POINT pt) {
  if (resizing_ >= 0) {
    const RECT rc = GetItemRect(resizing_);
    // The width is the pointer's distance from the item's left edge, never below 0; 150 px at
    // scale 150 is stored as 100 layout units.
    const int width = std::max(0, static_cast<int>(pt.x - rc.left));
    EventHeaderItemChanging evt(this);
    evt.iItem = resizing_;
    evt.nWidth = width;
    // The width is kept in layout units, so that it follows later scale changes.
    SetItemWidth(resizing_, SLayoutSize(width * 100.f / GetScale()));
    Invalidate();
    // EventHeaderItemChanging fires after the new width is already set.
    FireEvent(evt);
    return;
  }
  // While an item is pressed, moves neither change hover nor the cursor.
  if (pressed_ >= 0 && (flags & MK_LBUTTON)) {
    // Dragging starts once the pointer has moved more than kDragStart pixels sideways and then
    // follows it at any distance.
    if (swapEnable_ && (dragging_ || std::abs(pt.x - pressPt_.x) > kDragStart)) {
      dragging_ = true;
      dragX_ = pt.x;
      Invalidate();
    }
    return;
  }
  const int hit = HitTest(pt);
  if (hit != hover_) {
    // With hover_ or hit at -1 the matching call does nothing.
    SetItemState(hover_, 0, WndState_Hover);
    hover_ = hit;
    SetItemState(hover_, WndState_Hover, 0);
  }
  UpdateCursor(pt);
}

void SHeaderCtrl::OnLButtonUp(UINT flags, POINT pt) {
  // The state is copied and cleared first, so the header is idle when the events below are raised.
  const int resized = resizing_, pressed = pressed_;
  const bool dragged = dragging_;
  resizing_ = pressed_ = -1;
  dragging_ = false;
  // Does nothing when no item was pressed (-1).
  SetItemState(pressed, 0, WndState_PushDown);
  ReleaseCapture();
  ModifyState(0, WndState_PushDown, TRUE);
  EventLButtonUp up(this);
  up.pt = pt;
  FireEvent(up);
  if (resized >= 0) {
    EventHeaderItemChanged evt(this);
    evt.iItem = resized;
    evt.nWidth = GetItemWidth(resized);
    FireEvent(evt);
    return;
  }
  if (pressed < 0) return;
  if (dragged) {
    Invalidate();
    const int from = items_[static_cast<size_t>(pressed)].iOrder;
    // E.g. moving order 1 to beyond orders 2 and 3: DropOrder gives 4, one less is 3.
    int to = DropOrder(pt.x);
    if (to > from) --to;  // the item leaves its own place first
    if (to == from) return;
    for (SHDITEM& item : items_) {
      // Items between shift one place toward the gap: from 1 to 3, orders 2 and 3 become 1 and 2,
      // and the moved item takes 3.
      if (from < to && item.iOrder > from && item.iOrder <= to) --item.iOrder;
      else if (from > to && item.iOrder >= to && item.iOrder < from) ++item.iOrder;
    }
    items_[static_cast<size_t>(pressed)].iOrder = to;
    EventHeaderItemSwap evt(this);
    evt.iOldIndex = from;
    evt.iNewIndex = to;
    FireEvent(evt);
    return;
  }
  // Released over another item or outside the items: no click.
  if (HitTest(pt) != pressed) return;
  if (sortHeader_) {
    // The sort mark flips between up and down, an unmarked or down item getting up; every other
    // item loses its mark.
    const UINT next = items_[static_cast<size_t>(pressed)].stFlag == ST_UP ? ST_DOWN : ST_UP;
    for (SHDITEM& item : items_) item.stFlag = ST_NULL;
    items_[static_cast<size_t>(pressed)].stFlag = next;
    Invalidate();
  }
  EventHeaderClick evt(this);
  evt.iItem = pressed;
  FireEvent(evt);
}

void SHeaderCtrl::OnMouseLeave() {
  // With nothing hovered (-1) the call does nothing.
  SetItemState(hover_, 0, WndState_Hover);
  hover_ = -1;
  SWindow::OnMouseLeave();
}

}  // namespace SOUI
