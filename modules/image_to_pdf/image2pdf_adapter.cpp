/*
 * Builds and fills the rows of the image-to-PDF list. A path becomes a row only when its image was
 * measured. Each row's panel shows the pixel size and turns its order and start buttons on or off
 * from the row's place, its state and the merge option. The order buttons swap a row with a
 * neighbour and report both places as changed.
 */
#include "modules/image_to_pdf/image2pdf_adapter.h"

#include "core/text_util.h"
#include "platform/win32/debug_output.h"

using namespace SOUI;

CImage2PDFAdapter::CImage2PDFAdapter(SWindow* dropPrompt, SWindow* clearButton, SWindow* listContainer,
                                     SWindow* settingsPanel, SCtrlHeaderCtrl* headerCtrl,
                                     CImage2PDFController* controller, HWND mainWnd)
    : CModuleRowAdapter(dropPrompt, clearButton, listContainer, settingsPanel, controller, mainWnd) {
  header = headerCtrl;
  progressSize_ = L"148,4";  // the row template's bar
}

// The row is created, which measures the image, before the check. A row with a zero side is
// released at once, and the caller gets kUnreadableCode, kUnreadableReason and a null row.
CImage2PDFFileItem* CImage2PDFAdapter::MakeRow(const std::wstring& path, int& code, std::wstring& reason) {
  auto* row = new CImage2PDFFileItem(path);
  if (row->width > 0 && row->height > 0) return row;
  row->Release();
  code = kUnreadableCode;
  reason = kUnreadableReason;
  return nullptr;
}

void CImage2PDFAdapter::OnPanelCreated(SItemPanel& item) {
  Subscribe(item, L"btnMoveUp", &CImage2PDFAdapter::OnBtnMoveUp);
  Subscribe(item, L"btnMoveDown", &CImage2PDFAdapter::OnBtnMoveDown);
}

void CImage2PDFAdapter::FillOwnCellsLocked(CImage2PDFFileItem& row, SItemPanel& item) {
  if (SWindow* rect = item.FindChildByName(L"itemImageRect")) {
    SStringW text;
    text.Format(L"%d*%d", row.width, row.height);
    rect->SetWindowText(text);
  }
}

void CImage2PDFAdapter::FillOwnCells(CImage2PDFFileItem& row, SItemPanel& item, const ModuleRowLook*) {
  const int index = static_cast<int>(item.GetUserData());
  const int count = getCount();
  const bool running = row.state == kRowRunning;
  // Up is off for index 0 and down for index count-1, and both are off while the row runs. For
  // example, in three rows the row at index 2 has up on and down off.
  if (SWindow* up = item.FindChildByName(L"btnMoveUp")) up->EnableWindow(index > 0 && !running);
  if (SWindow* down = item.FindChildByName(L"btnMoveDown")) down->EnableWindow(index < count - 1 && !running);
  // While the whole list becomes one PDF, rows are not started one by one.
  if (SWindow* start = item.FindChildByName(L"btnLvStart"))
    start->EnableWindow(!controller_ || controller_->Settings().isoutputsinglepdf == 0);
}

bool CImage2PDFAdapter::OnBtnMoveUp(EventArgs* evt) {
  MoveRow(RowIndexOfEvent(evt), -1);
  return true;
}

bool CImage2PDFAdapter::OnBtnMoveDown(EventArgs* evt) {
  MoveRow(RowIndexOfEvent(evt), 1);
  return true;
}

void CImage2PDFAdapter::MoveRow(int index, int by) {
  // A negative index, or a swap that SwapRows refuses, changes nothing. Otherwise both positions
  // are reported as changed.
  if (index < 0 || !SwapRows(index, index + by)) return;
  OutputDebugStringW(FormatWString(L"Image to PDF: row %d moved to %d\n", index, index + by).c_str());
  notifyItemDataChanged(index);
  notifyItemDataChanged(index + by);
}
