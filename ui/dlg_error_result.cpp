/*
 * Fills and runs the failed-files dialog. Before the base sees WM_INITDIALOG, OnInitDialog styles
 * the buttons by kind, sets the texts and flattens the failure map into title and numbered file
 * rows held by the adapter. The list view asks the adapter for each row's type, height and view.
 * The adapter builds a panel from the itemtitle or itemtext template, shortens its text to the
 * cell's width and shows the full text as tooltip. Button events end the run or call the
 * service-page hook.
 */
#include "ui/dlg_error_result.h"

#include "platform/soui/controls/slistview.h"
#include "platform/soui/sapp.h"
#include "platform/soui/sxml.h"
#include "ui/wnd_helpers.h"

namespace SOUI {

namespace {

OpenServicePageHook& ServicePageHook() {
  static OpenServicePageHook hook;
  return hook;
}

// An integer attribute of a template, or of its class when the element does not carry it.
int TemplateInt(pugi::xml_node node, const char* name, int fallback) {
  if (node.attribute(name)) return ParseIntOr(XmlAttr(node, name), fallback);
  SApplication* app = SApplication::getSingletonPtr();
  const SAttrList* style = app ? app->GetStyle(XmlAttr(node, "class")) : nullptr;
  // The element's class names a style whose matching key supplies the value; with no application,
  // style or key the fallback holds.
  if (style)
    for (const auto& [key, value] : *style)
      if (key == XmlToW(name)) return ParseIntOr(value, fallback);
  return fallback;
}

}  // namespace

void SetOpenServicePageHook(OpenServicePageHook hook) { ServicePageHook() = std::move(hook); }

// ---- LVAdapterErrorResultData

int LVAdapterErrorResultData::getItemViewType(int position) {
  // Positions outside the rows count as text rows.
  return position >= 0 && position < getCount() && rows_[static_cast<size_t>(position)].title ? 0 : 1;
}

SIZE LVAdapterErrorResultData::getViewDesiredSize(int position, SItemPanel*, const RECT&) {
  // Only the height is given: 34 for title rows and 26 for file rows unless the template says
  // otherwise.
  return SIZE{0, getItemViewType(position) == 0 ? titleHeight_ : textHeight_};
}

void LVAdapterErrorResultData::InitByTemplate(pugi::xml_node xmlTemplate) {
  titleHeight_ = TemplateInt(xmlTemplate, "titleHeight", 34);
  textHeight_ = TemplateInt(xmlTemplate, "textHeight", 26);
}

void LVAdapterErrorResultData::getView(int position, SItemPanel* pItem, pugi::xml_node xmlTemplate) {
  const Row& row = rows_[static_cast<size_t>(position)];
  // The template is applied only to an empty panel; one that already has children is reused as
  // built.
  if (pItem->GetChildrenCount() == 0) pItem->InitFromXml(xmlTemplate.child(row.title ? "itemtitle" : "itemtext"));
  SWindow* text = nullptr;
  if (row.title) {
    if (SWindow* img = pItem->FindChildByName(L"img_header"))
      img->SetAttribute(L"class", export_ ? L"dlg_error_list_itemtitle_img_export" : L"dlg_error_list_itemtitle_img_import");
    text = pItem->FindChildByName(L"text_header");
  } else {
    text = pItem->FindChildByName(L"edit_txt");
    if (text)
      text->SubscribeEvent(EventSwndStateChanged::EventID,
                           Subscriber(&LVAdapterErrorResultData::OnItemStateChanged, this));
  }
  if (!text) return;
  // The cell's width decides how much of the text shows.
  pItem->SWindow::UpdateLayout();
  text->SetWindowText(EllipsizeTextToWidth(row.text, text));
  text->SetToolTipText(row.text);
}

bool LVAdapterErrorResultData::OnItemStateChanged(EventArgs* evt) {
  auto* changed = sobj_cast<EventSwndStateChanged>(evt);
  auto* text = changed ? dynamic_cast<SWindow*>(changed->sender) : nullptr;
  if (!text) return false;
  text->SetAttribute(L"class", changed->dwNewState == WndState_Hover ? L"dlg_error_list_itemedit2" : L"dlg_error_list_itemedit1");
  // Returns false whatever the new state.
  return false;
}

// ---- SDlgErrorResult

SDlgErrorResult::SDlgErrorResult(int kind, const SStringW& message, const FailureMap& failures,
                                 const SStringW& okText, const SStringW& caption)
    : SDlgBase(L"LAYOUTGLOBAL:XML_DLG_ERROR_RESULT"), kind_(kind), message_(message), okText_(okText),
      caption_(caption), failures_(failures), adapter_(new LVAdapterErrorResultData(), false) {}

SDlgErrorResult::~SDlgErrorResult() { adapter_->SetRows({}); }

BOOL SDlgErrorResult::HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result, DWORD msgMapId) {
  const BOOL saved = IsMsgHandled();
  // Runs before the base's handling, so the controls are filled before the toolkit's
  // initialisation and the DPI step.
  if (msg == WM_INITDIALOG && msgMapId == 0) OnInitDialog();
  const BOOL handled = HandleBaseMessages(hwnd, msg, wp, lp, result, msgMapId);
  SetMsgHandled(saved);
  return handled;
}

