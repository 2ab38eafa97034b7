/*
 * Gives a module its desktop output folder and a per-module config.ini under the data folder,
 * creating the folder and the file when missing.
 */
#include "core/module_out_param.h"

#include <sys/stat.h>

#include "core/path_util.h"
#include "core/text_util.h"

std::wstring CModuleOutParam::ConfigFolder(const wchar_t* folderName) {
  const std::wstring data = GetDataFolder().ToStd();
  return data.empty() ? data : data + folderName + L"/";
}

CModuleOutParam::CModuleOutParam(const wchar_t* folderName) {
  const std::wstring desktop = GetDesktopFolder().ToStd();
  outputdir = desktop.empty() ? desktop : desktop + L"/";
  const std::wstring folder = ConfigFolder(folderName);
  if (folder.empty()) return;  // no data folder: every value keeps its default
  const std::string utf8 = WideToUtf8(folder);
  struct stat st {};
  // The folder is created only when stat fails. SetFile then creates config.ini inside it if
  // nothing exists there.
  if (::stat(utf8.c_str(), &st) != 0) ::mkdir(utf8.c_str(), 0700);
  SetFile((folder + L"config.ini").c_str());
}
