/*
 * Runs the modal dialog that edits one row's video compression level and target bit rate. The
 * slider, the bit-rate field and the suggested-rate link all update bitRate_ and refresh the
 * estimated output size. The field shows kbps, while bitRate_ holds bits per second. The radio
 * buttons set level_. Nothing reaches the row until OK, which refuses while the row is active or
 * while the field holds no positive number; otherwise it writes the level, the bit rate and the
 * slider percent back.
 */
#include "modules/video_compress/dlg_video_compress_setting.h"

#include <algorithm>

#include "core/file_util.h"
#include "core/ui_hooks.h"
#include "modules/video_compress/video_out_param.h"
#include "platform/soui/controls/sslider_bar.h"
#include "platform/soui/controls/srich_edit.h"
#include "ui/dlg_tip_china.h"
#include "ui/modal_dlg_stack.h"
#include "ui/wnd_helpers.h"

namespace SOUI {

namespace {

SStringW Decimal(long long value) {
  SStringW text;
  text.Format(L"%lld", value);
  return text;
}

// The leading decimal number of a text (0 when it starts with none), as the field is read.
long long LeadingNumber(const std::wstring& text) {
  // Only leading spaces are skipped, and digits are read up to the first other character, so
  // "128k" reads 128 and "-5" reads 0. The value saturates at 999999999, so long input cannot
  // overflow.
  long long value = 0;
  size_t i = 0;
  while (i < text.size() && text[i] == L' ') ++i;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) value = std::min(value * 10 + (text[i] - L'0'), 999999999LL);
  return value;
}

}  // namespace

// Slider values run from 0 to 90 and show as 10% to 100%. The tip image moves value*travel/90
// pixels: 45 with a travel of 290 moves it 145 pixels, labelled 55%.
void ShowPercentSliderLabel(SWindow* root, int value, int travel) {
  if (!root) return;
  if (SWindow* img = root->FindChildByName(L"video_slider_tooltip_img")) {
    SStringW pos;
    pos.Format(L"%d,0", std::max(0, value * travel / 90));
    img->SetAttribute(L"pos", pos);
  }
  if (SWindow* text = root->FindChildByName(L"video_slider_tooltip_text")) {
    SStringW label;
    label.Format(L"%d%%", value + 10);
    text->SetWindowText(label);
  }
}

SDlgVideoCompressSetting::SDlgVideoCompressSetting(CPInfoItem* row, int64_t suggestedBitRate)
    : SDlgBase(L"LAYOUT:dlg_video_compress_setting"),
      row_(row),
      suggestedBitRate_(suggestedBitRate),
      bitRate_(row->targetVideoBitRate),
      level_(row->level) {}

BOOL SDlgVideoCompressSetting::HandleEvent(EventArgs* evt) {
  if (evt->GetID() == EVT_CMD) {
    if (evt->nameFrom == L"btn_close" || evt->nameFrom == L"btnCancel") {
      EndModal(IDCLOSE);
      return TRUE;
    }
    if (evt->nameFrom == L"btnOk") return OnOK(evt);
    if (evt->nameFrom == L"link_apply") return OnApplySuggested(evt);
  } else if (evt->GetID() == EVT_SLIDER_POS && evt->nameFrom == L"video_slider") {
    return OnSliderPos(evt);
  } else if (evt->GetID() == EVT_RE_NOTIFY && evt->nameFrom == L"edit_bitrate") {
    return OnBitrateEdit(evt);
  }
  // Events not matched above go to the base dialog.
  return SDlgBase::HandleEvent(evt);
}

