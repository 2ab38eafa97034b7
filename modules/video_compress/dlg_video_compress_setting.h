// The modal dialog "压缩设置" (LAYOUT:dlg_video_compress_setting) in which the user sets one row
// of the video list apart from the module's options: its level (speed, balance, quality), its
// percentage (10 to 100, a slider over 0..90) and its target video bit rate, with a suggested
// bit rate that one click applies and an estimate of the output size that follows every change.
// OK writes the three values into the row and ends with 1; close and cancel write nothing and
// end with 8. A row that is queued or being compressed is never changed: OK then tells the user
// so and ends with 8.
//
// The opener keeps the row alive while the dialog runs (it holds it).
#pragma once

#include <cstdint>

#include "modules/video_compress/video_file_item.h"
#include "ui/dlg_base.h"

namespace SOUI {

class SSliderBar;

// The moving label over a percentage slider (value 0..90 for 10..100 %) inside root:
// "video_slider_tooltip_img" placed at value / 90 of the travel (in pixels), its text
// "video_slider_tooltip_text" the percentage.
void ShowPercentSliderLabel(SWindow* root, int value, int travel);

class SDlgVideoCompressSetting : public SDlgBase {
 public:
  // The row, and the bit rate (bit/s) the dialog suggests for it.
  SDlgVideoCompressSetting(CPInfoItem* row, int64_t suggestedBitRate);

  BOOL HandleEvent(EventArgs* evt) override;
  BOOL HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result, DWORD msgMapId = 0) override;

  // Handlers (public for tests that drive the dialog's controls).
  bool OnModeRadio(EventArgs* evt);
  bool OnSliderPos(EventArgs* evt);
  bool OnBitrateEdit(EventArgs* evt);
  bool OnApplySuggested(EventArgs* evt);
  bool OnOK(EventArgs* evt);

  // The values being edited.
  int64_t BitRate() const { return bitRate_; }
  int32_t Level() const { return level_; }

  static constexpr int kDesignWidth = 518;
  static constexpr int kDesignHeight = 392;

 private:
  void OnInitDialog(HWND hwnd, WPARAM wp, LPARAM lp, LRESULT& result);
  // Grows the window to its design size at its scale when it is smaller, then centres it on
  // its owner.
  void CenterOnParent();
  void ShowEstimate();
  void ShowBitRateField();
  void UpdateSliderTip();

  CPInfoItem* row_;
  int64_t suggestedBitRate_;
  int64_t bitRate_;
  int32_t level_;
  bool initialised_ = false;
  SSliderBar* slider_ = nullptr;
  SWindow* edit_ = nullptr;
};

}  // namespace SOUI
