// The shared part of check boxes and radio boxes: a box drawn by the skin (eight states: the
// four of an unchecked box, then the four of a checked one) at the left, the text after it,
// and a click that changes the check state before the command event is raised.
#pragma once

#include "platform/soui/swindow.h"

namespace SOUI {

class SToggleBase : public SWindow {
 public:
  SToggleBase();
  SIZE MeasureContent(int widthHint, int heightHint) override;

 protected:
  // Changes the check state for a click (a check box toggles, a radio box checks itself).
  virtual void Toggle() = 0;
  void OnClick() override;
  void OnEraseBkgnd(SRenderTarget& rt) override;
  void OnPaint(SRenderTarget& rt) override;
  BOOL OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  // The box's skin state: the window's state, plus 4 when checked.
  int BoxState() const { return GetSkinState() + (IsChecked() ? 4 : 0); }
  SIZE BoxSize() const;
  int Gap() const;
};

}  // namespace SOUI
