/*
 * Loads and saves the video module's settings in the PUBLIC section of the profile; Load clamps
 * outputType and compresslevel through the range table.
 */
#include "modules/video_compress/video_out_param.h"

#include "platform/win32/profile.h"

namespace {

constexpr wchar_t kSection[] = L"PUBLIC";

}  // namespace

// Only these two keys are checked; compresspercent and OutputFormat are loaded as found.
const CSettingsRange<CVVideoOutParam> kVideoParamRanges[2] = {
    {L"outputType", &CVVideoOutParam::outputType, 0, 0, 1},
    {L"compresslevel", &CVVideoOutParam::compresslevel, kVideoLevelBalance, kVideoLevelSpeed, kVideoLevelQuality},
};

void CVVideoOutParam::Load() {
  // Set before any read, since the Get and Write helpers use the section name.
  sectionName = kSection;
  outputdir = GetString(L"outdir", outputdir);
  outputType = GetInt(L"outputType", outputType);
  compresslevel = GetInt(L"compresslevel", compresslevel);
  compresspercent = GetInt(L"compresspercent", compresspercent);
  OutputFormat = GetInt(L"OutputFormat", OutputFormat);
  CheckParamRanges(kVideoParamRanges, *this);
}

void CVVideoOutParam::Save() {
  sectionName = kSection;
  WritePrivateProfileStringW(sectionName.c_str(), L"outdir", outputdir.c_str(), filePath.c_str());
  WriteInt(L"outputType", outputType);
  WriteInt(L"compresslevel", compresslevel);
  WriteInt(L"compresspercent", compresspercent);
  WriteInt(L"OutputFormat", OutputFormat);
}
