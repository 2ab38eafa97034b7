/*
 * Gives the virtual lists their shared behaviour. CreateChildren keeps a copy of the <template>
 * node and picks a fixed or flexible row locator. BindAdapter ties an adapter to that locator and
 * to the row store. OnDataSetChanged re-reads the count, drops a current row that no longer
 * exists, resets the scroll ranges and calls UpdateVisibleItems, which asks the locator which rows
 * cover the body and has SListRows reuse, recycle or create panels, each filled through the
 * subclass's FillPanel. A locator must exist before an adapter can bind. Selection goes through
 * ChangeSel, and key, char, IME, focus and wheel input is offered to the current or hovered panel.
 */
#include "platform/soui/controls/slistview_base.h"

#include <cairo.h>

#include <algorithm>
#include <functional>

#include "platform/soui/sapp.h"
#include "platform/soui/srect.h"
#include "platform/soui/sxml.h"

namespace SOUI {

// Registers both selection events in the event set, so handlers can subscribe to them.
SListViewBase::SListViewBase() {
  GetEventSet()->AddEvent(EventLVSelChanging::EventID, EventLVSelChanging::GetClassName());
  GetEventSet()->AddEvent(EventLVSelChanged::EventID, EventLVSelChanged::GetClassName());
}

// A skin name the application cannot resolve gives E_INVALIDARG. Any other attribute goes on to
// SPanel.
HRESULT SListViewBase::SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  if (name.CompareNoCase(L"dividerSkin") == 0)
    return SApplication::getSingleton().GetSkinAttr(value, dividerSkin_) ? S_OK : E_INVALIDARG;
  if (name.CompareNoCase(L"dividerSize") == 0) return dividerSize_.ParseLength(value) ? S_OK : E_INVALIDARG;
  return SPanel::SetAttribute(name, value, loading);
}

// A list without a <template> child keeps no locator, so BindAdapter later answers FALSE. The
// locator copies dividerSize_ as it stands at this moment, so a later dividerSize change does not
// reach an existing locator.
BOOL SListViewBase::CreateChildren(pugi::xml_node node) {
  if (!SPanel::CreateChildren(node)) return FALSE;
  const pugi::xml_node tpl = node.child("template");
  if (!tpl) return TRUE;
  // The template is copied into the list's own document, so GetTemplate (its first child) stays
  // valid after the loading document is gone.
  template_.reset();
  template_.append_copy(tpl);
  SLayoutSize itemHeight(0.f);
  // A missing itemHeight, or one of 0, leaves the flexible locator. For example, itemHeight="30"
  // gives fixed 30-unit rows, while no itemHeight gives measured rows that count 30dp until
  // measured.
  if (tpl.attribute("itemHeight")) itemHeight.ParseLength(XmlAttr(tpl, "itemHeight"));
  SAutoRefPtr<IListViewItemLocator> locator;
  if (itemHeight.fSize > 0) {
    locator.Attach(new SListViewItemLocatorFix(itemHeight, dividerSize_));
  } else {
    SLayoutSize defHeight(30.f, SLayoutSize::dp);
    if (tpl.attribute("defHeight")) defHeight.ParseLength(XmlAttr(tpl, "defHeight"));
    locator.Attach(new SListViewItemLocatorFlex(defHeight, dividerSize_));
  }
  SetItemLocator(locator);
  return TRUE;
}

// A null locator is accepted; the list then shows no rows. The scale is set before the adapter, so
// the flexible locator's rebuild uses the current scale.
void SListViewBase::SetItemLocator(IListViewItemLocator* locator) {
  locator_ = locator;
  if (!locator_) return;
  locator_->SetScale(GetScale());
  locator_->SetAdapter(adapter_);
  if (adapter_) OnDataSetChanged();
}

