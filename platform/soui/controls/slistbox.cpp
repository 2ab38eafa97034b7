/*
 * Implements the list box. items_ holds each item's text, image index and data, and sel_ and
 * hover_ are item indexes kept in step as items are inserted and deleted. Every item has one
 * height, so geometry is index arithmetic over the scroll view's origin. Attribute and item-list
 * changes request a relayout and repaint, while single-item edits repaint only that item's
 * rectangle. Mouse and key input change the selection through NotifySelChange, which a handler may
 * cancel, while SetCurSel changes it silently.
 */
#include "platform/soui/controls/slistbox.h"

#include <algorithm>

#include "platform/soui/controls/slist_rows.h"
#include "platform/soui/sapp.h"
#include "platform/soui/srect.h"
#include "platform/soui/stranslator.h"
#include "platform/soui/sxml.h"

namespace SOUI {

SListBox::SListBox() {
  SetAttribute(L"focusable", L"1", TRUE);
  GetEventSet()->AddEvent(EventLBSelChanging::EventID, EventLBSelChanging::GetClassName());
  GetEventSet()->AddEvent(EventLBSelChanged::EventID, EventLBSelChanged::GetClassName());
}

HRESULT SListBox::SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  SApplication& app = SApplication::getSingleton();
  // Shared tail for parsed attributes: a parse failure gives E_INVALIDARG, and a change made after
  // loading relays out and repaints at once.
  auto done = [&](bool ok) {
    if (!ok) return E_INVALIDARG;
    if (!loading) OnItemsChanged();
    return S_OK;
  };
  auto skin = [&](SAutoRefPtr<SSkinObjBase>& out) { return done(app.GetSkinAttr(value, out)); };
  auto color = [&](COLORREF& out) { return done(app.ParseColorValue(value, out)); };
  if (name.CompareNoCase(L"itemHeight") == 0) return done(itemHeight_.ParseLength(value));
  if (name.CompareNoCase(L"iconSkin") == 0) return skin(iconSkin_);
  if (name.CompareNoCase(L"itemSkin") == 0) return skin(itemSkin_);
  if (name.CompareNoCase(L"icon-x") == 0) return done(iconX_.ParseLength(value));
  if (name.CompareNoCase(L"icon-y") == 0) return done(iconY_.ParseLength(value));
  if (name.CompareNoCase(L"text-x") == 0) return done(textX_.ParseLength(value));
  if (name.CompareNoCase(L"text-y") == 0) return done(textY_.ParseLength(value));
  if (name.CompareNoCase(L"colorItemBkgnd") == 0) return color(colorItemBkgnd_);
  if (name.CompareNoCase(L"colorItemBkgnd2") == 0) return color(colorItemBkgnd2_);
  if (name.CompareNoCase(L"colorItemSelBkgnd") == 0) return color(colorItemSelBkgnd_);
  if (name.CompareNoCase(L"colorItemHotBkgnd") == 0) return color(colorItemHotBkgnd_);
  if (name.CompareNoCase(L"colorSelText") == 0) return color(colorSelText_);
  // hotTrack only affects painting and input, so it returns S_FALSE without the relayout that done
  // triggers.
  if (name.CompareNoCase(L"hotTrack") == 0) return hotTrack_ = ParseBool(value), S_FALSE;
  if (name.CompareNoCase(L"curSel") == 0) {
    int n = 0;
    if (!ParseInt(value, n)) return E_INVALIDARG;
    // While loading, the items are not created yet and SetCurSel would reject the index, so it
    // waits in initialSel_ until CreateChildren.
    if (loading) initialSel_ = n;
    else SetCurSel(n);
    return S_OK;
  }
  return SScrollView::SetAttribute(name, value, loading);
}

BOOL SListBox::CreateChildren(pugi::xml_node node) {
  // Items are added before the initial selection is applied so that its index can be in range.
  AddItemsFromXml(node.child("items"), -1, TRUE);
  if (initialSel_ >= 0) SetCurSel(initialSel_);
  return SScrollView::CreateChildren(node);
}

// ---- Items

void SListBox::OnItemsChanged() {
  RequestRelayout();
  Invalidate();
}

int SListBox::AddString(const SStringW& text, int image, LPARAM data) { return InsertString(-1, text, image, data); }

