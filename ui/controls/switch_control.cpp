/*
 * Builds an on/off switch on the slider bar. state_ holds on or off, and value_ is the thumb's
 * place between min_ and max_. A press on the switch arms it and the release calls Toggle. Toggle
 * either jumps to the end at once or starts the timer, and OnTimer then moves the thumb kStep at a
 * time and raises the event on arrival. moving_ blocks Toggle during a move, and OnDestroy stops
 * the timer.
 */
#include "ui/controls/switch_control.h"

#include <algorithm>

#include "platform/soui/sapp.h"
#include "platform/soui/srect.h"

namespace SOUI {

// Registers the event so that handlers can subscribe to what RaiseStateEvent fires.
SWitchControl::SWitchControl() { GetEventSet()->AddEvent(EventWBSelChanging::EventID, EventWBSelChanging::GetClassName()); }

HRESULT SWitchControl::SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  auto number = [&](int& out) {
    int n = 0;
    if (!ParseInt(value, n)) return E_INVALIDARG;
    out = n;
    // Numeric attributes return S_FALSE and do not repaint.
    return S_FALSE;
  };
  if (name.CompareNoCase(L"left-margin") == 0) return number(leftMargin_);
  if (name.CompareNoCase(L"right-margin") == 0) return number(rightMargin_);
  if (name.CompareNoCase(L"top-margin") == 0) return number(topMargin_);
  if (name.CompareNoCase(L"bottom-margin") == 0) return number(bottomMargin_);
  if (name.CompareNoCase(L"changeTime") == 0) return number(changeTime_);
  if (name.CompareNoCase(L"slierskinEnable") == 0) return number(slierSkinEnable_);
  if (name.CompareNoCase(L"currentState") == 0) {
    // Goes through Toggle, so it animates and fires the event when changeTime has already been
    // read, and does nothing during a move.
    if (ParseBool(value) != state_) Toggle();
    return S_FALSE;
  }
  if (name.CompareNoCase(L"bkgndSkinSelect") == 0) {
    bkgndSkinSelect_ = value.IsEmpty() ? nullptr : SApplication::getSingleton().GetSkin(value);
    if (!loading) Invalidate();
    return S_OK;
  }
  if (name.CompareNoCase(L"thumbInRail") == 0) {
    int n = 0;
    if (!ParseInt(value, n)) return E_INVALIDARG;
    thumbInRail_ = n != 0;
    if (!loading) Invalidate();
    return S_OK;
  }
  return SSliderBar::SetAttribute(name, value, loading);
}

// ---- Geometry

SIZE SWitchControl::BkgndSize() const {
  if (!bkgndSkin_) return SIZE{0, 0};
  const SIZE sz = bkgndSkin_->GetSkinSize();
  // The skin size is scaled as a percentage of the window scale.
  return SIZE{sz.cx * GetScale() / 100, sz.cy * GetScale() / 100};
}

RECT SWitchControl::SwitchRailRect() const {
  const RECT c = GetClientRect();
  const SIZE t = ThumbSize(), b = BkgndSize();
  if (vertical_) {
    const int m = std::max(t.cx, b.cx);
    // Centres the larger of thumb and rail across the control, then centres the rail within that
    // band.
    const int outer = c.left + (RectWidth(c) - m) / 2;
    const int left = outer + (m - b.cx) / 2;
    return RECT{left, c.top, left + b.cx, c.bottom};
  }
  const int m = std::max(t.cy, b.cy);
  const int outer = c.top + (RectHeight(c) - m) / 2;
  const int top = outer + (m - b.cy) / 2;
  return RECT{c.left, top, c.right, top + b.cy};
}

RECT SWitchControl::SwitchThumbRect() const {
  const RECT c = GetClientRect();
  const SIZE t = ThumbSize(), b = BkgndSize();
  const int range = max_ - min_;
  if (vertical_) {
    const int m = std::max(t.cx, b.cx);
    const int y = c.top + (range != 0 ? (RectHeight(c) - t.cy) * (value_ - min_) / range : 0);
    const int left = c.left + (RectWidth(c) - m) / 2;
    return RECT{left, y, left + m, y + t.cy};
  }
  const int m = std::max(t.cy, b.cy);
  // The thumb moves in proportion to the value: client width 100, thumb 40, range 0..100 and value
  // 50 give x = left + 60*50/100 = left + 30.
  const int x = c.left + (range != 0 ? (RectWidth(c) - t.cx) * (value_ - min_) / range : 0);
  const int top = c.top + (RectHeight(c) - m) / 2;
  RECT rc{x, top + topMargin_, x + t.cx, top + m - bottomMargin_};
  // At max the thumb is moved left by the right margin; at any other value it is moved right by
  // the left margin.
  const int shift = value_ == max_ ? -rightMargin_ : leftMargin_;
  return RectOffset(rc, shift, 0);
}

