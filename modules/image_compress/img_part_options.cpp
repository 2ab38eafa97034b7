// The option widgets of the image compression page: each moves its value into the back end's
// working settings (and at once into the persisted record), within the limits of its edit, and
// keeps the arrow buttons in step. A value the page shows itself is never taken for the user's
// (the handlers ignore what QuietScope covers). Every handler leaves the event unhandled.
#include <algorithm>
#include <cstdlib>
#include <functional>

#include "app/app_messages.h"
#include "app/module_page_shared.h"
#include "core/text_util.h"
#include "core/ui_hooks.h"
#include "modules/image_compress/bll_main.h"
#include "modules/image_compress/img_part_controller.h"
#include "platform/soui/controls/sradio_box.h"
#include "platform/soui/controls/srich_edit.h"
#include "platform/win32/debug_output.h"
#include "platform/win32/message.h"
#include "ui/controls/combobox_ex.h"
#include "ui/tooltips.h"
#include "ui/wnd_helpers.h"

using namespace SOUI;

namespace {

// The largest values of the percent, pixel and megabyte entries. The megabyte limit is applied
// only in StoreFileSize.
constexpr int kMaxPercent = 100;
constexpr int kMaxPixels = 49999;
constexpr int kMaxMegabytes = 4095;

CiFileArgCmps& Settings() { return CiBllMain::GetInstance()->Settings(); }

// The integer at the start of a window's text (0 for none).
int LeadingInt(SWindow* w) { return w ? static_cast<int>(std::wcstol(w->GetWindowText().c_str(), nullptr, 10)) : 0; }

void Enable(SWindow* w, bool enabled) {
  if (w) w->EnableWindow(enabled ? TRUE : FALSE, TRUE);
}

// True only for a rich-edit notification with EN_CHANGE, so other notifications from the same edit
// are ignored by the handlers.
bool IsChange(EventArgs* evt) {
  auto* notify = evt ? sobj_cast<EventRENotify>(evt) : nullptr;
  return notify && notify->iNotify == EN_CHANGE;
}

// The data value of a radio that raised the event; false for any other sender.
bool RadioData(EventArgs* evt, int& data) {
  auto* radio = evt ? sobj_cast<SRadioBox>(evt->sender) : nullptr;
  if (!radio) return false;
  // The radio's user data is its value, cast through LONG_PTR down to int.
  data = static_cast<int>(static_cast<LONG_PTR>(radio->GetUserData()));
  return true;
}

}  // namespace

// The window pointers are the page's members and may be null; store writes a value into the back
// end's settings.
struct SPartMoudleImageController::NumberOption {
  SWindow* edit;
  SWindow* up;
  SWindow* down;
  int max;
  std::function<void(int)> store;
};

// 0 is the quality percent, 1 the size ratio percent, 2 the pixel width and 3 the pixel height;
// any other index gives the height.
SPartMoudleImageController::NumberOption SPartMoudleImageController::Number(int which) {
  switch (which) {
    case 0:
      return {ratioQualityEdit_, ratioQualityUp_, ratioQualityDown_, kMaxPercent,
              [](int v) { Settings().SetRatioQuality(v); }};
    case 1:
      // The size ratio is stored as a fraction: 50 becomes 0.5.
      return {sizeRatioEdit_, sizeRatioUp_, sizeRatioDown_, kMaxPercent, [](int v) { Settings().SetRatioSize(v / 100.0); }};
    case 2:
      return {pixelWidthEdit_, pixelWidthUp_, pixelWidthDown_, kMaxPixels, [](int v) { Settings().SetPixelWidth(v); }};
    default:
      return {pixelHeightEdit_, pixelHeightUp_, pixelHeightDown_, kMaxPixels,
              [](int v) { Settings().SetPixelHeight(v); }};
  }
}

