#include "platform/soui/controls/slistview.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/soui/sapp.h"
#include "platform/soui/srect.h"
#include "platform/soui/sxml.h"

namespace SOUI {

namespace {
LPARAM PointParam(POINT pt) { return MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y)); }
constexpr DWORD kRowStates = WndState_Check | WndState_Hover;
}  // namespace

SListView::SListView() {
  SetAttribute(L"focusable", L"1", TRUE);
  GetEventSet()->AddEvent(EventLVSelChanging::EventID, EventLVSelChanging::GetClassName());
  GetEventSet()->AddEvent(EventLVSelChanged::EventID, EventLVSelChanged::GetClassName());
}

SListView::~SListView() {
  if (adapter_) adapter_->unregisterDataSetObserver(&observer_);
  ReleaseAllPanels();
}

HRESULT SListView::SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  if (name.CompareNoCase(L"dividerSkin") == 0) {
    SSkinObjBase* skin = value.IsEmpty() ? nullptr : SApplication::getSingleton().GetSkin(value);
    if (!skin && !value.IsEmpty()) return E_INVALIDARG;
    dividerSkin_ = skin;
    return S_OK;
  }
  if (name.CompareNoCase(L"dividerSize") == 0) return dividerSize_.ParseLength(value) ? S_OK : E_INVALIDARG;
  if (name.CompareNoCase(L"wantTab") == 0) {
    int n = 0;
    wantTab_ = ParseInt(value, n) ? n != 0 : ParseBool(value);
    return S_FALSE;
  }
  return SPanel::SetAttribute(name, value, loading);
}

