// The options of the PDF compression module kept between runs of the program: where results
// go and which compression model, level and ratio the user chose. File "module-pdf/config.ini"
// of the data folder, section "PDF". The controller owns the one object; the page loads it
// once and changes it on the UI thread; each mission copies the values it needs.
#pragma once

#include <string>

#include "core/module_out_param.h"
#include "core/settings_range.h"

class CPDFOutParam : public CModuleOutParam {
 public:
  // The defaults below; creates the module folder (one level) and binds the file, which is
  // created empty when missing. Does not read it.
  CPDFOutParam() : CModuleOutParam(L"module-pdf") {}
  ~CPDFOutParam() override = default;

  // Reads the five keys (missing keys keep the current values), then replaces every value of
  // the range table that lies outside its range by the row's default.
  void Load();
  // Writes all five keys.
  void Save();

  // The folder that holds the settings file: the data folder + "module-pdf/".
  static std::wstring ConfigFolder() { return CModuleOutParam::ConfigFolder(L"module-pdf"); }

  int model = 0;   // 0 quick (by level), 1 custom (by ratio)
  int level = 1;   // quick level: 0 high, 1 medium, 2 low
  int ratio = 50;  // custom ratio in percent (the page offers 10..100)
};

// The module's range table, in the order it is applied: model, level, ratio, outputType.
extern const CSettingsRange<CPDFOutParam> kPdfParamRanges[4];
