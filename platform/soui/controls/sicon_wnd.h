// "icon": an icon picture ("src", an image resource, or SetIcon) drawn over the window.
#pragma once

#include "platform/soui/swindow.h"

namespace SOUI {

class SIconWnd : public SWindow {
  SOUI_CLASS_NAME(SIconWnd, SWindow, L"icon", Window)
 public:
  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) override;
  using SWindow::SetAttribute;
  void SetIcon(SBitmap* icon);
  SBitmap* GetIcon() const { return icon_; }
  SIZE MeasureContent(int widthHint, int heightHint) override;

 protected:
  void OnPaint(SRenderTarget& rt) override;

 private:
  SAutoRefPtr<SBitmap> icon_;
};

}  // namespace SOUI
