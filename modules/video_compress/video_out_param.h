// The options of the video compression module kept between runs of the program: where results
// go, the level and percentage that new rows start with, and the output container. File
// "module-video/config.ini" of the data folder, section "PUBLIC". The controller owns the one
// object, loads and checks it when it is made and saves it when it goes; the page changes it on
// the UI thread; each mission copies the values it needs.
#pragma once

#include <cstdint>
#include <string>

#include "core/module_out_param.h"
#include "core/settings_range.h"

// Output containers of `OutputFormat`: MP4, or the source's own when the program can write it
// (any value but kVideoKeepFormat means MP4).
enum VideoOutputFormat : int32_t { kVideoFormatMp4 = 0, kVideoKeepFormat = 2 };
// Compression levels of `compresslevel` and of a row.
enum VideoCompressLevel : int32_t { kVideoLevelSpeed = 0, kVideoLevelBalance = 1, kVideoLevelQuality = 2 };

class CVVideoOutParam : public CModuleOutParam {
 public:
  // The defaults below; creates the module folder (one level) and binds the file, which is
  // created empty when missing. Does not read it.
  CVVideoOutParam() : CModuleOutParam(L"module-video") {}
  ~CVVideoOutParam() override = default;

  // Reads "outdir", "outputType", "compresslevel", "compresspercent" and "OutputFormat" (missing
  // or empty keys keep the current values), then applies the range table.
  void Load();
  // Writes the five keys.
  void Save();

  // The folder that holds the settings file: the data folder + "module-video/".
  static std::wstring ConfigFolder() { return CModuleOutParam::ConfigFolder(L"module-video"); }

  // `outputdir` (the base's) is stored under "outdir".
  int32_t compresslevel = kVideoLevelBalance;  // level new rows start with
  int32_t compresspercent = 60;                 // percent of the source bit rate new rows start with
  int32_t OutputFormat = kVideoKeepFormat;
};

// The module's range table: outputType 0..1 (default 0) and compresslevel 0..2 (default 1). The
// percentage and the format are not checked: the page offers only valid values, and a mission
// treats every format but 2 as MP4.
extern const CSettingsRange<CVVideoOutParam> kVideoParamRanges[2];
