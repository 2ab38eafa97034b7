/*
 * Binds the single GlobalSetting to the data folder's config.ini. Load and Save exchange its three
 * flags with section "PUBLIC".
 */
#include "core/global_setting.h"

#include "core/path_util.h"

GlobalSetting& GlobalSetting::Instance() {
  // The lambda runs once under the static-initialisation guard, so filePath is set before any
  // thread receives the object.
  static GlobalSetting* const instance = [] {
    static GlobalSetting object;
    object.filePath = GetConfigIniPath().ToStd();
    if (!object.filePath.empty()) CreateUnicodeIniFile(object.filePath);
    return &object;
  }();
  return *instance;
}

void GlobalSetting::Load() {
  sectionName = L"PUBLIC";
  // A missing key turns these two flags on whatever their current value. videoHw instead keeps its
  // current value.
  doneOpenFile = GetBool(L"doneOpenFile", 1) != 0;
  doneCreatDir = GetBool(L"doneCreatDir", 1) != 0;
  videoHw = GetBool(L"videoHw", videoHw ? 1 : 0) != 0;
}

void GlobalSetting::Save() {
  // sectionName is shared CFileIni state and is set again in case another caller changed it.
  sectionName = L"PUBLIC";
  WriteBool(L"doneOpenFile", doneOpenFile);
  WriteBool(L"doneCreatDir", doneCreatDir);
  WriteBool(L"videoHw", videoHw);
}