bool SPartMoudleImageController::StepNumber(const NumberOption& number, EventArgs* evt) {
  if (IsQuiet()) return false;
  auto* sender = evt ? sobj_cast<SWindow>(evt->sender) : nullptr;
  int value = LeadingInt(number.edit);
  // The sender sets the direction; any other sender leaves the value as it was read and only
  // re-syncs the arrows and stores it.
  if (sender && sender == number.up) ++value;
  else if (sender && sender == number.down) --value;
  // Above 0, the up arrow is enabled only below the maximum. At 0 or below, up is enabled and down
  // is disabled. Example: a step to 100 with maximum 100 disables up and keeps down enabled.
  if (value > 0) {
    Enable(number.up, value < number.max);
    Enable(number.down, true);
  } else {
    Enable(number.up, true);
    Enable(number.down, false);
  }
  // The arrows may go down to 0; typing cannot.
  if (value >= 0 && value <= number.max) {
    number.store(value);
    SetEditText(number.edit, value);
  }
  // Logged even when the step left the range and nothing was stored; for example, 101 or -1 leaves
  // both the settings and the edit unchanged.
  LogSettings(L"step");
  return false;
}

bool SPartMoudleImageController::NumberEdited(const NumberOption& number, EventArgs* evt) {
  if (IsQuiet() || !IsChange(evt)) return false;
  const int value = LeadingInt(number.edit);
  // The arrows follow the value as typed, before it is clamped.
  Enable(number.up, value < number.max);
  Enable(number.down, value > 0);
  // A typed value is kept within 1 to max: 0 or an empty edit stores 1, and 60000 pixels stores
  // 49999.
  const int kept = std::clamp(value, 1, number.max);
  number.store(kept);
  // Only a clamped value is written back, and End then moves the caret to the end of the new text.
  // If that raises another change, the value is already in range and is not rewritten.
  if (kept != value && number.edit) {
    SetEditText(number.edit, kept);
    number.edit->SSendMessage(WM_KEYDOWN, VK_END, 0);
  }
  LogSettings(L"typed");
  return false;
}

bool SPartMoudleImageController::OnBtnValRatioStep(EventArgs* evt) { return StepNumber(Number(0), evt); }
bool SPartMoudleImageController::OnValRatioEditChange(EventArgs* evt) { return NumberEdited(Number(0), evt); }
bool SPartMoudleImageController::OnBtnSizeRatioStep(EventArgs* evt) { return StepNumber(Number(1), evt); }
bool SPartMoudleImageController::OnSizeRatioEditChange(EventArgs* evt) { return NumberEdited(Number(1), evt); }
bool SPartMoudleImageController::OnBtnPixelWidthStep(EventArgs* evt) { return StepNumber(Number(2), evt); }
bool SPartMoudleImageController::OnPixelWidthEditChange(EventArgs* evt) { return NumberEdited(Number(2), evt); }
bool SPartMoudleImageController::OnBtnPixelHeightStep(EventArgs* evt) { return StepNumber(Number(3), evt); }
bool SPartMoudleImageController::OnPixelHeightEditChange(EventArgs* evt) { return NumberEdited(Number(3), evt); }

void SPartMoudleImageController::StoreFileSize() {
  // Text that is not a number reads as 0, and a negative result stores 0 bytes.
  float value = fileSizeEdit_ ? static_cast<float>(std::wcstod(fileSizeEdit_->GetWindowText().c_str(), nullptr)) : 0.f;
  float bytes = 0.f;
  // Unit index 0 multiplies by 1024. Any other index multiplies by 1048576, after capping the
  // value at 4095. Example: 2.5 gives 2621440 bytes.
  if (sizeUnitBox_ && sizeUnitBox_->GetCurrentIndex() != 0) {
    if (value > kMaxMegabytes) {
      value = kMaxMegabytes;
      // The capped text is written under QuietScope, so the change it raises is not taken for
      // typing.
      QuietScope quiet(*this);
      if (fileSizeEdit_) fileSizeEdit_->SetWindowText(FormatWString(L"%.0f", static_cast<double>(value)));
    }
    bytes = value * 1048576.0f;
  } else {
    bytes = value * 1024.0f;
  }
  // 4095 times 1048576 is 4293918720, which still fits in 32 bits.
  Settings().SetFileSize(static_cast<std::uint32_t>(std::max(bytes, 0.f)));
  if (fileSizeEdit_) fileSizeEdit_->SSendMessage(WM_KEYDOWN, VK_END, 0);
  LogSettings(L"size");
}

