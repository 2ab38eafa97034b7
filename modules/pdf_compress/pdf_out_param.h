// The options of the PDF compression module kept between runs of the program: where results
// go and which compression model, level and ratio the user chose. File "module-pdf/config.ini"
// of the data folder, section "PDF". The controller owns the one object; the page loads it
// once and changes it on the UI thread; each mission copies the values it needs.
#pragma once

#include <string>

#include "core/file_ini.h"

class CPDFOutParam : public CFileIni {
 public:
  // The defaults below; creates the module folder (one level) and binds the file, which is
  // created empty when missing. Does not read it.
  CPDFOutParam();
  ~CPDFOutParam() override = default;

  // Reads the five keys (missing keys keep the current values), then replaces every value of
  // the range table that lies outside its range by the row's default.
  void Load();
  // Writes all five keys.
  void Save();

  // The folder that holds the settings file: the data folder + "module-pdf/".
  static std::wstring ConfigFolder();

  std::wstring outputdir;  // custom output folder, with a trailing '/'; default the desktop
  int outputType = 0;      // 1 write into outputdir, 0 beside each source
  int model = 0;           // 0 quick (by level), 1 custom (by ratio)
  int level = 1;           // quick level: 0 high, 1 medium, 2 low
  int ratio = 50;          // custom ratio in percent (the page offers 10..100)
};

// One row of a settings range table: after loading, a value outside [min, max] is replaced by
// the default (not clamped).
struct PdfParamRange {
  const wchar_t* key;
  int CPDFOutParam::*field;
  int defaultValue;
  int min;
  int max;
};
// The module's table, in the order it is applied: model, level, ratio, outputType.
extern const PdfParamRange kPdfParamRanges[4];
void CheckPdfParamRanges(CPDFOutParam& param);
