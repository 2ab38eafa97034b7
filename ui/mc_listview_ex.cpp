/*
 * Shows the rows of an IMcAdapterEx as item panels under a header child, places each row's named
 * column windows at the header items' places, and routes mouse input through its own handler. A
 * plain press on a selected row may turn into a drag that moves the selected rows; any other plain
 * press starts a band that extends the adapter's selection with ShiftSelect as it grows, scrolling
 * on a timer past the body's edges. UpdateScrollBar decides both bars from the header's total
 * width and the locator's total height. CheckColumns bumps a generation that makes PlaceColumns
 * re-place each panel once after the columns change.
 */
#include "ui/mc_listview_ex.h"

#include <algorithm>

#include "platform/soui/sapp.h"
#include "platform/soui/srect.h"
#include "platform/win32/tick.h"

namespace SOUI {

namespace {

// Grows a rectangle by the same amount on every side: {10, 10, 20, 20} grown by 2 is {8, 8, 22,
// 22}.
RECT Grow(const RECT& rc, int by) { return RECT{rc.left - by, rc.top - by, rc.right + by, rc.bottom + by}; }

// "0x" hexadecimal or decimal; the value stays when the text is no number.
HRESULT ReadInt(const SStringW& value, int& out) {
  int n = 0;
  if (!ParseInt(value, n)) return E_INVALIDARG;
  out = n;
  return S_FALSE;
}

}  // namespace

// ---- Observer

void SMCListViewDataSetObserverEx::OnChanged() { list_->OnDataSetChanged(); }
// A change of one row is handled as a change of the whole data set; the index is not used.
void SMCListViewDataSetObserverEx::OnItemChanged(int) { list_->OnDataSetChanged(); }
void SMCListViewDataSetObserverEx::OnInvalidated() { list_->OnDataSetInvalidated(); }

// ---- Creation

SMCListViewEx::SMCListViewEx() {
  // Set so that the first paint fills the visible rows before it draws them.
  rebuild_ = true;
  // Every state bit is cleared; only the selection and the pointer set them.
  rowStateMask_ = ~DWORD{0};
}

SMCListViewEx::~SMCListViewEx() {
  // Unregistered first so the adapter keeps no pointer to this list's observer once the list is
  // gone.
  if (adapter_) adapter_->unregisterDataSetObserver(&observer_);
  ReleaseAllPanels();
}

HRESULT SMCListViewEx::SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  // Shared by the color attributes: an empty or unreadable value fails with E_FAIL and leaves the
  // color as it was; a change after loading repaints.
  auto color = [&](COLORREF& out) {
    COLORREF c = 0;
    if (value.IsEmpty() || !SApplication::getSingleton().ParseColorValue(value, c)) return E_FAIL;
    out = c;
    if (!loading) Invalidate();
    return S_OK;
  };
  if (name.CompareNoCase(L"headerHeight") == 0) {
    if (!headerHeight_.ParseLength(value)) return E_INVALIDARG;
    // The header height moves the body and every row, so the rows are rebuilt when it changes
    // after loading.
    if (!loading) OnDataSetChanged();
    return S_OK;
  }
  if (name.CompareNoCase(L"hotTrack") == 0) return ReadInt(value, hotTrack_);
  if (name.CompareNoCase(L"wantTab") == 0) return ReadInt(value, wantTab_);
  if (name.CompareNoCase(L"canSwapItem") == 0) return ReadInt(value, canSwapItem_);
  if (name.CompareNoCase(L"colorSwapLine") == 0) return color(colorSwapLine_);
  if (name.CompareNoCase(L"colorDropBk") == 0) return color(colorDropBk_);
  if (name.CompareNoCase(L"dropBkAlpha") == 0) {
    int n = 0;
    if (!ParseInt(value, n)) return E_INVALIDARG;
    // Only the low 8 bits are kept: 300 becomes 44.
    dropBkAlpha_ = n & 0xFF;
    return S_FALSE;
  }
  // Both bar switches share one branch, the attribute name choosing the field; a change after
  // loading rebuilds the rows.
  if (name.CompareNoCase(L"hscrollshow") == 0 || name.CompareNoCase(L"vscrollshow") == 0) {
    (name.CompareNoCase(L"hscrollshow") == 0 ? hScrollShow_ : vScrollShow_) = ParseBool(value);
    if (!loading) OnDataSetChanged();
    return S_OK;
  }
  if (name.CompareNoCase(L"droplineheight") == 0) return ReadInt(value, dropLineHeight_);
  return SListViewBase::SetAttribute(name, value, loading);
}

