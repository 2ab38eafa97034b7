/*
 * Lays out a skin-drawn box with the window text after it, and turns a click or the Space key into
 * Toggle followed by the command event. BoxSize, Gap and the text's measured size are shared by
 * MeasureContent and OnPaint.
 */
#include "platform/soui/controls/stoggle_base.h"

#include <algorithm>

namespace SOUI {

SToggleBase::SToggleBase() { SetAttribute(L"focusable", L"1", TRUE); }

SIZE SToggleBase::BoxSize() const {
  if (!GetSkin()) return SIZE{0, 0};
  const SIZE s = GetSkin()->GetSkinSize();
  return SIZE{s.cx * GetScale() / 100, s.cy * GetScale() / 100};
}

// The gap of 4 scaled pixels applies only when there is both a box and text.
int SToggleBase::Gap() const { return GetWindowText().IsEmpty() || !GetSkin() ? 0 : 4 * GetScale() / 100; }

SIZE SToggleBase::MeasureContent(int widthHint, int heightHint) {
  const SIZE box = BoxSize();
  const SIZE text = GetWindowText().IsEmpty() ? SIZE{0, 0} : MeasureText(GetWindowText());
  return SIZE{box.cx + Gap() + text.cx, std::max(box.cy, text.cy)};
}

void SToggleBase::OnClick() {
  Toggle();
  FireCommand();
}

void SToggleBase::OnEraseBkgnd(SRenderTarget& rt) {
  // The skin draws the box, not the background: only the background colour goes here.
  if (GetBkgndColor() != CR_INVALID) rt.FillRect(GetClientRect(), GetBkgndColor());
}

void SToggleBase::OnPaint(SRenderTarget& rt) {
  const RECT rc = GetContentRect();
  const SIZE box = BoxSize();
  if (GetSkin()) {
    // The box is centred vertically in the content area.
    const int top = rc.top + (rc.bottom - rc.top - box.cy) / 2;
    GetSkin()->Draw(rt, RECT{rc.left, top, rc.left + box.cx, top + box.cy}, BoxState());
  }
  if (GetWindowText().IsEmpty()) return;
  RECT text{rc.left + box.cx + Gap(), rc.top, rc.right, rc.bottom};
  // Horizontal centring and right alignment are removed, so the text always starts right after the
  // box.
  DrawText(rt, GetWindowText(), text, (GetTextAlign() & ~(DT_CENTER | DT_RIGHT)));
}

BOOL SToggleBase::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  // Space acts as a click; other keys are left unconsumed.
  if (vk != VK_SPACE) return FALSE;
  OnClick();
  return TRUE;
}

}  // namespace SOUI
