#include "ui/mc_listview_ex.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/soui/sapp.h"
#include "platform/soui/srect.h"
#include "platform/soui/sxml.h"
#include "platform/win32/tick.h"

namespace SOUI {

namespace {

LPARAM PointParam(POINT pt) { return MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y)); }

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
void SMCListViewDataSetObserverEx::OnItemChanged(int) { list_->OnDataSetChanged(); }
void SMCListViewDataSetObserverEx::OnInvalidated() { list_->OnDataSetInvalidated(); }

// ---- Creation

SMCListViewEx::SMCListViewEx() {
  GetEventSet()->AddEvent(EventLVSelChanging::EventID, EventLVSelChanging::GetClassName());
  GetEventSet()->AddEvent(EventLVSelChanged::EventID, EventLVSelChanged::GetClassName());
}

SMCListViewEx::~SMCListViewEx() {
  if (adapter_) adapter_->unregisterDataSetObserver(&observer_);
  ReleaseAllPanels();
}

HRESULT SMCListViewEx::SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  auto color = [&](COLORREF& out) {
    COLORREF c = 0;
    if (value.IsEmpty() || !SApplication::getSingleton().ParseColorValue(value, c)) return E_FAIL;
    out = c;
    if (!loading) Invalidate();
    return S_OK;
  };
  if (name.CompareNoCase(L"headerHeight") == 0) {
    if (!headerHeight_.ParseLength(value)) return E_INVALIDARG;
    if (!loading) OnDataSetChanged();
    return S_OK;
  }
  if (name.CompareNoCase(L"hotTrack") == 0) return ReadInt(value, hotTrack_);
  if (name.CompareNoCase(L"dividerSkin") == 0) {
    SSkinObjBase* skin = value.IsEmpty() ? nullptr : SApplication::getSingleton().GetSkin(value);
    if (!skin && !value.IsEmpty()) return E_INVALIDARG;
    dividerSkin_ = skin;
    return S_OK;
  }
  if (name.CompareNoCase(L"dividerSize") == 0) return dividerSize_.ParseLength(value) ? S_OK : E_INVALIDARG;
  if (name.CompareNoCase(L"wantTab") == 0) return ReadInt(value, wantTab_);
  if (name.CompareNoCase(L"canSwapItem") == 0) return ReadInt(value, canSwapItem_);
  if (name.CompareNoCase(L"colorSwapLine") == 0) return color(colorSwapLine_);
  if (name.CompareNoCase(L"colorDropBk") == 0) return color(colorDropBk_);
  if (name.CompareNoCase(L"dropBkAlpha") == 0) {
    int n = 0;
    if (!ParseInt(value, n)) return E_INVALIDARG;
    dropBkAlpha_ = n & 0xFF;
    return S_FALSE;
  }
  if (name.CompareNoCase(L"hscrollshow") == 0 || name.CompareNoCase(L"vscrollshow") == 0) {
    (name.CompareNoCase(L"hscrollshow") == 0 ? hScrollShow_ : vScrollShow_) = ParseBool(value);
    if (!loading) OnDataSetChanged();
    return S_OK;
  }
  if (name.CompareNoCase(L"droplineheight") == 0) return ReadInt(value, dropLineHeight_);
  return SPanel::SetAttribute(name, value, loading);
}

BOOL SMCListViewEx::CreateChildren(pugi::xml_node node) {
  const pugi::xml_node tpl = node.child("template");
  if (!SPanel::CreateChildren(node)) return FALSE;
  if (tpl) {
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
    locator_ = locator;
    locator_->SetScale(GetScale());
    locator_->SetAdapter(adapter_);
    if (adapter_) OnDataSetChanged();
  }
  header_ = nullptr;
  for (int i = 0; i < GetChildrenCount() && !header_; ++i)
    if (GetChild(i)->MatchesTag(SHeaderCtrl::GetClassName())) header_ = static_cast<SHeaderCtrl*>(GetChild(i));
  if (!header_) return FALSE;
  header_->SetAttribute(L"pos", L"0,0,-0," + headerHeight_.ToString(), TRUE);
  header_->SubscribeEvent(EventHeaderClick::EventID, Subscriber(&SMCListViewEx::OnHeaderClick, this));
  header_->SubscribeEvent(EventHeaderItemChanging::EventID, Subscriber(&SMCListViewEx::OnHeaderChanged, this));
  header_->SubscribeEvent(EventHeaderItemSwap::EventID, Subscriber(&SMCListViewEx::OnHeaderChanged, this));
  return TRUE;
}