bool SPartMoudleImageController::OnFileSizeEditChange(EventArgs* evt) {
  if (!IsQuiet() && IsChange(evt)) StoreFileSize();
  return false;
}

bool SPartMoudleImageController::OnSizeUnitChange(EventArgs* evt) {
  if (IsQuiet() || !SubscribeComboSelChange(evt)) return false;
  StoreFileSize();
  return false;
}

bool SPartMoudleImageController::OnRadioFormat(EventArgs* evt) {
  int data = 0;
  if (IsQuiet() || !RadioData(evt, data)) return false;
  static const wchar_t* const kFormats[] = {L"keepfmt", L"jpg", L"png", L"bmp"};
  // Radio data 0 to 3 picks the format name; any other value falls back to "jpg".
  Settings().SetOutputFormat(data >= 0 && data <= 3 ? kFormats[data] : L"jpg");
  UpdateFormatWidgets(Settings().working);
  LogSettings(L"format");
  return false;
}

bool SPartMoudleImageController::OnRadioMode(EventArgs* evt) {
  int mode = 0;
  if (IsQuiet() || !RadioData(evt, mode)) return false;
  CiFileArgCmps& settings = Settings();
  // Choosing the current mode again does nothing, not even a log line.
  if (mode == settings.working.mode) return false;
  settings.working.mode = mode;
  // Mode and fast quality are written to working directly, so they are copied to the persisted
  // record here.
  settings.CopyWorkingToPersisted();
  UpdateFormatWidgets(settings.working);
  LogSettings(L"mode");
  return false;
}

bool SPartMoudleImageController::OnFastQualityChange(EventArgs* evt) {
  if (IsQuiet() || !SubscribeComboSelChange(evt) || !fastQualityBox_) return false;
  SListBoxEx* list = fastQualityBox_->GetListBox();
  const int index = fastQualityBox_->GetCurrentIndex();
  if (!list || index < 0) return false;
  // The item data of the selected entry is the quality value that is stored.
  const int quality = static_cast<int>(list->GetItemData(index));
  CiFileArgCmps& settings = Settings();
  if (quality != settings.working.fast_quality) {
    settings.working.fast_quality = quality;
    settings.CopyWorkingToPersisted();
  }
  LogSettings(L"fast");
  return false;
}

bool SPartMoudleImageController::OnOutDirSelChanging(EventArgs* evt) {
  auto* box = evt ? sobj_cast<SComboBoxEx>(evt->sender) : nullptr;
  if (!box) return false;
  // "自定义目录" asks for a folder (1233); the choice to go back to stays until it answered.
  OnOutputDirChanged(box->GetCurrentIndex(), Settings().working.outputType, outputChoice_, FindChildByName(L"btn_opendir"),
                     GetMainWnd(), [this] { RefreshOutDirCombo(); });
  LogSettings(L"output");
  return false;
}