void SListBox::AddItemsFromXml(pugi::xml_node items, int defaultImage, BOOL resolveText) {
  const SApplication& app = SApplication::getSingleton();
  for (pugi::xml_node item : items.children("item")) {
    const SStringW text = XmlAttr(item, "text");
    AddString(resolveText ? app.ResolveString(text) : text, ParseIntOr(XmlAttr(item, "icon"), defaultImage),
              ParseIntOr(XmlAttr(item, "data"), 0));
  }
}

int SListBox::InsertString(int index, const SStringW& text, int image, LPARAM data) {
  if (index < 0 || index > GetCount()) index = GetCount();
  items_.insert(items_.begin() + index, LBITEM{text, image, data});
  // Indexes at or after the insertion point shift down one: sel_ 3 and an insert at 2 make sel_ 4,
  // while -1 stays -1.
  if (sel_ >= index) ++sel_;
  if (hover_ >= index) ++hover_;
  OnItemsChanged();
  return index;
}

BOOL SListBox::DeleteString(int index) {
  if (index < 0 || index >= GetCount()) return FALSE;
  items_.erase(items_.begin() + index);
  // A deleted selection or hover becomes none; later indexes move up one.
  if (sel_ == index) sel_ = -1;
  else if (sel_ > index) --sel_;
  if (hover_ == index) hover_ = -1;
  else if (hover_ > index) --hover_;
  OnItemsChanged();
  return TRUE;
}

void SListBox::DeleteAll() {
  items_.clear();
  sel_ = hover_ = -1;
  OnItemsChanged();
}

SStringW SListBox::GetText(int index, BOOL raw) const {
  if (index < 0 || index >= GetCount()) return SStringW();
  const SStringW& text = items_[static_cast<size_t>(index)].text;
  if (raw) return text;
  ISwndContainer* c = GetContainer();
  // Non-raw text goes through tr with the container's translator context, or an empty context when
  // there is no container.
  return tr(text, c ? c->GetTranslatorContext() : SStringW());
}

BOOL SListBox::SetItemText(int index, const SStringW& text) {
  if (index < 0 || index >= GetCount()) return FALSE;
  items_[static_cast<size_t>(index)].text = text;
  RedrawItem(index);
  return TRUE;
}

LPARAM SListBox::GetItemData(int index) const {
  return index >= 0 && index < GetCount() ? items_[static_cast<size_t>(index)].lParam : 0;
}

BOOL SListBox::SetItemData(int index, LPARAM data) {
  if (index < 0 || index >= GetCount()) return FALSE;
  items_[static_cast<size_t>(index)].lParam = data;
  return TRUE;
}

int SListBox::GetItemImage(int index) const {
  return index >= 0 && index < GetCount() ? items_[static_cast<size_t>(index)].nImage : -1;
}

BOOL SListBox::SetItemImage(int index, int image) {
  if (index < 0 || index >= GetCount()) return FALSE;
  items_[static_cast<size_t>(index)].nImage = image;
  RedrawItem(index);
  return TRUE;
}

int SListBox::FindString(int start, const SStringW& text) const {
  for (int i = std::max(0, start); i < GetCount(); ++i)
    if (items_[static_cast<size_t>(i)].text == text) return i;
  return -1;
}

// ---- Selection and geometry

BOOL SListBox::SetCurSel(int index) {
  if (index < -1 || index >= GetCount()) return FALSE;
  // No events fire here; an old value of -1 is skipped by the range check in RedrawItem.
  if (index == sel_) return TRUE;
  const int old = sel_;
  sel_ = index;
  RedrawItem(old);
  RedrawItem(index);
  return TRUE;
}

void SListBox::NotifySelChange(int oldSel, int newSel) {
  EventLBSelChanging changing(this);
  changing.nOldSel = oldSel;
  changing.nNewSel = newSel;
  FireEvent(changing);
  // A cancelled change leaves sel_, the painting and the changed event untouched.
  if (changing.bCancel) return;
  sel_ = newSel;
  RedrawItem(oldSel);
  RedrawItem(newSel);
  EventLBSelChanged changed(this);
  changed.nOldSel = oldSel;
  changed.nNewSel = newSel;
  FireEvent(changed);
}

// The view is exactly as wide as the port, so the list only scrolls vertically.
SIZE SListBox::MeasureView(int portW, int portH) { return SIZE{portW, GetItemHeight() * GetCount()}; }

