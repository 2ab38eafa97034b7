/*
 * Reads and writes the module's options in section "PDF" of its file. Values read back are clamped
 * by the range table.
 */
#include "modules/pdf_compress/pdf_out_param.h"

#include "platform/win32/profile.h"

namespace {

constexpr wchar_t kSection[] = L"PDF";

}  // namespace

// Each row holds key, member, default, min and max. A loaded value outside min..max takes the
// default, so a ratio of 0 becomes 50.
const CSettingsRange<CPDFOutParam> kPdfParamRanges[4] = {
    {L"model", &CPDFOutParam::model, 0, 0, 1},
    {L"level", &CPDFOutParam::level, 1, 0, 2},
    {L"ratio", &CPDFOutParam::ratio, 50, 1, 100},
    {L"outputType", &CPDFOutParam::outputType, 0, 0, 1},
};

void CPDFOutParam::Load() {
  sectionName = kSection;
  outputdir = GetString(L"outputdir", outputdir);
  model = GetInt(L"model", model);
  level = GetInt(L"level", level);
  ratio = GetInt(L"ratio", ratio);
  outputType = GetInt(L"outputType", outputType);
  CheckParamRanges(kPdfParamRanges, *this);
}

void CPDFOutParam::Save() {
  sectionName = kSection;
  WriteInt(L"model", model);
  WriteInt(L"level", level);
  WriteInt(L"ratio", ratio);
  // outputdir is written as a plain string, without range checks.
  WritePrivateProfileStringW(sectionName.c_str(), L"outputdir", outputdir.c_str(), filePath.c_str());
  WriteInt(L"outputType", outputType);
}