BOOL SMCListViewEx::CreateChildren(pugi::xml_node node) {
  if (!SListViewBase::CreateChildren(node)) return FALSE;
  header_ = nullptr;
  // The first child whose tag matches the header class becomes the header, and creation fails
  // without one. It is pinned to the top with the headerHeight height. Its clicks sort, and its
  // resized or swapped items re-place the row columns.
  for (int i = 0; i < GetChildrenCount() && !header_; ++i)
    if (GetChild(i)->MatchesTag(SHeaderCtrl::GetClassName())) header_ = static_cast<SHeaderCtrl*>(GetChild(i));
  if (!header_) return FALSE;
  header_->SetAttribute(L"pos", L"0,0,-0," + headerHeight_.ToString(), TRUE);
  header_->SubscribeEvent(EventHeaderClick::EventID, Subscriber(&SMCListViewEx::OnHeaderClick, this));
  header_->SubscribeEvent(EventHeaderItemChanging::EventID, Subscriber(&SMCListViewEx::OnHeaderChanged, this));
  header_->SubscribeEvent(EventHeaderItemSwap::EventID, Subscriber(&SMCListViewEx::OnHeaderChanged, this));
  return TRUE;
}

BOOL SMCListViewEx::SetAdapter(IMcAdapterEx* adapter) { return BindAdapter(adapter, &observer_); }

// ---- Data changes

void SMCListViewEx::UpdateScrollRanges() {
  // Repeated because the first pass may show or hide a bar, which changes the width the header is
  // moved to, and the header's total width that the bars are decided from can follow that width.
  UpdateScrollBar();
  UpdateHeaderPos();
  UpdateScrollBar();
  UpdateHeaderPos();
}

// ---- Geometry

RECT SMCListViewEx::GetBodyRect() const {
  RECT rc = GetClientRect();
  // Clamped so a header taller than the client gives an empty body rather than an inverted rect.
  rc.top = std::min(rc.bottom, rc.top + GetHeaderHeight());
  return rc;
}

RECT SMCListViewEx::ItemRect(int row) const {
  const RECT client = GetClientRect();
  // The locator gives positions in content coordinates; subtracting the vertical scroll and adding
  // the header height turns them into client coordinates.
  const int top = locator_->Item2Position(row) - GetScrollPos(TRUE) + client.top + GetHeaderHeight();
  const int left = client.left - GetScrollPos(FALSE);
  const int width = header_ ? header_->GetTotalWidth() : RectWidth(client);
  return RECT{left, top, left + width, top + locator_->GetItemHeight(row)};
}

void SMCListViewEx::UpdateHeaderPos() {
  if (!header_) return;
  RECT rc = GetClientRect();
  rc.bottom = rc.top + GetHeaderHeight();
  // Only the left edge moves with the horizontal scroll, so the header items scroll together with
  // the row columns.
  rc.left -= GetScrollPos(FALSE);
  header_->Move(rc);
}

