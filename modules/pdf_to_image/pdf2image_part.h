// The page of the PDF to image module (module id 9) on the part window "part_pdf2image" (the
// shared module page, app/module_page.h): its own are the visible list header
// "divFakeListHeader" and the options: picture format, output quality in dots per inch, and
// the long picture. The options change in memory and are saved when the module is left or
// stopped.
#pragma once

#include "app/module_page.h"
#include "modules/pdf_to_image/pdf2image_adapter.h"
#include "modules/pdf_to_image/pdf2image_controller.h"

class CPDF2ImagePart : public CModulePage<CPDF2ImageAdapter, CPDF2ImageController> {
 public:
  // host: the main window; part: the page's part window, its layout already loaded.
  CPDF2ImagePart(SOUI::SHostWnd* host, SOUI::SCtrlPart* part);

  // ---- Options
  bool OnPicFmtRadio(SOUI::EventArgs* evt);
  bool OnDpiChanged(SOUI::EventArgs* evt);
  bool OnLongPictureCheck(SOUI::EventArgs* evt);

  // The quality entries: text and dots per inch.
  struct DpiChoice {
    const wchar_t* text;
    int32_t dpi;
  };
  static const DpiChoice kDpiChoices[5];

 protected:
  void OnFirstInit() override;
};
