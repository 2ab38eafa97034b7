// "combobase": the face of a combo box (the selected item's text, or an edit when "dropDown"
// is 0, and a drop button at the right) and the opening and closing of its drop-down window
// (SDropDownWnd) holding a list. A derived combo box supplies the list and its items through
// the virtual operations below; "combobox" (SComboBox) is the toolkit's own, over a SListBox.
//
// A click on the face, or Alt+Down or F4, opens the drop-down below the box, or above it when
// the work area has no room below. While it is open the box wants every key and passes them to
// the list; Enter and Esc close it, as do a press outside it and the box losing the focus.
// Closed, Up and Down (and the wheel, with "canWheel") step through the items. Every change of
// the selection raises EventCBSelChange from the box. The list's own events reach the box,
// which is its owner: a click in the list (its command event) closes the drop-down, a
// selection change in it is the box's selection change; the list's other events stop there.
//
// Attributes: "dropDown" (1, the default: a drop-down list; 0: an editable box), "dropHeight"
// (the drop-down's largest height, default 200; 0 or less: no limit), "curSel", "btnSkin",
// "animateTime" (accepted; the drop-down shows at once), "autoFitDropBtn" (the button is as
// wide as the box is high, default 1), "canWheel" (default 1); child elements "liststyle"
// (attributes of the list), "items" (<item text="" icon="" data=""/>) and "dropdownStyle"
// (attributes of the drop-down window's root).
#pragma once

#include <memory>

#include <pugixml.hpp>

#include "platform/soui/controls/sdropdown_wnd.h"
#include "platform/soui/swindow.h"

namespace SOUI {

class SEdit;

class EventCBSelChange : public EventArgs {
  SOUI_EVENT_CLASS(EventCBSelChange, EVT_CB_SELCHANGE, L"on_combobox_sel_change")
 public:
  int nCurSel = -1;
};

// Raised when the drop-down window has been created and filled, before it shows.
class EventCBDropdown : public EventArgs {
  SOUI_EVENT_CLASS(EventCBDropdown, EVT_CB_DROPDOWN, L"on_combobox_dropdown")
 public:
  SDropDownWnd* pDropDown = nullptr;
};

// The id of the list inside a combo box's drop-down.
inline constexpr int kDropDownListId = -200;

class SComboBase : public SWindow, public ISDropDownOwner {
  SOUI_CLASS_NAME(SComboBase, SWindow, L"combobase", Window)
 public:
  SComboBase();
  ~SComboBase() override;
  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) override;
  using SWindow::SetAttribute;
  BOOL CreateChildren(pugi::xml_node node) override;

  // ---- What a combo box supplies (a box closes its drop-down in its own destructor, while it
  // can still take its list back)
  virtual int GetCurrentIndex() const = 0;
  virtual int GetItemCount() const = 0;
  // Selects an item (-1: none) and raises the selection change; false when the list refuses it.
  virtual BOOL SelectIndex(int index) = 0;
  virtual SStringW GetItemText(int index, BOOL raw = FALSE) const = 0;
  // The window shown in the drop-down (the list); null before BuildDropDownList.
  virtual SWindow* GetDropDownList() const = 0;
  // Builds the list from the box's element (called once, when the element is loaded).
  virtual BOOL BuildDropDownList(pugi::xml_node node) = 0;
  // The drop-down's height in pixels.
  virtual int GetDropDownHeight() = 0;

  // ---- What the base does, and a combo box may refine
  virtual SDropDownWnd* CreateDropDownWindow();
  // The selection changed: the face (or the edit) shows the new item; EventCBSelChange.
  virtual void OnSelectionChanged();
  // The drop-down's screen rectangle for a height: under the box, or above it when it would
  // pass the bottom of the work area. True when it opens below.
  virtual BOOL GetDropDownRect(int height, RECT& rc);

  void DropDown();
  void CloseUp(UINT code = IDCANCEL);
  BOOL IsDropdown() const { return dropDown_ && dropDown_->IsOpen(); }
  SDropDownWnd* GetDropDownWnd() const { return IsDropdown() ? dropDown_.get() : nullptr; }
  // The edit of an editable box ("dropDown" 0), else null.
  SEdit* GetEditCtrl() const { return edit_; }
  BOOL IsDropDownList() const { return dropDownList_; }
  int GetDropHeightLimit() const { return dropHeight_.ToPixels(GetScale()); }

  // ---- ISDropDownOwner
  SWindow* GetDropDownOwner() override { return this; }
  void OnDropDownCreated(SDropDownWnd* dropDown) override;
  void OnDropDownDestroyed(SDropDownWnd* dropDown) override;

  // Events of the list arrive here while the drop-down is open.
  BOOL FireEvent(EventArgs& evt) override;
  UINT GetDialogCode() const override;
  // The face's text area: the content rectangle left of the drop button.
  RECT GetContentRect() const override;
  RECT GetDropButtonRect() const;
  void ApplyScale(int scale) override;

 protected:
  void OnPaint(SRenderTarget& rt) override;
  void OnLButtonDown(UINT flags, POINT pt) override;
  void OnLButtonUp(UINT flags, POINT pt) override;
  BOOL OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  BOOL OnMouseWheel(UINT flags, short delta, POINT pt) override;
  void OnKillFocus() override;
  void OnDestroy() override;
  BOOL HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

  int initialSel_ = -1;

 private:
  std::unique_ptr<SDropDownWnd> dropDown_;  // kept after it closed, until the next one opens
  pugi::xml_document dropDownStyle_;
  SEdit* edit_ = nullptr;  // a child of the box
  BOOL dropDownList_ = TRUE;
  SLayoutSize dropHeight_{200.f};
  SAutoRefPtr<SSkinObjBase> btnSkin_;
  BOOL autoFitDropBtn_ = TRUE;
  BOOL canWheel_ = TRUE;
  int animateTime_ = 0;
  int wheelRest_ = 0;
};

}  // namespace SOUI