// The old adapter is unregistered with the observer passed now, so callers must pass the same
// observer every time. Its panels are released because the old adapter filled them. The new
// adapter is initialised from the template before the view-type count is read and the rows are
// filled.
BOOL SListViewBase::BindAdapter(ILvAdapter* adapter, ILvDataSetObserver* observer) {
  if (!locator_) return FALSE;
  if (adapter_) {
    adapter_->unregisterDataSetObserver(observer);
    ReleaseAllPanels();
  }
  adapter_ = adapter;
  locator_->SetAdapter(adapter);
  if (!adapter) {
    UpdateScrollBar();
    Invalidate();
    return TRUE;
  }
  adapter->InitByTemplate(GetTemplate());
  adapter->registerDataSetObserver(observer);
  rows_.SetViewTypes(adapter->getViewTypeCount());
  OnDataSetChanged();
  return TRUE;
}

void SListViewBase::SetContainer(ISwndContainer* container) {
  // The lambda is a std::function so that it can call itself and walk each panel's windows
  // depth-first.
  if (ISwndContainer* old = GetContainer(); old && old != container) {
    // The old container would otherwise keep ticking for row windows it can no longer reach,
    // and for their memory once the rows go.
    std::function<void(SWindow*)> stop = [&](SWindow* w) {
      old->KillWindowTimer(w, 0);
      for (int i = 0; i < w->GetChildrenCount(); ++i) stop(w->GetChild(i));
    };
    rows_.ForEachPanel([&](SItemPanel* panel) { stop(panel); });
  }
  SPanel::SetContainer(container);
}

// ---- Data changes

void SListViewBase::OnDataSetChanged() {
  // A current row past the new end is dropped without events. For example, a count that falls from
  // 10 to 5 with sel_ at 7 leaves sel_ at -1.
  if (!adapter_ || !locator_) return;
  locator_->OnDataSetChanged();
  if (sel_ >= adapter_->getCount()) sel_ = -1;
  UpdateScrollRanges();
  UpdateVisibleItems();
}

void SListViewBase::OnDataSetInvalidated() {
  // This only marks the rows stale; UpdateVisibleItems clears the flag when it next rebuilds.
  rebuild_ = true;
  Invalidate();
}

// ---- Rows

BOOL SListViewBase::GetItemRect(SItemPanel* item, RECT& rc) {
  if (!locator_ || !item) return FALSE;
  const int index = static_cast<int>(item->GetItemIndex());
  // A recycled panel can still report an old index, so the rectangle is given only if that row's
  // visible panel is this very panel.
  if (GetItemPanel(index) != item) return FALSE;
  rc = ItemRect(index);
  return TRUE;
}

SItemPanel* SListViewBase::HitTest(POINT& pt) const {
  if (!locator_) return nullptr;
  // The visible rows are walked in order from the first one, so the row index advances with them.
  // pt is rewritten only on a hit.
  int item = rows_.GetFirst();
  for (const SListRows::Row& r : rows_.Visible()) {
    const RECT rc = ItemRect(item++);
    if (RectHas(rc, pt)) {
      pt.x -= rc.left;
      pt.y -= rc.top;
      return r.panel;
    }
  }
  return nullptr;
}

SItemPanel* SListViewBase::NewPanel() {
  // Panels start without XML; the adapter's getView fills them. Their clicks reach OnItemClick.
  SItemPanel* panel = SItemPanel::Create(this, pugi::xml_node(), this);
  panel->SubscribeEvent(EventItemPanelClick::EventID, Subscriber(&SListViewBase::OnItemClick, this));
  return panel;
}

void SListViewBase::OnRecycle(SItemPanel* panel) {
  // The panel gets a mouse-leave before it is reused, so its windows drop their hover state.
  if (panel == hoverPanel_) {
    hoverPanel_ = nullptr;
    panel->DoFrameEvent(WM_MOUSELEAVE, 0, 0);
  }
}

void SListViewBase::ReleaseAllPanels() {
  rows_.ReleaseAll();
  hoverPanel_ = nullptr;
}

// For example, with sel_ at 3 and the hovered panel on row 3, row 3 gets Check and Hover, and
// every other row gets 0.
DWORD SListViewBase::RowState(int item) const {
  DWORD state = 0;
  if (item == sel_) state |= WndState_Check;
  if (hoverPanel_ && hoverPanel_->GetItemIndex() == item) state |= WndState_Hover;
  return state;
}

