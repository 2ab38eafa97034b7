/*
 * Implements a scrolling viewport. viewW_ and viewH_ describe the view's size, UpdateViewSize
 * turns them into view_ in pixels and decides which bars show, and origin_ mirrors the scroll
 * bars' positions. GetContentRect places the view at the port shifted by origin_, so children laid
 * out in it move with scrolling. UpdateViewSize, HandleScroll and SetViewOrigin each call
 * OnOriginChanged when origin_ moves, which lays out the children again and fires the origin
 * event.
 */
#include "platform/soui/controls/sscroll_view.h"

#include <algorithm>

#include "platform/soui/srect.h"

namespace SOUI {

SScrollView::SScrollView() {
  GetEventSet()->AddEvent(EventScrollViewOriginChanged::EventID, EventScrollViewOriginChanged::GetClassName());
  GetEventSet()->AddEvent(EventScrollViewSizeChanged::EventID, EventScrollViewSizeChanged::GetClassName());
}

HRESULT SScrollView::SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  if (name.CompareNoCase(L"viewSize") == 0) {
    const auto parts = SplitList(value);
    SLayoutSize w, h;
    if (parts.size() != 2 || !w.Parse(parts[0]) || !h.Parse(parts[1])) return E_INVALIDARG;
    viewW_ = w, viewH_ = h;
    if (!loading) RequestRelayout(), Invalidate();
    return S_OK;
  }
  return SPanel::SetAttribute(name, value, loading);
}

void SScrollView::SetViewSize(SIZE size) {
  viewW_ = SLayoutSize(static_cast<float>(size.cx));
  viewH_ = SLayoutSize(static_cast<float>(size.cy));
  // Lengths scale with the window; this size is in pixels already.
  viewW_.fSize = viewW_.fSize * 100.f / GetScale();
  viewH_.fSize = viewH_.fSize * 100.f / GetScale();
  RequestRelayout();
  Invalidate();
}

SIZE SScrollView::MeasureView(int portW, int portH) {
  const int s = GetScale();
  SIZE kids{0, 0};
  const bool wrapW = viewW_.IsWrapContent(), wrapH = viewH_.IsWrapContent();
  // Match-parent takes the port size, wrap-content measures the children with -1 on that axis, and
  // a fixed length is converted to pixels at the current scale.
  const int w = viewW_.IsMatchParent() ? portW : wrapW ? -1 : viewW_.ToPixels(s);
  const int h = viewH_.IsMatchParent() ? portH : wrapH ? -1 : viewH_.ToPixels(s);
  if (wrapW || wrapH) kids = layout::MeasureChildren(this, w, h);
  return SIZE{wrapW ? kids.cx : w, wrapH ? kids.cy : h};
}

void SScrollView::UpdateViewSize() {
  const RECT port0 = SWindow::GetContentRect() /* with the current bars */;
  // Start from the port without bars.
  int portW = RectWidth(port0) + (HasScrollBar(TRUE) ? GetSbWidth() : 0);
  int portH = RectHeight(port0) + (HasScrollBar(FALSE) ? GetSbWidth() : 0);
  const int sb = GetSbWidth();
  bool needV = false, needH = false;
  SIZE v = MeasureView(portW, portH);
  // Each bar shrinks the port for the other, so the choice is measured again until it is stable,
  // at most three passes. Example: a 195x250 view in a 200x200 port with 10-pixel bars needs the
  // vertical bar, and the 190 pixels then left need the horizontal one.
  for (int pass = 0; pass < 3; ++pass) {
    const bool wantV = v.cy > portH - (needH ? sb : 0);
    const bool wantH = v.cx > portW - (wantV ? sb : 0);
    if (wantV == needV && wantH == needH) break;
    needV = wantV, needH = wantH;
    v = MeasureView(portW - (needV ? sb : 0), portH - (needH ? sb : 0));
  }
  portW -= needV ? sb : 0;
  portH -= needH ? sb : 0;
  SetBarChangesSilent(true);
  ShowScrollBar(SSB_VERT, needV);
  ShowScrollBar(SSB_HORZ, needH);
  SetBarChangesSilent(false);
  const SIZE old = view_;
  // Negative measured sizes become 0.
  view_ = SIZE{std::max<LONG>(0, v.cx), std::max<LONG>(0, v.cy)};
  SCROLLINFO si{};
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  si.nMax = std::max<int>(0, view_.cy - 1);
  si.nPage = static_cast<UINT>(std::max(0, portH));
  // Positions go in with the ranges, and origin_ is read back from the bars afterwards; an axis
  // without a bar goes back to 0.
  si.nPos = origin_.y;
  SetScrollInfo(si, TRUE);
  si.nMax = std::max<int>(0, view_.cx - 1);
  si.nPage = static_cast<UINT>(std::max(0, portW));
  si.nPos = origin_.x;
  SetScrollInfo(si, FALSE);
  const POINT before = origin_;
  origin_ = POINT{needH ? GetScrollPos(FALSE) : 0, needV ? GetScrollPos(TRUE) : 0};
  // The size event fires only when a dimension changed.
  if (old.cx != view_.cx || old.cy != view_.cy) {
    EventScrollViewSizeChanged evt(this);
    evt.szOldViewSize = old;
    evt.szNewViewSize = view_;
    FireEvent(evt);
  }
  if (before.x != origin_.x || before.y != origin_.y) OnOriginChanged(before);
}

RECT SScrollView::GetContentRect() const {
  const RECT port = GetViewPort();
  const int left = port.left - origin_.x, top = port.top - origin_.y;
  return RECT{left, top, left + view_.cx, top + view_.cy};
}

void SScrollView::LayoutChildren() {
  UpdateViewSize();
  SPanel::LayoutChildren();
}

void SScrollView::OnClientAreaChanged() { RequestRelayout(), Invalidate(); }

BOOL SScrollView::HandleScroll(BOOL vertical, UINT code, int pos) {
  const POINT before = origin_;
  if (!SPanel::HandleScroll(vertical, code, pos)) return FALSE;
  (vertical ? origin_.y : origin_.x) = GetScrollPos(vertical);
  OnOriginChanged(before);
  return TRUE;
}

void SScrollView::SetViewOrigin(POINT origin) {
  const POINT before = origin_;
  // The bars may clamp the requested origin, and origin_ takes the clamped values.
  SetScrollPos(FALSE, origin.x);
  SetScrollPos(TRUE, origin.y);
  origin_ = POINT{GetScrollPos(FALSE), GetScrollPos(TRUE)};
  if (before.x != origin_.x || before.y != origin_.y) OnOriginChanged(before);
}

void SScrollView::OnOriginChanged(POINT old) {
  // Only the children move; the view keeps its size.
  if (GetChildrenCount() > 0) layout::LayoutChildren(this, GetContentRect());
  InvalidateRect(GetClientRect());
  EventScrollViewOriginChanged evt(this);
  evt.ptOldOrigin = old;
  evt.ptNewOrigin = origin_;
  FireEvent(evt);
}

}  // namespace SOUI
