/*
 * Parses skin attributes and draws skins. Each SetAttribute handles its own names and hands
 * unknown ones to its base class, ending in SSkinObjBase, which answers E_FAIL. Draw drops empty
 * rectangles, multiplies the skin's own alpha into the caller's and calls the virtual DrawState.
 * There, image lists cut a state's slice from their strip, frames draw that slice as a nine-grid,
 * colour rects fill the colour of each state, and shadows draw rings that fade outwards.
 */
#include "platform/soui/sskin.h"

#include <algorithm>

#include "platform/soui/sapp.h"

namespace SOUI {

void SSkinObjBase::Draw(SRenderTarget& rt, const RECT& rc, int state, BYTE alpha) const {
  if (rc.right <= rc.left || rc.bottom <= rc.top) return;
  // The two alphas multiply: 200 from the caller and 128 on the skin give 200*128/255 = 100.
  DrawState(rt, rc, state, static_cast<BYTE>(alpha * alpha_ / 255));
}

HRESULT SSkinObjBase::SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  int n = 0;
  if (name.CompareNoCase(L"name") == 0) {
    name_ = value;
    return S_FALSE;
  }
  if (name.CompareNoCase(L"alpha") == 0) {
    if (!ParseInt(value, n)) return E_INVALIDARG;
    // Out-of-range values are clamped rather than rejected: "300" becomes 255 and "-5" becomes 0.
    alpha_ = static_cast<BYTE>(std::clamp(n, 0, 255));
    return S_OK;
  }
  return E_FAIL;
}

// ---- SSkinImgList

HRESULT SSkinImgList::SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  int n = 0;
  if (name.CompareNoCase(L"src") == 0) {
    return SApplication::getSingleton().LoadImageAttr(value, image_) ? S_OK : E_INVALIDARG;
  }
  if (name.CompareNoCase(L"states") == 0) {
    // At least one state is required, because StateRect divides the strip by states_.
    if (!ParseInt(value, n) || n < 1) return E_INVALIDARG;
    states_ = n;
    return S_OK;
  }
  if (name.CompareNoCase(L"vertical") == 0) {
    vertical_ = ParseBool(value);
    return S_OK;
  }
  if (name.CompareNoCase(L"tile") == 0) {
    tile_ = ParseBool(value);
    return S_OK;
  }
  return SSkinObjBase::SetAttribute(name, value, loading);
}

SIZE SSkinImgList::GetSkinSize() const {
  if (!image_) return SIZE{0, 0};
  // The size of the state-0 slice: a 90x30 horizontal strip with 3 states gives 30x30.
  const RECT rc = StateRect(0);
  return SIZE{rc.right - rc.left, rc.bottom - rc.top};
}

// The caller must ensure image_ is set; both callers check it first.
RECT SSkinImgList::StateRect(int state) const {
  const int w = image_->Width(), h = image_->Height();
  // A state outside the strip falls back to state 0.
  if (state < 0 || state >= states_) state = 0;
  if (vertical_) {
    // Integer division drops the remainder: a strip 100 high with 3 states has 33-row slices, so
    // state 2 covers rows 66 to 98 and row 99 is never drawn.
    const int part = h / states_;
    return RECT{0, part * state, w, part * (state + 1)};
  }
  const int part = w / states_;
  return RECT{part * state, 0, part * (state + 1), h};
}

void SSkinImgList::DrawState(SRenderTarget& rt, const RECT& rc, int state, BYTE alpha) const {
  if (image_) rt.DrawBitmap(rc, image_, StateRect(state), alpha, tile_);
}

// ---- SSkinImgFrame

HRESULT SSkinImgFrame::SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  if (name.CompareNoCase(L"margin") == 0) return ParseRect(value, margin_) ? S_OK : E_INVALIDARG;
  return SSkinImgList::SetAttribute(name, value, loading);
}

void SSkinImgFrame::DrawState(SRenderTarget& rt, const RECT& rc, int state, BYTE alpha) const {
  if (image_) rt.DrawBitmap9Patch(rc, image_, StateRect(state), margin_, alpha);
}

// ---- SSkinColorRect

