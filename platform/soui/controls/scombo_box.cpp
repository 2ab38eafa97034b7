/*
 * Supplies SComboBase's drop-down list: a plain SListBox built from the liststyle and items
 * children, sized by its items plus padding, and item edits passed straight on to the list.
 */
#include "platform/soui/controls/scombo_box.h"

namespace SOUI {

BOOL SComboBox::BuildDropDownList(pugi::xml_node node) {
  AdoptList(new SListBox(), ListStyleOf(node));
  // "@string/" texts are looked up now; an item without "icon" shows none.
  list_->AddItemsFromXml(node.child("items"), -1, TRUE);
  return TRUE;
}

int SComboBox::GetDropDownHeight() {
  const RECT pad = list_ ? list_->GetPadding() : RECT{};
  return FitDropDownHeight(pad.top + pad.bottom);
}

int SComboBox::InsertItem(int index, const SStringW& text, int image, LPARAM data) {
  return list_ ? list_->InsertString(index, text, image, data) : -1;
}

BOOL SComboBox::DeleteItem(int index) {
  if (!list_ || !list_->DeleteString(index)) return FALSE;
  // When the deleted item leaves no selection, the face text is cleared here since no selection
  // change is raised.
  if (list_->GetCurSel() < 0) {
    SWindow::SetWindowText(SStringW());
    Invalidate();
  }
  return TRUE;
}

void SComboBox::ResetContent() {
  if (!list_) return;
  list_->DeleteAll();
  SWindow::SetWindowText(SStringW());
  Invalidate();
}

}  // namespace SOUI
