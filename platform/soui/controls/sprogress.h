// "progress": a bar from "min" to "max" at "value"; "bkgndSkin" fills the window, "posSkin"
// the done part (from the left, or from the bottom when "vertical"); "showPercent" writes the
// percentage over it.
#pragma once

#include "platform/soui/swindow.h"

namespace SOUI {

class SProgress : public SWindow {
  SOUI_CLASS_NAME(SProgress, SWindow, L"progress", Window)
 public:
  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) override;
  using SWindow::SetAttribute;
  // Clamped into the range.
  void SetValue(int value);
  int GetValue() const { return value_; }
  void SetRange(int min, int max);
  void GetRange(int* min, int* max) const;
  SSkinObjBase* GetPosSkin() const { return posSkin_; }

 protected:
  void OnPaint(SRenderTarget& rt) override;

  // Derived bars (the slider) draw and move these themselves.
  int min_ = 0;
  int max_ = 100;
  int value_ = 0;
  bool vertical_ = false;
  bool showPercent_ = false;
  SAutoRefPtr<SSkinObjBase> bkgndSkin_;
  SAutoRefPtr<SSkinObjBase> posSkin_;
};

}  // namespace SOUI
