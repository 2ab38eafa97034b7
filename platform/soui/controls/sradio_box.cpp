/*
 * Checking a radio box unchecks its checked sibling radio boxes through the base SetCheck, so this
 * loop is not re-entered.
 */
#include "platform/soui/controls/sradio_box.h"

namespace SOUI {

void SRadioBox::SetCheck(BOOL checked) {
  if (checked && GetParent()) {
    for (int i = 0; i < GetParent()->GetChildrenCount(); ++i) {
      auto* other = sobj_cast<SRadioBox>(GetParent()->GetChild(i));
      if (other && other != this && other->IsChecked()) other->SToggleBase::SetCheck(FALSE);
    }
  }
  SToggleBase::SetCheck(checked);
}

}  // namespace SOUI
