/*
 * Builds and refreshes the image compression page's controls. InitControls looks up every control
 * by name once, fills the fast-quality and size-unit boxes, sets the header's column widths and
 * overrides a few layout attributes. Each later use null-checks its pointer, so a control missing
 * from the layout is skipped. EnableControls switches between the file list and the empty-list
 * look, RefreshList and SetStatusText carry back-end updates, and UpdateFormatWidgets copies a
 * settings record into the widgets. Every change the page makes to an option widget happens inside
 * a QuietScope, so the option handlers do not take it as user input.
 */
#include "modules/image_compress/img_part_ui.h"

#include <cstdio>

#include "app/module_list_adapter.h"
#include "core/ui_hooks.h"
#include "modules/image_compress/img_format_table.h"
#include "platform/soui/controls/sprogress.h"
#include "platform/soui/shostwnd.h"
#include "ui/controls/combobox_ex.h"
#include "ui/header_ctrl_ex.h"
#include "ui/mc_listview_ex.h"
#include "ui/wnd_helpers.h"

using namespace SOUI;

namespace {

// The mode radios and their panels, by mode.
constexpr const wchar_t* kModeRadios[] = {L"radio_cmpsValFast", L"radio_cmpsRatio", L"radio_cmpsPixel", L"radio_cmpsSize"};
// Same order as kModeRadios: index i of both arrays is mode i, so one mode number picks both the
// radio to check and the panel to show.
constexpr const wchar_t* kModePanels[] = {L"wnd_cmpsFast", L"wnd_cmpsRatio", L"wnd_cmpsPixel", L"wnd_cmpsSize"};

// "%.0f" of a single-precision value, as the size edit shows it.
SStringW WholeText(float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.0f", static_cast<double>(value));
  // Each byte is widened on its own, which works because "%.0f" yields only ASCII characters; for
  // example 199.6f becomes L"200".
  return SStringW(std::wstring(text, text + std::char_traits<char>::length(text)));
}

}  // namespace

SPartMoudleImageUi::SPartMoudleImageUi(SHostWnd* hostWnd, SCtrlPart* partWnd)
    : IModulePart(hostWnd, partWnd), fastQualityNames_(CiImgModeNames::Instance().fastQualityNames) {
  adapter_ = new CiAdapterList();
}

SPartMoudleImageUi::~SPartMoudleImageUi() {
  // Drops only this page's reference, taken by the new in the constructor.
  if (adapter_) adapter_->Release();
}

// Null when the page has no host window.
HWND SPartMoudleImageUi::GetMainWnd() { return host ? host->m_hWnd : nullptr; }

void SPartMoudleImageUi::InitControls() {
  listView_ = FindChildByName2<SMCListViewEx>(L"lv_image");
  header_ = FindChildByName2<SCtrlHeaderCtrl>(L"lv_header");
  dropArea_ = FindChildByName(L"win_image_dropall");
  dropButton_ = FindChildByName(L"btnDropfile");
  clearButton_ = FindChildByName(L"btnEmpty");
  linkHelper_ = FindChildByName(L"divLinkHelper");
  convertButton_ = FindChildByName(L"btn_img_convert");
  fastQualityBox_ = FindChildByName2<SComboBoxEx>(L"cbx_cmpsValFast");
  ratioQualityEdit_ = FindChildByName(L"edit_cmpsValRatio");
  sizeRatioEdit_ = FindChildByName(L"edit_cmpsSizeRatio");
  sizeRatioUp_ = FindChildByName(L"btn_SizeRatio_up");
  sizeRatioDown_ = FindChildByName(L"btn_SizeRatio_down");
  ratioQualityUp_ = FindChildByName(L"btn_ValRatio_up");
  ratioQualityDown_ = FindChildByName(L"btn_ValRatio_down");
  settingsPanel_ = FindChildByName(L"winImageRight");
  fileList_ = FindChildByName(L"divFileList");
  pixelWidthEdit_ = FindChildByName(L"edit_cmpsPixelWidth");
  pixelWidthUp_ = FindChildByName(L"btn_PixelWidth_up");
  pixelWidthDown_ = FindChildByName(L"btn_PixelWidth_down");
  pixelHeightEdit_ = FindChildByName(L"edit_cmpsPixelHeight");
  pixelHeightUp_ = FindChildByName(L"btn_PixelHeight_up");
  pixelHeightDown_ = FindChildByName(L"btn_PixelHeight_down");
  fileSizeEdit_ = FindChildByName(L"edit_cmpsSize");
  sizeUnitBox_ = FindChildByName2<SComboBoxEx>(L"cbbx_size_unit");

  // The options stay disabled until EnableControls(1) reports that files are present.
  if (settingsPanel_) settingsPanel_->EnableWindow(FALSE, TRUE);
  SetFileCountHeader(header_, 0);

  // Filling and selecting entries below raises change events; while quiet, the handlers ignore
  // them instead of storing the defaults over the loaded settings.
  QuietScope quiet(*this);
  if (fastQualityBox_) {
    // The item data is the quality key, which is what UpdateFormatWidgets compares with
    // fast_quality.
    for (const auto& [key, name] : fastQualityNames_) fastQualityBox_->AddString(name, 0, key);
    fastQualityBox_->SelectIndex(0);
  }
  if (sizeUnitBox_) {
    // Index 0 is KB and index 1 is MB, matching the index UpdateFormatWidgets selects.
    sizeUnitBox_->AddString(L"KB", 0, 0);
    sizeUnitBox_->AddString(L"MB", 0, 1);
    sizeUnitBox_->SelectIndex(0);
  }
  if (header_) {
    // The first column gets width 0; the other five get fixed widths.
    const int widths[] = {0, 88, 120, 105, 148, 120};
    for (int i = 0; i < 6; ++i) header_->SetItemWidth(i, widths[i]);
  }
  for (const wchar_t* badge : {L"txt_bk1", L"txt_bk2"})
    if (SWindow* w = FindChildByName(badge)) w->SetVisible(FALSE, TRUE);

  const struct {
    const wchar_t* control;
    const wchar_t* attribute;
    const wchar_t* value;
  } attributes[] = {
      {L"radio_cmpsRatio", L"pos", L"[20,0"},
      {L"radio_cmpsJPG", L"pos", L"[11,0"},
      {L"radio_cmpsPNG", L"pos", L"[11,0"},
      {L"radio_cmpsBMP", L"pos", L"[11,0"},
      {L"cbx_cmpsValFast", L"extend_left", L"8"},
      {L"cbx_cmpsValFast", L"size", L"148,28"},
      {L"cls_img_txt_cmpsRatio2", L"extend_left", L"60"},
      {L"edit_cmpsSizeRatio", L"extend_top", L"2"},
      {L"edit_cmpsSizeRatio", L"extend_left", L"19"},
      {L"lnk_cmpsSize_helper", L"size", L"-1,32"},
      {L"lnk_cmpsSize_helper", L"multiLines", L"1"},
      {L"sw_lnk_compress", L"extend_top", L"6"},
  };
  // A row whose control is not found is skipped.
  for (const auto& a : attributes)
    if (SWindow* w = FindChildByName(a.control)) w->SetAttribute(a.attribute, a.value);
}

