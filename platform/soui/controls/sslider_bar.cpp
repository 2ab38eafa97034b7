/*
 * A slider built on the progress bar: geometry, input and painting all derive from the client
 * rectangle, the scaled thumb size and the progress value range. GetThumbRect and ValueFromPoint
 * are inverse mappings over the same travel (the client length less one thumb), so a value drawn
 * at a point reads back as that value. Mouse and key input go through SetValueByUser, which lets
 * the progress bar clamp the value and raises EventSliderPos only on a real change. The dragging
 * and hover flags choose the thumb's skin state when painting.
 */
#include "platform/soui/controls/sslider_bar.h"

#include <algorithm>
#include <cmath>

#include "platform/soui/sapp.h"
#include "platform/soui/srect.h"

namespace SOUI {

// Focusable so that OnKeyDown gets the arrow and paging keys; the event is registered so handlers
// can subscribe to it by name.
SSliderBar::SSliderBar() {
  SetAttribute(L"focusable", L"1", TRUE);
  GetEventSet()->AddEvent(EventSliderPos::EventID, EventSliderPos::GetClassName());
}

HRESULT SSliderBar::SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  if (name.CompareNoCase(L"thumbSkin") == 0) {
    // An unknown skin name is rejected and leaves the current thumb skin in place.
    if (!SApplication::getSingleton().GetSkinAttr(value, thumbSkin_)) return E_INVALIDARG;
    if (!loading) Invalidate();
    return S_OK;
  }
  if (name.CompareNoCase(L"thumbInRail") == 0) {
    thumbInRail_ = ParseBool(value);
    if (!loading) Invalidate();
    return S_OK;
  }
  return SProgress::SetAttribute(name, value, loading);
}

// Skin sizes and the fallback of 14 pixels are scaled by the window's scale percent: at 150, a
// 14x14 thumb becomes 21x21.
SIZE SSliderBar::ThumbSize() const {
  const int s = GetScale();
  if (thumbSkin_) {
    const SIZE sz = thumbSkin_->GetSkinSize();
    if (sz.cx > 0 && sz.cy > 0) return SIZE{sz.cx * s / 100, sz.cy * s / 100};
  }
  return SIZE{14 * s / 100, 14 * s / 100};
}

SIZE SSliderBar::MeasureContent(int widthHint, int heightHint) {
  const SIZE thumb = ThumbSize();
  // Four thumbs long along the bar and one thumb thick across it.
  return vertical_ ? SIZE{thumb.cx, thumb.cy * 4} : SIZE{thumb.cx * 4, thumb.cy};
}

RECT SSliderBar::GetThumbRect() const {
  const RECT c = GetClientRect();
  const SIZE t = ThumbSize();
  // The fraction of the range done; a range of zero puts the thumb at the minimum end rather than
  // dividing by zero.
  const double done = max_ == min_ ? 0.0 : static_cast<double>(value_ - min_) / (max_ - min_);
  if (vertical_) {
    // Vertical bars grow upwards: with a height of 100, a thumb of 14 and half the range done, the
    // top is bottom - 14 - lround(86 * 0.5) = bottom - 57.
    const int top = c.bottom - t.cy - static_cast<int>(std::lround((RectHeight(c) - t.cy) * done));
    const int left = c.left + (RectWidth(c) - t.cx) / 2;
    return RECT{left, top, left + t.cx, top + t.cy};
  }
  // With a width of 200, a thumb of 14 and value 50 in 0..100, left = c.left + lround(186 * 0.5) =
  // c.left + 93.
  const int left = c.left + static_cast<int>(std::lround((RectWidth(c) - t.cx) * done));
  const int top = c.top + (RectHeight(c) - t.cy) / 2;
  return RECT{left, top, left + t.cx, top + t.cy};
}

RECT SSliderBar::GetRailRect() const {
  const RECT c = GetClientRect();
  const SIZE t = ThumbSize();
  const int s = GetScale();
  int thick = 4 * s / 100;
  if (bkgndSkin_) {
    const SIZE sz = bkgndSkin_->GetSkinSize();
    // The rail's thickness is the skin's cross size (width when vertical, height otherwise) when
    // it has one, else 4 pixels, both scaled.
    if ((vertical_ ? sz.cx : sz.cy) > 0) thick = (vertical_ ? sz.cx : sz.cy) * s / 100;
  }
  if (vertical_) {
    // Without thumbInRail the rail is inset by half a thumb, so it ends under the thumb's centre
    // at either extreme.
    const int inset = thumbInRail_ ? 0 : t.cy / 2;
    const int left = c.left + (RectWidth(c) - thick) / 2;
    return RECT{left, c.top + inset, left + thick, c.bottom - inset};
  }
  const int inset = thumbInRail_ ? 0 : t.cx / 2;
  const int top = c.top + (RectHeight(c) - thick) / 2;
  return RECT{c.left + inset, top, c.right - inset, top + thick};
}

int SSliderBar::ValueFromPoint(POINT pt) const {
  const RECT c = GetClientRect();
  const SIZE t = ThumbSize();
  const int travel = vertical_ ? RectHeight(c) - t.cy : RectWidth(c) - t.cx;
  if (travel <= 0) return min_;
  // Measured from the thumb centre's position at the minimum end. With a width of 200 and a thumb
  // of 14, pt.x = c.left + 100 gives along 93 of travel 186, so 0.5 and value 50 in 0..100; points
  // past either end clamp to min or max.
  const int along = vertical_ ? c.bottom - t.cy / 2 - pt.y : pt.x - c.left - t.cx / 2;
  const double done = std::clamp(static_cast<double>(along) / travel, 0.0, 1.0);
  return min_ + static_cast<int>(std::lround(done * (max_ - min_)));
}

