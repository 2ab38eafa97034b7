/*
 * Builds the video compression page on the shared module page: it wires the list adapter to the
 * controller, shows and edits the level, percentage and output format kept in the controller's
 * settings, and filters and accepts imported files. The radios and the slider write the settings
 * directly. Level and percentage are also copied into each row whose phase is idle or finished, so
 * queued and running rows keep what they started with. The slider holds the percentage less 10 and
 * sits at 0 with a disabled skin while the list is empty. Its label follows the thumb, but
 * settings and rows change only when the button is released.
 */
#include "modules/video_compress/video_part.h"

#include "app/file_types.h"
#include "app/module_ids.h"
#include "modules/video_compress/dlg_video_compress_setting.h"
#include "core/path_util.h"
#include "core/ui_hooks.h"
#include "platform/soui/controls/sslider_bar.h"
#include "platform/win32/debug_output.h"
#include "ui/header_ctrl_ex.h"
#include "ui/wnd_helpers.h"

using namespace SOUI;

namespace {

const ModulePageNames kNames = {kModuleVideoCompress, L"Video compression", L"Video_compression", L"winVideoDropall",
                                L"lv_video",          L"winVideoRight",     L"btn_convert",       L"批量压缩",
                                L"取消压缩"};

// Looks the text up in the language table's "text" section, as the tooltip and other visible
// strings here do.
SStringW Tr(const wchar_t* text) { return TranslateText(text, L"text"); }

// The level of a radio by its name: speed, quality, or balance for any other.
int32_t LevelOfRadio(const SStringW& name) {
  // Any name but the two below counts as balance, including "rdoVideoBlance" and the empty name
  // that OnLevelRadio passes when the sender is not a window.
  if (name == L"rdoVideoQuick") return kVideoLevelSpeed;
  if (name == L"rdoVideoQuality") return kVideoLevelQuality;
  return kVideoLevelBalance;
}

}  // namespace

CVVideoCompressPart::CVVideoCompressPart(SHostWnd* hostWnd, SCtrlPart* partWnd) : CModulePage(hostWnd, partWnd, kNames) {
  // The right-hand panel, children included, starts disabled.
  if (SWindow* right = FindChildByName(L"winVideoRight")) right->EnableWindow(FALSE, TRUE);
  auto* header = FindChildByName2<SCtrlHeaderCtrl>(L"lv_video_header");
  // The adapter gets the drop, empty and list windows, the right panel, the header, the controller
  // and the main window handle.
  InstallAdapter(new CPCompressAdapter(FindChildByName(L"btnDropfile"), FindChildByName(L"btnEmpty"),
                                       FindChildByName(L"divFileList"), FindChildByName(L"winVideoRight"), header,
                                       &controller_, MainHwnd()));
  adapter_->UpdateHeaderText();
}

void CVVideoCompressPart::OnPartInit() {
  // The slider is looked up before the base's init runs, so that any override reached from it
  // already finds slider_ set.
  slider_ = FindChildByName2<SSliderBar>(L"video_slider");
  CModulePage::OnPartInit();
  ShowSliderState();
}

void CVVideoCompressPart::RefreshListState() {
  CModulePage::RefreshListState();
  ShowSliderState();
}

void CVVideoCompressPart::OnFirstInit() {
  const CVVideoOutParam& settings = controller_.Settings();
  // Each level radio is checked only when its level equals the saved one, so at most one is
  // checked; a saved level outside 0..2 leaves all three unchecked.
  for (const wchar_t* name : {L"rdoVideoQuick", L"rdoVideoBlance", L"rdoVideoQuality"}) {
    SWindow* radio = FindChildByName(name);
    if (!radio) continue;
    radio->SetCheck(LevelOfRadio(name) == settings.compresslevel ? TRUE : FALSE);
    OnCommandOf(radio, &CVVideoCompressPart::OnLevelRadio);
  }
  if (SWindow* radio = FindChildByName(L"rdoMP4")) {
    radio->SetCheck(settings.OutputFormat == kVideoFormatMp4 ? TRUE : FALSE);
    OnCommandOf(radio, &CVVideoCompressPart::OnFormatRadio);
  }
  // Any saved format but MP4 checks the source radio, matching a mission's rule that only
  // kVideoKeepFormat keeps the source container.
  if (SWindow* radio = FindChildByName(L"rdoSourceFormat")) {
    radio->SetCheck(settings.OutputFormat != kVideoFormatMp4 ? TRUE : FALSE);
    OnCommandOf(radio, &CVVideoCompressPart::OnFormatRadio);
  }
  if (slider_) {
    slider_->SubscribeEvent(EventSliderPos::EventID, Subscriber([this](EventArgs* e) { return OnSliderPos(e); }));
    slider_->SubscribeEvent(EventLButtonUp::EventID, Subscriber([this](EventArgs* e) { return OnSliderChanged(e); }));
  }
  if (SWindow* help = FindChildByName(L"btn_title_help_pixel")) {
    if (tooltip_ && host) {
      if (auto* manager = dynamic_cast<SMgrTooltip*>(host->GetToolTip())) manager->SetWindowTip(help, tooltip_);
    }
    help->SetToolTipText(Tr(L"部分格式暂不支持源格式导出，将默认导出为MP4格式"));
  }
  if (auto* header = FindChildByName2<SCtrlHeaderCtrl>(L"lv_video_header")) {
    // Seven columns; a width of 0 hides column 0.
    const int widths[] = {0, 72, 120, 80, 100, 140, 150};
    for (int i = 0; i < 7; ++i) header->SetItemWidth(i, widths[i]);
  }
}