void SListViewBase::UpdateVisibleItems() {
  // updating_ makes any call that arrives while a rebuild runs return at once.
  if (!adapter_ || !locator_ || updating_) return;
  updating_ = true;
  OnUpdatingRows();
  rebuild_ = false;
  const int count = adapter_->getCount();
  // Up to four passes are made. Flexible rows measured during a pass can change the total height,
  // and with it the scroll range and the rows that fit. The loop stops once the rows are fixed or
  // the total stays the same.
  for (int pass = 0; pass < 4; ++pass) {
    const int height = RectHeight(GetBodyRect());
    const int totalBefore = locator_->GetTotalHeight();
    const int pos = GetScrollPos(TRUE);
    const int first = count > 0 ? locator_->Position2Item(pos) : -1;
    int last = first < 0 ? -1 : locator_->Position2Item(pos + height - 1);
    // The locator answers -1 below the last row. Example: five fixed 30px rows with no divider
    // (150px in all), a 200px body and pos 0 give first 0; Position2Item(199) is -1, so last
    // becomes 4.
    if (first >= 0 && last < 0) last = count - 1;
    int top = first >= 0 ? locator_->Item2Position(first) : 0;
    SListRows::Fill fill;
    fill.newPanel = [this] { return NewPanel(); };
    fill.onRecycle = [this](SItemPanel* panel) { OnRecycle(panel); };
    // top is advanced by each fill, so rows keep being wanted while the running top is above the
    // body's bottom edge, whatever the measured heights turn out to be.
    fill.wants = [&](int) { return top < pos + height; };
    fill.stateOf = [this](int i) { return RowState(i); };
    fill.typeOf = [this](int i, DWORD state) { return adapter_->getItemViewType(i, state); };
    fill.fill = [&](int i, SItemPanel* panel) {
      FillPanel(i, panel);
      top += locator_->GetItemHeight(i) + locator_->GetDividerSize();
    };
    fill.stateMask = rowStateMask_;
    rows_.Rebuild(first, last, count, fill);
    if (locator_->IsFixHeight() || locator_->GetTotalHeight() == totalBefore) break;
    // Measured rows changed the total height: the range and the rows in view follow.
    UpdateScrollBar();
  }
  updating_ = false;
  InvalidateRect(GetClientRect());
}

int SListViewBase::LoadRow(int item, SItemPanel* panel, int width) {
  // The panel is sized to the locator's height before getView, so the adapter fills it at row
  // size. The height is returned so FitRow can compare it.
  const int height = locator_->GetItemHeight(item);
  panel->Move(RECT{0, 0, width, height});
  adapter_->getView(item, panel, GetTemplate());
  return height;
}

void SListViewBase::FitRow(int item, SItemPanel* panel, int width, int height, const RECT& container) {
  // Fixed rows are not measured. A flexible row records its desired height in the locator and is
  // moved only when that height differs from the one it was loaded at.
  if (!locator_->IsFixHeight()) {
    const SIZE want = adapter_->getViewDesiredSize(item, panel, container);
    locator_->SetItemHeight(item, static_cast<int>(want.cy));
    if (want.cy != height) panel->Move(RECT{0, 0, width, static_cast<int>(want.cy)});
  }
  panel->SWindow::UpdateLayout();
}

void SListViewBase::ScaleRows(int scale) {
  if (locator_) locator_->SetScale(scale);
  rows_.ForEachPanel([scale](SItemPanel* panel) { panel->ApplyScale(scale); });
}

// ---- Selection

