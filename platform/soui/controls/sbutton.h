// "button": a focusable window with a state skin and centred text; a click (mouse, its
// "accel" key, or Space while focused) raises the command event.
#pragma once

#include "platform/soui/swindow.h"

namespace SOUI {

class SButton : public SWindow {
  SOUI_CLASS_NAME(SButton, SWindow, L"button", Window)
 public:
  SButton();

 protected:
  BOOL OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
};

}  // namespace SOUI