void SMCListViewEx::UpdateScrollBar() {
  const int total_w = header_ ? header_->GetTotalWidth() : 0;
  const int total_h = adapter_ && locator_ ? locator_->GetTotalHeight() : 0;
  RECT body = SWindow::GetClientRect();  // without the bars: they are decided here
  body.top = std::min(body.bottom, body.top + GetHeaderHeight());
  const int h = RectHeight(body), w = RectWidth(body), s = GetSbWidth();

  SCROLLINFO vi{}, hi{};
  vi.fMask = hi.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  vi.nPos = GetScrollPos(TRUE);
  hi.nPos = GetScrollPos(FALSE);
  int bars = SSB_NULL;
  // No vertical bar when the rows fit and either still fit above a horizontal bar, the columns fit
  // across, or horizontal bars are off. With height 300, rows 290, bar width 17, width 400 and
  // columns 500, the rows fit only without the horizontal bar that is needed, so the second branch
  // runs.
  if (h >= total_h && (h >= total_h + s || w >= total_w || !hScrollShow_)) {
    vi.nMin = 0, vi.nMax = h - 1, vi.nPage = static_cast<UINT>(std::max(0, h)), vi.nPos = 0;
    if (hScrollShow_ && w < total_w) {
      bars |= SSB_HORZ;
      hi.nMin = 0, hi.nMax = total_w - 1;
    } else {
      hi.nPos = 0, hi.nMin = 0, hi.nMax = w - 1;
    }
    hi.nPage = static_cast<UINT>(std::max(0, w));
  } else {
    vi.nMin = 0, vi.nMax = total_h - 1, vi.nPage = static_cast<UINT>(std::max(0, h));
    if (vScrollShow_) bars |= SSB_VERT;
    // The columns are measured against the width left beside the vertical bar: with width 400 and
    // bar 17, columns of 390 still need a horizontal bar.
    if (hScrollShow_ && w - s < total_w) {
      bars |= SSB_HORZ;
      hi.nMin = 0, hi.nMax = total_w - 1;
      vi.nPage = static_cast<UINT>(std::max(h - s, 0));
      hi.nPage = static_cast<UINT>(std::max(w - s, 0));
    } else {
      hi.nPos = 0, hi.nMin = 0, hi.nMax = w - 1, hi.nPage = static_cast<UINT>(std::max(0, w));
    }
  }
  // A visible bar never shows past its end.
  if ((bars & SSB_VERT) && vi.nPos + static_cast<int>(vi.nPage) > total_h) vi.nPos = std::max(0, total_h - static_cast<int>(vi.nPage));
  // A total of 1000 with a page of 300 moves a position of 800 back to 700.
  if ((bars & SSB_HORZ) && hi.nPos + static_cast<int>(hi.nPage) > total_w) hi.nPos = std::max(0, total_w - static_cast<int>(hi.nPage));
  SetBarChangesSilent(true);
  ShowScrollBar(SSB_BOTH & ~bars, FALSE);
  ShowScrollBar(bars, TRUE);
  SetBarChangesSilent(false);
  SetScrollInfo(vi, TRUE);
  SetScrollInfo(hi, FALSE);
  Invalidate();
}

// ---- Rows

SItemPanel* SMCListViewEx::HitTest(POINT& pt) const {
  // Points outside the body never reach the base test, so the header area yields no row. The base
  // test takes the point by reference, which is why callers pass copies.
  if (!RectHas(GetBodyRect(), pt)) return nullptr;
  return SListViewBase::HitTest(pt);
}

int SMCListViewEx::RowAt(POINT pt) const {
  SItemPanel* panel = HitTest(pt);
  return panel ? static_cast<int>(panel->GetItemIndex()) : -1;
}

void SMCListViewEx::OnRecycle(SItemPanel* panel) {
  SListViewBase::OnRecycle(panel);
  // Forgets the capturing panel when it is recycled, so capture is not routed to a panel that now
  // shows another row.
  if (panel == capturePanel_) capturePanel_ = nullptr;
}

void SMCListViewEx::ReleaseAllPanels() {
  SListViewBase::ReleaseAllPanels();
  // The per-panel generations go with the panels, so a panel created later, even at a reused
  // address, is placed afresh.
  placedColumns_.clear();
  capturePanel_ = nullptr;
}