void SListViewBase::ChangeSel(int item, BOOL notify) {
  // An index at or past the count is ignored. Any negative index means no row.
  if (!adapter_ || item >= adapter_->getCount()) return;
  if (item < 0) item = -1;
  const int old = sel_;
  // sel_ changes before the changing event, so handlers that read GetSel see the new row. A cancel
  // restores the old row and calls OnSelMoved again.
  sel_ = item;
  OnSelMoved(item);
  if (notify) {
    EventLVSelChanging evt(this);
    evt.iOldSel = old;
    evt.iNewSel = item;
    FireEvent(evt);
    if (evt.bCancel) {
      sel_ = old;
      OnSelMoved(old);
      return;
    }
  }
  // Re-selecting the current row with notify raises EventLVSelChanging but not EventLVSelChanged.
  if (old == item) return;
  if (SItemPanel* panel = GetItemPanel(old)) {
    OnSelLeft(panel);
    panel->ModifyState(0, WndState_Check, TRUE);
  }
  if (SItemPanel* panel = GetItemPanel(item)) panel->ModifyState(WndState_Check, 0, TRUE);
  if (notify) {
    EventLVSelChanged evt(this);
    evt.iOldSel = old;
    evt.iNewSel = item;
    FireEvent(evt);
  }
}

void SListViewBase::EnsureVisible(int item) {
  // The list scrolls as little as possible: a row above the view is brought to the top, and a row
  // below it is aligned to the bottom. Example: with pos 0, a 100px page and a row at 120..150,
  // the new position is 50.
  if (!adapter_ || !locator_ || item < 0 || item >= adapter_->getCount()) return;
  const int top = locator_->Item2Position(item);
  const int bottom = top + locator_->GetItemHeight(item);
  const int pos = GetScrollPos(TRUE);
  const int page = RectHeight(GetBodyRect());
  if (top < pos) HandleScroll(TRUE, SB_THUMBPOSITION, top);
  else if (bottom > pos + page) HandleScroll(TRUE, SB_THUMBPOSITION, bottom - page);
}

bool SListViewBase::OnItemClick(EventArgs* evt) {
  auto* panel = sobj_cast<SItemPanel>(evt->sender);
  // The sender must be a row panel. Returning true marks the click as handled.
  if (!panel) return false;
  OnRowClick(static_cast<int>(panel->GetItemIndex()));
  return true;
}

// ---- IItemContainer

void SListViewBase::RelayoutItemPanel(SItemPanel* item) {
  if (item) item->SWindow::UpdateLayout();
}

// ---- Scrolling

int SListViewBase::GetScrollLineSize(BOOL vertical) {
  return locator_ ? locator_->GetScrollLineSize() : SPanel::GetScrollLineSize(vertical);
}

// With wantTab the list takes every key, Tab included. Otherwise it takes only arrows and system
// keys, so Tab moves the focus on.
UINT SListViewBase::GetDialogCode() const { return wantTab_ ? SC_WANTALLKEYS : (SC_WANTARROWS | SC_WANTSYSKEY); }

// ---- Messages

BOOL SListViewBase::HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  // Key-ups and IME characters never reach the list's own handling: they go to the current panel
  // or are dropped.
  if (adapter_ && (msg == WM_KEYUP || msg == WM_IME_CHAR)) {
    SItemPanel* panel = CurrentPanel();
    result = 0;
    return panel && panel->DoFrameEvent(msg, wp, lp, &result);
  }
  return SPanel::HandleMessage(msg, wp, lp, result);
}

void SListViewBase::PaintRows(SRenderTarget& rt, bool clipEachRow) {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  // Only rows that meet cairo's current clip are drawn. Rows come in order, so the loop stops at
  // the first row that starts below the clip. The divider counts in the upper test, so its gap is
  // repainted too.
  cairo_clip_extents(rt.Cr(), &x1, &y1, &x2, &y2);
  const int divider = locator_->GetDividerSize();
  int item = rows_.GetFirst();
  for (const SListRows::Row& r : rows_.Visible()) {
    const RECT rc = ItemRect(item++);
    if (rc.top >= y2) break;
    if (rc.bottom + divider <= y1) continue;
    if (clipEachRow) rt.PushClipRect(rc);
    r.panel->Draw(rt, rc);
    if (clipEachRow) rt.PopClip();
    if (dividerSkin_ && divider > 0) dividerSkin_->Draw(rt, RECT{rc.left, rc.bottom, rc.right, rc.bottom + divider}, 0);
  }
}