void SPartMoudleImageUi::EnableControls(int value) {
  // Any value other than 1, not just 0, gives the empty-list look.
  const BOOL files = value == 1;
  if (files) {
    if (linkHelper_) linkHelper_->SetVisible(TRUE, TRUE);
    if (clearButton_) clearButton_->SetVisible(TRUE, TRUE);
    if (fileList_) fileList_->SetVisible(TRUE, TRUE);
    if (dropButton_) dropButton_->SetVisible(FALSE, TRUE);
    if (settingsPanel_) settingsPanel_->EnableWindow(TRUE, TRUE);
  } else {
    ShowEmptyListLook(clearButton_, fileList_, dropButton_, settingsPanel_);
  }
  // The help row of the tool bar is not offered.
  if (linkHelper_) linkHelper_->SetVisible(FALSE, TRUE);
}

void SPartMoudleImageUi::SetStatusText(const std::wstring& text) {
  if (convertButton_) convertButton_->SetWindowText(text);
}

void SPartMoudleImageUi::RefreshList(int row) {
  if (adapter_) adapter_->notifyDataSetChanged();
  // kKeepSelection refreshes the rows but leaves the current selection alone.
  if (listView_ && row != kKeepSelection) listView_->SetSelection(row, false);
}

void SPartMoudleImageUi::SetEditText(SWindow* edit, int value) {
  if (!edit) return;
  SStringW text;
  text.Format(L"%d", value);
  // Quiet only for the text change, so the edit's change handler does not store the value back.
  QuietScope quiet(*this);
  edit->SetWindowText(text);
}

void SPartMoudleImageUi::UpdateFormatWidgets(const CiImgParam& settings) {
  QuietScope quiet(*this);
  // A mode outside 0..3 leaves the radios and panels as they were.
  if (settings.mode >= 0 && settings.mode <= 3) {
    if (SWindow* radio = FindChildByName(kModeRadios[settings.mode])) radio->SetCheck(TRUE);
    for (int mode = 0; mode <= 3; ++mode)
      if (SWindow* panel = FindChildByName(kModePanels[mode])) panel->SetVisible(mode == settings.mode, TRUE);
  }

  const std::wstring& ext = settings.formatExt;
  // The comparisons are exact, so only lowercase extensions pick a format radio, and any other
  // text checks the keep-format radio.
  const wchar_t* format = L"radio_cmpsKeepFmt";
  if (ext == L"bmp") format = L"radio_cmpsBMP";
  else if (ext == L"png") format = L"radio_cmpsPNG";
  else if (ext == L"jpg" || ext == L"jpeg") format = L"radio_cmpsJPG";
  if (SWindow* radio = FindChildByName(format)) radio->SetCheck(TRUE);

  if (SListBoxEx* list = fastQualityBox_ ? fastQualityBox_->GetListBox() : nullptr) {
    for (int i = 0; i < list->GetCount(); ++i) {
      // If no entry's data matches, the box keeps its current selection.
      if (list->GetItemData(i) == static_cast<LPARAM>(settings.fast_quality)) {
        fastQualityBox_->SelectIndex(i);
        break;
      }
    }
  }
  SetEditText(ratioQualityEdit_, settings.ratio_quality);
  // Shown as a whole percent: a ratio_size of 0.75 appears as 75.
  SetEditText(sizeRatioEdit_, RatioToPercent(settings.ratio_size));
  SetEditText(pixelWidthEdit_, settings.pixel_width);
  SetEditText(pixelHeightEdit_, settings.pixel_height);

  // Example: 204800 bytes is 200 KB, which shows "200" with KB. 2097152 bytes is 2048 KB, so it
  // switches to MB and shows "2". Exactly 1024 KB already counts as MB.
  const float kilobytes = static_cast<float>(static_cast<std::uint32_t>(settings.filesize)) / 1024.0f;
  const bool megabytes = !(kilobytes < 1024.0f);
  if (fileSizeEdit_) fileSizeEdit_->SetWindowText(WholeText(megabytes ? kilobytes / 1024.0f : kilobytes));
  if (sizeUnitBox_) sizeUnitBox_->SelectIndex(megabytes ? 1 : 0);

  // The visible panel may have changed, so the part lays itself out again.
  if (part) part->RequestRelayout();
}
