/*
 * Builds the PDF to image page: the constructor titles the first header cell and installs the list
 * adapter bound to the controller. OnFirstInit sets the option controls from the controller's
 * settings once and wires their handlers. Each handler writes the changed option straight into
 * those settings, which is the only way controls and settings stay in step.
 */
#include "modules/pdf_to_image/pdf2image_part.h"

#include "app/module_ids.h"
#include "core/ui_hooks.h"
#include "platform/soui/controls/sradio_box.h"
#include "ui/controls/combobox_ex.h"
#include "ui/header_ctrl_ex.h"
#include "ui/wnd_helpers.h"

using namespace SOUI;

namespace {

const ModulePageNames kNames = {kModulePdfToImage, L"PDF to image", L"PDF_image", L"winDropall", L"divListView",
                                L"winParamRight",  L"btnConvert",   L"批量转换",  L"取消转换"};

SStringW Tr(const wchar_t* text) { return TranslateText(text, L"text"); }

}  // namespace

// Each entry's number becomes the combo item's data; the percent in the label is the resolution
// over 96, so 288 is 300%. All lie at or above the range table's lowest value of 48.
const CPDF2ImagePart::DpiChoice CPDF2ImagePart::kDpiChoices[5] = {
    {L"压缩品质（50%）", 48}, {L"普通品质（100%）", 96}, {L"标准品质（200%）", 192},
    {L"高清品质（300%）", 288}, {L"超清品质（400%）", 384}};

CPDF2ImagePart::CPDF2ImagePart(SHostWnd* hostWnd, SCtrlPart* partWnd) : CModulePage(hostWnd, partWnd, kNames) {
  SWindow* header = FindChildByName(L"divFakeListHeader");
  if (SWindow* title = header ? header->GetWindow(GSW_FIRSTCHILD) : nullptr) title->SetWindowText(Tr(L"文件名称"));
  InstallAdapter(new CPDF2ImageAdapter(FindChildByName(L"btnDropfile"), FindChildByName(L"btnEmpty"),
                                       FindChildByName(L"divFileList"), FindChildByName(L"winParamRight"), header,
                                       &controller_, MainHwnd()));
}

void CPDF2ImagePart::OnFirstInit() {
  CPDF2ImageOutParam& settings = controller_.Settings();
  if (SWindow* formats = FindChildByName(L"divPicFmtSwitch")) {
    // Children are counted from 1 whatever their type, so picfmt 1 (PNG) checks the second child.
    // Only radio boxes get the handler, which reads the format from the radio's user data, so
    // child order and user data must agree.
    int number = 1;
    for (SWindow* child = formats->GetWindow(GSW_FIRSTCHILD); child; child = child->GetWindow(GSW_NEXTSIBLING), ++number) {
      if (number == settings.picfmt + 1) child->SetCheck(TRUE);
      if (dynamic_cast<SRadioBox*>(child)) OnCommandOf(child, &CPDF2ImagePart::OnPicFmtRadio);
    }
  }
  if (auto* box = FindChildByName2<SComboBoxEx>(L"cbxPDFOutputDPI")) {
    for (const DpiChoice& choice : kDpiChoices) box->AddString(Tr(choice.text), 0, choice.dpi);
    SelectComboItemByData(box, settings.outputdpi);
    box->SubscribeEvent(EventCBSelChange::EventID, Subscriber([this](EventArgs* e) { return OnDpiChanged(e); }));
  }
  if (SWindow* check = FindChildByName(L"checkOutputLongPicture")) {
    check->SetCheck(settings.islongpic != 0 ? TRUE : FALSE);
    OnCommandOf(check, &CPDF2ImagePart::OnLongPictureCheck);
  }

  // The list's header only sets the column widths; the visible one follows them.
  SWindow* header = FindChildByName(L"divFakeListHeader");
  // Entry i goes to header child i+1, because the inner loop steps past the first cell i+1 times;
  // i = 0 sets the second cell to "80,-2" and the title cell keeps its size.
  const wchar_t* sizes[] = {L"80,-2", L"80,-2", L"144,-2", L"148,-2"};
  for (int i = 0; i < 4; ++i) {
    SWindow* cell = header ? header->GetWindow(GSW_FIRSTCHILD) : nullptr;
    for (int k = 0; cell && k <= i; ++k) cell = cell->GetWindow(GSW_NEXTSIBLING);
    if (cell) cell->SetAttribute(L"size", sizes[i]);
  }
  if (auto* listHeader = FindChildByName2<SCtrlHeaderCtrl>(L"divListHeader")) {
    // Six columns: the first gets width 0, and the next four repeat the fake header cells' widths.
    const int widths[] = {0, 80, 80, 144, 148, 118};
    for (int i = 0; i < 6; ++i) listHeader->SetItemWidth(i, widths[i]);
  }
  auto attr = [this](const wchar_t* name, const wchar_t* key, const wchar_t* value) {
    if (SWindow* w = FindChildByName(name)) w->SetAttribute(key, value);
  };
  attr(L"child_window", L"size", L"76,-2");
  attr(L"txt_out_type", L"pos", L"40,0");
  attr(L"checkOutputLongPicture", L"pos", L"[10,[-9");
  attr(L"txt_out_format_fatherw", L"size", L"-1,28");
  attr(L"txt_out_type_fatherw", L"size", L"-1,28");
  attr(L"txt_out_type_fatherw", L"pos", L"0,[-9");
  PlaceDropPromptTips(part, L"p2itip1", L"p2itip2", L"p2itip3");
}

bool CPDF2ImagePart::OnPicFmtRadio(EventArgs* evt) {
  if (auto* radio = evt ? dynamic_cast<SWindow*>(evt->sender) : nullptr)
    controller_.Settings().picfmt = static_cast<int32_t>(radio->GetUserData());
  return true;
}

bool CPDF2ImagePart::OnDpiChanged(EventArgs* evt) {
  // An event that SubscribeComboSelChange rejects is still reported as handled and changes
  // nothing.
  if (!SubscribeComboSelChange(evt)) return true;
  auto* box = dynamic_cast<SComboBoxEx*>(evt->sender);
  const int index = static_cast<EventCBSelChange*>(evt)->nCurSel;
  // The item data is the dpi stored by AddString in OnFirstInit, so the selected index maps
  // straight to a resolution.
  if (box && box->GetListBox()) controller_.Settings().outputdpi = static_cast<int32_t>(box->GetListBox()->GetItemData(index));
  return true;
}

bool CPDF2ImagePart::OnLongPictureCheck(EventArgs* evt) {
  if (auto* check = evt ? dynamic_cast<SWindow*>(evt->sender) : nullptr)
    controller_.Settings().islongpic = check->IsChecked() ? 1 : 0;
  return true;
}
