// "switchcontrol": an on/off switch drawn as a rail and a thumb. A click on it flips the state
// and slides the thumb to the other end, 10 values per tick of timer 38 ("changeTime" sets the
// speed: the whole move from "min" to "max" takes about 10000 / changeTime ms; 0 or less jumps at
// once); EventWBSelChanging ("on_switch_select_change") tells the new state when the thumb
// arrives. A click during the move is ignored.
//
// Attributes: "bkgndSkin" (rail when off), "bkgndSkinSelect" (rail when on), "thumbSkin",
// "left-margin", "right-margin", "top-margin", "bottom-margin" (the thumb's inset), "changeTime",
// "currentState" (flips the switch, as a click would, when it differs), and those of the slider
// ("min", "max", "value", "vertical", "thumbInRail").
#pragma once

#include "platform/soui/controls/sslider_bar.h"

namespace SOUI {

class EventWBSelChanging : public EventArgs {
  SOUI_EVENT_CLASS(EventWBSelChanging, EVT_EXTERNAL_BEGIN + 1234, L"on_switch_select_change")
 public:
  bool bSelected = false;
};

class SWitchControl : public SSliderBar {
  SOUI_CLASS_NAME(SWitchControl, SSliderBar, L"switchcontrol", Window)
 public:
  static constexpr UINT_PTR kMoveTimerId = 38;
  static constexpr int kStep = 10;

  SWitchControl();
  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) override;
  using SSliderBar::SetAttribute;

  bool GetState() const { return state_; }
  bool IsMoving() const { return moving_; }
  int GetChangeTime() const { return changeTime_; }
  // Flips the state: at once without a change time, else by the timer.
  void Toggle();
  // 2 on the thumb, 1 on the rail up to the thumb's centre, 0 on the rest of the rail (half a
  // thumb from either end), -1 elsewhere.
  int HitTest(POINT pt) const;
  RECT SwitchRailRect() const;
  RECT SwitchThumbRect() const;

 protected:
  void OnPaint(SRenderTarget& rt) override;
  void OnLButtonDown(UINT flags, POINT pt) override;
  void OnLButtonUp(UINT flags, POINT pt) override;
  void OnMouseMove(UINT flags, POINT pt) override {}
  void OnTimer(UINT_PTR id) override;
  void OnDestroy() override;

 private:
  SIZE BkgndSize() const;
  void RaiseStateEvent();

  SAutoRefPtr<SSkinObjBase> bkgndSkinSelect_;
  int leftMargin_ = 0, rightMargin_ = 0, topMargin_ = 0, bottomMargin_ = 0;
  bool state_ = false;
  int changeTime_ = 0;
  int slierSkinEnable_ = 0;
  bool armed_ = false;
  bool moving_ = false;
};

}  // namespace SOUI
