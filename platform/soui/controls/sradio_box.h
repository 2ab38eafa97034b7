// "radio": a radio box; the radio boxes with the same parent form one group, and checking one
// (by a click or SetCheck) unchecks the others.
#pragma once

#include "platform/soui/controls/stoggle_base.h"

namespace SOUI {

class SRadioBox : public SToggleBase {
  SOUI_CLASS_NAME(SRadioBox, SToggleBase, L"radio", Window)
 public:
  void SetCheck(BOOL checked) override;

 protected:
  void Toggle() override { SetCheck(TRUE); }
};

}  // namespace SOUI