void SMCListViewEx::PlaceColumns(SItemPanel* panel) {
  // operator[] adds a 0 entry for a new panel; a panel already placed for the current column
  // generation is left alone.
  unsigned& placed = placedColumns_[panel];
  if (!header_ || !adapter_ || placed == columnsGeneration_) return;
  placed = columnsGeneration_;
  // Kept in the column windows' layout, in layout units, so that a relayout of the row keeps
  // them where the header says.
  const float toUnits = 100.f / static_cast<float>(std::max(1, GetScale()));
  const int origin = header_->GetClientRect().left;
  for (int item = 0; item < header_->GetItemCount(); ++item) {
    // Each header item is matched by the column name the adapter gives for its index; a row
    // without such a window skips that column.
    SWindow* column = panel->FindChildByName(GetAdapter()->GetColumnName(item));
    if (!column) continue;
    const RECT rc = header_->GetItemRect(item);
    SLayoutParam& lp = column->GetLayoutParam();
    // Four position entries: left at the item's offset from the header's left, top 0, the item
    // width given as a size, and a bottom at the end.
    lp.pos.assign(4, SPosItem{});
    lp.pos[0].offset = SLayoutSize(static_cast<float>(rc.left - origin) * toUnits);
    lp.pos[1].offset = SLayoutSize(0.f);
    lp.pos[2].ref = SPosItem::kSize;
    lp.pos[2].offset = SLayoutSize(static_cast<float>(RectWidth(rc)) * toUnits);
    lp.pos[3].ref = SPosItem::kEnd;
    lp.pos[3].offset = SLayoutSize(0.f);
    column->RequestRelayout();
  }
}

void SMCListViewEx::FillPanel(int row, SItemPanel* panel) {
  // The hovered row stays hovered in whatever panel it is given.
  if (row == hoveredRow_) hoverPanel_ = panel;
  // The row is as wide as all the header's columns, which can exceed the client when the list
  // scrolls horizontally.
  const int width = header_ ? header_->GetTotalWidth() : RectWidth(GetClientRect());
  const int height = LoadRow(row, panel, width);
  PlaceColumns(panel);
  FitRow(row, panel, width, height, RECT{0, 0, width, RectHeight(GetBodyRect())});
}

bool SMCListViewEx::CheckColumns() {
  // Flattens the header into left-offset and width pairs: items spanning 0 to 100 and 100 to 250
  // give {0, 100, 100, 150}. The generation is bumped only when this differs from the last record,
  // so PlaceColumns re-places each panel once per real change; the result tells whether it did.
  std::vector<int> layout;
  if (header_) {
    const int origin = header_->GetClientRect().left;
    for (int item = 0; item < header_->GetItemCount(); ++item) {
      const RECT rc = header_->GetItemRect(item);
      layout.push_back(rc.left - origin);
      layout.push_back(RectWidth(rc));
    }
  }
  if (layout == columns_) return false;
  columns_.swap(layout);
  ++columnsGeneration_;
  return true;
}

void SMCListViewEx::OnUpdatingRows() {
  CheckColumns();
  // The hovered row is read from the hover panel before rows are refilled, so FillPanel can hand
  // the hover to whatever panel the row gets.
  hoveredRow_ = hoverPanel_ ? static_cast<int>(hoverPanel_->GetItemIndex()) : -1;
}

DWORD SMCListViewEx::RowState(int row) const {
  DWORD state = 0;
  // Selection shows as the checked state and the hovered row as the hover state; every other bit
  // stays cleared.
  if (GetAdapter()->IsSelected(row)) state |= WndState_Check;
  if (row == hoveredRow_) state |= WndState_Hover;
  return state;
}

// ---- Selection

void SMCListViewEx::OnSelMoved(int row) { GetAdapter()->SetSelection(row); }

// A panel that loses the current row gets a kill-focus frame event.
void SMCListViewEx::OnSelLeft(SItemPanel* panel) { panel->DoFrameEvent(WM_KILLFOCUS, 0, 0); }

void SMCListViewEx::OnRowClick(int row) { SetSelection(row, true); }

