// "listbox": a scrolling list of text items of one height, each with an optional image (a
// state of "iconSkin") and integer data. One item is selected; a press selects the item under
// the pointer, or, with "hotTrack", the item follows the pointer and the release selects it
// (then the click command is raised, as a combo box's drop-down list uses it). Up, Down,
// PageUp, PageDown, Home and End move the selection. A change raises EventLBSelChanging (which
// may cancel) and EventLBSelChanged.
//
// Attributes: "itemHeight" (default 20), "iconSkin", "itemSkin" (states normal, hover,
// selected), "icon-x", "icon-y", "text-x", "text-y" (offsets inside an item; the image is
// centred vertically without "icon-y", the text without "text-y"), "colorItemBkgnd",
// "colorItemBkgnd2" (odd items), "colorItemSelBkgnd", "colorItemHotBkgnd", "colorSelText",
// "hotTrack", "curSel"; and <items><item text="" icon="" data=""/></items>.
#pragma once

#include <vector>

#include "platform/soui/controls/sscroll_view.h"

namespace SOUI {

class EventLBSelChanging : public EventArgs {
  SOUI_EVENT_CLASS(EventLBSelChanging, EVT_LB_SELCHANGING, L"on_listbox_sel_changing")
 public:
  int nOldSel = -1;
  int nNewSel = -1;
  BOOL bCancel = FALSE;
};

class EventLBSelChanged : public EventArgs {
  SOUI_EVENT_CLASS(EventLBSelChanged, EVT_LB_SELCHANGED, L"on_listbox_sel_changed")
 public:
  int nOldSel = -1;
  int nNewSel = -1;
};

struct LBITEM {
  SStringW text;  // as given (shown translated)
  int nImage = -1;
  LPARAM lParam = 0;
};

class SListBox : public SScrollView {
  SOUI_CLASS_NAME(SListBox, SScrollView, L"listbox", Window)
 public:
  SListBox();
  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) override;
  using SScrollView::SetAttribute;
  BOOL CreateChildren(pugi::xml_node node) override;

  int GetCount() const { return static_cast<int>(items_.size()); }
  // Appends an item; returns its index.
  int AddString(const SStringW& text, int image = -1, LPARAM data = 0);
  // Appends the <item text="" icon="" data=""/> children of an "items" element; an item without
  // a number in "icon" takes defaultImage. resolveText: "@string/name" texts are looked up now
  // (else kept as written).
  void AddItemsFromXml(pugi::xml_node items, int defaultImage, BOOL resolveText);
  // Inserts before an index (-1 or past the end: appends); returns the index.
  int InsertString(int index, const SStringW& text, int image = -1, LPARAM data = 0);
  BOOL DeleteString(int index);
  void DeleteAll();
  SStringW GetText(int index, BOOL raw = FALSE) const;
  BOOL SetItemText(int index, const SStringW& text);
  LPARAM GetItemData(int index) const;
  BOOL SetItemData(int index, LPARAM data);
  int GetItemImage(int index) const;
  BOOL SetItemImage(int index, int image);
  // The first item from start on with exactly this text, or -1.
  int FindString(int start, const SStringW& text) const;

  int GetCurSel() const { return sel_; }
  // Selects an item (-1: none) without events; false for an index out of range.
  BOOL SetCurSel(int index);
  int GetHoverItem() const { return hover_; }
  int GetTopIndex() const;
  void SetTopIndex(int index);
  void EnsureVisible(int index);
  // The item under a point (host coordinates), or -1.
  int HitTest(POINT pt) const;
  int GetItemHeight() const { return itemHeight_.ToPixels(GetScale()); }
  // An item's rectangle (host coordinates), scrolled.
  RECT GetItemRect(int index) const;
  BOOL IsHotTrack() const { return hotTrack_; }

  UINT GetDialogCode() const override { return SC_WANTARROWS; }
  SIZE MeasureContent(int widthHint, int heightHint) override;

 protected:
  // Changes the selection as the user does: changing event (may cancel), set, repaint,
  // changed event.
  virtual void NotifySelChange(int oldSel, int newSel);
  // Paints one item: background (by state and parity), "itemSkin", the image column, the text.
  void DrawItem(SRenderTarget& rt, const RECT& rc, int index);
  virtual void RedrawItem(int index);
  // ---- What a derived list may refine in the painting of an item
  // The rectangle an item is painted in (by default GetItemRect).
  virtual RECT GetItemPaintRect(int index) const { return GetItemRect(index); }
  // Paints an item's image column inside rc (state: 0 normal, 1 hot, 2 selected); returns where
  // the text starts, before "text-x". By default the item's "iconSkin" frame, the text after it.
  virtual int DrawItemImage(SRenderTarget& rt, const RECT& rc, int index, int state);
  // Whether the hot item's text takes "colorSelText"; by default only when hot items have a
  // background colour ("colorItemHotBkgnd").
  virtual bool HotItemTakesSelText() const { return colorItemHotBkgnd_ != CR_INVALID; }
  // Draws a frame of an image skin at "icon-x" inside rc, at "icon-y" or centred vertically;
  // returns the rectangle it took.
  RECT DrawItemIcon(SRenderTarget& rt, const RECT& rc, SSkinObjBase* skin, int frame) const;
  SIZE MeasureView(int portW, int portH) override;

  void OnPaint(SRenderTarget& rt) override;
  void OnLButtonDown(UINT flags, POINT pt) override;
  void OnLButtonUp(UINT flags, POINT pt) override;
  void OnMouseMove(UINT flags, POINT pt) override;
  void OnMouseLeave() override;
  BOOL OnKeyDown(UINT vk, UINT repeat, UINT flags) override;

  std::vector<LBITEM> items_;
  int sel_ = -1;
  int hover_ = -1;
  SLayoutSize itemHeight_{20.f};
  SAutoRefPtr<SSkinObjBase> iconSkin_;
  SAutoRefPtr<SSkinObjBase> itemSkin_;
  SLayoutSize iconX_{-1.f}, iconY_{-1.f}, textX_{-1.f}, textY_{-1.f};  // -1: not given
  COLORREF colorItemBkgnd_ = CR_INVALID;
  COLORREF colorItemBkgnd2_ = CR_INVALID;
  COLORREF colorItemSelBkgnd_ = RGBA(0x39, 0x91, 0xD1, 0xFF);
  COLORREF colorItemHotBkgnd_ = CR_INVALID;
  COLORREF colorSelText_ = RGBA(0xFF, 0xFF, 0xFF, 0xFF);
  BOOL hotTrack_ = FALSE;
  int initialSel_ = -1;

 private:
  void OnItemsChanged();
};

}  // namespace SOUI