BOOL SMCListViewEx::SetAdapter(IMcAdapterEx* adapter) {
  if (!locator_) return FALSE;
  if (adapter_) {
    adapter_->unregisterDataSetObserver(&observer_);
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
  adapter->registerDataSetObserver(&observer_);
  rows_.SetViewTypes(adapter->getViewTypeCount());
  OnDataSetChanged();
  return TRUE;
}

// ---- Data changes

void SMCListViewEx::OnDataSetChanged() {
  if (!adapter_ || !locator_) return;
  locator_->OnDataSetChanged();
  if (sel_ >= adapter_->getCount()) sel_ = -1;
  UpdateScrollBar();
  UpdateHeaderPos();
  UpdateScrollBar();
  UpdateHeaderPos();
  UpdateVisibleItems();
}

void SMCListViewEx::OnDataSetInvalidated() {
  rebuild_ = true;
  Invalidate();
}

// ---- Geometry

RECT SMCListViewEx::GetBodyRect() const {
  RECT rc = GetClientRect();
  rc.top = std::min(rc.bottom, rc.top + GetHeaderHeight());
  return rc;
}

RECT SMCListViewEx::ItemRect(int row) const {
  const RECT client = GetClientRect();
  const int top = locator_->Item2Position(row) - GetScrollPos(TRUE) + client.top + GetHeaderHeight();
  const int left = client.left - GetScrollPos(FALSE);
  const int width = header_ ? header_->GetTotalWidth() : RectWidth(client);
  return RECT{left, top, left + width, top + locator_->GetItemHeight(row)};
}

BOOL SMCListViewEx::GetItemRect(SItemPanel* item, RECT& rc) {
  if (!locator_ || !item) return FALSE;
  const int row = static_cast<int>(item->GetItemIndex());
  if (GetItemPanel(row) != item) return FALSE;
  rc = ItemRect(row);
  return TRUE;
}

void SMCListViewEx::UpdateHeaderPos() {
  if (!header_) return;
  RECT rc = GetClientRect();
  rc.bottom = rc.top + GetHeaderHeight();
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
  if (!locator_ || !RectHas(GetBodyRect(), pt)) return nullptr;
  int row = rows_.GetFirst();
  for (const SListRows::Row& r : rows_.Visible()) {
    const RECT rc = ItemRect(row++);
    if (RectHas(rc, pt)) {
      pt.x -= rc.left;
      pt.y -= rc.top;
      return r.panel;
    }
  }
  return nullptr;
}

int SMCListViewEx::RowAt(POINT pt) const {
  SItemPanel* panel = HitTest(pt);
  return panel ? static_cast<int>(panel->GetItemIndex()) : -1;
}

SItemPanel* SMCListViewEx::NewPanel() {
  SItemPanel* panel = SItemPanel::Create(this, pugi::xml_node(), this);
  panel->SubscribeEvent(EventItemPanelClick::EventID, Subscriber(&SMCListViewEx::OnItemClick, this));
  return panel;
}

void SMCListViewEx::OnRecycle(SItemPanel* panel) {
  if (panel == hoverPanel_) {
    hoverPanel_ = nullptr;
    panel->DoFrameEvent(WM_MOUSELEAVE, 0, 0);
  }
  if (panel == capturePanel_) capturePanel_ = nullptr;
}

void SMCListViewEx::ReleaseAllPanels() {
  rows_.ReleaseAll();
  placedColumns_.clear();
  hoverPanel_ = nullptr;
  capturePanel_ = nullptr;
}

void SMCListViewEx::PlaceColumns(SItemPanel* panel) {
  unsigned& placed = placedColumns_[panel];
  if (!header_ || !adapter_ || placed == columnsGeneration_) return;
  placed = columnsGeneration_;
  // Kept in the column windows' layout, in layout units, so that a relayout of the row keeps
  // them where the header says.
  const float toUnits = 100.f / static_cast<float>(std::max(1, GetScale()));
  const int origin = header_->GetClientRect().left;
  for (int item = 0; item < header_->GetItemCount(); ++item) {
    SWindow* column = panel->FindChildByName(adapter_->GetColumnName(item));
    if (!column) continue;
    const RECT rc = header_->GetItemRect(item);
    SLayoutParam& lp = column->GetLayoutParam();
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
  const int width = header_ ? header_->GetTotalWidth() : RectWidth(GetClientRect());
  int height = locator_->GetItemHeight(row);
  panel->Move(RECT{0, 0, width, height});
  adapter_->getView(row, panel, GetTemplate());
  PlaceColumns(panel);
  if (!locator_->IsFixHeight()) {
    const SIZE want = adapter_->getViewDesiredSize(row, panel, RECT{0, 0, width, RectHeight(GetBodyRect())});
    locator_->SetItemHeight(row, static_cast<int>(want.cy));
    if (want.cy != height) {
      height = static_cast<int>(want.cy);
      panel->Move(RECT{0, 0, width, height});
    }
  }
  panel->SWindow::UpdateLayout();
}

bool SMCListViewEx::CheckColumns() {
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

void SMCListViewEx::UpdateVisibleItems() {
  if (!adapter_ || !locator_ || updating_) return;
  updating_ = true;
  CheckColumns();
  rebuild_ = false;
  const int count = adapter_->getCount();
  const int hovered = hoverPanel_ ? static_cast<int>(hoverPanel_->GetItemIndex()) : -1;
  for (int pass = 0; pass < 4; ++pass) {
    const int bodyHeight = RectHeight(GetBodyRect());
    const int totalBefore = locator_->GetTotalHeight();
    const int pos = GetScrollPos(TRUE);
    const int first = count > 0 ? locator_->Position2Item(pos) : -1;
    int last = first < 0 ? -1 : locator_->Position2Item(pos + bodyHeight - 1);
    if (first >= 0 && last < 0) last = count - 1;
    int top = first >= 0 ? locator_->Item2Position(first) : 0;
    SListRows::Fill fill;
    fill.newPanel = [this] { return NewPanel(); };
    fill.onRecycle = [this](SItemPanel* panel) { OnRecycle(panel); };
    fill.wants = [&](int) { return top < pos + bodyHeight; };
    fill.stateOf = [&](int i) {
      DWORD state = 0;
      if (adapter_->IsSelected(i)) state |= WndState_Check;
      if (i == hovered) state |= WndState_Hover;
      return state;
    };
    fill.typeOf = [this](int i, DWORD state) { return adapter_->getItemViewType(i, state); };
    fill.fill = [&](int i, SItemPanel* panel) {
      if (i == hovered) hoverPanel_ = panel;
      FillPanel(i, panel);
      top += locator_->GetItemHeight(i) + locator_->GetDividerSize();
    };
    // Every state bit is cleared; only the selection and the pointer set them.
    fill.stateMask = ~DWORD{0};
    rows_.Rebuild(first, last, count, fill);
    if (locator_->IsFixHeight() || locator_->GetTotalHeight() == totalBefore) break;
    UpdateScrollBar();
  }
  updating_ = false;
  InvalidateRect(GetClientRect());
}

// ---- Selection

void SMCListViewEx::SetSelection(int row, bool notify) {
  if (!adapter_ || row >= adapter_->getCount()) return;
  const int now = row >= 0 ? row : -1;
  const int old = sel_;
  sel_ = now;
  adapter_->SetSelection(now);
  if (notify) {
    EventLVSelChanging evt(this);
    evt.iOldSel = old;
    evt.iNewSel = now;
    FireEvent(evt);
    if (evt.bCancel) {
      sel_ = old;
      adapter_->SetSelection(old);
      return;
    }
  }
  if (old == now) return;
  if (SItemPanel* panel = GetItemPanel(old)) {
    panel->DoFrameEvent(WM_KILLFOCUS, 0, 0);
    panel->ModifyState(0, WndState_Check, TRUE);
  }
  if (SItemPanel* panel = GetItemPanel(now)) panel->ModifyState(WndState_Check, 0, TRUE);
  if (notify) {
    EventLVSelChanged evt(this);
    evt.iOldSel = old;
    evt.iNewSel = now;
    FireEvent(evt);
  }
}

void SMCListViewEx::EnsureVisible(int row) {
  if (!adapter_ || !locator_ || row < 0 || row >= adapter_->getCount()) return;
  const int top = locator_->Item2Position(row);
  const int bottom = top + locator_->GetItemHeight(row);
  const int pos = GetScrollPos(TRUE);
  const int page = RectHeight(GetBodyRect());
  if (top < pos) HandleScroll(TRUE, SB_THUMBPOSITION, top);
  else if (bottom > pos + page) HandleScroll(TRUE, SB_THUMBPOSITION, bottom - page);
}

bool SMCListViewEx::OnItemClick(EventArgs* evt) {
  auto* panel = sobj_cast<SItemPanel>(evt->sender);
  if (!panel) return false;
  SetSelection(static_cast<int>(panel->GetItemIndex()), true);
  return true;
}

bool SMCListViewEx::OnHeaderClick(EventArgs* evt) {
  if (!adapter_ || !header_) return false;
  const int item = static_cast<EventHeaderClick*>(evt)->iItem;
  const int count = header_->GetItemCount();
  std::vector<UINT> flags(static_cast<size_t>(std::max(count, 1)));
  for (int order = 0; order < count; ++order) flags[static_cast<size_t>(order)] = header_->GetItemSort(header_->GetOriItemIndex(order));
  if (!adapter_->OnSort(header_->GetItemOrder(item), flags.data(), count)) return true;
  for (int order = 0; order < count; ++order) header_->SetItemSort(header_->GetOriItemIndex(order), flags[static_cast<size_t>(order)]);
  OnDataSetChanged();
  return true;
}

bool SMCListViewEx::OnHeaderChanged(EventArgs*) {
  UpdateScrollBar();
  UpdateHeaderPos();
  CheckColumns();
  for (const SListRows::Row& r : rows_.Visible()) {
    const RECT rc = r.panel->GetWindowRect();
    const int width = header_ ? header_->GetTotalWidth() : RectWidth(rc);
    r.panel->Move(RECT{0, 0, width, RectHeight(rc)});
    PlaceColumns(r.panel);
    r.panel->SWindow::UpdateLayout();
  }
  InvalidateRect(GetBodyRect());
  return true;
}

// ---- IItemContainer

void SMCListViewEx::SetItemCapture(SItemPanel* item, BOOL capture) {
  if (capture) {
    capturePanel_ = item;
    SWindow::SetCapture();
    return;
  }
  capturePanel_ = nullptr;
  if (!item) SWindow::ReleaseCapture();
}

void SMCListViewEx::RelayoutItemPanel(SItemPanel* item) {
  if (item) item->SWindow::UpdateLayout();
}

// ---- Scrolling and layout

BOOL SMCListViewEx::HandleScroll(BOOL vertical, UINT code, int pos) {
  const int before = GetScrollPos(vertical);
  if (SPanel::HandleScroll(vertical, code, pos)) {
    if (!vertical) {
      UpdateHeaderPos();
      InvalidateRect(GetBodyRect());
      return TRUE;
    }
    UpdateVisibleItems();
    if (band_.active) {
      adapter_->ShiftSelect(BandRowAt(cursor_.y, false));
      band_.start.y += before - GetScrollPos(TRUE);
    }
    return TRUE;
  }
  if (band_.active) adapter_->ShiftSelect(BandRowAt(cursor_.y, true));
  return FALSE;
}

int SMCListViewEx::BandRowAt(int y, bool forScroll) const {
  const int row = RowAt(POINT{band_.start.x, y});
  if (row >= 0 || rows_.GetCount() == 0) return row;
  if (y < GetBodyRect().top) return rows_.GetFirst();
  if (forScroll) {
    // Past the last row with nothing anchored yet, there is nothing to extend.
    const SelectionList& selection = adapter_->GetSelection();
    if (selection.empty() || selection.front() == -1) return -1;
  }
  return rows_.GetFirst() + rows_.GetCount() - 1;
}

int SMCListViewEx::GetScrollLineSize(BOOL vertical) {
  return locator_ ? locator_->GetScrollLineSize() : SPanel::GetScrollLineSize(vertical);
}

void SMCListViewEx::LayoutChildren() {
  SPanel::LayoutChildren();
  UpdateHeaderPos();
}

void SMCListViewEx::OnSize(UINT type, SIZE size) {
  SPanel::OnSize(type, size);
  UpdateScrollBar();
  UpdateHeaderPos();
  UpdateScrollBar();
  UpdateHeaderPos();
  UpdateVisibleItems();
}

void SMCListViewEx::ApplyScale(int scale) {
  if (locator_) locator_->SetScale(scale);
  rows_.ForEachPanel([scale](SItemPanel* panel) { panel->ApplyScale(scale); });
  columns_.clear();
  SPanel::ApplyScale(scale);
  OnDataSetChanged();
}

UINT SMCListViewEx::GetDialogCode() const { return wantTab_ ? SC_WANTALLKEYS : (SC_WANTARROWS | SC_WANTSYSKEY); }

// ---- Mouse

BOOL SMCListViewEx::HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (adapter_ && msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST && msg != WM_MOUSEWHEEL && msg != WM_MOUSEHWHEEL) {
    const POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    if (band_.active || drag_.candidate || !IsBarMouse(pt)) {
      OnMouseEvent(msg, wp, lp, result);
      return TRUE;
    }
    SetHover(nullptr, 0, POINT{});
  }
  if (adapter_ && (msg == WM_KEYUP || msg == WM_IME_CHAR)) {
    SItemPanel* panel = CurrentPanel();
    result = 0;
    return panel && panel->DoFrameEvent(msg, wp, lp, &result);
  }
  return SPanel::HandleMessage(msg, wp, lp, result);
}

void SMCListViewEx::SetHover(SItemPanel* panel, WPARAM keys, POINT q) {
  if (panel == hoverPanel_) return;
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
  SAutoRefPtr<SItemPanel> hit(HitTest(q));
  const int hitRow = hit ? static_cast<int>(hit->GetItemIndex()) : -1;
  const ULONGLONG now = GetTickCount64();

  if (msg == WM_MOUSEMOVE && (keys & MK_LBUTTON)) {
    if (pressTime_ && now - pressTime_ > kDragDelayMs && canSwapItem_) drag_.dragging = true;
    if (bandTime_ && now - bandTime_ > kDragDelayMs && hit) adapter_->OnBandHover(hitRow);
    if (band_.active) {
      band_.scrollUp = band_.scrollDown = false;
      InvalidateBand();
      band_.end = p;
      InvalidateBand();
      if (hit) {
        adapter_->ShiftSelect(hitRow);
      } else {
        const int row = RowAt(POINT{band_.start.x, p.y});
        if (row >= 0) adapter_->ShiftSelect(row);
        const RECT body = GetBodyRect();
        if (p.y < body.top) band_.scrollUp = true;
        else if (p.y >= body.bottom) band_.scrollDown = true;
      }
      if (!band_.timerRunning) {
        SetTimer(kBandTimerId, kBandTimerMs);
        band_.timerRunning = true;
      }
    } else if (drag_.dragging) {
      drag_.moved = true;
      if (hit) {
        const RECT rc = ItemRect(hitRow);
        drag_.dropBefore = p.y < rc.top + RectHeight(rc) / 2;
        InvalidateRect(Grow(rc, dropLineHeight_));
        const RECT client = GetClientRect();
        if (rc.bottom >= client.bottom) HandleScroll(TRUE, SB_LINEDOWN, 0);
        else if (rc.top <= client.top + GetHeaderHeight()) HandleScroll(TRUE, SB_LINEUP, 0);
      }
    }
  } else if (msg == WM_LBUTTONDOWN) {
    const UINT mods = keys & ~MK_LBUTTON;
    if (mods == MK_SHIFT) {
      // A Shift-click ranges from the last row added; the row itself does not see the press.
      if (hit) {
        pressTime_ = now;
        adapter_->SelectRange(hitRow);
        adapter_->OnSelectionDone();
      }
      return;
    }
    if (mods == MK_CONTROL) {
      if (hit) {
        pressTime_ = now;
        adapter_->ToggleSelect(hitRow);
        hit->ModifyState(adapter_->IsSelected(hitRow) ? WndState_Check : 0,
                         adapter_->IsSelected(hitRow) ? 0 : WndState_Check, TRUE);
        adapter_->OnSelectionDone();
      }
      return;
    }
    if (mods == 0) {
      if (hit && adapter_->IsSelected(hitRow) && canSwapItem_) {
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
        adapter_->SetAnchorSelection(hitRow);
        if (hit) bandTime_ = now;
      }
    }
  }

  SetHover(hit, keys, q);
  const bool dragging = drag_.candidate || drag_.dragging;
  if (hoverPanel_ && !dragging) {
    SAutoRefPtr<SItemPanel> panel(hoverPanel_);
    panel->DoFrameEvent(msg, wp, PointParam(q));
  } else if (!hoverPanel_ && (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN)) {
    SetSelection(-1, true);
  }
  SPanel::HandleMessage(msg, wp, lp, result);

  if (msg != WM_LBUTTONUP) return;
  bandTime_ = 0;
  if (!(keys & (MK_SHIFT | MK_CONTROL))) pressTime_ = 0;
  if (dragging) {
    if (!drag_.moved) {
      // No drag after all: the press on the row was a click.
      if (hit) {
        hit->DoFrameEvent(WM_LBUTTONDOWN, MK_LBUTTON, PointParam(q));
        hit->DoFrameEvent(WM_LBUTTONUP, 0, PointParam(q));
      }
    } else {
      const int target = hit ? (drag_.dropBefore ? hitRow : hitRow + 1) : -1;
      adapter_->MoveSelectionTo(target);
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

BOOL SMCListViewEx::OnMouseWheel(UINT flags, short delta, POINT pt) {
  if (hoverPanel_) {
    SAutoRefPtr<SItemPanel> panel(hoverPanel_);
    if (panel->DoFrameEvent(WM_MOUSEWHEEL, MAKEWPARAM(static_cast<WORD>(flags), static_cast<WORD>(delta)),
                            PointParam(pt)))
      return TRUE;
  }
  return SPanel::OnMouseWheel(flags, delta, pt);
}

// ---- Band

RECT SMCListViewEx::BandRect() const {
  return RECT{std::min(band_.start.x, band_.end.x), std::min(band_.start.y, band_.end.y),
              std::max(band_.start.x, band_.end.x), std::max(band_.start.y, band_.end.y)};
}

void SMCListViewEx::InvalidateBand() { InvalidateRect(Grow(BandRect(), 1)); }

void SMCListViewEx::EndBand() {
  band_.active = false;
  band_.scrollUp = band_.scrollDown = false;
  band_.timerRunning = false;
  KillTimer(kBandTimerId);
  InvalidateBand();
  if (adapter_) adapter_->OnSelectionDone();
}

void SMCListViewEx::OnTimer(UINT_PTR id) {
  if (id != kBandTimerId) return SPanel::OnTimer(id);
  if (band_.scrollDown) HandleScroll(TRUE, SB_LINEDOWN, 0);
  if (band_.scrollUp) HandleScroll(TRUE, SB_LINEUP, 0);
}

// ---- Painting

void SMCListViewEx::OnPaint(SRenderTarget& rt) {
  if (rebuild_) UpdateVisibleItems();
  if (!locator_) return;
  const RECT body = GetBodyRect();
  rt.PushClipRect(body);
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  cairo_clip_extents(rt.Cr(), &x1, &y1, &x2, &y2);
  const int divider = locator_->GetDividerSize();
  int row = rows_.GetFirst();
  for (const SListRows::Row& r : rows_.Visible()) {
    const RECT rc = ItemRect(row++);
    if (rc.top >= y2) break;
    if (rc.bottom + divider <= y1) continue;
    rt.PushClipRect(rc);
    r.panel->Draw(rt, rc);
    rt.PopClip();
    if (dividerSkin_ && divider > 0) dividerSkin_->Draw(rt, RECT{rc.left, rc.bottom, rc.right, rc.bottom + divider}, 0);
  }
  if (band_.active) {
    const RECT band = BandRect();
    const RECT shown = RectAnd(band, body);
    if (!RectEmpty(shown)) {
      COLORREF fill = colorDropBk_;
      if (dropBkAlpha_ != 255) {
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
    if (drag_.dropBefore) line.bottom = rc.top + dropLineHeight_;
    else line.top = rc.bottom - dropLineHeight_;
    const RECT clipped = RectAnd(line, GetClientRect());
    if (!RectEmpty(clipped)) rt.FillRect(clipped, colorSwapLine_);
  }
  rt.PopClip();
}

// ---- Keys and focus

BOOL SMCListViewEx::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  if (!adapter_) return FALSE;
  const LPARAM lp = MAKELPARAM(static_cast<WORD>(repeat), static_cast<WORD>(flags));
  SAutoRefPtr<SItemPanel> current(CurrentPanel());
  if (wantTab_ && current && current->DoFrameEvent(WM_KEYDOWN, vk, lp)) return TRUE;
  if (vk == VK_ESCAPE || vk == VK_RETURN) return FALSE;  // the owner window's
  const int count = adapter_->getCount();
  const int line = std::max(1, locator_ ? locator_->GetScrollLineSize() + locator_->GetDividerSize() : 1);
  const int pageRows = std::max(1, RectHeight(GetBodyRect()) / line);
  const int target = ListNavigationTarget(vk, sel_, count, pageRows);
  if (target != -2) {
    if (count > 0) {
      SetSelection(target, true);
      EnsureVisible(target);
    }
    return TRUE;
  }
  return !wantTab_ && current && current->DoFrameEvent(WM_KEYDOWN, vk, lp);
}

BOOL SMCListViewEx::OnChar(UINT ch, UINT repeat, UINT flags) {
  SItemPanel* panel = CurrentPanel();
  return panel && panel->DoFrameEvent(WM_CHAR, ch, MAKELPARAM(static_cast<WORD>(repeat), static_cast<WORD>(flags)));
}

void SMCListViewEx::OnSetFocus() {
  SPanel::OnSetFocus();
  if (SItemPanel* panel = CurrentPanel()) panel->DoFrameEvent(WM_SETFOCUS, 0, 0);
}

void SMCListViewEx::OnKillFocus() {
  SPanel::OnKillFocus();
  if (SItemPanel* panel = CurrentPanel()) panel->DoFrameEvent(WM_KILLFOCUS, 0, 0);
  drag_ = Drag{};
  if (band_.active) EndBand();
  KillTimer(kBandTimerId);
  band_.timerRunning = false;
  SetItemCapture(nullptr, FALSE);
}

void SMCListViewEx::OnDestroy() {
  ReleaseAllPanels();
  SPanel::OnDestroy();
}

// ---- Tips and cursor

BOOL SMCListViewEx::QueryTooltip(POINT pt, SStringW& text, RECT& rc) {
  POINT q = pt;
  SItemPanel* panel = HitTest(q);
  return panel ? QueryRowTooltip(panel, q, text, rc) : SPanel::QueryTooltip(pt, text, rc);
}

BOOL SMCListViewEx::UpdateCursor(POINT pt) {
  POINT q = pt;
  SItemPanel* panel = HitTest(q);
  SWindow* w = panel ? panel->SwndFromPoint(q) : nullptr;
  if (!w) return SPanel::UpdateCursor(pt);
  return w->UpdateCursor(q);
}

}  // namespace SOUI
