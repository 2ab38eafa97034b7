// The options of the image-to-PDF module kept between runs of the program: where the PDFs go,
// whether the images are compressed and brought to one width, and whether the whole list
// becomes one PDF. File "module-image2pdf/config.ini" of the data folder, section "IMAGE2PDF".
// The controller owns the one object; the page loads it once and changes it on the UI thread;
// each mission copies the values it needs when it is made.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/module_out_param.h"
#include "core/settings_range.h"

class CImage2PDFFileItem;

// The list's rows as they stand, in list order, taken under the list's lock; each row is held
// for the caller, who lets go of each with Unhold. A merging mission takes it when it starts,
// so rows moved, added or removed meanwhile change nothing in its job.
using CImage2PDFRowTable = std::function<std::vector<CImage2PDFFileItem*>()>;

class CImage2PDFOutParam : public CModuleOutParam {
 public:
  // The defaults below; creates the module folder (one level) and binds the file, which is
  // created empty when missing. Does not read it.
  CImage2PDFOutParam() : CModuleOutParam(L"module-image2pdf") {}
  ~CImage2PDFOutParam() override = default;

  // Reads the five keys (missing keys keep the current values), then replaces every value of
  // the range table that lies outside its range by the row's default.
  void Load();
  // Writes all five keys.
  void Save();

  // The folder that holds the settings file: the data folder + "module-image2pdf/".
  static std::wstring ConfigFolder() { return CModuleOutParam::ConfigFolder(L"module-image2pdf"); }

  int32_t iscompressimage = 0;    // 1: images re-encoded at quality 50, never larger than their source
  int32_t isuniformwidth = 0;     // 1: every image of a PDF scaled to the largest width among them
  int32_t isoutputsinglepdf = 0;  // 1: the whole list becomes one PDF
  // The page's list, set when the page initialises; not stored. Empty: no list to merge.
  CImage2PDFRowTable rowTable;
};

// The module's range table, in the order it is applied: iscompressimage, isuniformwidth,
// isoutputsinglepdf, outputType.
extern const CSettingsRange<CImage2PDFOutParam> kImage2PdfParamRanges[4];
