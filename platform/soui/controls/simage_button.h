// "imgbtn": a button drawn by its skin (its text, if any, is drawn over it like a button's).
#pragma once

#include "platform/soui/controls/sbutton.h"

namespace SOUI {

class SImageButton : public SButton {
  SOUI_CLASS_NAME(SImageButton, SButton, L"imgbtn", Window)
};

}  // namespace SOUI
