#include "modules/pdf_compress/pdf_out_param.h"

#include <sys/stat.h>

#include "core/path_util.h"
#include "core/text_util.h"
#include "platform/win32/profile.h"

namespace {

constexpr wchar_t kSection[] = L"PDF";

}  // namespace

const PdfParamRange kPdfParamRanges[4] = {
    {L"model", &CPDFOutParam::model, 0, 0, 1},
    {L"level", &CPDFOutParam::level, 1, 0, 2},
    {L"ratio", &CPDFOutParam::ratio, 50, 1, 100},
    {L"outputType", &CPDFOutParam::outputType, 0, 0, 1},
};

void CheckPdfParamRanges(CPDFOutParam& param) {
  for (const PdfParamRange& row : kPdfParamRanges) {
    int& value = param.*row.field;
    if (value < row.min || value > row.max) value = row.defaultValue;
  }
}

std::wstring CPDFOutParam::ConfigFolder() {
  const std::wstring data = GetDataFolder().ToStd();
  return data.empty() ? data : data + L"module-pdf/";
}

CPDFOutParam::CPDFOutParam() {
  const std::wstring desktop = GetDesktopFolder().ToStd();
  outputdir = desktop.empty() ? desktop : desktop + L"/";
  const std::wstring folder = ConfigFolder();
  if (folder.empty()) return;  // no data folder: every value keeps its default
  const std::string utf8 = WideToUtf8(folder);
  struct stat st {};
  if (::stat(utf8.c_str(), &st) != 0) ::mkdir(utf8.c_str(), 0700);
  SetFile((folder + L"config.ini").c_str());
}

void CPDFOutParam::Load() {
  sectionName = kSection;
  outputdir = GetString(L"outputdir", outputdir);
  model = GetInt(L"model", model);
  level = GetInt(L"level", level);
  ratio = GetInt(L"ratio", ratio);
  outputType = GetInt(L"outputType", outputType);
  CheckPdfParamRanges(*this);
}

void CPDFOutParam::Save() {
  sectionName = kSection;
  WriteInt(L"model", model);
  WriteInt(L"level", level);
  WriteInt(L"ratio", ratio);
  WritePrivateProfileStringW(sectionName.c_str(), L"outputdir", outputdir.c_str(), filePath.c_str());
  WriteInt(L"outputType", outputType);
}
