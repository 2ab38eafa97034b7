/*
 * Shows either a bitmap or one state of the window's skin. "src" or SetImage set the bitmap and
 * "iconIndex" picks the skin state; measuring and painting both prefer the bitmap when one is set.
 */
#include "platform/soui/controls/simage_wnd.h"

#include "platform/soui/sapp.h"

namespace SOUI {

HRESULT SImageWnd::SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  if (name.CompareNoCase(L"src") == 0) {
    if (!SApplication::getSingleton().LoadImageAttr(value, image_)) return E_INVALIDARG;
    if (!loading) RequestRelayout(), Invalidate();
    return S_OK;
  }
  if (name.CompareNoCase(L"iconIndex") == 0) {
    int n = 0;
    if (!ParseInt(value, n)) return E_INVALIDARG;
    iconIndex_ = n;
    // The index does not change the measured size, so a repaint is enough.
    if (!loading) Invalidate();
    return S_OK;
  }
  return SWindow::SetAttribute(name, value, loading);
}

void SImageWnd::SetImage(SBitmap* bmp) {
  image_ = bmp;
  RequestRelayout();
  Invalidate();
}

SIZE SImageWnd::MeasureContent(int widthHint, int heightHint) {
  if (image_) return image_->Size();
  // Without a bitmap the content takes the skin's size; with neither, it is 0 by 0.
  return GetSkin() ? GetSkin()->GetSkinSize() : SIZE{0, 0};
}

// Fills only the background colour, when one is set; the skin is drawn by OnPaint.
void SImageWnd::OnEraseBkgnd(SRenderTarget& rt) {
  if (GetBkgndColor() != CR_INVALID) rt.FillRect(GetClientRect(), GetBkgndColor());
}

void SImageWnd::OnPaint(SRenderTarget& rt) {
  const RECT rc = GetContentRect();
  if (image_) rt.DrawBitmap(rc, image_, RECT{0, 0, image_->Width(), image_->Height()});
  else if (GetSkin()) GetSkin()->Draw(rt, rc, iconIndex_);
}

}  // namespace SOUI