BOOL SDlgVideoCompressSetting::HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result,
                                                   DWORD msgMapId) {
  // WM_INITDIALOG goes to OnInitDialog, which calls the base handler itself, so the message is not
  // also passed down here.
  if (msgMapId == 0 && msg == WM_INITDIALOG) {
    OnInitDialog(hwnd, wp, lp, result);
    return TRUE;
  }
  const BOOL handled = HandleBaseMessages(hwnd, msg, wp, lp, result, msgMapId);
  // After a DPI change the base handles the message first, and then the dialog recentres at its
  // design size.
  if (msgMapId == 0 && msg == WM_DPICHANGED) CenterOnParent();
  return handled;
}

void SDlgVideoCompressSetting::CenterOnParent() { CenterOnParentDpi(kDesignWidth, kDesignHeight); }

void SDlgVideoCompressSetting::OnInitDialog(HWND hwnd, WPARAM wp, LPARAM lp, LRESULT& result) {
  // The handled flag is saved and restored around the base call, so that call leaves the flag as
  // it found it.
  const BOOL saved = IsMsgHandled();
  HandleBaseMessages(hwnd, WM_INITDIALOG, wp, lp, result, 0);
  SetMsgHandled(saved);
  CenterOnParent();
  slider_ = FindChildByName2<SSliderBar>(L"video_slider");
  edit_ = FindChildByName(L"edit_bitrate");
  if (SWindow* suggested = FindChildByName(L"suggest_bitrate")) suggested->SetWindowText(Decimal(suggestedBitRate_ / 1000));
  // The row stores a percent from 10 to 100, and the slider runs 10 lower.
  if (slider_) slider_->SetValue(row_->percent - 10);
  ShowBitRateField();
  ShowEstimate();
  for (const wchar_t* name : {L"rdoVideoQuick", L"rdoVideoBlance", L"rdoVideoQuality"}) {
    if (SWindow* radio = FindChildByName(name))
      radio->SubscribeEvent(EventCmd::EventID, Subscriber([this](EventArgs* e) { return OnModeRadio(e); }));
  }
  // Any level other than speed or quality checks the balance radio.
  const wchar_t* selected = level_ == kVideoLevelSpeed     ? L"rdoVideoQuick"
                            : level_ == kVideoLevelQuality ? L"rdoVideoQuality"
                                                           : L"rdoVideoBlance";
  if (SWindow* radio = FindChildByName(selected)) radio->SetCheck(TRUE);
  DisableEditContextMenus(GetRoot());
  UpdateSliderTip();
  // OnBitrateEdit ignores notifications until this is set, so filling the field during setup
  // cannot rewrite bitRate_.
  initialised_ = true;
  if (SWindow* tip = FindChildByName(L"txt_vedio_setdlg_tip1")) tip->SetWindowText(L"Compression Ratio");
  result = TRUE;
}

void SDlgVideoCompressSetting::ShowEstimate() {
  if (SWindow* estimate = FindChildByName(L"txt_estimatedsize"))
    estimate->SetWindowText(FormatFileSize(EstimateVideoOutputBytes(bitRate_, row_->audioBitRate, row_->duration)));
}

void SDlgVideoCompressSetting::ShowBitRateField() {
  if (edit_) edit_->SetWindowText(Decimal(bitRate_ / 1000));
}

void SDlgVideoCompressSetting::UpdateSliderTip() {
  ShowPercentSliderLabel(GetRoot(), slider_ ? slider_->GetValue() : 0, 290);
}

bool SDlgVideoCompressSetting::OnModeRadio(EventArgs* evt) {
  auto* sender = evt ? dynamic_cast<SWindow*>(evt->sender) : nullptr;
  const SStringW name = sender ? sender->GetName() : SStringW();
  // A sender other than the quick or quality radio, or no sender, selects balance.
  level_ = name == L"rdoVideoQuick" ? kVideoLevelSpeed : name == L"rdoVideoQuality" ? kVideoLevelQuality : kVideoLevelBalance;
  return true;
}

