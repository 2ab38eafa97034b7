// The list adapter of the PDF to image page's list "divListView" (the shared module row
// adapter): a row per PDF whose pages can be counted, with its page count and its page choice,
// whose button opens the page-range dialog. The file-name title sits in the page's own header
// "divFakeListHeader" (the list's header only sets the column widths).
#pragma once

#include "app/module_row_adapter.h"
#include "modules/pdf_to_image/pdf2image_controller.h"
#include "modules/pdf_to_image/pdf2image_file_item.h"

// The caption of a row's page-choice button for a choice and a page count (translated).
SOUI::SStringW PageChoiceCaption(const CPDFPageRange& choice, int32_t pageCount);

class CPDF2ImageAdapter : public CModuleRowAdapter<CPDF2ImageFileItem, CPDF2ImageController> {
 public:
  // The page's windows that show whether the list is empty, its header, and the controller of
  // the row buttons (not owned). mainWnd receives the busy overlay messages.
  CPDF2ImageAdapter(SOUI::SWindow* dropPrompt, SOUI::SWindow* clearButton, SOUI::SWindow* listContainer,
                    SOUI::SWindow* settingsPanel, SOUI::SWindow* fakeHeader, CPDF2ImageController* controller,
                    HWND mainWnd);

  // "文件名称", or "文件名称（%d）" with the row count, on the header's first cell.
  void UpdateHeaderText() override;
  // The page-choice button: the dialog on the row's choice (or the default choice while it
  // applies to all files); OK stores the result in the row, and in the default while it
  // applies to all. Every row's caption is redrawn.
  bool OnBtnSelectPage(SOUI::EventArgs* evt);

  // Refused files.
  static constexpr int kUnreadableCode = -1;
  static constexpr wchar_t kUnreadableReason[] = L"PDF解析异常";

 protected:
  CPDF2ImageFileItem* MakeRow(const std::wstring& path, int& code, std::wstring& reason) override;
  void OnPanelCreated(SOUI::SItemPanel& item) override;
  void FillOwnCellsLocked(CPDF2ImageFileItem& row, SOUI::SItemPanel& item) override;
  void FillOwnCells(CPDF2ImageFileItem& row, SOUI::SItemPanel& item, const ModuleRowLook* look) override;

 private:
  // Every row's caption into the debug log.
  void LogCaptions() const;

  SOUI::SWindow* fakeHeader_;
};
