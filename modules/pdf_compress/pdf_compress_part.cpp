/*
 * Builds the PDF compression page on top of the shared module page. The constructor restyles the
 * list header and the three option boxes, then installs the list adapter bound to the controller.
 * OnFirstInit fills the boxes from the controller's settings and subscribes their selection
 * changes. Each handler then writes the picked option straight into those settings, which the
 * controller saves when it is destroyed. ShowModelRow keeps only the level row (quick model) or
 * the ratio row (custom model) visible.
 */
#include "modules/pdf_compress/pdf_compress_part.h"

#include "app/module_ids.h"
#include "core/ui_hooks.h"
#include "ui/controls/combobox_ex.h"
#include "ui/header_ctrl_ex.h"
#include "ui/wnd_helpers.h"

using namespace SOUI;

namespace {

const ModulePageNames kNames = {kModulePdfCompress, L"PDF compression", L"PDF_compression", L"winPDFDropall", L"lvPDF",
                                L"winPDFRight",     L"btnPDFConvert",   L"批量压缩",        L"取消压缩"};

SStringW Tr(const wchar_t* text) { return TranslateText(text, L"text"); }

}  // namespace

CPDFCompressPart::CPDFCompressPart(SHostWnd* hostWnd, SCtrlPart* partWnd) : CModulePage(hostWnd, partWnd, kNames) {
  auto* header = FindChildByName2<SCtrlHeaderCtrl>(L"lvPDFHeader");
  if (header) {
    header->SetItemText(0, Tr(L"   文件名称"));
    // One width per header column, applied by index to the five columns.
    const int widths[] = {0, 84, 120, 148, 120};
    for (int i = 0; i < 5; ++i) header->SetItemWidth(i, widths[i]);
  }

  auto attr = [this](const wchar_t* name, const wchar_t* key, const wchar_t* value) {
    if (SWindow* w = FindChildByName(name)) w->SetAttribute(key, value);
  };
  PlaceDropPromptTips(part, L"tip1", L"tip2", L"tip3");
  attr(L"win_pdf_compress_mode", L"class", L"os_cls_pdf_win_title_width");
  // Each option box and its drop-down list get the page's style classes. A box missing from the
  // layout is skipped.
  const std::pair<const wchar_t*, const wchar_t*> boxes[] = {{L"cbxPDFCompressModel", L"os_cls_pdf_cbx_mode"},
                                                             {L"cbxPDFCompressLevel", L"os_cls_pdf_cbx_level"},
                                                             {L"cbxPDFCompressRatio", L"os_cls_pdf_cbx_compresssize"}};
  for (const auto& [name, cls] : boxes) {
    if (auto* box = FindChildByName2<SComboBoxEx>(name)) {
      box->SetAttribute(L"class", cls);
      if (SWindow* list = box->GetDropDownList()) list->SetAttribute(L"class", L"os_all_cls_cbx_lst_ft_12");
    }
  }

  InstallAdapter(new CPDFAdapter(FindChildByName(L"btnDropfile"), FindChildByName(L"btnEmpty"),
                                 FindChildByName(L"divFileList"), FindChildByName(L"winPDFRight"), header, &controller_,
                                 MainHwnd()));
}

void CPDFCompressPart::OnFirstInit() {
  CPDFOutParam& settings = controller_.Settings();
  if (auto* box = FindChildByName2<SComboBoxEx>(L"cbxPDFCompressLevel")) {
    box->AddString(Tr(L"高"), 0, 0);
    box->AddString(Tr(L"中"), 0, 1);
    box->AddString(Tr(L"低"), 0, 2);
    // Load has already clamped level to 0..2, so this selects one of the three entries just added.
    box->SelectIndex(settings.level);
    box->SubscribeEvent(EventCBSelChange::EventID, Subscriber([this](EventArgs* e) { return OnLevelChanged(e); }));
  }
  if (auto* box = FindChildByName2<SComboBoxEx>(L"cbxPDFCompressModel")) {
    box->AddString(Tr(L"快速压缩"), 0, 0);
    box->AddString(Tr(L"自定义压缩"), 0, 1);
    box->SelectIndex(settings.model);
    // Runs before the subscription, so the initial visibility follows the stored model without
    // firing OnModelChanged.
    ShowModelRow(settings.model);
    box->SubscribeEvent(EventCBSelChange::EventID, Subscriber([this](EventArgs* e) { return OnModelChanged(e); }));
  }
  if (auto* box = FindChildByName2<SComboBoxEx>(L"cbxPDFCompressRatio")) {
    for (int r = 10; r <= 100; r += 10) {
      SStringW text;
      text.Format(L"%d", r);
      box->AddString(text, 0, r);
    }
    box->SelectIndex(settings.ratio / 10 - 1);  // below 10 selects nothing; 55 selects "50"
    box->SubscribeEvent(EventCBSelChange::EventID, Subscriber([this](EventArgs* e) { return OnRatioChanged(e); }));
  }
  if (SWindow* help = FindChildByName(L"btnHelpCompressRatio")) {
    help->SetToolTipText(Tr(L"注: 质量参数越高,导出的文件越小,图片清晰度也会越低"));
    // The tooltip window is attached only when the page has one and a host, and the host's tooltip
    // is an SMgrTooltip. Otherwise the plain tooltip text stays.
    if (tooltip_ && host) {
      if (auto* mgr = dynamic_cast<SMgrTooltip*>(host->GetToolTip())) mgr->SetWindowTip(help, tooltip_);
    }
  }
}

// Exactly one of the two option rows is shown. The right panel is relaid out because its content
// height changes.
void CPDFCompressPart::ShowModelRow(int model) {
  if (SWindow* w = FindChildByName(L"winCompressLevel")) w->SetVisible(model == 0, TRUE);
  if (SWindow* w = FindChildByName(L"winCompressRatio")) w->SetVisible(model != 0, TRUE);
  if (SWindow* w = FindChildByName(L"winPDFRight")) w->RequestRelayout();
}

// Any index other than 0, including -1, counts as the custom model, so the visible row and the
// stored model always agree.
bool CPDFCompressPart::OnModelChanged(EventArgs* evt) {
  if (!SubscribeComboSelChange(evt)) return true;
  const int index = static_cast<EventCBSelChange*>(evt)->nCurSel;
  ShowModelRow(index == 0 ? 0 : 1);
  controller_.Settings().model = index == 0 ? 0 : 1;
  return true;
}

// Indices outside 0..2, such as -1 for no selection, leave the stored level unchanged.
bool CPDFCompressPart::OnLevelChanged(EventArgs* evt) {
  if (!SubscribeComboSelChange(evt)) return true;
  const int index = static_cast<EventCBSelChange*>(evt)->nCurSel;
  if (index >= 0 && index <= 2) controller_.Settings().level = index;
  return true;
}

// The inverse of the fill order: index 4 gives 50. Index -1 would store 0, which the next Load
// replaces by the default 50, since ratio's range starts at 1.
bool CPDFCompressPart::OnRatioChanged(EventArgs* evt) {
  if (!SubscribeComboSelChange(evt)) return true;
  controller_.Settings().ratio = static_cast<EventCBSelChange*>(evt)->nCurSel * 10 + 10;
  return true;
}
