/*
 * Implements the panel's two scroll bars. Two SCROLLINFO records, [0] horizontal and [1] vertical,
 * hold each bar's range, page and position, and GetScrollMaxPos clamps every position written. Bar
 * geometry is worked out on each call: GetScrollBarRect takes strips from the window's client
 * rect, GetPartRect splits a strip into arrows, rail and a thumb sized by page over range, and
 * HitTestBar maps a point onto those parts. HandleMessage passes mouse messages to HandleBarMouse,
 * which tracks hover and press, captures the mouse, repeats arrow and rail presses on a timer and
 * turns thumb drags into scroll codes. Bar and wheel scrolling both go through HandleScroll, which
 * invalidates the bar and fires EventScroll.
 */
#include "platform/soui/controls/spanel.h"

#include <algorithm>
#include <cstdlib>

#include "platform/soui/sapp.h"
#include "platform/soui/srect.h"

namespace SOUI {

namespace {
// Timer for auto-repeat. The first repeat comes kRepeatFirstMs after the press, then OnTimer
// re-arms it every kRepeatNextMs.
constexpr UINT_PTR kRepeatTimer = 0xFF5B;  // arrows and rail repeat while pressed
constexpr UINT kRepeatFirstMs = 400;
constexpr UINT kRepeatNextMs = 50;
}  // namespace

SPanel::SPanel() {
  for (SCROLLINFO& si : info_) {
    si.cbSize = sizeof si;
    // A negative nTrackPos means no thumb drag is being tracked; on button-up HandleBarMouse falls
    // back to nPos.
    si.nTrackPos = -1;
  }
  // Registers EventScroll so handlers can subscribe to the event HandleScroll fires.
  GetEventSet()->AddEvent(EventScroll::EventID, EventScroll::GetClassName());
}

HRESULT SPanel::SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  HRESULT hr = E_FAIL;
  if (name.CompareNoCase(L"sbSkin") == 0) {
    // An unknown skin name returns straight away, so the relayout at the end does not run.
    if (!SApplication::getSingleton().GetSkinAttr(value, sbSkin_)) return E_INVALIDARG;
    hr = S_OK;
  } else if (name.CompareNoCase(L"sbWidth") == 0) {
    hr = sbWidth_.ParseLength(value) ? S_OK : E_INVALIDARG;
  } else if (name.CompareNoCase(L"sbArrowSize") == 0) {
    hr = sbArrowSize_.ParseLength(value) ? S_OK : E_INVALIDARG;
  } else if (name.CompareNoCase(L"scrollSpeed") == 0) {
    int n = 0;
    if (!ParseInt(value, n) || n < 0) return E_INVALIDARG;
    scrollSpeed_ = n;
    // Negative values are rejected and 0 is accepted. The line size does not change the client
    // area, so this returns before OnClientAreaChanged.
    return S_FALSE;
  } else if (name.CompareNoCase(L"sbEnable") == 0) {
    // Turns both bars on or off together; EnableScrollBar sets them one at a time.
    enabled_ = ParseBool(value) ? SSB_BOTH : SSB_NULL;
    hr = S_OK;
  } else {
    return SWindow::SetAttribute(name, value, loading);
  }
  // Only a successful change made after loading triggers a relayout; while XML is loading it is
  // skipped.
  if (hr == S_OK && !loading) OnClientAreaChanged();
  return hr;
}

RECT SPanel::GetClientRect() const {
  RECT rc = SWindow::GetClientRect();
  const int w = GetSbWidth();
  // std::max keeps the rect from inverting: a window 6 px wide with a 10 px bar gets a zero-width
  // client area, not a negative one.
  if (HasScrollBar(TRUE)) rc.right = std::max(rc.left, rc.right - w);
  if (HasScrollBar(FALSE)) rc.bottom = std::max(rc.top, rc.bottom - w);
  return rc;
}

int SPanel::GetSbWidth() const { return sbWidth_.ToPixels(GetScale()); }