bool SDlgVideoCompressSetting::OnSliderPos(EventArgs* evt) {
  const int v = static_cast<EventSliderPos*>(evt)->nPos;
  // Positions 0 to 90 give 10 to 100 percent, and any higher position is capped at 100.
  const int percent = v <= 90 ? v + 10 : 100;
  bitRate_ = TargetVideoBitRate(percent, row_->videoKbps);
  ShowEstimate();
  ShowBitRateField();
  UpdateSliderTip();
  return true;
}

bool SDlgVideoCompressSetting::OnBitrateEdit(EventArgs* evt) {
  const DWORD code = static_cast<EventRENotify*>(evt)->iNotify;
  // Only focus loss and text changes are handled, and only once the dialog has been initialised.
  if (!initialised_ || (code != EN_KILLFOCUS && code != EN_CHANGE) || !edit_) return true;
  const long long n = LeadingNumber(edit_->GetWindowText().ToStd());
  SWindow* error = FindChildByName(L"labelBitRateError");
  if (n > 0) {
    edit_->SetAttribute(L"skin", L"bkg_video_compress_edit");
    if (error) error->SetVisible(FALSE, TRUE);
    // Leaving the field with more than the source has: the source's rate (a new notification).
    if (code == EN_KILLFOCUS && n > row_->videoKbps && row_->videoKbps > 0) {
      edit_->SetWindowText(Decimal(row_->videoKbps));
      return true;
    }
    // The field is in kbps: 800 becomes 800000 bits per second.
    bitRate_ = n * 1000;
    ShowEstimate();
    // Without a source rate (an animated GIF) the slider has no share to show and stays.
    if (slider_ && row_->videoKbps > 0)
      slider_->SetValue(static_cast<int>(std::clamp<int64_t>(bitRate_ * 100 / (row_->videoKbps * 1000) - 10, 0, 90)));
  } else {
    // Zero, or no leading digit, marks the field as an error and blanks the estimate; bitRate_
    // keeps its last valid value.
    edit_->SetAttribute(L"skin", L"bkg_video_compress_edit_error");
    if (error) error->SetVisible(TRUE, TRUE);
    if (SWindow* estimate = FindChildByName(L"txt_estimatedsize")) estimate->SetWindowText(L"-- B");
  }
  // The tip follows the slider, which moved only when the rate was valid and the source rate was
  // known.
  UpdateSliderTip();
  return true;
}

bool SDlgVideoCompressSetting::OnApplySuggested(EventArgs*) {
  // Only the field and the estimate follow; the slider keeps its position.
  bitRate_ = suggestedBitRate_;
  ShowEstimate();
  ShowBitRateField();
  return true;
}

bool SDlgVideoCompressSetting::OnOK(EventArgs*) {
  // While the row is being converted its settings stay as they are: a notice is shown and the
  // dialog closes without applying anything.
  if (row_->phase == kPhaseActive) {
    SDlgTipChina box(L"提示", L"确认", L"");
    box.AddLine(L"正在执行转换操作中！");
    box.AddLine(L"请在转换完成后再执行此操作。");
    box.ShowModal(CModalDlgStack::Instance()->GetOwnerWindow());
    EndModal(IDCLOSE);
    return true;
  }
  // The field is checked again because bitRate_ may still hold an earlier value while the field
  // shows an invalid one; the dialog stays open with focus on the field.
  if (LeadingNumber(edit_ ? edit_->GetWindowText().ToStd() : std::wstring()) <= 0) {
    SDlgTipChina box(L"错误", L"确认", L"");
    box.AddLine(L"比特率参数异常，请重新输入！");
    box.ShowModal(CModalDlgStack::Instance()->GetOwnerWindow());
    if (edit_) edit_->SetFocus();
    return true;
  }
  row_->level = level_;
  row_->targetVideoBitRate = bitRate_;
  // The stored percent is the slider position plus 10, even when the rate came from the field or
  // from the suggestion link.
  row_->percent = (slider_ ? slider_->GetValue() : 0) + 10;
  EndModal(IDOK);
  return true;
}

}  // namespace SOUI
