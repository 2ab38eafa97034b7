// SMenuEx: pop-up menus built from menu resources (type "SMENUEX"):
//
//   <menuRoot class="..." itemHeight="30" iconSkin="..." itemSkin="..." iconX="8" textX="32"
//             minWidth="120" sepHeight="5" colorItemSel="#..." colorTextSel="#..." ...>
//     <menuItem id="14" text="通用设置" icon="0" check="0" disable="0"/>
//     <sep/>
//   </menuRoot>
//
// The root's other attributes (class, font, colours, padding, margin) style the menu; the items
// show their texts in the root's font and text colour.
// Item texts are translated when the menu is shown. TrackPopupMenu shows the menu at a screen
// point (kept inside the work area: it opens to the left of or above the point when there is
// no room) and runs a nested message loop until an item is chosen, by a click or by the arrow
// keys and Enter, or the menu is dismissed (Esc, a press outside it). The chosen item's id then
// reaches the owner window as WM_COMMAND (wParam: the id in the low word, 0 in the high word),
// posted, or, with TPM_RETURNCMD, is returned.
#pragma once

#include <pugixml.hpp>

#include "platform/soui/controls/sdropdown_wnd.h"
#include "platform/soui/smsgloop.h"
#include "platform/soui/swindow.h"

namespace SOUI {

class SMenuExRoot;

// "menuItem": one entry (id, text, icon index, check mark, disabled).
class SMenuExItem : public SWindow {
  SOUI_CLASS_NAME(SMenuExItem, SWindow, L"menuItem", Window)
 public:
  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) override;
  using SWindow::SetAttribute;
  int GetIcon() const { return icon_; }
  BOOL IsItemChecked() const { return check_; }
  SIZE MeasureContent(int widthHint, int heightHint) override;

 protected:
  void OnEraseBkgnd(SRenderTarget& rt) override;
  void OnPaint(SRenderTarget& rt) override;
  void OnMouseHover(UINT flags, POINT pt) override;
  void OnMouseLeave() override;
  void OnLButtonUp(UINT flags, POINT pt) override;

 private:
  SMenuExRoot* Root() const;
  int icon_ = -1;
  BOOL check_ = FALSE;
};

// "sep": a separator line.
class SMenuExSep : public SWindow {
  SOUI_CLASS_NAME(SMenuExSep, SWindow, L"sep", Window)
 protected:
  void OnPaint(SRenderTarget& rt) override;
};

class SMenuEx;

// The menu's content: the items in a column, with the look every item shares.
class SMenuExRoot : public SWindow {
  SOUI_CLASS_NAME(SMenuExRoot, SWindow, L"menuRoot", Window)
 public:
  explicit SMenuExRoot(SMenuEx* menu);
  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) override;
  using SWindow::SetAttribute;
  BOOL CreateChildren(pugi::xml_node node) override;

  SMenuExItem* GetSelected() const { return selected_; }
  void SetSelected(SMenuExItem* item);
  // Chooses an item: the menu ends with its id.
  void Choose(SMenuExItem* item);
  int GetItemHeight() const { return itemHeight_.ToPixels(GetScale()); }
  int GetIconX() const { return iconX_.ToPixels(GetScale()); }
  int GetTextX() const { return textX_.ToPixels(GetScale()); }
  SSkinObjBase* GetIconSkin() const { return iconSkin_; }
  SSkinObjBase* GetItemSkin() const { return itemSkin_; }
  COLORREF GetColorItemSel() const { return colorItemSel_; }
  COLORREF GetColorTextSel() const { return colorTextSel_; }
  COLORREF GetColorTextDisable() const { return colorTextDisable_; }
  UINT GetDialogCode() const override { return SC_WANTARROWS; }

 protected:
  BOOL OnKeyDown(UINT vk, UINT repeat, UINT flags) override;

 private:
  SMenuEx* menu_;
  SMenuExItem* selected_ = nullptr;
  SLayoutSize itemHeight_{30.f};
  SLayoutSize iconX_{8.f};
  SLayoutSize textX_{32.f};
  SLayoutSize sepHeight_{5.f};
  SAutoRefPtr<SSkinObjBase> iconSkin_;
  SAutoRefPtr<SSkinObjBase> itemSkin_;
  COLORREF colorItemSel_ = RGBA(0xE5, 0xF1, 0xFB, 0xFF);
  COLORREF colorTextSel_ = CR_INVALID;
  COLORREF colorTextDisable_ = RGBA(0xA0, 0xA0, 0xA0, 0xFF);
};

class SMenuEx : public ISDropDownOwner {
 public:
  SMenuEx();
  ~SMenuEx() override;
  SMenuEx(const SMenuEx&) = delete;
  SMenuEx& operator=(const SMenuEx&) = delete;

  // From a resource ("SMENUEX:menu_caption_ovs"), a <menuRoot> element or markup.
  BOOL LoadMenu(const SStringW& resId);
  BOOL LoadMenu(pugi::xml_node menuRoot);
  BOOL LoadMenuFromXml(const SStringW& xml);

  // Shows the menu with its top-left corner at a screen point (TPM_RIGHTALIGN: its right edge,
  // TPM_BOTTOMALIGN: its bottom) and runs until it ends. Returns the chosen id with
  // TPM_RETURNCMD (0 for none), else whether an item was chosen (its WM_COMMAND is posted to
  // the owner).
  UINT TrackPopupMenu(UINT flags, int x, int y, HWND owner, int scale = 100);
  // Ends the menu being tracked, choosing nothing.
  static void EndMenu();
  // The window of the menu being tracked (null when none).
  static SHostWnd* GetTrackingWnd();

  // ---- ISDropDownOwner
  SWindow* GetDropDownOwner() override { return nullptr; }
  void OnDropDownCreated(SDropDownWnd* dropDown) override;
  void OnDropDownDestroyed(SDropDownWnd* dropDown) override;

 private:
  friend class SMenuExRoot;
  void OnChoose(int id);

  pugi::xml_document xml_;
  SMessageLoop loop_;
  SDropDownWnd* wnd_ = nullptr;
  UINT flags_ = 0;
  POINT anchor_{};
  int scale_ = 100;
  int chosen_ = 0;
};

}  // namespace SOUI