int SWitchControl::HitTest(POINT pt) const {
  const RECT thumb = SwitchThumbRect();
  if (RectHas(thumb, pt)) return 2;
  const RECT rail = SwitchRailRect();
  // Only y is tested against the rail; the cases below test x.
  if (pt.y < rail.top || pt.y >= rail.bottom) return -1;
  const int half = RectWidth(thumb) / 2;
  if (pt.x >= rail.left && pt.x < (thumb.left + thumb.right) / 2) return 1;
  if (pt.x >= rail.left + half && pt.x < rail.right - half) return 0;
  return -1;
}

// ---- Painting

void SWitchControl::OnPaint(SRenderTarget& rt) {
  // state_ flips when a move starts, so the rail shows the new state before the thumb arrives.
  SSkinObjBase* rail = state_ ? bkgndSkinSelect_.get() : bkgndSkin_.get();
  if (rail) rail->Draw(rt, SwitchRailRect(), 0);
  const RECT thumb = SwitchThumbRect();
  if (thumbSkin_) {
    thumbSkin_->Draw(rt, thumb, 0);
  } else {
    const POINT round{RectWidth(thumb) / 2, RectHeight(thumb) / 2};
    rt.FillRoundRect(thumb, round, RGBA(0xFF, 0xFF, 0xFF, 0xFF));
    // With no thumb skin, draws a white pill with a border 2 px wide at scale 100, and never
    // thinner than 1.
    rt.DrawRoundRect(thumb, round, RGBA(0x01, 0x7F, 0xFF, 0xFF), std::max(1, 2 * GetScale() / 100));
  }
}

// ---- Input and the move

void SWitchControl::OnLButtonDown(UINT flags, POINT pt) {
  SWindow::OnLButtonDown(flags, pt);
  // Only a press on the switch arms it; the release then toggles wherever the pointer is.
  if (HitTest(pt) >= 0) armed_ = true;
}

void SWitchControl::OnLButtonUp(UINT flags, POINT pt) {
  SWindow::OnLButtonUp(flags, pt);
  if (!armed_) return;
  armed_ = false;
  Toggle();
}

void SWitchControl::Toggle() {
  if (moving_) return;
  state_ = !state_;
  if (changeTime_ <= 0) {
    value_ = state_ ? max_ : min_;
    RaiseStateEvent();
    Invalidate();
    return;
  }
  // Tick interval = range * kStep / changeTime: range 100 and changeTime 100 give 10 ms for each
  // of 10 ticks, about 100 ms in all. A changeTime above range * 10 gives 0 ms.
  SetTimer(kMoveTimerId, static_cast<UINT>(std::max(0, (max_ - min_) * kStep / changeTime_)));
  moving_ = true;
}

void SWitchControl::OnTimer(UINT_PTR id) {
  if (id != kMoveTimerId) return SSliderBar::OnTimer(id);
  // The thumb never passes the ends, whatever the range.
  if (state_ && value_ < max_) {
    value_ = std::min(value_ + kStep, max_);
    Invalidate();
  } else if (!state_ && value_ > min_) {
    value_ = std::max(value_ - kStep, min_);
    Invalidate();
  } else {
    // The tick after the thumb reaches the end stops the timer and fires the event.
    moving_ = false;
    KillTimer(kMoveTimerId);
    RaiseStateEvent();
  }
}

void SWitchControl::RaiseStateEvent() {
  EventWBSelChanging evt(this);
  evt.bSelected = state_;
  FireEvent(evt);
}

void SWitchControl::OnDestroy() {
  // Stops the move timer so that no tick arrives after destruction.
  KillTimer(kMoveTimerId);
  SSliderBar::OnDestroy();
}

}  // namespace SOUI