RECT SListBox::GetItemRect(int index) const {
  const RECT port = GetViewPort();
  const int h = GetItemHeight();
  // Example: port top 10, item height 20, index 3, scrolled 30 down: top is 10 + 60 - 30 = 40.
  const int top = port.top + index * h - GetViewOrigin().y;
  return RECT{port.left, top, port.right, top + h};
}

int SListBox::HitTest(POINT pt) const {
  const RECT port = GetViewPort();
  const int h = GetItemHeight();
  if (!RectHas(port, pt) || h <= 0) return -1;
  // Example: with the same numbers, a point at y 45 maps to (45 - 10 + 30) / 20 = item 3; a point
  // below the last item gives -1.
  const int index = (pt.y - port.top + GetViewOrigin().y) / h;
  return index < GetCount() ? index : -1;
}

int SListBox::GetTopIndex() const {
  const int h = GetItemHeight();
  // The item at the scroll origin, which may be only partly visible.
  return h > 0 ? GetViewOrigin().y / h : 0;
}

void SListBox::SetTopIndex(int index) { SetViewOrigin(POINT{0, std::max(0, index) * GetItemHeight()}); }

void SListBox::EnsureVisible(int index) {
  if (index < 0 || index >= GetCount()) return;
  // Layout runs first so that the viewport height and origin used below are current.
  UpdateLayout();
  const int h = GetItemHeight();
  const int page = RectHeight(GetViewPort());
  const int top = index * h, origin = GetViewOrigin().y;
  // Scrolls the least distance. Example: height 20, page 100, origin 0, index 7: its bottom at 160
  // passes 100, so the origin becomes 60.
  if (top < origin) SetViewOrigin(POINT{0, top});
  else if (top + h > origin + page) SetViewOrigin(POINT{0, top + h - page});
}

SIZE SListBox::MeasureContent(int widthHint, int heightHint) {
  int width = 0;
  // Widest translated text, plus the icon width at the current percent scale (16 at 150 is 24),
  // plus text-x and icon-x only when given.
  for (int i = 0; i < GetCount(); ++i) width = std::max<int>(width, MeasureText(GetText(i)).cx);
  const int s = GetScale();
  if (iconSkin_) width += iconSkin_->GetSkinSize().cx * s / 100;
  if (textX_.fSize > 0) width += textX_.ToPixels(s);
  if (iconX_.fSize > 0) width += iconX_.ToPixels(s);
  return SIZE{width, GetItemHeight() * GetCount()};
}

// ---- Painting

void SListBox::RedrawItem(int index) {
  // Clipped to the client area so a partly scrolled-out item repaints only what shows;
  // out-of-range indexes such as -1 do nothing.
  if (index >= 0 && index < GetCount() && IsVisible(TRUE)) InvalidateRect(RectAnd(GetItemRect(index), GetClientRect()));
}

void SListBox::OnPaint(SRenderTarget& rt) {
  const RECT port = GetViewPort();
  const int h = GetItemHeight();
  if (h <= 0) return;
  rt.PushClipRect(port);
  const int first = GetTopIndex();
  // One item past the page count covers partly visible items at both edges. Example: page 100,
  // height 20, top item 1: items 1 to 7.
  for (int i = first; i < GetCount() && i <= first + RectHeight(port) / h + 1; ++i) DrawItem(rt, GetItemPaintRect(i), i);
  rt.PopClip();
}

void SListBox::DrawItem(SRenderTarget& rt, const RECT& rc, int index) {
  const int s = GetScale();
  COLORREF bk = colorItemBkgnd_;
  // Odd items take the second background only when it is given.
  if ((index & 1) && colorItemBkgnd2_ != CR_INVALID) bk = colorItemBkgnd2_;
  COLORREF text = GetTextColor();
  int state = 0;
  if (index == sel_) {
    // The state (2 selected, 1 hot, 0 normal) is also the itemSkin frame; with an itemSkin, the
    // skin replaces the selection fill colour.
    state = 2;
    if (!itemSkin_ && colorItemSelBkgnd_ != CR_INVALID) bk = colorItemSelBkgnd_;
    if (colorSelText_ != CR_INVALID) text = colorSelText_;
  } else if (hotTrack_ && index == hover_) {
    state = 1;
    if (!itemSkin_ && colorItemHotBkgnd_ != CR_INVALID) bk = colorItemHotBkgnd_;
    if (colorSelText_ != CR_INVALID && HotItemTakesSelText()) text = colorSelText_;
  }
  if (bk != CR_INVALID) rt.FillRect(rc, bk);
  if (itemSkin_) itemSkin_->Draw(rt, rc, state);
  const int x = DrawItemImage(rt, rc, index, state);
  // Text starts after the image column, plus text-x when given.
  RECT textRc{x + (textX_.fSize >= 0 ? textX_.ToPixels(s) : 0), rc.top, rc.right, rc.bottom};
  // Only the horizontal alignment and end-ellipsis bits of the text alignment are kept; vertical
  // placement comes from text-y below.
  UINT format = DT_SINGLELINE | (GetTextAlign() & (DT_CENTER | DT_RIGHT | DT_END_ELLIPSIS));
  if (textY_.fSize >= 0) textRc.top += textY_.ToPixels(s);
  else format |= DT_VCENTER;
  rt.DrawText(GetText(index), textRc, format, GetFont(), text);
}