void SSliderBar::SetValueByUser(int value) {
  const int before = GetValue();
  SetValue(value);
  // SetValue clamps, so pressing Right at the maximum leaves the value unchanged and raises
  // nothing.
  if (GetValue() == before) return;
  EventSliderPos evt(this);
  evt.nPos = GetValue();
  FireEvent(evt);
}

void SSliderBar::OnPaint(SRenderTarget& rt) {
  const RECT rail = GetRailRect();
  const RECT thumb = GetThumbRect();
  // A radius of half the thinner side gives the rail and its filled part rounded ends.
  const int r = std::min(RectWidth(rail), RectHeight(rail)) / 2;
  if (bkgndSkin_) bkgndSkin_->Draw(rt, rail, 0);
  else rt.FillRoundRect(rail, POINT{r, r}, RGBA(0xE0, 0xE0, 0xE0, 0xFF));
  RECT done = rail;
  // The filled part runs from the minimum end to the thumb's centre (the bottom for vertical bars,
  // the left otherwise); the min and max keep it from turning inside out.
  if (vertical_) done.top = std::min(done.bottom, (thumb.top + thumb.bottom) / 2);
  else done.right = std::max(done.left, (thumb.left + thumb.right) / 2);
  if (posSkin_) posSkin_->Draw(rt, done, 0);
  else rt.FillRoundRect(done, POINT{r, r}, RGBA(0x01, 0x7F, 0xFF, 0xFF));
  // The state order matches the thumb skin: 0 normal, 1 hover, 2 pushed, 3 disabled; disabled wins
  // over dragging, dragging over hover.
  const int state = IsDisabled(TRUE) ? 3 : dragging_ ? 2 : thumbHover_ ? 1 : 0;
  if (thumbSkin_) {
    thumbSkin_->Draw(rt, thumb, state);
  } else {
    const POINT round{RectWidth(thumb) / 2, RectHeight(thumb) / 2};
    rt.FillRoundRect(thumb, round, RGBA(0xFF, 0xFF, 0xFF, 0xFF));
    rt.DrawRoundRect(thumb, round, state == 3 ? RGBA(0xB0, 0xB0, 0xB0, 0xFF) : state ? RGBA(0x00, 0x5F, 0xCC, 0xFF) : RGBA(0x01, 0x7F, 0xFF, 0xFF),
                     std::max(1, 2 * GetScale() / 100));
  }
}

void SSliderBar::OnLButtonDown(UINT flags, POINT pt) {
  SProgress::OnLButtonDown(flags, pt);
  const RECT thumb = GetThumbRect();
  const SIZE t = ThumbSize();
  // A press off the thumb first moves the value so that the thumb's centre comes under the
  // pointer.
  if (!RectHas(thumb, pt)) SetValueByUser(ValueFromPoint(pt));
  const RECT now = GetThumbRect();
  dragOffset_ = vertical_ ? pt.y - now.top : pt.x - now.left;
  // When the thumb still is not under the pointer (the value was clamped at an end), dragging
  // holds the thumb by its centre.
  if (!RectHas(now, pt)) dragOffset_ = vertical_ ? t.cy / 2 : t.cx / 2;
  dragging_ = true;
  Invalidate();
}

void SSliderBar::OnMouseMove(UINT flags, POINT pt) {
  if (dragging_ && (flags & MK_LBUTTON)) {
    const SIZE t = ThumbSize();
    // Turns the pointer back into the thumb centre it implies, keeping the grab offset so the
    // thumb does not jump: with offset 3 and thumb 14, the centre is pt.x + 4.
    const POINT centre = vertical_ ? POINT{pt.x, pt.y - dragOffset_ + t.cy / 2} : POINT{pt.x - dragOffset_ + t.cx / 2, pt.y};
    SetValueByUser(ValueFromPoint(centre));
    return;
  }
  // Without a drag, only the hover state is tracked, repainting just when it flips.
  const bool over = RectHas(GetThumbRect(), pt);
  if (over != thumbHover_) {
    thumbHover_ = over;
    Invalidate();
  }
}

void SSliderBar::OnLButtonUp(UINT flags, POINT pt) {
  dragging_ = false;
  Invalidate();
  SProgress::OnLButtonUp(flags, pt);
}

void SSliderBar::OnMouseLeave() {
  thumbHover_ = false;
  Invalidate();
  SProgress::OnMouseLeave();
}

BOOL SSliderBar::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  // A page is a tenth of the range, at least 1: 10 for 0..100, 1 for 0..5.
  const int page = std::max(1, std::abs(max_ - min_) / 10);
  // Home and End go to the lower and higher bound whichever of min and max holds it.
  const int lo = std::min(min_, max_), hi = std::max(min_, max_);
  switch (vk) {
    case VK_LEFT:
    case VK_DOWN: SetValueByUser(GetValue() - 1); return TRUE;
    case VK_RIGHT:
    case VK_UP: SetValueByUser(GetValue() + 1); return TRUE;
    case VK_PRIOR: SetValueByUser(GetValue() + page); return TRUE;
    case VK_NEXT: SetValueByUser(GetValue() - page); return TRUE;
    case VK_HOME: SetValueByUser(lo); return TRUE;
    case VK_END: SetValueByUser(hi); return TRUE;
    // Other keys are not consumed, so they stay available to the window's other handlers.
    default: return FALSE;
  }
}

}  // namespace SOUI
