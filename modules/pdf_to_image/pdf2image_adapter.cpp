/*
 * Fills and drives the rows of the PDF to image list. MakeRow keeps only regular files whose page
 * count is above zero. The fill methods show the page count and a caption for the row's page
 * choice, and the page button runs the page-range dialog on a held row. The header's title shows
 * the row count, and its last cell follows the list's scroll bar.
 */
#include "modules/pdf_to_image/pdf2image_adapter.h"

#include "core/text_util.h"
#include "core/ui_hooks.h"
#include "modules/pdf_to_image/dlg_select_pdf_page.h"
#include "platform/win32/debug_output.h"

using namespace SOUI;

namespace {

SStringW Tr(const wchar_t* text) { return TranslateText(text, L"text"); }

}  // namespace

SStringW PageChoiceCaption(const CPDFPageRange& choice, int32_t pageCount) {
  SStringW caption;
  // The first set flag decides, and counts are capped at the page count: a first-20 choice on a
  // 12-page PDF reads as 12 pages. With no flag set, or a custom choice with empty text, the
  // caption is the one for all pages.
  if (choice.firstN) {
    caption.Format(Tr(L"前%d页").c_str(), std::min(choice.firstCount, pageCount));
  } else if (choice.lastN) {
    caption.Format(Tr(L"后%d页").c_str(), std::min(choice.lastCount, pageCount));
  } else if (choice.oddEven) {
    caption = Tr(choice.odd ? L"奇数页" : L"偶数页");
  } else if (choice.custom && !choice.customText.empty()) {
    std::wstring normalised;
    NormalizePageRange(pageCount, choice.customText, &normalised);
    // A custom list naming no page of this PDF shows the total page count instead.
    if (normalised.empty()) caption.Format(Tr(L"自定义:共%d页").c_str(), pageCount);
    else caption.Format(Tr(L"自定义:%s").c_str(), normalised.c_str());
  } else {
    caption = Tr(L"全部");
  }
  return caption;
}

CPDF2ImageAdapter::CPDF2ImageAdapter(SWindow* dropPrompt, SWindow* clearButton, SWindow* listContainer,
                                     SWindow* settingsPanel, SWindow* fakeHeader, CPDF2ImageController* controller,
                                     HWND mainWnd)
    : CModuleRowAdapter(dropPrompt, clearButton, listContainer, settingsPanel, controller, mainWnd),
      fakeHeader_(fakeHeader) {
  progressSize_ = L"120,4";
}

void CPDF2ImageAdapter::LogCaptions() const {
  for (CPDF2ImageFileItem* row : GetRows()) {
    OutputDebugStringW(FormatWString(L"PDF to image: %s shows %s\n", row->fileName.c_str(),
                                     PageChoiceCaption(row->CurrentChoice(), row->pageCount).c_str()).c_str());
  }
}

CPDF2ImageFileItem* CPDF2ImageAdapter::MakeRow(const std::wstring& path, int& code, std::wstring& reason) {
  // Anything but a regular file (a named pipe, a socket, a device) is refused unopened:
  // Ghostscript would wait on a pipe for good.
  CPDF2ImageFileItem* row = CModuleFileRow::IsRegularFile(path) ? new CPDF2ImageFileItem(path) : nullptr;
  // A file the page counter could not read (count 0) is released and reported with the refusal
  // code and reason.
  if (row && row->pageCount > 0) return row;
  if (row) row->Release();
  code = kUnreadableCode;
  reason = kUnreadableReason;
  return nullptr;
}

void CPDF2ImageAdapter::UpdateHeaderText() {
  SWindow* title = fakeHeader_ ? fakeHeader_->GetWindow(GSW_FIRSTCHILD) : nullptr;
  if (!title) return;
  const int rows = getCount();
  SStringW text;
  if (rows == 0) text = Tr(L"文件名称");
  else text.Format(Tr(L"文件名称（%d）").c_str(), rows);
  title->SetWindowText(text);
}

void CPDF2ImageAdapter::OnPanelCreated(SItemPanel& item) {
  Subscribe(item, L"btnSelectPage", &CPDF2ImageAdapter::OnBtnSelectPage);
}

void CPDF2ImageAdapter::FillOwnCellsLocked(CPDF2ImageFileItem& row, SItemPanel& item) {
  if (SWindow* pages = item.FindChildByName(L"itemPageCount")) {
    SStringW text;
    text.Format(L"%d", row.pageCount);
    pages->SetWindowText(text);
  }
}

void CPDF2ImageAdapter::FillOwnCells(CPDF2ImageFileItem& row, SItemPanel& item, const ModuleRowLook* look) {
  // The visible header keeps its cells over the columns: its spare last cell takes the width
  // of the list's scroll bar while the bar shows.
  if (SWindow* spare = fakeHeader_ ? fakeHeader_->GetWindow(GSW_LASTCHILD) : nullptr) {
    const bool bar = list_ && list_->HasScrollBar(TRUE);
    SStringW width;
    width.Format(L"%d", bar ? list_->GetSbWidth() : 0);
    spare->SetAttribute(L"width", width);
    fakeHeader_->RequestRelayout();
  }
  if (SWindow* select = item.FindChildByName(L"btnSelectPage")) {
    select->SetWindowText(PageChoiceCaption(row.CurrentChoice(), row.pageCount));
    // Without a look the button stays enabled; otherwise it follows whether removing is allowed.
    select->EnableWindow(look ? look->removeEnabled : TRUE);
  }
}

bool CPDF2ImageAdapter::OnBtnSelectPage(EventArgs* evt) {
  CPDF2ImageFileItem* row = GetRow(RowIndexOfEvent(evt));
  if (!row) return true;
  // The dialog's loop may see the row leave the list (a stop of the whole page): the hold
  // keeps it until the dialog is done with it.
  row->Hold();
  CPDFPageRange choice = row->CurrentChoice();
  // The choice may be the shared default rather than the row's own, so it is fitted to this row's
  // page count before the dialog shows it.
  choice.FitToPageCount(row->pageCount);
  SDlgSelectPdfPage dialog;
  dialog.pageRange = choice;
  if (dialog.ShowModal(CModalDlgStack::Instance()->GetOwnerWindow()) == IDOK) {
    bool listed = false;
    {
      std::lock_guard<std::mutex> lock(row->mutex);
      // A row that left the list while the dialog was open gets nothing, and the default is left
      // untouched too.
      listed = row->listed;
      if (listed) row->pageRange = dialog.pageRange;
    }
    // s_applyToAll is read after the dialog, as its check box left it.
    if (listed && CPDFPageRange::s_applyToAll) CPDFPageRange::SetDefault(dialog.pageRange);
    OutputDebugStringW(FormatWString(L"PDF to image: pages of %s: %s, %d selected\n", row->fileName.c_str(),
                                     dialog.pageRange.rangeText.c_str(), dialog.pageRange.selectedCount).c_str());
    LogCaptions();
    // Every row is refilled, since a changed default can change every row's caption.
    notifyDataSetChanged();
  }
  row->Unhold();
  return true;
}
