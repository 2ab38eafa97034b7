// "combobox": the toolkit's combo box, whose drop-down is a SListBox built from the "liststyle"
// child (hot-tracking: the item under the pointer is marked and the release selects it) and
// filled from "items" or by code.
#pragma once

#include "platform/soui/controls/scombo_base.h"

namespace SOUI {

class SComboBox : public SComboBase {
  SOUI_CLASS_NAME(SComboBox, SComboBase, L"combobox", Window)
 public:
  BOOL BuildDropDownList(pugi::xml_node node) override;
  // Items at most "dropHeight" high, plus the list's margins and padding.
  int GetDropDownHeight() override;

  SListBox* GetListBox() const { return list_; }
  // Inserts an item (-1 appends); returns its index.
  int InsertItem(int index, const SStringW& text, int image = -1, LPARAM data = 0);
  BOOL DeleteItem(int index);
  void ResetContent();
  LPARAM GetItemData(int index) const { return list_ ? list_->GetItemData(index) : 0; }
};

}  // namespace SOUI
