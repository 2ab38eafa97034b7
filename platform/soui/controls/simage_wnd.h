// "img": a picture, either a state of a skin ("skin", "iconIndex") or an image resource
// ("src"), stretched over the window.
#pragma once

#include "platform/soui/swindow.h"

namespace SOUI {

class SImageWnd : public SWindow {
  SOUI_CLASS_NAME(SImageWnd, SWindow, L"img", Window)
 public:
  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) override;
  using SWindow::SetAttribute;
  // Shows a picture instead of the skin (null goes back to the skin).
  void SetImage(SBitmap* bmp);
  SBitmap* GetImage() const { return image_; }
  int GetIconIndex() const { return iconIndex_; }
  SIZE MeasureContent(int widthHint, int heightHint) override;

 protected:
  void OnEraseBkgnd(SRenderTarget& rt) override;
  void OnPaint(SRenderTarget& rt) override;

 private:
  SAutoRefPtr<SBitmap> image_;
  int iconIndex_ = 0;
};

}  // namespace SOUI
