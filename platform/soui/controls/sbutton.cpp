/*
 * Makes a button focusable with centred text by default, and turns a Space key press into a click.
 */
#include "platform/soui/controls/sbutton.h"

namespace SOUI {

SButton::SButton() {
  SetAttribute(L"focusable", L"1", TRUE);
  SetAttribute(L"align", L"center", TRUE);
}

BOOL SButton::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  if (vk != VK_SPACE) return FALSE;
  OnClick();
  return TRUE;
}

}  // namespace SOUI
