// "gifplayer": a window that shows one animation skin ("skin": a skin of the "skinani" family
// from the skin pool) and advances its frames on the host's timeline while it is shown. A frame
// stays for its delay, or 90 ms when the delay is 0; a single-frame skin is drawn but never
// animated.
#pragma once

#include "platform/soui/swindow.h"

namespace SOUI {

// What a host's timeline calls every 10 ms for each registered handler.
class ITimelineHandler {
 public:
  virtual ~ITimelineHandler() = default;
  virtual void OnTimelineTick() = 0;
};

class SSkinAni;

class SGifPlayer : public SWindow, public ITimelineHandler {
  SOUI_CLASS_NAME(SGifPlayer, SWindow, L"gifplayer", Window)
 public:
  // The window timer through which the player is on its host's timeline (10 ms ticks).
  static constexpr UINT_PTR kTimelineTimerId = 0x7E10;

  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) override;
  using SWindow::SetAttribute;
  SIZE MeasureContent(int widthHint, int heightHint) override;
  void OnTimelineTick() override;

  SSkinAni* GetAniSkin() const { return skin_; }
  int GetCurrentFrame() const { return frame_; }
  int GetTimeToNextFrame() const { return next_; }
  bool IsOnTimeline() const { return onTimeline_; }

 protected:
  void OnPaint(SRenderTarget& rt) override;
  void OnShowWindow(BOOL show) override;
  void OnDestroy() override;
  void OnTimer(UINT_PTR id) override;
  void OnInitFinished(pugi::xml_node node) override;

 private:
  // The frame's delay when the skin has at least two frames and the index is valid, else -1.
  int FrameDelay(int frame) const;
  // Milliseconds a frame stays.
  int WaitOf(int frame) const;
  void JoinTimeline();
  void LeaveTimeline();

  SAutoRefPtr<SSkinAni> skin_;
  int frame_ = 0;
  int next_ = 0;
  bool onTimeline_ = false;
};

}  // namespace SOUI
