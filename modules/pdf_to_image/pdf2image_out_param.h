// The options of the PDF to image module kept between runs of the program: where results go,
// the picture format, the resolution and the long picture. File "module-pdf2image/config.ini"
// of the data folder, section "PDF2IMAGE". The controller owns the one object; the page loads
// it once and changes it on the UI thread; each mission copies the values it needs.
#pragma once

#include <cstdint>
#include <string>

#include "core/module_out_param.h"
#include "core/settings_range.h"

// Picture formats of `picfmt`.
enum PdfPictureFormat : int32_t { kPictureJpg = 0, kPicturePng = 1, kPictureBmp = 2 };
// The extension ("jpg", "png" or "bmp") of a picture format; "jpg" for anything else.
const wchar_t* PictureExtensionOf(int32_t picfmt);

class CPDF2ImageOutParam : public CModuleOutParam {
 public:
  // The defaults below; creates the module folder (one level) and binds the file, which is
  // created empty when missing. Does not read it.
  CPDF2ImageOutParam() : CModuleOutParam(L"module-pdf2image") {}
  ~CPDF2ImageOutParam() override = default;

  // Reads the six keys (missing keys keep the current values), then replaces every value of
  // the range table that lies outside its range by the row's default.
  void Load();
  // Writes all six keys.
  void Save();

  // The folder that holds the settings file: the data folder + "module-pdf2image/".
  static std::wstring ConfigFolder() { return CModuleOutParam::ConfigFolder(L"module-pdf2image"); }

  int32_t picfmt = kPictureJpg;  // 0 JPG, 1 PNG, 2 BMP
  int32_t outputdpi = 192;       // render resolution in dots per inch
  int32_t islongpic = 0;         // 1: each PDF's pages joined into one long image
  int32_t longpicdirection = 2;  // 1 side by side, 2 top to bottom
};

// The module's range table, in the order it is applied: picfmt, outputdpi, islongpic,
// longpicdirection, outputType.
extern const CSettingsRange<CPDF2ImageOutParam> kPdf2ImageParamRanges[5];
