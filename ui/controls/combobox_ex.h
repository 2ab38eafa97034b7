// "comboboxEx" (SComboBoxEx): the choice box of every module page and dialog. The toolkit's combo
// base with a list drop-down of the program's own (an SListBoxEx, id -200) in a drop-down window
// whose tooltip is the program's tooltip manager. The drop-down can follow the list's desired
// width ("dropDwonWrapContent"), keep a minimum width ("dropDwonMinWidth") and be moved by
// offsets ("dropDwonOffsetX", "dropDwonOffsetY": away from the box, whether it opens below or
// above); its height fits the items up to "dropHeight" (no limit by default).
//
// Every change of the selection raises "on_combobox_sel_change"; a choice the user makes in the
// list then also raises EventCBSelChanging ("on_combobox_sel_changing", the selection before
// and after), to which the pages react. A click on an item closes the drop-down after both.
//
// Face: the selected item's icon (from the list's "iconSkin") at the left, its text after
// "x-offset", moved down by "y-offset" and kept "spacing" from the right, and the drop button.
// Child elements: "listStyle" (the list's attributes; "wndclass" names its class, default
// "listboxEx"), "items" (<item text="" icon="" data=""/>) and "dropdownStyle".
#pragma once

#include "platform/soui/controls/scombo_base.h"
#include "ui/controls/listbox_ex.h"

namespace SOUI {

class EventCBSelChanging : public EventArgs {
  SOUI_EVENT_CLASS(EventCBSelChanging, EVT_EXTERNAL_BEGIN + 1010, L"on_combobox_sel_changing")
 public:
  int nOldSel = -1;
  int nNewSel = -1;
};

// The drop-down window of a combo box, with the program's tooltip manager in place of the
// toolkit's tooltip when the box asks for it.
class SDropDownWndEx_ComboBox : public SDropDownWnd {
 public:
  explicit SDropDownWndEx_ComboBox(ISDropDownOwner* owner) : SDropDownWnd(owner) {}
  ~SDropDownWndEx_ComboBox() override;
  BOOL HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result, DWORD msgMapId = 0) override;
  bool customTooltip = true;

 private:
  IToolTip* ownTip_ = nullptr;
};

class SComboBoxEx : public SComboBase {
  SOUI_CLASS_NAME(SComboBoxEx, SComboBase, L"comboboxEx", Window)
 public:
  SComboBoxEx();
  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) override;
  using SComboBase::SetAttribute;

  BOOL BuildDropDownList(pugi::xml_node node) override;
  // The items' height plus the list's margins (neither its padding nor the gaps between items),
  // at most "dropHeight" when it is above 0.
  int GetDropDownHeight() override { return FitDropDownHeight(0); }
  BOOL GetDropDownRect(int height, RECT& rc) override;
  SDropDownWnd* CreateDropDownWindow() override;
  BOOL FireEvent(EventArgs& evt) override;
  RECT GetContentRect() const override;
  void ApplyScale(int scale) override;

  // BuildDropDownList makes the list a SListBoxEx (or a class derived from it).
  SListBoxEx* GetListBox() const { return static_cast<SListBoxEx*>(list_.get()); }
  // Appends an item (code fills boxes this way); returns its index.
  int AddString(const SStringW& text, int image = 0, LPARAM data = 0) { return list_ ? list_->AddString(text, image, data) : -1; }

 protected:
  void OnPaint(SRenderTarget& rt) override;

 private:
  bool customTooltip_ = true;
  SLayoutSize offsetX_{0.f}, offsetY_{0.f};
  SLayoutSize minWidth_{-1.f};
  bool wrapContent_ = false;
  SLayoutSize faceX_{0.f}, faceY_{0.f}, spacing_{0.f};
};

}  // namespace SOUI