int SPanel::GetSbArrowSize() const {
  // A negative size, the default -1, means the arrow size comes from the skin. It is the skin's
  // height scaled by the panel's percent, so 16 px at scale 150 gives 24.
  if (sbArrowSize_.fSize >= 0) return sbArrowSize_.ToPixels(GetScale());
  auto* sb = sobj_cast<SSkinScrollbar>(sbSkin_.get());
  if (!sb || !sb->HasImage()) return 0;
  return sb->GetSkinSize().cy * GetScale() / 100;
}

// ---- Bars

BOOL SPanel::ShowScrollBar(int bars, BOOL show) {
  // For example, with visible_ at SSB_HORZ (1), showing SSB_VERT (2) gives 3 (SSB_BOTH), and
  // hiding SSB_BOTH gives 0.
  const int now = show ? (visible_ | bars) : (visible_ & ~bars);
  if (now == visible_) return FALSE;
  InvalidateRect(GetWindowRect());
  visible_ = now;
  // Hover on a bar that is now hidden is cleared, so PartState and mouse-leave handling do not
  // refer to it.
  if (!(visible_ & SSB_VERT) && hover_.bar == 1) hover_ = Hit{};
  if (!(visible_ & SSB_HORZ) && hover_.bar == 0) hover_ = Hit{};
  // Derived controls that switch bars during their own layout set silentBars_, so the layout is
  // not requested again from inside itself.
  if (!silentBars_) OnClientAreaChanged();
  return TRUE;
}

BOOL SPanel::EnableScrollBar(int bars, BOOL enable) {
  const int now = enable ? (enabled_ | bars) : (enabled_ & ~bars);
  if (now == enabled_) return FALSE;
  enabled_ = now;
  // Both bars are repainted, since `bars` may name either or both.
  InvalidateBar(0);
  InvalidateBar(1);
  return TRUE;
}

int SPanel::GetScrollMaxPos(BOOL vertical) const {
  const SCROLLINFO& si = info_[vertical ? 1 : 0];
  const int page = static_cast<int>(si.nPage);
  // The maximum is nMax - page + 1, with the page counted as at least 1 and the result never below
  // nMin. For range 0..999: page 200 gives 800, page 0 gives 999, page 2000 gives 0.
  return std::max(si.nMin, si.nMax - std::max(page, 1) + 1);
}

void SPanel::SetScrollInfo(const SCROLLINFO& in, BOOL vertical) {
  SCROLLINFO& si = info_[vertical ? 1 : 0];
  // nMax is raised to nMin when smaller, so the range never inverts.
  if (in.fMask & SIF_RANGE) si.nMin = in.nMin, si.nMax = std::max(in.nMin, in.nMax);
  if (in.fMask & SIF_PAGE) si.nPage = in.nPage;
  if (in.fMask & SIF_POS) si.nPos = in.nPos;
  if (in.fMask & SIF_TRACKPOS) si.nTrackPos = in.nTrackPos;
  // The position is re-clamped on every call, whatever the mask, because a new range or page can
  // leave the old position out of bounds.
  si.nPos = std::clamp(si.nPos, si.nMin, GetScrollMaxPos(vertical));
  InvalidateBar(vertical ? 1 : 0);
}

BOOL SPanel::GetScrollInfo(SCROLLINFO* out, BOOL vertical) const {
  if (!out) return FALSE;
  // All fields are copied whatever the caller's mask; only fMask itself keeps the caller's value.
  const UINT mask = out->fMask;
  *out = info_[vertical ? 1 : 0];
  out->fMask = mask;
  return TRUE;
}

BOOL SPanel::SetScrollRange(BOOL vertical, int min, int max, BOOL redraw) {
  SCROLLINFO si{};
  si.fMask = SIF_RANGE;
  si.nMin = min;
  si.nMax = max;
  // Goes through SetScrollInfo so the current position is clamped to the new range.
  SetScrollInfo(si, vertical);
  return TRUE;
}

