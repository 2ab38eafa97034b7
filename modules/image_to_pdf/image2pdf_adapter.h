// The list adapter of the image-to-PDF page's list "divListView" (the shared module row
// adapter): a row per image that can be measured, with its pixel size, and the order buttons.
// The order of the rows is the order of the pages of a merged PDF, which is why rows move up
// and down; a merge already running keeps the order it started with (it works on its own held
// copy of the list), one still queued takes the order its run starts with.
#pragma once

#include "app/module_row_adapter.h"
#include "modules/image_to_pdf/image2pdf_controller.h"
#include "modules/image_to_pdf/image2pdf_file_item.h"

class CImage2PDFAdapter : public CModuleRowAdapter<CImage2PDFFileItem, CImage2PDFController> {
 public:
  // The page's windows that show whether the list is empty, the list's header, and the
  // controller of the row buttons (not owned). mainWnd receives the busy overlay messages.
  CImage2PDFAdapter(SOUI::SWindow* dropPrompt, SOUI::SWindow* clearButton, SOUI::SWindow* listContainer,
                    SOUI::SWindow* settingsPanel, SOUI::SCtrlHeaderCtrl* header, CImage2PDFController* controller,
                    HWND mainWnd);

  // The order buttons: the row changes place with its neighbour above or below; nothing at
  // either end of the list.
  bool OnBtnMoveUp(SOUI::EventArgs* evt);
  bool OnBtnMoveDown(SOUI::EventArgs* evt);

  // Refused images.
  static constexpr int kUnreadableCode = -1;
  static constexpr wchar_t kUnreadableReason[] = L"图片解析异常";

 protected:
  CImage2PDFFileItem* MakeRow(const std::wstring& path, int& code, std::wstring& reason) override;
  void OnPanelCreated(SOUI::SItemPanel& item) override;
  void FillOwnCellsLocked(CImage2PDFFileItem& row, SOUI::SItemPanel& item) override;
  void FillOwnCells(CImage2PDFFileItem& row, SOUI::SItemPanel& item, const ModuleRowLook* look) override;

 private:
  void MoveRow(int index, int by);
};