bool SMCListViewEx::OnHeaderClick(EventArgs* evt) {
  if (!adapter_ || !header_) return false;
  const int item = static_cast<EventHeaderClick*>(evt)->iItem;
  const int count = header_->GetItemCount();
  // Sized at least 1 so data() points to storage even with no items. Flags are gathered in display
  // order through the items' original indices, and the adapter gets the clicked item's display
  // order.
  std::vector<UINT> flags(static_cast<size_t>(std::max(count, 1)));
  for (int order = 0; order < count; ++order) flags[static_cast<size_t>(order)] = header_->GetItemSort(header_->GetOriItemIndex(order));
  // When the adapter declines, the header's sort marks stay and nothing reloads; otherwise its
  // rewritten flags go back to the header and the rows reload.
  if (!GetAdapter()->OnSort(header_->GetItemOrder(item), flags.data(), count)) return true;
  for (int order = 0; order < count; ++order) header_->SetItemSort(header_->GetOriItemIndex(order), flags[static_cast<size_t>(order)]);
  OnDataSetChanged();
  return true;
}

bool SMCListViewEx::OnHeaderChanged(EventArgs*) {
  // After a resize or swap, the bars and header are settled first; CheckColumns then bumps the
  // generation so PlaceColumns below is not skipped for the visible panels.
  UpdateScrollBar();
  UpdateHeaderPos();
  CheckColumns();
  for (const SListRows::Row& r : rows_.Visible()) {
    const RECT rc = r.panel->GetWindowRect();
    const int width = header_ ? header_->GetTotalWidth() : RectWidth(rc);
    // Each visible panel takes the new total width at its own height and is laid out again.
    r.panel->Move(RECT{0, 0, width, RectHeight(rc)});
    PlaceColumns(r.panel);
    r.panel->SWindow::UpdateLayout();
  }
  InvalidateRect(GetBodyRect());
  return true;
}

// ---- IItemContainer

void SMCListViewEx::SetItemCapture(SItemPanel* item, BOOL capture) {
  // Releasing with a null item releases the window's capture; releasing with a panel only forgets
  // that panel.
  if (capture) {
    capturePanel_ = item;
    SWindow::SetCapture();
    return;
  }
  capturePanel_ = nullptr;
  if (!item) SWindow::ReleaseCapture();
}

// ---- Scrolling and layout

BOOL SMCListViewEx::HandleScroll(BOOL vertical, UINT code, int pos) {
  // The position before scrolling lets a band's start follow the content.
  const int before = GetScrollPos(vertical);
  if (SPanel::HandleScroll(vertical, code, pos)) {
    if (!vertical) {
      UpdateHeaderPos();
      InvalidateRect(GetBodyRect());
      return TRUE;
    }
    UpdateVisibleItems();
    // During a band the selection extends to the row now under the pointer, and the start moves by
    // the scroll distance: scrolling from 100 to 120 moves the start 20 pixels up, keeping it on
    // the same content.
    if (band_.active) {
      GetAdapter()->ShiftSelect(BandRowAt(cursor_.y, false));
      band_.start.y += before - GetScrollPos(TRUE);
    }
    return TRUE;
  }
  // When the scroll is not handled, a band still extends to the row at the pointer, using the rule
  // for the area past the last row.
  if (band_.active) GetAdapter()->ShiftSelect(BandRowAt(cursor_.y, true));
  return FALSE;
}

int SMCListViewEx::BandRowAt(int y, bool forScroll) const {
  // The band's start x is used, so a pointer beside the columns still finds the row at its height.
  // Above the body the first row of rows_ is taken and past the rows the last one, unless
  // forScroll finds no anchored selection and gives -1, which ShiftSelect ignores.
  const int row = RowAt(POINT{band_.start.x, y});
  if (row >= 0 || rows_.GetCount() == 0) return row;
  if (y < GetBodyRect().top) return rows_.GetFirst();
  if (forScroll) {
    // Past the last row with nothing anchored yet, there is nothing to extend.
    const SelectionList& selection = GetAdapter()->GetSelection();
    if (selection.empty() || selection.front() == -1) return -1;
  }
  return rows_.GetFirst() + rows_.GetCount() - 1;
}

void SMCListViewEx::LayoutChildren() {
  SPanel::LayoutChildren();
  // The header's scroll-shifted place is applied again after the base layout has placed the
  // children.
  UpdateHeaderPos();
}

void SMCListViewEx::OnSize(UINT type, SIZE size) {
  SPanel::OnSize(type, size);
  // Bars and header are settled first so the visible rows are filled for the new body.
  UpdateScrollRanges();
  UpdateVisibleItems();
}

