/*
 * Builds the PDF list's rows through the shared row adapter and fills the one column specific to
 * PDFs.
 */
#include "modules/pdf_compress/pdf_adapter.h"

using namespace SOUI;

CPDFAdapter::CPDFAdapter(SWindow* dropPrompt, SWindow* clearButton, SWindow* listContainer, SWindow* settingsPanel,
                         SCtrlHeaderCtrl* headerCtrl, CPDFCompressController* controller, HWND mainWnd)
    : CModuleRowAdapter(dropPrompt, clearButton, listContainer, settingsPanel, controller, mainWnd) {
  header = headerCtrl;
}

// Makes a row for every path and leaves code and reason unset.
CPDFFileItem* CPDFAdapter::MakeRow(const std::wstring& path, int&, std::wstring&) { return new CPDFFileItem(path); }

void CPDFAdapter::FillOwnCellsLocked(CPDFFileItem& row, SItemPanel& item) {
  // Fills the cell only when the row panel has a child with that name.
  if (SWindow* compressSize = item.FindChildByName(L"itemCompressSize"))
    compressSize->SetWindowText(row.resultSizeText.GetLocked());
}
