/*
 * Shows adapter rows as reusable item panels. The locator gives each row's position and height,
 * and scrolling, layout, scale and data changes lead to UpdateVisibleItems or a data-set rebuild.
 * Mouse messages go to the panel under the pointer, or to the one holding capture, in that panel's
 * coordinates, and hover changes send leave and hover frames. capturePanel_ and hoverPanel_ point
 * at panels, so recycling and releasing must clear them.
 */
#include "platform/soui/controls/slistview.h"

#include <algorithm>

#include "platform/soui/srect.h"

namespace SOUI {

namespace {
// The row states cleared on a panel when it is recycled.
constexpr DWORD kRowStates = WndState_Check | WndState_Hover;
}  // namespace

SListView::SListView() { SetAttribute(L"focusable", L"1", TRUE); }

SListView::~SListView() {
  // Unregisters before releasing panels so the adapter stops calling back into this list.
  if (adapter_) adapter_->unregisterDataSetObserver(&observer_);
  ReleaseAllPanels();
}

HRESULT SListView::SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  if (name.CompareNoCase(L"wantTab") == 0) {
    int n = 0;
    // Accepts a number (non-zero means on) or a boolean word.
    wantTab_ = ParseInt(value, n) ? n != 0 : ParseBool(value);
    return S_FALSE;
  }
  return SListViewBase::SetAttribute(name, value, loading);
}

BOOL SListView::SetAdapter(ILvAdapter* adapter) {
  if (!locator_) return FALSE;
  // The selection indexed rows of the old adapter, so it is cleared.
  sel_ = -1;
  return BindAdapter(adapter, &observer_);
}

// ---- Data changes

void SListView::OnItemDataChanged(int item) {
  if (!adapter_ || !locator_) return;
  if (!locator_->IsFixHeight()) {
    // Its height may change, and with it every row below.
    OnDataSetChanged();
    return;
  }
  // With fixed heights, only this row's panel is refilled, and only when it is in view.
  if (SItemPanel* panel = GetItemPanel(item)) {
    FillPanel(item, panel);
    InvalidateRect(ItemRect(item));
  }
}

// ---- Rows

RECT SListView::ItemRect(int item) const {
  const RECT client = GetClientRect();
  // Example: client top 0, row position 120, scrolled 100: the row starts at 20 and is as tall as
  // the locator says.
  const int top = client.top + locator_->Item2Position(item) - GetScrollPos(TRUE);
  return RECT{client.left, top, client.right, top + locator_->GetItemHeight(item)};
}

void SListView::OnRecycle(SItemPanel* panel) {
  SListViewBase::OnRecycle(panel);
  // A captured panel leaving the view drops the capture, and its check and hover states are
  // cleared so a reused panel shows none of its old row's states.
  if (panel == capturePanel_) SetItemCapture(panel, FALSE);
  panel->ModifyState(0, kRowStates);
}

void SListView::ReleaseAllPanels() {
  SListViewBase::ReleaseAllPanels();
  // The base releases the panels, so the captured pointer is dropped and the window capture
  // released.
  if (capturePanel_) {
    capturePanel_ = nullptr;
    SWindow::ReleaseCapture();
  }
}

void SListView::FillPanel(int item, SItemPanel* panel) {
  const RECT client = GetClientRect();
  const int width = RectWidth(client);
  FitRow(item, panel, width, LoadRow(item, panel, width), client);
}

void SListView::UpdateScrollBar() {
  const RECT full = SWindow::GetClientRect();
  const int total = adapter_ && locator_ ? locator_->GetTotalHeight() : 0;
  const int height = RectHeight(full);
  // Only a vertical bar is ever shown. Example: total 500, height 200: the bar shows, with range 0
  // to 499 and page 200.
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
  // Without a bar, the position goes back to 0.
  si.nPos = need ? GetScrollPos(TRUE) : 0;
  SetScrollInfo(si, TRUE);
}

// ---- Selection

void SListView::OnRowClick(int item) {
  if (item != sel_) SetSel(item, TRUE);
}