void SDlgErrorResult::OnInitDialog() {
  const bool importKind = kind_ == 0, plainExport = kind_ == 1;
  SWindow* ok = FindChildByName(L"btn_ok");
  if (ok) {
    ok->SetAttribute(L"class", importKind ? L"dlg_error_bottom_btnok_import" : L"dlg_error_bottom_btnok_export");
    // Kinds 0 and 1 get wider horizontal padding than the folder button of other kinds.
    ok->SetAttribute(L"padding", importKind || plainExport ? L"24,8,24,8" : L"16,8,16,8");
  }
  // An empty OK text takes a default chosen by kind.
  if (okText_.IsEmpty()) okText_ = importKind || plainExport ? L"确定" : L"前往导出文件夹";
  if (SWindow* logo = FindChildByName(L"imgLogo")) logo->SetVisible(FALSE, TRUE);
  SWindow* captionText = FindChildByName(L"caption_text");
  if (captionText) {
    captionText->SetAttribute(L"pos", L"[20,|0");
    captionText->SetWindowText(caption_);
  }
  if (SWindow* text = FindChildByName(L"text_message")) text->SetWindowText(message_);
  if (ok) ok->SetWindowText(okText_);
  if (SWindow* bottom = FindChildByName(L"window_bottom")) {
    bottom->RequestRelayout();
    bottom->Invalidate();
  }
  std::vector<LVAdapterErrorResultData::Row> rows;
  for (const auto& [reason, files] : failures_) {
    // Map order sorts reasons ascending; a reason with files {a, b} yields a title row, then "1.
    // a" and "2. b".
    rows.push_back({true, reason});
    int n = 0;
    for (const std::wstring& file : files) {
      SStringW line;
      line.Format(L"%d. %s", ++n, file.c_str());
      rows.push_back({false, line});
    }
  }
  adapter_->SetExport(kind_ != 0);
  adapter_->SetRows(std::move(rows));
  if (auto* list = sobj_cast<SListView>(FindChildByName(L"lv_filter"))) {
    list->SetAdapter(adapter_);
    // Without a list named lv_filter the rows stay in the adapter with nothing showing them.
    adapter_->notifyDataSetChanged();
  }
}

BOOL SDlgErrorResult::HandleEvent(EventArgs* evt) {
  if (evt->GetID() == EVT_CMD) {
    if (evt->nameFrom == L"btn_outset_close") {
      EndModal(IDCANCEL);
      return TRUE;
    }
    if (evt->nameFrom == L"btn_ok") {
      EndModal(IDOK);
      return TRUE;
    }
    if (evt->nameFrom == L"btn_customer" || evt->nameFrom == L"btn_cancel") {
      // Consumed even when no hook is installed; the dialog stays open.
      if (ServicePageHook()) ServicePageHook()(L"Tamblevort PDF File Compressor", L"pc_button");
      return TRUE;
    }
  }
  return SDlgBase::HandleEvent(evt);
}

}  // namespace SOUI
