// "text": a window that shows its text (with the window's font, colour, alignment, and the
// "multiLines" and "dotted" attributes). A label lets the mouse through to what lies under it
// (a caption stays draggable by its title) unless its "msgTransparent" is set to 0.
#pragma once

#include "platform/soui/swindow.h"

namespace SOUI {

class SStatic : public SWindow {
  SOUI_CLASS_NAME(SStatic, SWindow, L"text", Window)
 public:
  SStatic() { SetAttribute(L"msgTransparent", L"1", TRUE); }
};

}  // namespace SOUI
