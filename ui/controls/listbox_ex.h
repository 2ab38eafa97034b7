// "listboxEx" (SListBoxEx): the list inside the program's combo boxes. The toolkit's list box
// with an image column (an icon from "iconSkin", or a check or radio mark), padding around each
// item's content, a gap between items, a desired size that fits its widest text, the hovered
// item's text as the list's tooltip, and, in hot-track mode, selection on the release of the
// button (also of the item already selected, so that the box hears the choice again).
//
// Attributes: "imageType" ("icon", "check", "radio" or "autoIcon", exactly), "checkSkin",
// "radioSkin", "iconSize" ("w,h"), "itemPadding" ("l,t,r,b"), "interval" (the gap), and those
// of "listbox".
#pragma once

#include "platform/soui/controls/slistbox.h"

namespace SOUI {

class SListBoxEx : public SListBox {
  SOUI_CLASS_NAME(SListBoxEx, SListBox, L"listboxEx", Window)
 public:
  enum ImageType { kIcon = 0, kCheck = 1, kRadio = 2, kAutoIcon = 3 };

  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) override;
  using SListBox::SetAttribute;
  // Fits the widest text (the one with the most characters) with the image and the margins.
  SIZE MeasureContent(int widthHint, int heightHint) override;

  ImageType GetImageType() const { return imageType_; }
  int GetInterval() const { return interval_.ToPixels(GetScale()); }
  RECT GetItemPadding() const;
  SIZE GetIconSize() const;
  // The skin of the image column for the image type (null: no image).
  SSkinObjBase* ImageSkin() const;

 protected:
  // Items after the first are one "interval" lower; "itemPadding" is kept inside each.
  RECT GetItemPaintRect(int index) const override;
  // The image column by "imageType": an icon frame, or the check or radio mark in the item's
  // state (autoIcon: an empty column "iconSize" wide). The text follows the image's width.
  int DrawItemImage(SRenderTarget& rt, const RECT& rc, int index, int state) override;
  // The hot item's text takes "colorSelText" whether or not hot items have a background.
  bool HotItemTakesSelText() const override { return true; }
  void RedrawItem(int index) override;
  void OnMouseMove(UINT flags, POINT pt) override;
  void OnLButtonDown(UINT flags, POINT pt) override;
  void OnLButtonUp(UINT flags, POINT pt) override;

 private:
  ImageType imageType_ = kIcon;
  SAutoRefPtr<SSkinObjBase> checkSkin_;
  SAutoRefPtr<SSkinObjBase> radioSkin_;
  SLayoutSize padding_[4] = {SLayoutSize(0.f), SLayoutSize(0.f), SLayoutSize(0.f), SLayoutSize(0.f)};
  SLayoutSize interval_{0.f};
  SLayoutSize iconSize_[2] = {SLayoutSize(0.f), SLayoutSize(0.f)};
};

}  // namespace SOUI
