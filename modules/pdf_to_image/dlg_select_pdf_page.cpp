/*
 * Runs the page-range dialog. OnInitDialog finds the named controls, loads pageRange into them and
 * subscribes the handlers. Each later change (a radio, an edit losing focus, the odd/even box)
 * calls BuildRange to rewrite pageRange from the controls, then ShowSelectedCount. OnRadioClick
 * keeps the five radios exclusive by hand, and each option's input is enabled only while its radio
 * is checked. The custom edit refuses any text holding more than digits, commas and hyphens by
 * restoring the last accepted text and caret, and the apply-to-all box writes
 * CPDFPageRange::s_applyToAll as soon as it is clicked.
 */
#include "modules/pdf_to_image/dlg_select_pdf_page.h"

#include <algorithm>
#include <climits>

#include "core/ui_hooks.h"
#include "platform/soui/controls/srich_edit.h"
#include "ui/controls/combobox_ex.h"
#include "ui/controls/edit_ex.h"
#include "ui/wnd_helpers.h"

namespace SOUI {

namespace {

// Digits, the comma and the hyphen: what a custom page list may hold.
bool IsPageListText(const std::wstring& text) {
  // True for an empty string too, so clearing the custom edit is accepted.
  return std::all_of(text.begin(), text.end(), [](wchar_t c) { return (c >= L'0' && c <= L'9') || c == L',' || c == L'-'; });
}

SStringW Decimal(int32_t value) {
  SStringW text;
  text.Format(L"%d", value);
  return text;
}

}  // namespace

// OnInitDialog selects the combo item by these pointers as item data, and BuildRange compares the
// item read back with kOdd by text, so the items must carry exactly these arrays.
const wchar_t SDlgSelectPdfPage::kOdd[] = L"odd";
const wchar_t SDlgSelectPdfPage::kEven[] = L"even";

SDlgSelectPdfPage::SDlgSelectPdfPage() : SDlgBase(L"LAYOUT:dlg_select_pdf_page") {}

BOOL SDlgSelectPdfPage::HandleEvent(EventArgs* evt) {
  // The layout's own close button ends with the same code as WM_CLOSE and Cancel, so the caller
  // only tells OK apart from every other way out.
  if (evt->GetID() == EVT_CMD && evt->nameFrom == L"btn_close") {
    EndModal(IDCLOSE);
    return TRUE;
  }
  return SDlgBase::HandleEvent(evt);
}

BOOL SDlgSelectPdfPage::HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result,
                                            DWORD msgMapId) {
  if (msgMapId == 0) {
    switch (msg) {
      case WM_INITDIALOG:
        OnInitDialog(hwnd, wp, lp, result);
        return TRUE;
      case WM_CLOSE:
        EndModal(IDCLOSE);
        result = 0;
        return TRUE;
      case WM_KEYDOWN:
        // Where the caret stood before the key: a refused change puts it back there.
        if (editCustom_ && GetFocus() == editCustom_) editCustom_->GetSel(&customCaret_, nullptr);
        break;
      default:
        break;
    }
  }
  return HandleBaseMessages(hwnd, msg, wp, lp, result, msgMapId);
}

template <class Handler>
void SDlgSelectPdfPage::Connect(SWindow* w, int eventId, Handler handler) {
  // A window missing from the layout is skipped, so lookup results may be passed in unchecked; the
  // member handler is then called on this dialog through the captured pointer.
  if (w) w->SubscribeEvent(eventId, Subscriber([this, handler](EventArgs* e) { return (this->*handler)(e); }));
}