HRESULT SSkinColorRect::SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  static const wchar_t* states[] = {L"normal", L"hover", L"pushdown", L"disable"};
  for (int i = 0; i < 4; ++i)
    if (name.CompareNoCase(states[i]) == 0)
      return SApplication::getSingleton().ParseColorValue(value, colors_[i]) ? S_OK : E_INVALIDARG;
  if (name.CompareNoCase(L"border") == 0)
    return SApplication::getSingleton().ParseColorValue(value, border_) ? S_OK : E_INVALIDARG;
  if (name.CompareNoCase(L"cornerSize") == 0 || name.CompareNoCase(L"round") == 0)
    return ParsePoint(value, corner_) ? S_OK : E_INVALIDARG;
  return SSkinObjBase::SetAttribute(name, value, loading);
}

void SSkinColorRect::DrawState(SRenderTarget& rt, const RECT& rc, int state, BYTE alpha) const {
  // Out-of-range states use index 0, and an unset state colour falls back to "normal"; if "normal"
  // is unset as well, nothing is filled.
  COLORREF c = colors_[state >= 0 && state < 4 ? state : 0];
  if (c == CR_INVALID) c = colors_[0];
  auto withAlpha = [alpha](COLORREF color) {
    // Only the alpha byte is scaled: a colour alpha of 0x80 drawn at 128 gives 128*128/255 = 64 =
    // 0x40, and the RGB is kept.
    return (color & 0x00FFFFFF) | (static_cast<COLORREF>(GetAValue(color) * alpha / 255) << 24);
  };
  if (c != CR_INVALID) rt.FillRoundRect(rc, corner_, withAlpha(c));
  // The border is drawn after the fill, so it lies on top, 1 pixel wide with the same corners.
  if (border_ != CR_INVALID) rt.DrawRoundRect(rc, corner_, withAlpha(border_), 1);
}

// ---- SSkinShadow

HRESULT SSkinShadow::SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  int n = 0;
  if (name.CompareNoCase(L"size") == 0) {
    // A size of 0 is allowed: no rings are drawn, and the fill covers the whole rectangle.
    if (!ParseInt(value, n) || n < 0) return E_INVALIDARG;
    size_ = n;
    return S_OK;
  }
  if (name.CompareNoCase(L"color") == 0)
    return SApplication::getSingleton().ParseColorValue(value, color_) ? S_OK : E_INVALIDARG;
  if (name.CompareNoCase(L"fill") == 0)
    return SApplication::getSingleton().ParseColorValue(value, fill_) ? S_OK : E_INVALIDARG;
  if (name.CompareNoCase(L"cornerSize") == 0 || name.CompareNoCase(L"round") == 0)
    return ParsePoint(value, corner_) ? S_OK : E_INVALIDARG;
  return SSkinObjBase::SetAttribute(name, value, loading);
}

void SSkinShadow::DrawState(SRenderTarget& rt, const RECT& rc, int state, BYTE alpha) const {
  // Rings from the outside in, each a little darker: the shadow fades towards the edge.
  const BYTE a = GetAValue(color_);
  // Ring i is inset by i pixels, and its alpha grows with the square of (i+1)/size_. With the
  // defaults (size 7, colour alpha 0x40, draw alpha 255), the outermost ring gets 64/49, which
  // truncates to 1, and the innermost gets 64.
  for (int i = 0; i < size_; ++i) {
    const double t = static_cast<double>(i + 1) / size_;
    const auto ringAlpha = static_cast<BYTE>(a * t * t * alpha / 255);
    const RECT ring{rc.left + i, rc.top + i, rc.right - i, rc.bottom - i};
    // Each ring's radius shrinks by 1 as it moves 1 pixel in, so the rings stay concentric down to
    // the fill's corner_ radius at inset size_. The state is not used.
    const POINT r{corner_.x + size_ - i, corner_.y + size_ - i};
    rt.DrawRoundRect(ring, r, (color_ & 0x00FFFFFF) | (static_cast<COLORREF>(ringAlpha) << 24), 1);
  }
  if (fill_ != CR_INVALID) {
    // The fill starts where the rings end, size_ pixels in on every side.
    const RECT inner{rc.left + size_, rc.top + size_, rc.right - size_, rc.bottom - size_};
    rt.FillRoundRect(inner, corner_, (fill_ & 0x00FFFFFF) | (static_cast<COLORREF>(GetAValue(fill_) * alpha / 255) << 24));
  }
}

}  // namespace SOUI
