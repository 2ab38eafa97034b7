// "iconex": the toolkit's icon window whose icon comes from the ICON resources at a size that
// follows the control's scale ("src2" = "ICON_LOGO:24": 24 pixels at 100 %, 36 at 150 %, loaded
// again whenever the scale changes), painted fitted into the client area, centred and keeping
// its proportions, never enlarged.
#pragma once

#include "platform/soui/controls/sicon_wnd.h"

namespace SOUI {

// The icon resource ("ICON:<name>") decoded square at size x size pixels (its own size when
// size <= 0); null when there is no such picture. One reference for the caller.
SBitmap* LoadIconResource(const SStringW& name, int size);

class SCtrlIConEx : public SIconWnd {
  SOUI_CLASS_NAME(SCtrlIConEx, SIconWnd, L"iconex", Window)
 public:
  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) override;
  using SWindow::SetAttribute;
  void ApplyScale(int scale) override;
  // Takes the loaded icon's size as the measured size; false without an icon.
  BOOL UpdateIconSize();

  int GetBaseSize() const { return baseSize_; }
  const SStringW& GetIconName() const { return iconName_; }
  SIZE GetMeasuredSize() const { return measured_; }
  // Where the icon goes inside the client area.
  RECT IconDestRect() const;

 protected:
  void OnPaint(SRenderTarget& rt) override;

 private:
  void LoadScaled(int scale);

  int baseSize_ = 0;
  SStringW iconName_;
  SIZE measured_{0, 0};
};

}  // namespace SOUI