int SListBox::DrawItemImage(SRenderTarget& rt, const RECT& rc, int index, int) {
  const int image = items_[static_cast<size_t>(index)].nImage;
  // With no skin or no image, the text starts at the item's left edge.
  if (!iconSkin_ || image < 0) return rc.left;
  return DrawItemIcon(rt, rc, iconSkin_, image).right;
}

RECT SListBox::DrawItemIcon(SRenderTarget& rt, const RECT& rc, SSkinObjBase* skin, int frame) const {
  const int s = GetScale();
  const SIZE sz = skin->GetSkinSize();
  const int w = sz.cx * s / 100, h = sz.cy * s / 100;
  const int left = rc.left + (iconX_.fSize >= 0 ? iconX_.ToPixels(s) : 0);
  // Without icon-y the icon is centred, but never placed above the item top when it is taller than
  // the item.
  const int top = iconY_.fSize >= 0 ? rc.top + iconY_.ToPixels(s) : rc.top + std::max(0, (RectHeight(rc) - h) / 2);
  const RECT at{left, top, left + w, top + h};
  skin->Draw(rt, at, frame);
  return at;
}

// ---- Input

void SListBox::OnLButtonDown(UINT flags, POINT pt) {
  const int hit = HitTest(pt);
  // A press off the items only reaches the scroll view and leaves the selection as is.
  if (hit < 0) {
    SScrollView::OnLButtonDown(flags, pt);
    return;
  }
  SScrollView::OnLButtonDown(flags, pt);
  hover_ = hit;
  // Without hotTrack the press selects; with hotTrack the selection waits for the release.
  if (hit != sel_ && !hotTrack_) NotifySelChange(sel_, hit);
}

void SListBox::OnLButtonUp(UINT flags, POINT pt) {
  if (hotTrack_) {
    const int hit = HitTest(pt);
    if (hit >= 0) {
      hover_ = hit;
      // The release selects whatever item is under the pointer then, which may differ from the
      // pressed one.
      if (hit != sel_) NotifySelChange(sel_, hit);
    }
  }
  SScrollView::OnLButtonUp(flags, pt);
}

void SListBox::OnMouseMove(UINT flags, POINT pt) {
  const int hit = HitTest(pt);
  if (hit == hover_) return;
  const int old = hover_;
  hover_ = hit;
  // Only hot-tracking lists paint the hover item, so other lists skip the repaint.
  if (hotTrack_) {
    RedrawItem(old);
    RedrawItem(hit);
  }
}

void SListBox::OnMouseLeave() {
  if (hotTrack_) RedrawItem(hover_);
  hover_ = -1;
  SScrollView::OnMouseLeave();
}

BOOL SListBox::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  const int count = GetCount();
  if (count == 0) return FALSE;
  // An item height of at least 1 avoids dividing by zero, and a page of at least one row keeps
  // PageUp and PageDown moving.
  const int h = std::max(1, GetItemHeight());
  const int page = std::max(1, RectHeight(GetViewPort()) / h);
  const int target = ListNavigationTarget(vk, sel_, count, page);
  // Other keys return FALSE so that they are handled elsewhere.
  if (target == -2) return FALSE;
  if (target != sel_) NotifySelChange(sel_, target);
  // Uses sel_ rather than target, so a cancelled change keeps the old selection in view; with no
  // selection EnsureVisible does nothing.
  EnsureVisible(sel_);
  return TRUE;
}

}  // namespace SOUI