void SPartMoudleImageController::SubscribeOptions() {
  using Handler = bool (SPartMoudleImageController::*)(EventArgs*);
  // Binds in the same way as OnPartInit's command helper, but takes an event id for each widget.
  auto subscribe = [this](const wchar_t* name, DWORD event, Handler handler) {
    if (SWindow* w = FindChildByName(name))
      w->SubscribeEvent(event, Subscriber([this, handler](EventArgs* e) { return (this->*handler)(e); }));
  };
  for (const wchar_t* radio : {L"radio_cmpsKeepFmt", L"radio_cmpsJPG", L"radio_cmpsPNG", L"radio_cmpsBMP"})
    subscribe(radio, EventCmd::EventID, &SPartMoudleImageController::OnRadioFormat);
  for (const wchar_t* radio : {L"radio_cmpsValFast", L"radio_cmpsRatio", L"radio_cmpsPixel", L"radio_cmpsSize"})
    subscribe(radio, EventCmd::EventID, &SPartMoudleImageController::OnRadioMode);
  subscribe(L"cbx_cmpsValFast", EventCBSelChange::EventID, &SPartMoudleImageController::OnFastQualityChange);
  const struct {
    const wchar_t* edit;
    const wchar_t* up;
    const wchar_t* down;
    Handler step;
    Handler edited;
  } numbers[] = {
      {L"edit_cmpsValRatio", L"btn_ValRatio_up", L"btn_ValRatio_down", &SPartMoudleImageController::OnBtnValRatioStep,
       &SPartMoudleImageController::OnValRatioEditChange},
      {L"edit_cmpsSizeRatio", L"btn_SizeRatio_up", L"btn_SizeRatio_down", &SPartMoudleImageController::OnBtnSizeRatioStep,
       &SPartMoudleImageController::OnSizeRatioEditChange},
      {L"edit_cmpsPixelWidth", L"btn_PixelWidth_up", L"btn_PixelWidth_down",
       &SPartMoudleImageController::OnBtnPixelWidthStep, &SPartMoudleImageController::OnPixelWidthEditChange},
      {L"edit_cmpsPixelHeight", L"btn_PixelHeight_up", L"btn_PixelHeight_down",
       &SPartMoudleImageController::OnBtnPixelHeightStep, &SPartMoudleImageController::OnPixelHeightEditChange},
  };
  // Both arrows of a number share one step handler, which tells them apart by sender.
  for (const auto& n : numbers) {
    subscribe(n.up, EventCmd::EventID, n.step);
    subscribe(n.down, EventCmd::EventID, n.step);
    subscribe(n.edit, EventRENotify::EventID, n.edited);
  }
  subscribe(L"edit_cmpsSize", EventRENotify::EventID, &SPartMoudleImageController::OnFileSizeEditChange);
  subscribe(L"cbbx_size_unit", EventCBSelChange::EventID, &SPartMoudleImageController::OnSizeUnitChange);
  // The output box is handled while its selection is changing, before the new entry settles.
  subscribe(L"cbx_outdir", EventCBSelChanging::EventID, &SPartMoudleImageController::OnOutDirSelChanging);
}

void SPartMoudleImageController::SetUpHelpAndArrows() {
  // A help tooltip is attached only when both the manager and helpTooltip_ exist; the tip text is
  // set either way.
  auto* manager = host ? dynamic_cast<SMgrTooltip*>(host->GetToolTip()) : nullptr;
  const struct {
    const wchar_t* button;
    const wchar_t* tip;
  } helps[] = {
      {L"btn_helpVal", L"范围：1－100，压缩强度越高，导出的文件越小，图片清晰度也会越低"},
      {L"btn_helpRatio", L"范围：1－100，输入值后会按当前宽高进行比例换算，并进行压缩"},
      {L"btn_title_help_pixel", L"部分格式暂不支持原格式导出，将默认导出为JPG格式"},
      {L"btn_helpSize", L"图片格式为JPG格式时效果最佳"},
  };
  for (const auto& h : helps) {
    SWindow* button = FindChildByName(h.button);
    if (!button) continue;
    if (manager && helpTooltip_) manager->SetWindowTip(button, helpTooltip_);
    button->SetToolTipText(TranslateText(h.tip, L"text"));
  }
  // Quality and size ratio: up is enabled only below 100, and down only above 0.
  for (int which : {0, 1}) {
    const NumberOption n = Number(which);
    const int value = LeadingInt(n.edit);
    Enable(n.up, value < n.max);
    Enable(n.down, value > 0);
  }
  // Width and height: up is enabled while the value is below 49999, and down only above 0.
  for (int which : {2, 3}) {
    const NumberOption n = Number(which);
    const int value = LeadingInt(n.edit);
    Enable(n.up, value <= 0 || value < n.max);
    Enable(n.down, value > 0);
  }
}

void SPartMoudleImageController::LogSettings(const wchar_t* what) {
  const CiImgParam& p = Settings().working;
  OutputDebugStringW(FormatWString(L"Image compression: %s: mode %d, format %s, fast %d, quality %d, scale %d, "
                                   L"width %d, height %d, size %u, output %d\n",
                                   what, p.mode, p.formatExt.c_str(), p.fast_quality, p.ratio_quality,
                                   RatioToPercent(p.ratio_size), p.pixel_width, p.pixel_height, p.filesize,
                                   p.outputType)
                         .c_str());
}
