// "sliderbar": a progress bar with a thumb the user drags (or sets by clicking the rail, or
// with the arrow keys, Home, End, PageUp and PageDown while it has the focus). Every value the
// user sets raises EventSliderPos ("on_slider_pos"); values set by code raise nothing. The
// value stays within "min" and "max".
//
// Attributes: those of "progress" ("min", "max", "value", "vertical", "bkgndSkin" for the rail,
// "posSkin" for the part before the thumb), "thumbSkin" (states normal, hover, pushed,
// disabled; a round thumb without one) and "thumbInRail" (1: the rail runs under the whole
// thumb travel; 0, the default: it ends at the thumb's centre at either end).
#pragma once

#include "platform/soui/controls/sprogress.h"

namespace SOUI {

class EventSliderPos : public EventArgs {
  SOUI_EVENT_CLASS(EventSliderPos, EVT_SLIDER_POS, L"on_slider_pos")
 public:
  int nPos = 0;
};

class SSliderBar : public SProgress {
  SOUI_CLASS_NAME(SSliderBar, SProgress, L"sliderbar", Window)
 public:
  SSliderBar();
  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) override;
  using SProgress::SetAttribute;

  RECT GetThumbRect() const;
  RECT GetRailRect() const;
  // The value a point of the rail stands for.
  int ValueFromPoint(POINT pt) const;
  BOOL IsThumbInRail() const { return thumbInRail_; }
  UINT GetDialogCode() const override { return SC_WANTARROWS; }
  SIZE MeasureContent(int widthHint, int heightHint) override;

 protected:
  SIZE ThumbSize() const;
  void OnPaint(SRenderTarget& rt) override;
  void OnLButtonDown(UINT flags, POINT pt) override;
  void OnLButtonUp(UINT flags, POINT pt) override;
  void OnMouseMove(UINT flags, POINT pt) override;
  void OnMouseLeave() override;
  BOOL OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  void OnClick() override {}  // a slider raises no command event
  // Sets the value as the user does: clamped, repainted, EventSliderPos when it changed.
  void SetValueByUser(int value);

  SAutoRefPtr<SSkinObjBase> thumbSkin_;
  BOOL thumbInRail_ = FALSE;

 private:
  bool dragging_ = false;
  bool thumbHover_ = false;
  int dragOffset_ = 0;  // pointer minus thumb start along the bar, while dragging
};

}  // namespace SOUI