void SDlgSelectPdfPage::OnInitDialog(HWND hwnd, WPARAM wp, LPARAM lp, LRESULT& result) {
  // The handled flag is saved around the base's WM_INITDIALOG work and put back, so that work
  // leaves it as it was.
  const BOOL saved = IsMsgHandled();
  HandleBaseMessages(hwnd, WM_INITDIALOG, wp, lp, result, 0);
  SetMsgHandled(saved);
  if (SWindow* hint = FindChildByName(L"txt_pageeg")) hint->SetAttribute(L"size", L"135,34");

  Connect(FindChildByName(L"btnCancel"), EventCmd::EventID, &SDlgSelectPdfPage::OnBtnCancel);
  Connect(FindChildByName(L"btnOk"), EventCmd::EventID, &SDlgSelectPdfPage::OnBtnOk);
  radioAll_ = FindChildByName(L"radioSelectAllPage");
  radioFirstN_ = FindChildByName(L"radioSelectFirstNPage");
  radioLastN_ = FindChildByName(L"radioSelectLastNPage");
  radioOddEven_ = FindChildByName(L"radioSelectOddPage");
  radioCustom_ = FindChildByName(L"radioCustomSelectPage");
  // The order here must match the flags array below, which checks each radio by its index.
  optionRadios_ = {radioAll_, radioFirstN_, radioLastN_, radioOddEven_, radioCustom_};
  labelPageCount_ = FindChildByName(L"labelPdfPageCount");
  labelSelectedCount_ = FindChildByName(L"labelSelectedPdfPageCount");
  editFirstN_ = FindChildByName(L"editSelectFirstNPage");
  editLastN_ = FindChildByName(L"editSelectLastNPage");
  comboOddEven_ = FindChildByName2<SComboBoxEx>(L"comboSelectOddPage");
  editCustom_ = FindChildByName2<SRichEdit>(L"editCustomSelectPage");
  checkApplyToAll_ = FindChildByName(L"checkApplayToAll");

  // A count below 1 selects nothing a page list could name: it stands for the first page.
  pageRange.firstCount = std::max(pageRange.firstCount, 1);
  pageRange.lastCount = std::max(pageRange.lastCount, 1);
  Connect(editFirstN_, SEvtEditStateChanged::EventID, &SDlgSelectPdfPage::OnEditEnd);
  Connect(editLastN_, SEvtEditStateChanged::EventID, &SDlgSelectPdfPage::OnEditEnd);
  if (editFirstN_) editFirstN_->SetWindowText(Decimal(pageRange.firstCount));
  if (editLastN_) editLastN_->SetWindowText(Decimal(pageRange.lastCount));

  // EN_CHANGE notifications filter the custom text as it is typed; losing focus rebuilds the range
  // like the count edits.
  Connect(editCustom_, EventRENotify::EventID, &SDlgSelectPdfPage::OnCustomTextChange);
  Connect(editCustom_, SEvtEditStateChanged::EventID, &SDlgSelectPdfPage::OnEditEnd);
  if (editCustom_) editCustom_->SetWindowText(pageRange.customText);

  if (comboOddEven_) {
    comboOddEven_->AddString(TranslateText(L"奇数"), 0, reinterpret_cast<LPARAM>(kOdd));
    comboOddEven_->AddString(TranslateText(L"偶数"), 0, reinterpret_cast<LPARAM>(kEven));
    SelectComboItemByData(comboOddEven_, reinterpret_cast<LPARAM>(pageRange.odd ? kOdd : kEven));
  }
  Connect(comboOddEven_, EventCBSelChange::EventID, &SDlgSelectPdfPage::OnOddEvenChange);

  // Several true flags would check several radios here; BuildRange then acts on the first checked
  // in the order all, first N, last N, odd/even, custom.
  const bool flags[] = {pageRange.all, pageRange.firstN, pageRange.lastN, pageRange.oddEven, pageRange.custom};
  for (size_t i = 0; i < optionRadios_.size(); ++i) {
    Connect(optionRadios_[i], EventCmd::EventID, &SDlgSelectPdfPage::OnRadioClick);
    if (optionRadios_[i]) optionRadios_[i]->SetCheck(flags[i] ? TRUE : FALSE);
  }
  if (checkApplyToAll_) checkApplyToAll_->SetCheck(CPDFPageRange::s_applyToAll ? TRUE : FALSE);
  Connect(checkApplyToAll_, EventCmd::EventID, &SDlgSelectPdfPage::OnCheckApplyToAll);

  UpdateInputStates();
  if (labelPageCount_) labelPageCount_->SetWindowText(Decimal(pageRange.pageCount));
  ShowSelectedCount();
  result = TRUE;
}

int32_t SDlgSelectPdfPage::EditValue(SWindow* edit) {
  if (!edit) return 0;
  const std::wstring text = edit->GetWindowText().ToStd();
  // Reads only the leading digits and saturates at INT_MAX: "12a3" gives 12, "" or "-5" gives 0,
  // and "99999999999" gives 2147483647.
  int64_t value = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') break;
    value = std::min<int64_t>(value * 10 + (c - L'0'), INT_MAX);
  }
  return static_cast<int32_t>(value);
}