BOOL SPanel::GetScrollRange(BOOL vertical, int* min, int* max) const {
  const SCROLLINFO& si = info_[vertical ? 1 : 0];
  if (min) *min = si.nMin;
  if (max) *max = si.nMax;
  return TRUE;
}

BOOL SPanel::SetScrollPos(BOOL vertical, int pos, BOOL redraw) {
  SCROLLINFO& si = info_[vertical ? 1 : 0];
  // Unlike HandleScroll, this raises no EventScroll and leaves nTrackPos alone.
  pos = std::clamp(pos, si.nMin, GetScrollMaxPos(vertical));
  if (pos == si.nPos) return FALSE;
  si.nPos = pos;
  if (redraw) InvalidateBar(vertical ? 1 : 0);
  return TRUE;
}

BOOL SPanel::HandleScroll(BOOL vertical, UINT code, int pos) {
  SCROLLINFO& si = info_[vertical ? 1 : 0];
  const int line = GetScrollLineSize(vertical);
  // With no page set, a page step is one line.
  const int page = si.nPage > 0 ? static_cast<int>(si.nPage) : line;
  int target = si.nPos;
  switch (code) {
    case SB_LINEUP: target -= line; break;
    case SB_LINEDOWN: target += line; break;
    case SB_PAGEUP: target -= page; break;
    case SB_PAGEDOWN: target += page; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: target = pos; break;
    case SB_TOP: target = si.nMin; break;
    case SB_BOTTOM: target = GetScrollMaxPos(vertical); break;
    // Any other code, SB_ENDSCROLL for one, returns FALSE without touching any state.
    default: return FALSE;
  }
  target = std::clamp(target, si.nMin, GetScrollMaxPos(vertical));
  // nTrackPos is set before the unchanged-position return, so a non-tracking code clears it even
  // when the position stays put.
  si.nTrackPos = code == SB_THUMBTRACK ? target : -1;
  if (target == si.nPos) return FALSE;
  si.nPos = target;
  InvalidateBar(vertical ? 1 : 0);
  // Fired after nPos is stored, so handlers read the new position.
  EventScroll evt(this);
  evt.nSbCode = static_cast<int>(code);
  evt.nPos = target;
  evt.bVertical = vertical;
  FireEvent(evt);
  return TRUE;
}

RECT SPanel::GetScrollBarRect(BOOL vertical) const {
  if (!HasScrollBar(vertical)) return RECT{};
  const RECT rc = SWindow::GetClientRect();
  const int w = GetSbWidth();
  // The vertical strip stops above the horizontal one when both show, which leaves the corner
  // square that OnNcPaint fills.
  if (vertical) return RECT{std::max(rc.left, rc.right - w), rc.top, rc.right, HasScrollBar(FALSE) ? std::max(rc.top, rc.bottom - w) : rc.bottom};
  return RECT{rc.left, std::max(rc.top, rc.bottom - w), HasScrollBar(TRUE) ? std::max(rc.left, rc.right - w) : rc.right, rc.bottom};
}

