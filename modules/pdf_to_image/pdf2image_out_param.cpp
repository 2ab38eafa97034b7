/*
 * Loads and saves the module's options in one section of its settings file. Load reads each key
 * over the current value, then pulls any number outside its range back to that row's default
 * through the range table. Save writes all keys back. The output folder is the one string key and
 * is never range-checked.
 */
#include "modules/pdf_to_image/pdf2image_out_param.h"

#include <climits>

#include "platform/win32/profile.h"

namespace {

constexpr wchar_t kSection[] = L"PDF2IMAGE";

}  // namespace

// Each row gives key, member, default, lowest and highest allowed value; an outputdpi of 30 read
// from the file lies below 48 and becomes 192.
const CSettingsRange<CPDF2ImageOutParam> kPdf2ImageParamRanges[5] = {
    {L"picfmt", &CPDF2ImageOutParam::picfmt, kPictureJpg, 0, 2},
    {L"outputdpi", &CPDF2ImageOutParam::outputdpi, 192, 48, INT_MAX},
    {L"islongpic", &CPDF2ImageOutParam::islongpic, 0, 0, 1},
    {L"longpicdirection", &CPDF2ImageOutParam::longpicdirection, 2, 1, 2},
    {L"outputType", &CPDF2ImageOutParam::outputType, 0, 0, 1},
};

const wchar_t* PictureExtensionOf(int32_t picfmt) {
  switch (picfmt) {
    case kPicturePng: return L"png";
    case kPictureBmp: return L"bmp";
    default: return L"jpg";
  }
}

void CPDF2ImageOutParam::Load() {
  sectionName = kSection;
  outputdir = GetString(L"outputdir", outputdir);
  picfmt = GetInt(L"picfmt", picfmt);
  outputdpi = GetInt(L"outputdpi", outputdpi);
  islongpic = GetInt(L"islongpic", islongpic);
  longpicdirection = GetInt(L"longpicdirection", longpicdirection);
  outputType = GetInt(L"outputType", outputType);
  CheckParamRanges(kPdf2ImageParamRanges, *this);
}

void CPDF2ImageOutParam::Save() {
  sectionName = kSection;
  WriteInt(L"picfmt", picfmt);
  WriteInt(L"outputdpi", outputdpi);
  WriteInt(L"islongpic", islongpic);
  WriteInt(L"longpicdirection", longpicdirection);
  WritePrivateProfileStringW(sectionName.c_str(), L"outputdir", outputdir.c_str(), filePath.c_str());
  WriteInt(L"outputType", outputType);
}