void SMCListViewEx::ApplyScale(int scale) {
  ScaleRows(scale);
  // Emptying the column record makes the next CheckColumns see a change and bump the generation,
  // so every panel's columns are stored again in the new units.
  columns_.clear();
  SPanel::ApplyScale(scale);
  OnDataSetChanged();
}

// ---- Mouse

BOOL SMCListViewEx::HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  // Mouse messages other than the wheels go to OnMouseEvent, except over a scroll bar while
  // neither a band nor a possible drag is under way; there the hover is cleared and the base
  // handles them.
  if (adapter_ && msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST && msg != WM_MOUSEWHEEL && msg != WM_MOUSEHWHEEL) {
    const POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    if (band_.active || drag_.candidate || !IsBarMouse(pt)) {
      OnMouseEvent(msg, wp, lp, result);
      return TRUE;
    }
    SetHover(nullptr, 0, POINT{});
  }
  return SListViewBase::HandleMessage(msg, wp, lp, result);
}

void SMCListViewEx::SetHover(SItemPanel* panel, WPARAM keys, POINT q) {
  if (panel == hoverPanel_) return;
  // Kept alive by a reference while it handles the leave event.
  SAutoRefPtr<SItemPanel> old(hoverPanel_);
  hoverPanel_ = panel;
  if (old) {
    old->DoFrameEvent(WM_MOUSELEAVE, 0, 0);
    InvalidateRect(old->GetItemRect());
  }
  if (panel) {
    panel->DoFrameEvent(WM_MOUSEHOVER, keys, PointParam(q));
    InvalidateRect(panel->GetItemRect());
  }
}

