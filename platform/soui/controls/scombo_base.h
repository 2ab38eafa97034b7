// "combobase": the face of a combo box (the selected item's text, or an edit when "dropDown"
// is 0, and a drop button at the right) and the opening and closing of its drop-down window
// (SDropDownWnd) holding a list. A derived combo box builds the list (a SListBox or a class
// derived from it) with its items and says how high the drop-down is; the base holds the list
// and answers for the items through it. "combobox" (SComboBox) is the toolkit's own.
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
#include "platform/soui/controls/slistbox.h"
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

  // ---- What a combo box supplies
  // Builds the list from the box's element and hands it to AdoptList (called once, when the
  // element is loaded; "curSel" is applied after it).
  virtual BOOL BuildDropDownList(pugi::xml_node node) = 0;
  // The drop-down's height in pixels.
  virtual int GetDropDownHeight() = 0;

  // ---- The items, through the list
  int GetCurrentIndex() const { return list_ ? list_->GetCurSel() : -1; }
  int GetItemCount() const { return list_ ? list_->GetCount() : 0; }
  // Selects an item (-1: none) and raises the selection change (EventCBSelChange only); false
  // when the list refuses it.
  BOOL SelectIndex(int index);
  SStringW GetItemText(int index, BOOL raw = FALSE) const { return list_ ? list_->GetText(index, raw) : SStringW(); }
  // The window shown in the drop-down (the list); null before BuildDropDownList.
  SWindow* GetDropDownList() const { return list_; }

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
  // Shows the list in the drop-down, its selected item in view.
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
  // Closes the drop-down and destroys the list.
  void OnDestroy() override;
  BOOL HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

  // The "liststyle" child of the box's element (the name in any case; the last of several).
  static pugi::xml_node ListStyleOf(pugi::xml_node node);
  // Takes over the list a derived box made (one reference): its attributes from the style, then
  // filling the drop-down, hot-tracking (the release selects), owned by the box with the
  // drop-down list's id, hidden until the drop-down shows it.
  void AdoptList(SListBox* list, pugi::xml_node style);
  // The items' height plus the list's margins and extra pixels, at most "dropHeight" when that
  // is above 0; with no items, "dropHeight" itself.
  int FitDropDownHeight(int extra) const;

  SAutoRefPtr<SListBox> list_;  // from BuildDropDownList on

 private:
  int initialSel_ = -1;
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