BOOL SListViewBase::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  if (!adapter_) return FALSE;
  const LPARAM lp = MAKELPARAM(static_cast<WORD>(repeat), static_cast<WORD>(flags));
  // Holds a reference to the current panel across the calls below.
  SAutoRefPtr<SItemPanel> current(CurrentPanel());
  if (wantTab_ && current && current->DoFrameEvent(WM_KEYDOWN, vk, lp)) return TRUE;
  if (vk == VK_ESCAPE || vk == VK_RETURN) return FALSE;  // the host's (a dialog's OK and Cancel)
  const int count = adapter_->getCount();
  // A page is the body height divided by one row plus its divider, and is at least 1. Example: a
  // 300px body with 30px rows and a 1px divider gives 9 rows.
  const int line = std::max(1, locator_ ? locator_->GetScrollLineSize() + locator_->GetDividerSize() : 1);
  const int pageRows = std::max(1, RectHeight(GetBodyRect()) / line);
  const int target = ListNavigationTarget(vk, sel_, count, pageRows);
  // The value -2 marks a key that is not navigation. Navigation keys are consumed even when the
  // list is empty.
  if (target != -2) {
    if (count > 0) {
      ChangeSel(target, TRUE);
      EnsureVisible(target);
    }
    return TRUE;
  }
  // With wantTab the panel already had the key at the start, so it is not offered twice.
  return !wantTab_ && current && current->DoFrameEvent(WM_KEYDOWN, vk, lp);
}

BOOL SListViewBase::OnChar(UINT ch, UINT repeat, UINT flags) {
  SItemPanel* panel = CurrentPanel();
  return panel && panel->DoFrameEvent(WM_CHAR, ch, MAKELPARAM(static_cast<WORD>(repeat), static_cast<WORD>(flags)));
}

BOOL SListViewBase::OnMouseWheel(UINT flags, short delta, POINT pt) {
  // The hovered panel is held by reference while it handles the wheel. Only if it declines does
  // the list scroll.
  if (hoverPanel_) {
    SAutoRefPtr<SItemPanel> panel(hoverPanel_);
    if (panel->DoFrameEvent(WM_MOUSEWHEEL, MAKEWPARAM(static_cast<WORD>(flags), static_cast<WORD>(delta)),
                            PointParam(pt)))
      return TRUE;
  }
  return SPanel::OnMouseWheel(flags, delta, pt);
}

void SListViewBase::OnSetFocus() {
  SPanel::OnSetFocus();
  // The list takes the focus first, then tells the current row's panel.
  if (SItemPanel* panel = CurrentPanel()) panel->DoFrameEvent(WM_SETFOCUS, 0, 0);
}

void SListViewBase::OnKillFocus() {
  SPanel::OnKillFocus();
  if (SItemPanel* panel = CurrentPanel()) panel->DoFrameEvent(WM_KILLFOCUS, 0, 0);
}

void SListViewBase::OnDestroy() {
  // Panels are released before the base tears the window down.
  ReleaseAllPanels();
  SPanel::OnDestroy();
}

BOOL SListViewBase::QueryTooltip(POINT pt, SStringW& text, RECT& rc) {
  // HitTest rewrites its point, so the copy keeps pt for the fallback in host coordinates.
  POINT q = pt;
  SItemPanel* panel = HitTest(q);
  return panel ? QueryRowTooltip(panel, q, text, rc) : SPanel::QueryTooltip(pt, text, rc);
}

BOOL SListViewBase::UpdateCursor(POINT pt) {
  POINT q = pt;
  SItemPanel* panel = HitTest(q);
  // The cursor comes from the deepest row window under the point, in panel coordinates.
  SWindow* w = panel ? panel->SwndFromPoint(q) : nullptr;
  if (!w) return SPanel::UpdateCursor(pt);
  return w->UpdateCursor(q);
}

}  // namespace SOUI