void SMCListViewEx::OnMouseEvent(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  const POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  const UINT keys = static_cast<UINT>(wp);
  cursor_ = p;
  POINT q = p;
  // q is a copy because the hit test may rewrite its point; q is the point the row panel receives.
  SAutoRefPtr<SItemPanel> hit(HitTest(q));
  const int hitRow = hit ? static_cast<int>(hit->GetItemIndex()) : -1;
  const ULONGLONG now = GetTickCount64();

  if (msg == WM_MOUSEMOVE && (keys & MK_LBUTTON)) {
    // A press on a selected row becomes a drag once the button has been held longer than
    // kDragDelayMs and swapping is on; pressTime_ 0 means there is no press to time.
    if (pressTime_ && now - pressTime_ > kDragDelayMs && canSwapItem_) drag_.dragging = true;
    // Once a band has been down longer than kDragDelayMs, every move over a row reports it with
    // OnBandHover.
    if (bandTime_ && now - bandTime_ > kDragDelayMs && hit) GetAdapter()->OnBandHover(hitRow);
    if (band_.active) {
      // The old and new band rects are both repainted. Over a row the selection extends to it;
      // elsewhere the row at the start x and the pointer's height is used, and a pointer above or
      // below the body sets the flag the band timer scrolls by.
      band_.scrollUp = band_.scrollDown = false;
      InvalidateBand();
      band_.end = p;
      InvalidateBand();
      if (hit) {
        GetAdapter()->ShiftSelect(hitRow);
      } else {
        const int row = RowAt(POINT{band_.start.x, p.y});
        if (row >= 0) GetAdapter()->ShiftSelect(row);
        const RECT body = GetBodyRect();
        if (p.y < body.top) band_.scrollUp = true;
        else if (p.y >= body.bottom) band_.scrollDown = true;
      }
      // The timer is started once per band and stopped by EndBand.
      if (!band_.timerRunning) {
        SetTimer(kBandTimerId, kBandTimerMs);
        band_.timerRunning = true;
      }
    } else if (drag_.dragging) {
      drag_.moved = true;
      if (hit) {
        const RECT rc = ItemRect(hitRow);
        // The upper half of a row drops before it: for a row from 40 to 60, y 49 drops before the
        // row and y 50 after it.
        drag_.dropBefore = p.y < rc.top + RectHeight(rc) / 2;
        InvalidateRect(Grow(rc, dropLineHeight_));
        const RECT client = GetClientRect();
        // A row touching the client's bottom or the header's bottom edge scrolls one line, so a
        // drag can reach rows out of view.
        if (rc.bottom >= client.bottom) HandleScroll(TRUE, SB_LINEDOWN, 0);
        else if (rc.top <= client.top + GetHeaderHeight()) HandleScroll(TRUE, SB_LINEUP, 0);
      }
    }
  } else if (msg == WM_LBUTTONDOWN) {
    // Only exactly Shift or exactly Ctrl with the left button count as modified clicks; Shift with
    // Ctrl falls through every branch and only updates the hover and forwards the message.
    const UINT mods = keys & ~MK_LBUTTON;
    if (mods == MK_SHIFT) {
      // A Shift-click ranges from the last row added; the row itself does not see the press.
      if (hit) {
        pressTime_ = now;
        GetAdapter()->SelectRange(hitRow);
        GetAdapter()->OnSelectionDone();
      }
      return;
    }
    if (mods == MK_CONTROL) {
      if (hit) {
        pressTime_ = now;
        GetAdapter()->ToggleSelect(hitRow);
        hit->ModifyState(GetAdapter()->IsSelected(hitRow) ? WndState_Check : 0,
                         GetAdapter()->IsSelected(hitRow) ? 0 : WndState_Check, TRUE);
        GetAdapter()->OnSelectionDone();
      }
      return;
    }
    if (mods == 0) {
      if (hit && GetAdapter()->IsSelected(hitRow) && canSwapItem_) {
        // Perhaps the start of a drag: the selection stays until the release shows what it was.
        drag_ = Drag{};
        drag_.candidate = true;
        pressTime_ = now;
      } else {
        if (hit) SetSelection(-1, true);
        // A band never turns into a drag, whatever an earlier Shift- or Ctrl-click left behind.
        pressTime_ = 0;
        band_.start = band_.end = p;
        band_.active = true;
        // The anchor is the pressed row, or -1 for a press outside every row, which ShiftSelect
        // later replaces with the last row.
        GetAdapter()->SetAnchorSelection(hitRow);
        if (hit) bandTime_ = now;
      }
    }
  }

  // After the button logic, the panel under the pointer becomes the hover panel and receives the
  // message unless a drag is pending; a press outside every row sets the current row to -1.
  SetHover(hit, keys, q);
  const bool dragging = drag_.candidate || drag_.dragging;
  if (hoverPanel_ && !dragging) {
    SAutoRefPtr<SItemPanel> panel(hoverPanel_);
    panel->DoFrameEvent(msg, wp, PointParam(q));
  } else if (!hoverPanel_ && (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN)) {
    SetSelection(-1, true);
  }
  SPanel::HandleMessage(msg, wp, lp, result);

  // The rest runs only on a left release: it ends the drag or band and releases capture.
  if (msg != WM_LBUTTONUP) return;
  bandTime_ = 0;
  if (!(keys & (MK_SHIFT | MK_CONTROL))) pressTime_ = 0;
  if (dragging) {
    // The row's own press was withheld while a drag was possible, so it now gets the press and the
    // release as a click.
    if (!drag_.moved) {
      // No drag after all: the press on the row was a click.
      if (hit) {
        hit->DoFrameEvent(WM_LBUTTONDOWN, MK_LBUTTON, PointParam(q));
        hit->DoFrameEvent(WM_LBUTTONUP, 0, PointParam(q));
      }
    } else {
      // Dropping on the lower half of row 3 targets 4; a release outside every row gives -1, which
      // MoveSelectionTo ignores.
      const int target = hit ? (drag_.dropBefore ? hitRow : hitRow + 1) : -1;
      GetAdapter()->MoveSelectionTo(target);
    }
    drag_ = Drag{};
    Invalidate();
  }
  if (band_.active) EndBand();
  if (hoverPanel_) InvalidateRect(hoverPanel_->GetItemRect());
  SetItemCapture(nullptr, FALSE);
}

void SMCListViewEx::OnMouseLeave() {
  SetHover(nullptr, 0, POINT{});
  SPanel::OnMouseLeave();
}

