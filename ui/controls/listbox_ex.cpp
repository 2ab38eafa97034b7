#include "ui/controls/listbox_ex.h"

#include <algorithm>

#include "platform/soui/sapp.h"
#include "platform/soui/srect.h"

namespace SOUI {

namespace {
// A list of lengths "a,b,...": exactly count of them.
bool ParseLengths(const SStringW& value, SLayoutSize* out, size_t count) {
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
  auto skin = [&](SAutoRefPtr<SSkinObjBase>& out) {
    if (!SApplication::getSingleton().GetSkinAttr(value, out)) return E_INVALIDARG;
    if (!loading) Invalidate();
    return S_OK;
  };
  if (name.CompareNoCase(L"imageType") == 0) {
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
    width = skin->GetSkinSize().cx * s / 100;
  }
  if (iconX_.fSize > 0) width += iconX_.ToPixels(s);
  if (textX_.fSize > 0) width += textX_.ToPixels(s);
  int longest = -1;
  for (int i = 0; i < GetCount(); ++i)
    if (longest < 0 || GetText(i).GetLength() > GetText(longest).GetLength()) longest = i;
  if (longest >= 0) width += MeasureText(GetText(longest)).cx;
  const RECT margin = GetMargin(), pad = GetItemPadding();
  const int count = GetCount();
  const int height = margin.top + margin.bottom + GetInterval() * (count - 1) + GetItemHeight() * count + pad.top +
                     pad.bottom;
  return SIZE{width + margin.left + margin.right, height};
}

void SListBoxEx::RedrawItem(int) {
  if (IsVisible(TRUE)) Invalidate();
}

void SListBoxEx::OnPaint(SRenderTarget& rt) {
  const RECT area = GetViewPort();
  const int h = GetItemHeight();
  if (h <= 0) return;
  const RECT pad = GetItemPadding();
  rt.PushClipRect(area);
  const int first = GetTopIndex();
  for (int i = first; i < GetCount() && i <= first + RectHeight(area) / h + 1; ++i) {
    RECT rc{area.left, area.top + i * h - GetViewOrigin().y, area.right, area.top + i * h - GetViewOrigin().y + h};
    if (i > 0) rc = RectOffset(rc, 0, GetInterval());
    rc = RECT{rc.left + pad.left, rc.top + pad.top, rc.right - pad.right, rc.bottom - pad.bottom};
    DrawItem(rt, rc, i);
  }
  rt.PopClip();
}

void SListBoxEx::DrawItem(SRenderTarget& rt, const RECT& rc, int index) {
  const int s = GetScale();
  COLORREF bk = colorItemBkgnd_;
  if ((index & 1) && colorItemBkgnd2_ != CR_INVALID) bk = colorItemBkgnd2_;
  COLORREF text = GetTextColor();
  int state = 0;
  if (index == sel_) {
    state = 2;
    if (!itemSkin_ && colorItemSelBkgnd_ != CR_INVALID) bk = colorItemSelBkgnd_;
    if (colorSelText_ != CR_INVALID) text = colorSelText_;
  } else if (hotTrack_ && index == hover_) {
    state = 1;
    if (!itemSkin_ && colorItemHotBkgnd_ != CR_INVALID) bk = colorItemHotBkgnd_;
    if (colorSelText_ != CR_INVALID) text = colorSelText_;
  }
  if (bk != CR_INVALID) rt.FillRect(rc, bk);
  if (itemSkin_) itemSkin_->Draw(rt, rc, state);

  // The image column: a skin's picture (autoIcon items added by the box carry no icon).
  int imageWidth = 0;
  const int image = GetItemImage(index);
  SSkinObjBase* skin = ImageSkin();
  if (imageType_ == kAutoIcon) {
    imageWidth = GetIconSize().cx;
  } else if (skin && image != -1) {
    const SIZE sz = skin->GetSkinSize();
    const int w = sz.cx * s / 100, h = sz.cy * s / 100;
    const int left = rc.left + (iconX_.fSize >= 0 ? iconX_.ToPixels(s) : 0);
    const int top = iconY_.fSize >= 0 ? rc.top + iconY_.ToPixels(s) : rc.top + std::max(0, (RectHeight(rc) - h) / 2);
    skin->Draw(rt, RECT{left, top, left + w, top + h}, imageType_ == kIcon ? image : state);
    imageWidth = w;
  }
  RECT textRc{rc.left + imageWidth + (textX_.fSize >= 0 ? textX_.ToPixels(s) : 0), rc.top, rc.right, rc.bottom};
  UINT format = DT_SINGLELINE | (GetTextAlign() & (DT_CENTER | DT_RIGHT | DT_END_ELLIPSIS));
  if (textY_.fSize >= 0) textRc.top += textY_.ToPixels(s);
  else format |= DT_VCENTER;
  rt.DrawText(GetText(index), textRc, format, GetFont(), text);
}

void SListBoxEx::OnMouseMove(UINT flags, POINT pt) {
  const int before = hover_;
  SListBox::OnMouseMove(flags, pt);
  if (hover_ != before && hover_ >= 0) SetToolTipText(GetText(hover_, TRUE));
}

void SListBoxEx::OnLButtonDown(UINT flags, POINT pt) {
  if (HitTest(pt) >= 0) SListBox::OnLButtonDown(flags, pt);
  else SWindow::OnLButtonDown(flags, pt);  // nothing is selected
}

void SListBoxEx::OnLButtonUp(UINT flags, POINT pt) {
  const int hit = HitTest(pt);
  if (hotTrack_ && hit >= 0) {
    hover_ = hit;
    // Also for the selected item: the box hears the choice again.
    NotifySelChange(sel_, hit);
  }
  SWindow::OnLButtonUp(flags, pt);
}

}  // namespace SOUI