RECT SPanel::GetPartRect(BOOL vertical, int part) const {
  const RECT bar = GetScrollBarRect(vertical);
  if (RectEmpty(bar)) return RECT{};
  const int start = vertical ? bar.top : bar.left;
  const int end = vertical ? bar.bottom : bar.right;
  const int len = end - start;
  // Arrows are capped at half the bar, so on a short bar they meet but never overlap.
  const int arrow = std::min(GetSbArrowSize(), len / 2);
  int from = 0, to = 0;
  switch (part) {
    case SSkinScrollbar::kArrowUp: from = start, to = start + arrow; break;
    case SSkinScrollbar::kArrowDown: from = end - arrow, to = end; break;
    case SSkinScrollbar::kRail: from = start + arrow, to = end - arrow; break;
    case SSkinScrollbar::kThumb: {
      const SCROLLINFO& si = info_[vertical ? 1 : 0];
      const int rail = len - 2 * arrow;
      // 64-bit arithmetic keeps nMax - nMin + 1 and the products below from overflowing on wide
      // ranges.
      const long long total = static_cast<long long>(si.nMax) - si.nMin + 1;
      const long long pageLen = si.nPage;
      // There is no thumb when the page covers the whole range or the arrows leave no rail.
      if (rail <= 0 || pageLen <= 0 || total <= pageLen) return RECT{};
      int thumb = static_cast<int>(rail * pageLen / total);
      // The thumb is at least sbWidth long, or the whole rail if that is shorter. With rail 200,
      // range 0..999 and page 10, 200*10/1000 gives 2 px, raised to 10.
      thumb = std::min(rail, std::max(thumb, std::min(GetSbWidth(), rail)));
      const long long travel = total - pageLen;  // positions nMin .. nMin + travel
      // The offset is proportional to the position. With rail 200, thumb 20, travel 900 and nPos
      // 450: 180*450/900 = 90.
      const int offset = static_cast<int>((rail - thumb) * static_cast<long long>(si.nPos - si.nMin) / travel);
      from = start + arrow + offset, to = from + thumb;
      break;
    }
    default: return RECT{};
  }
  if (to <= from) return RECT{};
  return vertical ? RECT{bar.left, from, bar.right, to} : RECT{from, bar.top, to, bar.bottom};
}

SPanel::Hit SPanel::HitTestBar(POINT pt) const {
  for (int bar = 1; bar >= 0; --bar) {
    if (!RectHas(GetScrollBarRect(bar == 1), pt)) continue;
    // Arrows and thumb are tested first, since they lie within the bar; whatever is left over is
    // the rail.
    for (int part : {SSkinScrollbar::kArrowUp, SSkinScrollbar::kArrowDown, SSkinScrollbar::kThumb})
      if (RectHas(GetPartRect(bar == 1, part), pt)) return Hit{bar, part};
    return Hit{bar, SSkinScrollbar::kRail};
  }
  return Hit{};
}

void SPanel::InvalidateBar(int bar) {
  const RECT rc = GetScrollBarRect(bar == 1);
  if (!RectEmpty(rc)) InvalidateRect(rc);
}

// ---- Mouse on the bars

void SPanel::RepeatPress() {
  // Called once at the press and again on each timer tick.
  const BOOL vertical = press_.bar == 1;
  switch (press_.part) {
    case SSkinScrollbar::kArrowUp: HandleScroll(vertical, SB_LINEUP, 0); break;
    case SSkinScrollbar::kArrowDown: HandleScroll(vertical, SB_LINEDOWN, 0); break;
    case SSkinScrollbar::kRail: {
      // Page towards the pointer until the thumb reaches it.
      const RECT thumb = GetPartRect(vertical, SSkinScrollbar::kThumb);
      const int at = vertical ? lastPress_.y : lastPress_.x;
      const int thumbStart = vertical ? thumb.top : thumb.left;
      const int thumbEnd = vertical ? thumb.bottom : thumb.right;
      if (RectEmpty(thumb)) break;
      // A pointer over the thumb matches neither case, so holding on the rail stops paging once
      // the thumb reaches the pointer.
      if (at < thumbStart) HandleScroll(vertical, SB_PAGEUP, 0);
      else if (at >= thumbEnd) HandleScroll(vertical, SB_PAGEDOWN, 0);
      break;
    }
    default: break;
  }
}