void CVVideoCompressPart::ShowSliderState() {
  if (!slider_) return;
  const bool rows = RowCount() > 0;
  // With no rows the slider shows its disabled skin and sits at 0, and its label is hidden. With
  // rows it shows the saved percentage less 10, e.g. 60 appears as 50.
  slider_->SetAttribute(L"bkgndSkin", rows ? L"img_compressset" : L"img_CompressSet_disable");
  slider_->SetValue(rows ? controller_.Settings().compresspercent - 10 : 0);
  if (SWindow* label = FindChildByName(L"video_slider_tooltip_img")) label->SetVisible(rows ? TRUE : FALSE, TRUE);
  UpdateSliderTip();
}

void CVVideoCompressPart::UpdateSliderTip() { ShowPercentSliderLabel(part, slider_ ? slider_->GetValue() : 0, 226); }

bool CVVideoCompressPart::OnSliderPos(EventArgs*) {
  UpdateSliderTip();
  return true;
}

bool CVVideoCompressPart::OnSliderChanged(EventArgs*) {
  // With no slider or no rows nothing changes and the event is not marked handled.
  if (!slider_ || RowCount() == 0) return false;
  CVVideoOutParam& settings = controller_.Settings();
  // The inverse of ShowSliderState's offset: a slider value of 50 saves 60 percent.
  settings.compresspercent = slider_->GetValue() + 10;
  for (CPInfoItem* row : adapter_->GetRows()) {
    const int32_t phase = row->phase;
    // Queued and running rows keep the percentage and target bit rate they started with.
    if (phase != kPhaseIdle && phase != kPhaseFinished) continue;
    row->percent = settings.compresspercent;
    // The target bit rate is recomputed from the row's own source video rate, so each row gets its
    // own target for the same percentage.
    row->targetVideoBitRate = TargetVideoBitRate(settings.compresspercent, row->videoKbps);
  }
  OutputDebugStringW(FormatWString(L"Video: percentage %d%%\n", settings.compresspercent).c_str());
  RefreshList();
  return false;
}

bool CVVideoCompressPart::OnLevelRadio(EventArgs* evt) {
  auto* radio = evt ? dynamic_cast<SWindow*>(evt->sender) : nullptr;
  // A null event or sender gives the empty name, which selects balance.
  const int32_t level = LevelOfRadio(radio ? radio->GetName() : SStringW());
  controller_.Settings().compresslevel = level;
  for (CPInfoItem* row : adapter_->GetRows()) {
    const int32_t phase = row->phase;
    // Only idle and finished rows take the new level; the list is not redrawn here, unlike after a
    // slider change.
    if (phase == kPhaseIdle || phase == kPhaseFinished) row->level = level;
  }
  OutputDebugStringW(FormatWString(L"Video: level %d\n", level).c_str());
  return true;
}

bool CVVideoCompressPart::OnFormatRadio(EventArgs* evt) {
  auto* radio = evt ? dynamic_cast<SWindow*>(evt->sender) : nullptr;
  controller_.Settings().OutputFormat =
      radio && radio->GetName() == L"rdoSourceFormat" ? kVideoKeepFormat : kVideoFormatMp4;
  return true;
}

std::vector<COMDLG_FILTERSPEC> CVVideoCompressPart::ImportFilters() {
  // Built once per process from the format table.
  static std::wstring allPatterns, allName;
  // COMDLG_FILTERSPEC holds only pointers, so the texts these rows point into must outlive every
  // returned vector; the static storage keeps them alive for the process.
  static const std::vector<FileFilterSpec> specs =
      BuildVideoFileFilters(kVideoFileTypes, kVideoFileTypeCount, allPatterns, allName);
  std::vector<COMDLG_FILTERSPEC> filters;
  for (const FileFilterSpec& row : specs) filters.push_back({row.first, row.second});
  return filters;
}

bool CVVideoCompressPart::AddImportedFile(const std::wstring& path, std::wstring& reason) {
  // An unsupported file is refused with the adapter's shared reason text and never reaches the
  // adapter.
  if (!IsSupportedInputVideo(path)) {
    reason = CPCompressAdapter::kUnsupportedReason;
    return false;
  }
  return adapter_->AddFile(path, reason);
}

void CVVideoCompressPart::OnRowFinished(WPARAM wp) {
  // wParam carries the finished row itself; its result, error and both extensions go to the shared
  // result record before the list is redrawn.
  auto* row = reinterpret_cast<CPInfoItem*>(wp);
  RecordRowResult(row->resultKind, row->filePath, row->errorCode, row->errorText.get(),
                  GetExtension(row->outputPath.get()), row->extension);
  RefreshList();
}