void SDlgSelectPdfPage::BuildRange() {
  auto checked = [](SWindow* radio) { return radio && radio->IsChecked(); };
  pageRange.all = checked(radioAll_);
  pageRange.firstN = checked(radioFirstN_);
  pageRange.lastN = checked(radioLastN_);
  pageRange.oddEven = checked(radioOddEven_);
  pageRange.custom = checked(radioCustom_);
  const int32_t pages = pageRange.pageCount;
  if (pageRange.all) {
    pageRange.selectedCount = pages;
    pageRange.rangeText = L"1-";
  } else if (pageRange.firstN) {
    // A count below 1 becomes 1, and the text is "1-N": 5 gives "1-5" with 5 pages selected,
    // whatever the PDF's page count.
    const int32_t n = std::max(EditValue(editFirstN_), 1);
    pageRange.firstCount = n;
    pageRange.selectedCount = n;
    pageRange.rangeText = L"1-" + std::to_wstring(n);
  } else if (pageRange.lastN) {
    const int32_t n = std::max(EditValue(editLastN_), 1);
    pageRange.lastCount = n;
    pageRange.selectedCount = n;
    // Last N is written as "-N-": 3 gives "-3-".
    pageRange.rangeText = L"-" + std::to_wstring(n) + L"-";
  } else if (pageRange.oddEven) {
    const int index = comboOddEven_ ? comboOddEven_->GetCurrentIndex() : -1;
    const auto* keyword =
        index >= 0 ? reinterpret_cast<const wchar_t*>(comboOddEven_->GetListBox()->GetItemData(index)) : nullptr;
    pageRange.rangeText = keyword ? keyword : L"";
    pageRange.odd = pageRange.rangeText == kOdd;
    // Odd pages round up, even pages round down: 7 pages give 4 odd or 3 even; the int64 sum keeps
    // INT_MAX pages from overflowing.
    pageRange.selectedCount = pageRange.odd ? static_cast<int32_t>((int64_t(pages) + 1) / 2) : pages / 2;
  } else if (pageRange.custom) {
    pageRange.customText = editCustom_ ? editCustom_->GetWindowText().ToStd() : std::wstring();
    const std::vector<int32_t> chosen = NormalizePageRange(pages, pageRange.customText);
    // A custom list that names no page falls back to every page, as the all option does.
    if (chosen.empty()) {
      pageRange.selectedCount = pages;
      pageRange.rangeText = L"1-";
    } else {
      pageRange.selectedCount = static_cast<int32_t>(chosen.size());
      std::wstring text;
      // The chosen pages are joined one by one with commas: pages 1, 3, 5 and 6 give "1,3,5,6".
      for (int32_t page : chosen) text += (text.empty() ? L"" : L",") + std::to_wstring(page);
      pageRange.rangeText = text;
    }
  }
}

void SDlgSelectPdfPage::UpdateInputStates() {
  auto enable = [](SWindow* input, SWindow* radio) {
    if (input) input->EnableWindow(radio && radio->IsChecked() ? TRUE : FALSE, TRUE);
  };
  enable(editFirstN_, radioFirstN_);
  enable(editLastN_, radioLastN_);
  enable(comboOddEven_, radioOddEven_);
  enable(editCustom_, radioCustom_);
}

void SDlgSelectPdfPage::ShowSelectedCount() {
  if (labelSelectedCount_) labelSelectedCount_->SetWindowText(Decimal(pageRange.selectedCount));
}

bool SDlgSelectPdfPage::OnRadioClick(EventArgs* evt) {
  // Each click unchecks every other radio, so only the clicked one stays checked.
  auto* clicked = evt ? dynamic_cast<SWindow*>(evt->sender) : nullptr;
  for (SWindow* radio : optionRadios_)
    if (radio) radio->SetCheck(radio == clicked ? TRUE : FALSE);
  UpdateInputStates();
  BuildRange();
  ShowSelectedCount();
  return true;
}

bool SDlgSelectPdfPage::OnEditEnd(EventArgs* evt) {
  auto* change = static_cast<SEvtEditStateChanged*>(evt);
  // Only the loss of focus is handled: a value being typed is not checked until the edit is left.
  if (change->bFocused) return false;
  auto* edit = dynamic_cast<SWindow*>(evt->sender);
  if (edit && (edit == editFirstN_ || edit == editLastN_)) {
    // Past the last page means every page; below 1 (also an emptied edit) the first.
    const int32_t value = std::clamp(EditValue(edit), 1, std::max(pageRange.pageCount, 1));
    edit->SetWindowText(Decimal(value));
  }
  BuildRange();
  ShowSelectedCount();
  return true;
}

bool SDlgSelectPdfPage::OnCustomTextChange(EventArgs* evt) {
  if (static_cast<EventRENotify*>(evt)->iNotify != EN_CHANGE || !editCustom_) return false;
  const std::wstring text = editCustom_->GetWindowText().ToStd();
  if (IsPageListText(text)) {
    acceptedCustomText_ = text;
    editCustom_->GetSel(&customCaret_, nullptr);
    return true;
  }
  // Refused whole (also a paste): the last accepted text, the caret where it stood.
  SEventSet* events = editCustom_->GetEventSet();
  // While the events are muted, restoring the text raises no EN_CHANGE, so this handler is not
  // re-entered by its own write.
  events->SetMute(true);
  editCustom_->SetWindowText(acceptedCustomText_);
  editCustom_->SetSel(customCaret_, customCaret_);
  events->SetMute(false);
  return true;
}

bool SDlgSelectPdfPage::OnOddEvenChange(EventArgs* evt) {
  // A selection change that the shared helper does not pass on leaves the range as it was.
  if (!SubscribeComboSelChange(evt)) return true;
  BuildRange();
  ShowSelectedCount();
  return true;
}

bool SDlgSelectPdfPage::OnCheckApplyToAll(EventArgs*) {
  // Takes effect at once, and Cancel or close does not undo it.
  CPDFPageRange::s_applyToAll = checkApplyToAll_ && checkApplyToAll_->IsChecked();
  return true;
}

bool SDlgSelectPdfPage::OnBtnOk(EventArgs*) {
  EndModal(IDOK);
  return true;
}

bool SDlgSelectPdfPage::OnBtnCancel(EventArgs*) {
  EndModal(IDCLOSE);
  return true;
}

}  // namespace SOUI
