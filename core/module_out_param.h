// What the settings of every module that writes results share: the output folder choice
// (outputdir, outputType) and the module's own settings file "<module folder>/config.ini" in the
// data folder. The module's class adds its options, its range table and its Load and Save.
#pragma once

#include <string>

#include "core/file_ini.h"

class CModuleOutParam : public CFileIni {
 public:
  // The folder that holds a module's settings file: the data folder + folderName + "/"
  // (empty without a data folder).
  static std::wstring ConfigFolder(const wchar_t* folderName);

  std::wstring outputdir;  // the chosen output folder, with a trailing '/'; default the desktop
  int outputType = 0;      // 1 write into outputdir, 0 beside each source

 protected:
  // outputdir becomes the desktop folder; the module folder is created (one level) and the
  // file bound, created empty when missing. Nothing is read.
  explicit CModuleOutParam(const wchar_t* folderName);
};
