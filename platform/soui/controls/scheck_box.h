// "check": a check box; each click toggles the check state, then raises the command event.
#pragma once

#include "platform/soui/controls/stoggle_base.h"

namespace SOUI {

class SCheckBox : public SToggleBase {
  SOUI_CLASS_NAME(SCheckBox, SToggleBase, L"check", Window)
 protected:
  void Toggle() override { SetCheck(!IsChecked()); }
};

}  // namespace SOUI