bool SPanel::HandleBarMouse(UINT msg, UINT flags, POINT pt) {
  // While a bar is pressed (the mouse is captured), mouse messages are handled here whatever the
  // point.
  if (press_.bar >= 0) {
    const BOOL vertical = press_.bar == 1;
    switch (msg) {
      case WM_MOUSEMOVE:
        // lastPress_ follows the pointer, so rail repeats page towards where it is now.
        lastPress_ = pt;
        if (press_.part == SSkinScrollbar::kThumb) {
          const SCROLLINFO& si = info_[press_.bar];
          const RECT rail = GetPartRect(vertical, SSkinScrollbar::kRail);
          const RECT thumb = GetPartRect(vertical, SSkinScrollbar::kThumb);
          // room is how far the thumb can travel, in pixels.
          const int room = vertical ? RectHeight(rail) - RectHeight(thumb) : RectWidth(rail) - RectWidth(thumb);
          if (room > 0) {
            const int delta = (vertical ? pt.y : pt.x) - dragStartCoord_;
            const long long travel = GetScrollMaxPos(vertical) - si.nMin;
            // Measured from the press-time position. With room 180 and travel 900, a 36 px drag
            // moves the position by 180.
            HandleScroll(vertical, SB_THUMBTRACK, dragStartPos_ + static_cast<int>(delta * travel / room));
          }
        } else {
          InvalidateBar(press_.bar);
        }
        return true;
      case WM_LBUTTONUP: {
        const Hit pressed = press_;
        press_ = Hit{};
        KillTimer(kRepeatTimer);
        ReleaseCapture();
        if (pressed.part == SSkinScrollbar::kThumb) {
          const SCROLLINFO& si = info_[pressed.bar];
          // Commits the last tracked position. HandleScroll resets nTrackPos to -1 even when the
          // position does not change.
          HandleScroll(vertical, SB_THUMBPOSITION, si.nTrackPos >= 0 ? si.nTrackPos : si.nPos);
        }
        // Hover is recomputed because the pointer may have left the pressed part during the drag.
        hover_ = HitTestBar(pt);
        InvalidateBar(pressed.bar);
        return true;
      }
      // Every other message is taken while pressed, except WM_MOUSELEAVE.
      default: return msg != WM_MOUSELEAVE;
    }
  }
  const Hit h = HitTestBar(pt);
  switch (msg) {
    case WM_MOUSEMOVE:
      if (h.bar != hover_.bar || h.part != hover_.part) {
        if (hover_.bar >= 0) InvalidateBar(hover_.bar);
        hover_ = h;
        if (h.bar >= 0) InvalidateBar(h.bar);
      }
      return h.bar >= 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (h.bar < 0) return false;
      // A press on a disabled bar is swallowed, so the window behind does not get it, and nothing
      // scrolls.
      if (!IsScrollBarEnable(h.bar == 1)) return true;
      press_ = h;
      lastPress_ = pt;
      SetCapture();
      if (h.part == SSkinScrollbar::kThumb) {
        dragStartCoord_ = h.bar == 1 ? pt.y : pt.x;
        // The drag works from these start values, not from the previous move.
        dragStartPos_ = info_[h.bar].nPos;
      } else {
        // Arrows and rail act at once, then repeat from the timer.
        RepeatPress();
        SetTimer(kRepeatTimer, kRepeatFirstMs);
      }
      InvalidateBar(h.bar);
      return true;
    default: return h.bar >= 0;
  }
}

BOOL SPanel::HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  // Wheel messages are left out here; the base class routes them to OnMouseWheel.
  if (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST && msg != WM_MOUSEWHEEL && msg != WM_MOUSEHWHEEL) {
    const POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    if (HandleBarMouse(msg, static_cast<UINT>(wp), pt)) {
      result = 0;
      return TRUE;
    }
  } else if (msg == WM_MOUSELEAVE && hover_.bar >= 0) {
    InvalidateBar(hover_.bar);
    hover_ = Hit{};
  }
  return SWindow::HandleMessage(msg, wp, lp, result);
}

