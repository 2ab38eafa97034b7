// The page of the image to PDF module (module id 10) on the part window "part_image2pdf" (the
// shared module page, app/module_page.h): its own are the image types it takes, the list with
// its order buttons and the three options: compress the images, one page width, and the whole
// list as one PDF. The options change in memory and are saved when the module is left or
// stopped.
#pragma once

#include <string>
#include <vector>

#include "app/file_types.h"
#include "app/module_page.h"
#include "modules/image_to_pdf/image2pdf_adapter.h"
#include "modules/image_to_pdf/image2pdf_controller.h"

class CImage2PDFPart : public CModulePage<CImage2PDFAdapter, CImage2PDFController> {
 public:
  // host: the main window; part: the page's part window, its layout already loaded.
  CImage2PDFPart(SOUI::SHostWnd* host, SOUI::SCtrlPart* part);
  ~CImage2PDFPart() override;

  // ---- Options
  bool OnCheckCompressImage(SOUI::EventArgs* evt);
  bool OnCheckUniformWidth(SOUI::EventArgs* evt);
  bool OnCheckOutputSinglePDF(SOUI::EventArgs* evt);

  // The image types the page takes (the picker's filters are made from it).
  static const FileTypeRow kImageFileTypes[5];
  // Whether the file name's extension is one of the image types, in any case.
  static bool IsAcceptedImage(const std::wstring& path);
  // The add-files picker's filters: every type at once, then one per row of the table.
  std::vector<COMDLG_FILTERSPEC> ImportFilters() override;

 protected:
  void OnFirstInit() override;
  // With the list as one PDF, the busy box while a row started alone still runs.
  bool StartBatch(int& rows) override;
  bool AddImportedFile(const std::wstring& path, std::wstring& reason) override;
};