// ---- IItemContainer

void SListView::SetItemCapture(SItemPanel* item, BOOL capture) {
  if (capture) {
    capturePanel_ = item;
    SWindow::SetCapture();
    return;
  }
  // The window capture is released even when another panel held it.
  if (capturePanel_ == item) capturePanel_ = nullptr;
  SWindow::ReleaseCapture();
}

// ---- Scrolling and layout

BOOL SListView::HandleScroll(BOOL vertical, UINT code, int pos) {
  if (!SPanel::HandleScroll(vertical, code, pos)) return FALSE;
  // Only vertical scrolling changes which rows are in view.
  if (vertical) UpdateVisibleItems();
  return TRUE;
}

void SListView::LayoutChildren() {
  SPanel::LayoutChildren();
  if (!adapter_) return;
  UpdateScrollBar();
  UpdateVisibleItems();
}

void SListView::ApplyScale(int scale) {
  SPanel::ApplyScale(scale);
  ScaleRows(scale);
  // Scaled row heights change every position, so the rows are rebuilt.
  OnDataSetChanged();
}

// ---- Messages

BOOL SListView::HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  // Wheel messages skip the panels and reach the base.
  if (adapter_ && msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST && msg != WM_MOUSEWHEEL && msg != WM_MOUSEHWHEEL) {
    const POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    if (!capturePanel_ && IsBarMouse(pt)) {
      if (hoverPanel_) {
        // Holds a reference while the leave event runs, in case handling it recycles the panel.
        SAutoRefPtr<SItemPanel> old(hoverPanel_);
        hoverPanel_ = nullptr;
        old->DoFrameEvent(WM_MOUSELEAVE, 0, 0);
      }
    } else if (OnMouseEvent(msg, wp, lp)) {
      result = 0;
      return TRUE;
    }
  }
  return SListViewBase::HandleMessage(msg, wp, lp, result);
}

BOOL SListView::OnMouseEvent(UINT msg, WPARAM wp, LPARAM lp) {
  const POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  if ((msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN || msg == WM_LBUTTONDBLCLK) &&
      IsFocusable() && !IsFocused())
    SetFocus();
  if (capturePanel_) {
    // A captured panel gets every mouse message, in its own coordinates.
    SAutoRefPtr<SItemPanel> panel(capturePanel_);
    const RECT rc = panel->GetItemRect();
    panel->DoFrameEvent(msg, wp, PointParam(POINT{pt.x - rc.left, pt.y - rc.top}));
    return TRUE;
  }
  POINT q = pt;
  // HitTest moves q into the hit panel's coordinates, which the events below use.
  SAutoRefPtr<SItemPanel> hit(HitTest(q));
  if (hit.get() != hoverPanel_) {
    SAutoRefPtr<SItemPanel> old(hoverPanel_);
    hoverPanel_ = hit;
    if (old) old->DoFrameEvent(WM_MOUSELEAVE, 0, 0);
    if (hit) hit->DoFrameEvent(WM_MOUSEHOVER, wp, PointParam(q));
  }
  if (hit) hit->DoFrameEvent(msg, wp, PointParam(q));
  // Mouse messages are always consumed here, whether a panel was hit or not.
  return TRUE;
}

void SListView::OnPaint(SRenderTarget& rt) {
  // A pending rebuild is done before painting.
  if (rebuild_) UpdateVisibleItems();
  if (!locator_ || rows_.GetCount() == 0) return;
  rt.PushClipRect(GetClientRect());
  PaintRows(rt, false);
  rt.PopClip();
}

void SListView::OnMouseLeave() {
  // While a panel holds capture, it keeps its hover.
  if (hoverPanel_ && !capturePanel_) {
    SAutoRefPtr<SItemPanel> old(hoverPanel_);
    hoverPanel_ = nullptr;
    old->DoFrameEvent(WM_MOUSELEAVE, 0, 0);
  }
  SPanel::OnMouseLeave();
}

}  // namespace SOUI
