// The modal dialog "页码选择" (LAYOUT:dlg_select_pdf_page) in which the user chooses which pages
// of one PDF become images: all pages, the first N, the last N, the odd or the even pages, or a
// custom list such as "1,3,5-7". It shows the PDF's page count and how many pages the choice
// selects, and offers "应用至全部文件", which switches the process-wide default choice on or off at
// once (whether or not the dialog is confirmed).
//
// The caller fills pageRange (fitted to the PDF's page count) before the dialog runs and reads
// it after the dialog ended with 1 (OK); the end code is 8 when it was closed in any other way.
// The dialog never touches a row.
#pragma once

#include <string>
#include <vector>

#include "modules/pdf_to_image/pdf_page_range.h"
#include "ui/dlg_base.h"

namespace SOUI {

class SComboBoxEx;
class SRichEdit;

class SDlgSelectPdfPage : public SDlgBase {
 public:
  SDlgSelectPdfPage();

  BOOL HandleEvent(EventArgs* evt) override;
  BOOL HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result, DWORD msgMapId = 0) override;

  // The choice being edited; its pageCount is the PDF's page count.
  CPDFPageRange pageRange;

  // Rebuilds pageRange from the controls: the five choice flags from the radios, then the
  // first checked radio decides the selected count and the range text.
  void BuildRange();
  // Each option's input is enabled exactly while its radio is checked.
  void UpdateInputStates();
  void ShowSelectedCount();

  // Handlers (public for tests that drive the dialog's controls).
  bool OnRadioClick(EventArgs* evt);
  bool OnEditEnd(EventArgs* evt);
  bool OnCustomTextChange(EventArgs* evt);
  bool OnOddEvenChange(EventArgs* evt);
  bool OnCheckApplyToAll(EventArgs* evt);
  bool OnBtnOk(EventArgs* evt);
  bool OnBtnCancel(EventArgs* evt);

  // The keywords the odd/even box carries as item data.
  static const wchar_t kOdd[];
  static const wchar_t kEven[];

 private:
  void OnInitDialog(HWND hwnd, WPARAM wp, LPARAM lp, LRESULT& result);
  // The decimal value of an edit's text, 0 when it holds none.
  static int32_t EditValue(SWindow* edit);
  template <class Handler>
  void Connect(SWindow* w, int eventId, Handler handler);

  std::wstring acceptedCustomText_;
  int customCaret_ = 0;
  SWindow* radioAll_ = nullptr;
  SWindow* radioFirstN_ = nullptr;
  SWindow* radioLastN_ = nullptr;
  SWindow* radioOddEven_ = nullptr;
  SWindow* radioCustom_ = nullptr;
  std::vector<SWindow*> optionRadios_;  // all, first N, last N, odd/even, custom
  SWindow* labelPageCount_ = nullptr;
  SWindow* labelSelectedCount_ = nullptr;
  SWindow* editFirstN_ = nullptr;
  SWindow* editLastN_ = nullptr;
  SComboBoxEx* comboOddEven_ = nullptr;
  SRichEdit* editCustom_ = nullptr;
  SWindow* checkApplyToAll_ = nullptr;
};

}  // namespace SOUI