BOOL SListView::CreateChildren(pugi::xml_node node) {
  if (!SPanel::CreateChildren(node)) return FALSE;
  const pugi::xml_node tpl = node.child("template");
  if (!tpl) return TRUE;
  template_.reset();
  template_.append_copy(tpl);
  SLayoutSize itemHeight(0.f);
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

void SListView::SetItemLocator(IListViewItemLocator* locator) {
  locator_ = locator;
  if (!locator_) return;
  locator_->SetScale(GetScale());
  locator_->SetAdapter(adapter_);
  if (adapter_) OnDataSetChanged();
}

BOOL SListView::SetAdapter(ILvAdapter* adapter) {
  if (!locator_) return FALSE;
  if (adapter_) adapter_->unregisterDataSetObserver(&observer_);
  ReleaseAllPanels();
  adapter_ = adapter;
  locator_->SetAdapter(adapter);
  sel_ = -1;
  if (!adapter) {
    UpdateScrollBar();
    Invalidate();
    return TRUE;
  }
  adapter->InitByTemplate(GetTemplate());
  adapter->registerDataSetObserver(&observer_);
  rows_.SetViewTypes(adapter->getViewTypeCount());
  OnDataSetChanged();
  return TRUE;
}

// ---- Data changes

void SListView::OnDataSetChanged() {
  if (!adapter_ || !locator_) return;
  locator_->OnDataSetChanged();
  if (sel_ >= adapter_->getCount()) sel_ = -1;
  UpdateScrollBar();
  UpdateVisibleItems();
}

void SListView::OnDataSetInvalidated() {
  rebuild_ = true;
  Invalidate();
}

void SListView::OnItemDataChanged(int item) {
  if (!adapter_ || !locator_) return;
  if (!locator_->IsFixHeight()) {
    // Its height may change, and with it every row below.
    OnDataSetChanged();
    return;
  }
  if (SItemPanel* panel = GetItemPanel(item)) {
    FillPanel(item, panel, GetClientRect());
    InvalidateRect(ItemRect(item));
  }
}

// ---- Rows

RECT SListView::ItemRect(int item) const {
  const RECT client = GetClientRect();
  const int top = client.top + locator_->Item2Position(item) - GetScrollPos(TRUE);
  return RECT{client.left, top, client.right, top + locator_->GetItemHeight(item)};
}

BOOL SListView::GetItemRect(SItemPanel* item, RECT& rc) {
  if (!locator_ || !item) return FALSE;
  const int index = static_cast<int>(item->GetItemIndex());
  if (GetItemPanel(index) != item) return FALSE;
  rc = ItemRect(index);
  return TRUE;
}

SItemPanel* SListView::HitTest(POINT& pt) const {
  if (!locator_) return nullptr;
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

SItemPanel* SListView::NewPanel() {
  SItemPanel* panel = SItemPanel::Create(this, pugi::xml_node(), this);
  panel->SubscribeEvent(EventItemPanelClick::EventID, Subscriber(&SListView::OnItemClick, this));
  return panel;
}

void SListView::OnRecycle(SItemPanel* panel) {
  if (panel == hoverPanel_) {
    hoverPanel_ = nullptr;
    panel->DoFrameEvent(WM_MOUSELEAVE, 0, 0);
  }
  if (panel == capturePanel_) SetItemCapture(panel, FALSE);
  panel->ModifyState(0, kRowStates);
}

void SListView::ReleaseAllPanels() {
  rows_.ReleaseAll();
  hoverPanel_ = nullptr;
  if (capturePanel_) {
    capturePanel_ = nullptr;
    SWindow::ReleaseCapture();
  }
}

void SListView::FillPanel(int item, SItemPanel* panel, const RECT& client) {
  const int width = RectWidth(client);
  int height = locator_->GetItemHeight(item);
  panel->Move(RECT{0, 0, width, height});
  adapter_->getView(item, panel, GetTemplate());
  if (!locator_->IsFixHeight()) {
    const SIZE want = adapter_->getViewDesiredSize(item, panel, client);
    locator_->SetItemHeight(item, static_cast<int>(want.cy));
    if (want.cy != height) {
      height = static_cast<int>(want.cy);
      panel->Move(RECT{0, 0, width, height});
    }
  }
  panel->SWindow::UpdateLayout();
}

void SListView::UpdateVisibleItems() {
  if (!adapter_ || !locator_ || updating_) return;
  updating_ = true;
  rebuild_ = false;
  const int count = adapter_->getCount();
  for (int pass = 0; pass < 4; ++pass) {
    const RECT client = GetClientRect();
    const int totalBefore = locator_->GetTotalHeight();
    const int pos = GetScrollPos(TRUE);
    const int first = count > 0 ? locator_->Position2Item(pos) : -1;
    int last = first < 0 ? -1 : locator_->Position2Item(pos + RectHeight(client) - 1);
    if (first >= 0 && last < 0) last = count - 1;
    int top = first >= 0 ? locator_->Item2Position(first) : 0;
    SListRows::Fill fill;
    fill.newPanel = [this] { return NewPanel(); };
    fill.onRecycle = [this](SItemPanel* panel) { OnRecycle(panel); };
    fill.wants = [&](int) { return top < pos + RectHeight(client); };
    fill.stateOf = [this](int i) {
      DWORD state = 0;
      if (i == sel_) state |= WndState_Check;
      if (hoverPanel_ && hoverPanel_->GetItemIndex() == i) state |= WndState_Hover;
      return state;
    };
    fill.typeOf = [this](int i, DWORD state) { return adapter_->getItemViewType(i, state); };
    fill.fill = [&](int i, SItemPanel* panel) {
      FillPanel(i, panel, client);
      top += locator_->GetItemHeight(i) + locator_->GetDividerSize();
    };
    rows_.Rebuild(first, last, count, fill);
    if (locator_->IsFixHeight() || locator_->GetTotalHeight() == totalBefore) break;
    // Measured rows changed the total height: the range and the rows in view follow.
    UpdateScrollBar();
  }
  updating_ = false;
  InvalidateRect(GetClientRect());
}

void SListView::UpdateScrollBar() {
  const RECT full = SWindow::GetClientRect();
  const int total = adapter_ && locator_ ? locator_->GetTotalHeight() : 0;
  const int height = RectHeight(full);
  const bool need = total > height && IsScrollBarEnable(TRUE);
  SetBarChangesSilent(true);
  ShowScrollBar(SSB_HORZ, FALSE);
  ShowScrollBar(SSB_VERT, need);
  SetBarChangesSilent(false);
  SCROLLINFO si{};
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  si.nMin = 0;
  si.nMax = std::max(0, total - 1);
  si.nPage = static_cast<UINT>(std::max(0, height));
  si.nPos = need ? GetScrollPos(TRUE) : 0;
  SetScrollInfo(si, TRUE);
}

// ---- Selection

void SListView::SetSel(int item, BOOL notify) {
  if (!adapter_ || item >= adapter_->getCount()) return;
  if (item < 0) item = -1;
  const int old = sel_;
  sel_ = item;
  if (notify) {
    EventLVSelChanging evt(this);
    evt.iOldSel = old;
    evt.iNewSel = item;
    FireEvent(evt);
    if (evt.bCancel) {
      sel_ = old;
      return;
    }
  }
  if (old == item) return;
  if (SItemPanel* panel = GetItemPanel(old)) panel->ModifyState(0, WndState_Check, TRUE);
  if (SItemPanel* panel = GetItemPanel(item)) panel->ModifyState(WndState_Check, 0, TRUE);
  if (notify) {
    EventLVSelChanged evt(this);
    evt.iOldSel = old;
    evt.iNewSel = item;
    FireEvent(evt);
  }
}

void SListView::EnsureVisible(int item) {
  if (!adapter_ || !locator_ || item < 0 || item >= adapter_->getCount()) return;
  const int top = locator_->Item2Position(item);
  const int bottom = top + locator_->GetItemHeight(item);
  const int pos = GetScrollPos(TRUE);
  const int page = RectHeight(GetClientRect());
  if (top < pos) HandleScroll(TRUE, SB_THUMBPOSITION, top);
  else if (bottom > pos + page) HandleScroll(TRUE, SB_THUMBPOSITION, bottom - page);
}

bool SListView::OnItemClick(EventArgs* evt) {
  auto* panel = sobj_cast<SItemPanel>(evt->sender);
  if (!panel) return false;
  const int item = static_cast<int>(panel->GetItemIndex());
  if (item != sel_) SetSel(item, TRUE);
  return true;
}

// ---- IItemContainer

void SListView::SetItemCapture(SItemPanel* item, BOOL capture) {
  if (capture) {
    capturePanel_ = item;
    SWindow::SetCapture();
    return;
  }
  if (capturePanel_ == item) capturePanel_ = nullptr;
  SWindow::ReleaseCapture();
}

void SListView::RelayoutItemPanel(SItemPanel* item) {
  if (item) item->SWindow::UpdateLayout();
}

// ---- Scrolling and layout

BOOL SListView::HandleScroll(BOOL vertical, UINT code, int pos) {
  if (!SPanel::HandleScroll(vertical, code, pos)) return FALSE;
  if (vertical) UpdateVisibleItems();
  return TRUE;
}

int SListView::GetScrollLineSize(BOOL vertical) {
  return locator_ ? locator_->GetScrollLineSize() : SPanel::GetScrollLineSize(vertical);
}

void SListView::LayoutChildren() {
  SPanel::LayoutChildren();
  if (!adapter_) return;
  UpdateScrollBar();
  UpdateVisibleItems();
}

void SListView::ApplyScale(int scale) {
  SPanel::ApplyScale(scale);
  if (locator_) locator_->SetScale(scale);
  rows_.ForEachPanel([scale](SItemPanel* panel) { panel->ApplyScale(scale); });
  OnDataSetChanged();
}

UINT SListView::GetDialogCode() const { return wantTab_ ? SC_WANTALLKEYS : (SC_WANTARROWS | SC_WANTSYSKEY); }

// ---- Messages

BOOL SListView::HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (adapter_ && msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST && msg != WM_MOUSEWHEEL && msg != WM_MOUSEHWHEEL) {
    const POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    if (!capturePanel_ && IsBarMouse(pt)) {
      if (hoverPanel_) {
        SAutoRefPtr<SItemPanel> old(hoverPanel_);
        hoverPanel_ = nullptr;
        old->DoFrameEvent(WM_MOUSELEAVE, 0, 0);
      }
    } else if (OnMouseEvent(msg, wp, lp)) {
      result = 0;
      return TRUE;
    }
  }
  if (adapter_ && (msg == WM_KEYUP || msg == WM_IME_CHAR)) {
    SItemPanel* panel = CurrentPanel();
    result = 0;
    return panel && panel->DoFrameEvent(msg, wp, lp, &result);
  }
  return SPanel::HandleMessage(msg, wp, lp, result);
}

BOOL SListView::OnMouseEvent(UINT msg, WPARAM wp, LPARAM lp) {
  const POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  if ((msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN || msg == WM_LBUTTONDBLCLK) &&
      IsFocusable() && !IsFocused())
    SetFocus();
  if (capturePanel_) {
    SAutoRefPtr<SItemPanel> panel(capturePanel_);
    const RECT rc = panel->GetItemRect();
    panel->DoFrameEvent(msg, wp, PointParam(POINT{pt.x - rc.left, pt.y - rc.top}));
    return TRUE;
  }
  POINT q = pt;
  SAutoRefPtr<SItemPanel> hit(HitTest(q));
  if (hit.get() != hoverPanel_) {
    SAutoRefPtr<SItemPanel> old(hoverPanel_);
    hoverPanel_ = hit;
    if (old) old->DoFrameEvent(WM_MOUSELEAVE, 0, 0);
    if (hit) hit->DoFrameEvent(WM_MOUSEHOVER, wp, PointParam(q));
  }
  if (hit) hit->DoFrameEvent(msg, wp, PointParam(q));
  return TRUE;
}

void SListView::OnPaint(SRenderTarget& rt) {
  if (rebuild_) UpdateVisibleItems();
  if (!locator_ || rows_.GetCount() == 0) return;
  const RECT client = GetClientRect();
  rt.PushClipRect(client);
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  cairo_clip_extents(rt.Cr(), &x1, &y1, &x2, &y2);
  const int divider = locator_->GetDividerSize();
  int item = rows_.GetFirst();
  for (const SListRows::Row& r : rows_.Visible()) {
    const RECT rc = ItemRect(item++);
    if (rc.top >= y2) break;
    if (rc.bottom + divider <= y1) continue;
    r.panel->Draw(rt, rc);
    if (dividerSkin_ && divider > 0) dividerSkin_->Draw(rt, RECT{rc.left, rc.bottom, rc.right, rc.bottom + divider}, 0);
  }
  rt.PopClip();
}

BOOL SListView::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  if (!adapter_) return FALSE;
  const LPARAM lp = MAKELPARAM(static_cast<WORD>(repeat), static_cast<WORD>(flags));
  SAutoRefPtr<SItemPanel> current(CurrentPanel());
  if (wantTab_ && current && current->DoFrameEvent(WM_KEYDOWN, vk, lp)) return TRUE;
  if (vk == VK_ESCAPE || vk == VK_RETURN) return FALSE;  // the host's (a dialog's OK and Cancel)
  const int count = adapter_->getCount();
  const int line = std::max(1, locator_ ? locator_->GetScrollLineSize() + locator_->GetDividerSize() : 1);
  const int pageRows = std::max(1, RectHeight(GetClientRect()) / line);
  const int target = ListNavigationTarget(vk, sel_, count, pageRows);
  if (target != -2) {
    if (count > 0) {
      SetSel(target, TRUE);
      EnsureVisible(target);
    }
    return TRUE;
  }
  return !wantTab_ && current && current->DoFrameEvent(WM_KEYDOWN, vk, lp);
}

