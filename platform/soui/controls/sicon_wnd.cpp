/*
 * Loads an icon from the "src" attribute or from SetIcon. The icon's own size is the content size,
 * and painting stretches the whole icon over the content rectangle.
 */
#include "platform/soui/controls/sicon_wnd.h"

#include "platform/soui/sapp.h"

namespace SOUI {

HRESULT SIconWnd::SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  if (name.CompareNoCase(L"src") == 0) {
    if (!SApplication::getSingleton().LoadImageAttr(value, icon_)) return E_INVALIDARG;
    if (!loading) RequestRelayout(), Invalidate();
    return S_OK;
  }
  return SWindow::SetAttribute(name, value, loading);
}

void SIconWnd::SetIcon(SBitmap* icon) {
  icon_ = icon;
  RequestRelayout();
  Invalidate();
}

// With no icon the content measures 0 by 0.
SIZE SIconWnd::MeasureContent(int widthHint, int heightHint) { return icon_ ? icon_->Size() : SIZE{0, 0}; }

void SIconWnd::OnPaint(SRenderTarget& rt) {
  if (icon_) rt.DrawBitmap(GetContentRect(), icon_, RECT{0, 0, icon_->Width(), icon_->Height()});
}

}  // namespace SOUI