BOOL SPanel::OnMouseWheel(UINT flags, short delta, POINT pt) {
  int bar = -1;
  // The wheel moves the vertical bar, or the horizontal one only when the vertical is hidden or
  // disabled.
  if (HasScrollBar(TRUE) && IsScrollBarEnable(TRUE)) bar = 1;
  else if (HasScrollBar(FALSE) && IsScrollBarEnable(FALSE)) bar = 0;
  if (bar < 0) return FALSE;
  // Leftover delta carries over: two deltas of 60 make one 120 (WHEEL_DELTA) notch, and -200 gives
  // -1 notch with -80 kept.
  wheelRest_ += delta;
  const int notches = wheelRest_ / WHEEL_DELTA;
  wheelRest_ %= WHEEL_DELTA;
  // A partial notch is reported as handled without scrolling.
  if (notches == 0) return TRUE;
  BOOL moved = FALSE;
  for (int i = 0; i < std::abs(notches); ++i) {
    // Positive delta scrolls up. The loop stops at the first notch that moves nothing, so notches
    // past the end are dropped.
    if (!HandleScroll(bar == 1, notches > 0 ? SB_LINEUP : SB_LINEDOWN, 0)) break;
    moved = TRUE;
  }
  return moved;
}

void SPanel::OnTimer(UINT_PTR id) {
  if (id != kRepeatTimer) return SWindow::OnTimer(id);
  // A tick that arrives after the button was released only kills the timer.
  if (press_.bar < 0) {
    KillTimer(kRepeatTimer);
    return;
  }
  RepeatPress();
  SetTimer(kRepeatTimer, kRepeatNextMs);
}

void SPanel::OnDestroy() {
  KillTimer(kRepeatTimer);
  SWindow::OnDestroy();
}

void SPanel::OnClientAreaChanged() {
  RequestRelayout();
  Invalidate();
}

void SPanel::ApplyScale(int scale) { SWindow::ApplyScale(scale); }

// ---- Painting

int SPanel::PartState(int bar, int part) const {
  const SCROLLINFO& si = info_[bar];
  // A bar can scroll only when a page is set and the range is longer than the page.
  const bool scrollable = si.nPage > 0 && static_cast<long long>(si.nMax) - si.nMin + 1 > si.nPage;
  // State numbers passed to the skin: 3 disabled or not scrollable, 2 pressed, 1 hovered, 0
  // normal.
  if (!IsScrollBarEnable(bar == 1) || !scrollable || IsDisabled(TRUE)) return 3;
  if (press_.bar == bar && press_.part == part) return 2;
  if (hover_.bar == bar && hover_.part == part) return 1;
  return 0;
}

void SPanel::DrawBar(SRenderTarget& rt, BOOL vertical) const {
  const int bar = vertical ? 1 : 0;
  auto* sb = sobj_cast<SSkinScrollbar>(sbSkin_.get());
  // The rail is drawn first so the arrows and thumb paint over it.
  for (int part : {SSkinScrollbar::kRail, SSkinScrollbar::kArrowUp, SSkinScrollbar::kArrowDown, SSkinScrollbar::kThumb}) {
    const RECT rc = GetPartRect(vertical, part);
    if (RectEmpty(rc)) continue;
    const int state = PartState(bar, part);
    // A scrollbar skin draws every part. Any other skin draws only the thumb and leaves the rest
    // to the default look.
    if (sb) sb->DrawPart(rt, rc, part, state, vertical);
    else if (sbSkin_ && part == SSkinScrollbar::kThumb) sbSkin_->Draw(rt, rc, state);
    else SSkinScrollbar::DrawDefaultPart(rt, rc, part, state, vertical);
  }
}

void SPanel::OnNcPaint(SRenderTarget& rt) {
  SWindow::OnNcPaint(rt);
  if (visible_ == SSB_NULL) return;
  // The bars lie outside the client rect, so painting is clipped to the window rect.
  rt.PushClipRect(GetWindowRect());
  if (HasScrollBar(TRUE)) DrawBar(rt, TRUE);
  if (HasScrollBar(FALSE)) DrawBar(rt, FALSE);
  if (visible_ == SSB_BOTH) {
    const RECT v = GetScrollBarRect(TRUE), h = GetScrollBarRect(FALSE);
    // The corner where both bars meet is filled with flat grey.
    rt.FillRect(RECT{v.left, h.top, v.right, h.bottom}, RGBA(0xF2, 0xF2, 0xF2, 0xFF));
  }
  rt.PopClip();
}

}  // namespace SOUI