// ---- Band

RECT SMCListViewEx::BandRect() const {
  // Normalized whichever way the pointer moved from the start.
  return RECT{std::min(band_.start.x, band_.end.x), std::min(band_.start.y, band_.end.y),
              std::max(band_.start.x, band_.end.x), std::max(band_.start.y, band_.end.y)};
}

// One extra pixel on every side also covers the border line.
void SMCListViewEx::InvalidateBand() { InvalidateRect(Grow(BandRect(), 1)); }

void SMCListViewEx::EndBand() {
  band_.active = false;
  band_.scrollUp = band_.scrollDown = false;
  band_.timerRunning = false;
  KillTimer(kBandTimerId);
  InvalidateBand();
  if (adapter_) GetAdapter()->OnSelectionDone();
}

void SMCListViewEx::OnTimer(UINT_PTR id) {
  // Other timers go to the base. While a band is out past the body's top or bottom, each tick
  // scrolls a line, and HandleScroll then extends the selection.
  if (id != kBandTimerId) return SPanel::OnTimer(id);
  if (band_.scrollDown) HandleScroll(TRUE, SB_LINEDOWN, 0);
  if (band_.scrollUp) HandleScroll(TRUE, SB_LINEUP, 0);
}

// ---- Painting

void SMCListViewEx::OnPaint(SRenderTarget& rt) {
  // Rows are filled here first if a rebuild is pending; without a locator nothing is drawn.
  if (rebuild_) UpdateVisibleItems();
  if (!locator_) return;
  const RECT body = GetBodyRect();
  // Rows, band and drop line are clipped to the body so nothing paints over the header.
  rt.PushClipRect(body);
  PaintRows(rt, true);
  if (band_.active) {
    const RECT band = BandRect();
    const RECT shown = RectAnd(band, body);
    if (!RectEmpty(shown)) {
      COLORREF fill = colorDropBk_;
      if (dropBkAlpha_ != 255) {
        // The color's own alpha is scaled by dropBkAlpha: alpha 255 with dropBkAlpha 128 gives 127
        // for the fill, while the border keeps the full color.
        const int alpha = GetAValue(colorDropBk_) * dropBkAlpha_ / 256;
        fill = (colorDropBk_ & 0x00FFFFFF) | (static_cast<COLORREF>(alpha) << 24);
      }
      rt.FillRect(shown, fill);
      // The border on the sides of the band that lie inside the body.
      if (band.top >= body.top) rt.FillRect(RECT{shown.left, shown.top, shown.right, shown.top + 1}, colorDropBk_);
      if (band.bottom <= body.bottom) rt.FillRect(RECT{shown.left, shown.bottom - 1, shown.right, shown.bottom}, colorDropBk_);
      if (band.left >= body.left) rt.FillRect(RECT{shown.left, shown.top, shown.left + 1, shown.bottom}, colorDropBk_);
      if (band.right <= body.right) rt.FillRect(RECT{shown.right - 1, shown.top, shown.right, shown.bottom}, colorDropBk_);
    }
  } else if (drag_.dragging && hoverPanel_) {
    const RECT rc = ItemRect(static_cast<int>(hoverPanel_->GetItemIndex()));
    RECT line = rc;
    // The drop line is a strip dropLineHeight_ pixels high at the top or bottom of the hovered
    // row, on the side the release would drop.
    if (drag_.dropBefore) line.bottom = rc.top + dropLineHeight_;
    else line.top = rc.bottom - dropLineHeight_;
    const RECT clipped = RectAnd(line, GetClientRect());
    if (!RectEmpty(clipped)) rt.FillRect(clipped, colorSwapLine_);
  }
  rt.PopClip();
}

// ---- Focus

void SMCListViewEx::OnKillFocus() {
  SListViewBase::OnKillFocus();
  // Losing focus cancels a drag and any band, stops the band timer and gives up capture.
  drag_ = Drag{};
  if (band_.active) EndBand();
  KillTimer(kBandTimerId);
  band_.timerRunning = false;
  SetItemCapture(nullptr, FALSE);
}

}  // namespace SOUI
