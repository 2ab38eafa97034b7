// The page of the PDF compression module (module id 4) on the part window "part_pdf" (the shared
// module page, app/module_page.h): its own are the header of the list "lvPDF" and the options
// (model, level, ratio).
#pragma once

#include <string>

#include "app/module_page.h"
#include "modules/pdf_compress/pdf_adapter.h"
#include "modules/pdf_compress/pdf_compress_controller.h"

class CPDFCompressPart : public CModulePage<CPDFAdapter, CPDFCompressController> {
 public:
  // host: the main window; part: the page's part window, its layout already loaded.
  CPDFCompressPart(SOUI::SHostWnd* host, SOUI::SCtrlPart* part);

  // ---- Option boxes
  bool OnModelChanged(SOUI::EventArgs* evt);
  bool OnLevelChanged(SOUI::EventArgs* evt);
  bool OnRatioChanged(SOUI::EventArgs* evt);

 protected:
  void OnFirstInit() override;

 private:
  void ShowModelRow(int model);
};
