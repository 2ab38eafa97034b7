/*
 * Extends the toolkit list box with an image column, item padding and a gap between items.
 * SetAttribute stores the image type, the mark skins and the length lists, and the getters turn
 * those lengths into pixels at the current scale. MeasureContent, GetItemPaintRect and
 * DrawItemImage all read the same pixel values, so the measured size, the painted rectangles and
 * the image column agree. The mouse handlers wrap the base list box: moving updates the tooltip
 * after the base has set the hover item, and in hot-track mode the release reports the choice.
 */
#include "ui/controls/listbox_ex.h"

#include <algorithm>

#include "platform/soui/sapp.h"
#include "platform/soui/srect.h"

namespace SOUI {

namespace {
// A list of lengths "a,b,...": exactly count of them.
bool ParseLengths(const SStringW& value, SLayoutSize* out, size_t count) {
  // Parses into a temporary, so a malformed or wrongly sized list leaves out untouched: with count
  // 2, "10,20" gives two lengths, while "10" or "10,20,30" fails.
  const auto parts = SplitList(value);
  if (parts.size() != count) return false;
  std::vector<SLayoutSize> sizes(count);
  for (size_t i = 0; i < count; ++i)
    if (!sizes[i].ParseLength(parts[i])) return false;
  std::copy(sizes.begin(), sizes.end(), out);
  return true;
}
}  // namespace

HRESULT SListBoxEx::SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  // A skin name that GetSkinAttr does not resolve yields E_INVALIDARG.
  auto skin = [&](SAutoRefPtr<SSkinObjBase>& out) {
    if (!SApplication::getSingleton().GetSkinAttr(value, out)) return E_INVALIDARG;
    if (!loading) Invalidate();
    return S_OK;
  };
  if (name.CompareNoCase(L"imageType") == 0) {
    // The index into this table becomes the enum value, so the order must match ImageType; the
    // match is case-sensitive, and any other value returns E_FAIL and keeps the current type.
    static const wchar_t* const kTypes[] = {L"icon", L"check", L"radio", L"autoIcon"};
    for (int i = 0; i < 4; ++i) {
      if (value == kTypes[i]) {
        imageType_ = static_cast<ImageType>(i);
        if (!loading) Invalidate();
        return S_OK;
      }
    }
    return E_FAIL;
  }
  if (name.CompareNoCase(L"checkSkin") == 0) return skin(checkSkin_);
  if (name.CompareNoCase(L"radioSkin") == 0) return skin(radioSkin_);
  if (name.CompareNoCase(L"iconSize") == 0) return ParseLengths(value, iconSize_, 2) ? S_OK : E_INVALIDARG;
  if (name.CompareNoCase(L"itemPadding") == 0) return ParseLengths(value, padding_, 4) ? S_OK : E_INVALIDARG;
  if (name.CompareNoCase(L"interval") == 0) return interval_.ParseLength(value) ? S_OK : E_INVALIDARG;
  return SListBox::SetAttribute(name, value, loading);
}

RECT SListBoxEx::GetItemPadding() const {
  const int s = GetScale();
  return RECT{padding_[0].ToPixels(s), padding_[1].ToPixels(s), padding_[2].ToPixels(s), padding_[3].ToPixels(s)};
}

SIZE SListBoxEx::GetIconSize() const {
  return SIZE{iconSize_[0].ToPixels(GetScale()), iconSize_[1].ToPixels(GetScale())};
}

SSkinObjBase* SListBoxEx::ImageSkin() const {
  switch (imageType_) {
    case kIcon: return iconSkin_;
    case kCheck: return checkSkin_;
    case kRadio: return radioSkin_;
    default: return nullptr;
  }
}

SIZE SListBoxEx::MeasureContent(int, int) {
  const int s = GetScale();
  int width = 0;
  if (imageType_ == kAutoIcon) {
    width = GetIconSize().cx;
  } else if (SSkinObjBase* skin = ImageSkin()) {
    // The skin size is scaled as a percentage: 16 px at scale 150 gives 24.
    width = skin->GetSkinSize().cx * s / 100;
  }
  if (iconX_.fSize > 0) width += iconX_.ToPixels(s);
  if (textX_.fSize > 0) width += textX_.ToPixels(s);
  // Picks the text with the most characters, the first one on a tie, and measures only that one.
  int longest = -1;
  for (int i = 0; i < GetCount(); ++i)
    if (longest < 0 || GetText(i).GetLength() > GetText(longest).GetLength()) longest = i;
  if (longest >= 0) width += MeasureText(GetText(longest)).cx;
  const RECT margin = GetMargin(), pad = GetItemPadding();
  const int count = GetCount();
  // For example, 3 items of 20 px with a gap of 4, no margins and padding 2 top and 2 bottom: 4*2
  // + 60 + 4 = 72.
  const int height = margin.top + margin.bottom + GetInterval() * (count - 1) + GetItemHeight() * count + pad.top +
                     pad.bottom;
  return SIZE{width + margin.left + margin.right, height};
}

void SListBoxEx::RedrawItem(int) {
  if (IsVisible(TRUE)) Invalidate();
}

RECT SListBoxEx::GetItemPaintRect(int index) const {
  RECT rc = GetItemRect(index);
  // Every item after the first is moved down by one interval.
  if (index > 0) rc = RectOffset(rc, 0, GetInterval());
  const RECT pad = GetItemPadding();
  return RECT{rc.left + pad.left, rc.top + pad.top, rc.right - pad.right, rc.bottom - pad.bottom};
}

int SListBoxEx::DrawItemImage(SRenderTarget& rt, const RECT& rc, int index, int state) {
  // autoIcon items (added by the box) carry no icon: the column stays empty.
  if (imageType_ == kAutoIcon) return rc.left + GetIconSize().cx;
  SSkinObjBase* skin = ImageSkin();
  const int image = GetItemImage(index);
  // With no skin, or image -1, the text starts at the item's left edge.
  if (!skin || image == -1) return rc.left;
  // An icon uses the item's image index as its frame; check and radio marks use the item state to
  // pick theirs.
  return rc.left + RectWidth(DrawItemIcon(rt, rc, skin, imageType_ == kIcon ? image : state));
}

void SListBoxEx::OnMouseMove(UINT flags, POINT pt) {
  const int before = hover_;
  SListBox::OnMouseMove(flags, pt);
  // Only a change to a real item resets the tooltip, so moving off the items keeps the last text.
  if (hover_ != before && hover_ >= 0) SetToolTipText(GetText(hover_, TRUE));
}

void SListBoxEx::OnLButtonDown(UINT flags, POINT pt) {
  // A press outside any item skips the list box's handler, so the selection stays as it is.
  if (HitTest(pt) >= 0) SListBox::OnLButtonDown(flags, pt);
  else SWindow::OnLButtonDown(flags, pt);  // nothing is selected
}

void SListBoxEx::OnLButtonUp(UINT flags, POINT pt) {
  const int hit = HitTest(pt);
  // Without hot tracking, the release adds nothing to the window's handling.
  if (hotTrack_ && hit >= 0) {
    hover_ = hit;
    // Also for the selected item: the box hears the choice again.
    NotifySelChange(sel_, hit);
  }
  SWindow::OnLButtonUp(flags, pt);
}

}  // namespace SOUI