BOOL SListView::OnChar(UINT ch, UINT repeat, UINT flags) {
  SItemPanel* panel = CurrentPanel();
  return panel && panel->DoFrameEvent(WM_CHAR, ch, MAKELPARAM(static_cast<WORD>(repeat), static_cast<WORD>(flags)));
}

BOOL SListView::OnMouseWheel(UINT flags, short delta, POINT pt) {
  if (hoverPanel_) {
    SAutoRefPtr<SItemPanel> panel(hoverPanel_);
    if (panel->DoFrameEvent(WM_MOUSEWHEEL, MAKEWPARAM(static_cast<WORD>(flags), static_cast<WORD>(delta)),
                            PointParam(pt)))
      return TRUE;
  }
  return SPanel::OnMouseWheel(flags, delta, pt);
}

void SListView::OnMouseLeave() {
  if (hoverPanel_ && !capturePanel_) {
    SAutoRefPtr<SItemPanel> old(hoverPanel_);
    hoverPanel_ = nullptr;
    old->DoFrameEvent(WM_MOUSELEAVE, 0, 0);
  }
  SPanel::OnMouseLeave();
}

void SListView::OnSetFocus() {
  SPanel::OnSetFocus();
  if (SItemPanel* panel = CurrentPanel()) panel->DoFrameEvent(WM_SETFOCUS, 0, 0);
}

void SListView::OnKillFocus() {
  SPanel::OnKillFocus();
  if (SItemPanel* panel = CurrentPanel()) panel->DoFrameEvent(WM_KILLFOCUS, 0, 0);
}

void SListView::OnDestroy() {
  ReleaseAllPanels();
  SPanel::OnDestroy();
}

BOOL SListView::QueryTooltip(POINT pt, SStringW& text, RECT& rc) {
  POINT q = pt;
  SItemPanel* panel = HitTest(q);
  return panel ? QueryRowTooltip(panel, q, text, rc) : SPanel::QueryTooltip(pt, text, rc);
}

BOOL SListView::UpdateCursor(POINT pt) {
  POINT q = pt;
  SItemPanel* panel = HitTest(q);
  SWindow* w = panel ? panel->SwndFromPoint(q) : nullptr;
  if (!w) return SPanel::UpdateCursor(pt);
  return w->UpdateCursor(q);
}

}  // namespace SOUI
