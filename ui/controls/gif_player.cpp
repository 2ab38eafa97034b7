/*
 * Animates with a 10 ms window timer. Each tick takes 10 off next_, and when it reaches zero the
 * player moves to the next frame, redraws and loads that frame's wait. The timer runs only while
 * the window is shown and the skin has two or more frames. Setting the skin, showing, hiding and
 * destruction join or leave the timer.
 */
#include "ui/controls/gif_player.h"

#include "platform/soui/sapp.h"

namespace SOUI {

HRESULT SGifPlayer::SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  if (name.CompareNoCase(L"skin") != 0) return SWindow::SetAttribute(name, value, loading);
  SApplication* app = SApplication::getSingletonPtr();
  // A name that is not in the pool fails; a skin that is not an SSkinAni returns S_FALSE and keeps
  // the current skin.
  SSkinObjBase* found = app ? app->GetSkin(value) : nullptr;
  if (!found) return E_FAIL;
  auto* ani = sobj_cast<SSkinAni>(found);
  if (!ani) return S_FALSE;
  skin_ = ani;
  // During loading the timer is left to OnInitFinished, which treats a window created shown as if
  // it were shown.
  if (!loading) {
    frame_ = 0;
    next_ = WaitOf(0);
    if (skin_->GetFrameCount() < 2) LeaveTimeline();
    else if (IsVisible(TRUE)) JoinTimeline();
    RequestRelayout();
    Invalidate();
  }
  return S_OK;
}

int SGifPlayer::FrameDelay(int frame) const {
  if (!skin_ || skin_->GetFrameCount() < 2 || frame < 0 || frame >= skin_->GetFrameCount()) return -1;
  return skin_->GetFrameDelay(frame);
}

int SGifPlayer::WaitOf(int frame) const {
  const int delay = FrameDelay(frame);
  return delay == 0 ? 90 : delay;
}

SIZE SGifPlayer::MeasureContent(int, int) {
  if (!skin_) return SIZE{0, 0};
  const SIZE sz = skin_->GetSkinSize();
  const int s = GetScale();
  // The skin size is scaled by the window's scale and rounded to nearest: 33 px at 150 gives (4950
  // + 50) / 100 = 50.
  return SIZE{(sz.cx * s + 50) / 100, (sz.cy * s + 50) / 100};
}

void SGifPlayer::OnTimelineTick() {
  // With a 100 ms wait the frame changes on the tenth tick.
  next_ -= 10;
  if (next_ > 0 || !skin_) return;
  // After the last frame the player wraps back to frame 0.
  frame_ = skin_->GetFrameCount() > 0 ? (frame_ + 1) % skin_->GetFrameCount() : 0;
  Invalidate();
  next_ = WaitOf(frame_);
}

void SGifPlayer::OnPaint(SRenderTarget& rt) {
  SWindow::OnPaint(rt);
  if (!skin_) return;
  // The skin belongs to the pool and may be shared: it draws the frame this player shows.
  skin_->SelectActiveFrame(frame_);
  skin_->Draw(rt, GetWindowRect(), 0);
}

void SGifPlayer::JoinTimeline() {
  // onTimeline_ becomes true only when the timer was created, so a failed SetTimer is tried again
  // on the next call.
  if (!onTimeline_) onTimeline_ = SetTimer(kTimelineTimerId, 10) != FALSE;
}

void SGifPlayer::LeaveTimeline() {
  if (onTimeline_) KillTimer(kTimelineTimerId);
  onTimeline_ = false;
}

void SGifPlayer::OnShowWindow(BOOL show) {
  SWindow::OnShowWindow(show);
  if (show && skin_ && skin_->GetFrameCount() > 1) {
    JoinTimeline();
    // On being shown, the current frame starts its full wait again.
    next_ = WaitOf(frame_);
  } else if (!show) {
    LeaveTimeline();
  }
}

void SGifPlayer::OnInitFinished(pugi::xml_node node) {
  SWindow::OnInitFinished(node);
  // Created shown: the same as being shown.
  if (IsVisible(FALSE)) OnShowWindow(TRUE);
}

void SGifPlayer::OnDestroy() {
  LeaveTimeline();
  SWindow::OnDestroy();
}

void SGifPlayer::OnTimer(UINT_PTR id) {
  if (id == kTimelineTimerId) OnTimelineTick();
  else SWindow::OnTimer(id);
}

}  // namespace SOUI

