// The list adapter of the PDF compression page's file list "lvPDF" (the shared module row
// adapter): a row per PDF, with its compressed size in the column "itemCompressSize".
#pragma once

#include "app/module_row_adapter.h"
#include "modules/pdf_compress/pdf_compress_controller.h"
#include "modules/pdf_compress/pdf_file_item.h"

class CPDFAdapter : public CModuleRowAdapter<CPDFFileItem, CPDFCompressController> {
 public:
  // The page's windows that show whether the list is empty, the header, and the controller of
  // the row buttons (not owned). mainWnd receives the busy overlay messages.
  CPDFAdapter(SOUI::SWindow* dropPrompt, SOUI::SWindow* clearButton, SOUI::SWindow* listContainer,
              SOUI::SWindow* settingsPanel, SOUI::SCtrlHeaderCtrl* header, CPDFCompressController* controller,
              HWND mainWnd);

 protected:
  CPDFFileItem* MakeRow(const std::wstring& path, int& code, std::wstring& reason) override;
  void FillOwnCellsLocked(CPDFFileItem& row, SOUI::SItemPanel& item) override;
};
