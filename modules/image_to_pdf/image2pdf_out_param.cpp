/*
 * Reads and writes the image-to-PDF options under section IMAGE2PDF, and lists the ranges the
 * integer options are checked against after loading.
 */
#include "modules/image_to_pdf/image2pdf_out_param.h"

#include "platform/win32/profile.h"

namespace {

constexpr wchar_t kSection[] = L"IMAGE2PDF";

}  // namespace

// Each row names the key and the member it checks. outputType is checked in the same way as the
// three switches.
const CSettingsRange<CImage2PDFOutParam> kImage2PdfParamRanges[4] = {
    {L"iscompressimage", &CImage2PDFOutParam::iscompressimage, 0, 0, 1},
    {L"isuniformwidth", &CImage2PDFOutParam::isuniformwidth, 0, 0, 1},
    {L"isoutputsinglepdf", &CImage2PDFOutParam::isoutputsinglepdf, 0, 0, 1},
    {L"outputType", &CImage2PDFOutParam::outputType, 0, 0, 1},
};

void CImage2PDFOutParam::Load() {
  // The section name is set before any read, so that GetInt and GetString read this module's
  // section.
  sectionName = kSection;
  iscompressimage = GetInt(L"iscompressimage", iscompressimage);
  isuniformwidth = GetInt(L"isuniformwidth", isuniformwidth);
  isoutputsinglepdf = GetInt(L"isoutputsinglepdf", isoutputsinglepdf);
  outputdir = GetString(L"outputdir", outputdir);
  outputType = GetInt(L"outputType", outputType);
  // The check runs after all reads, so a stored value out of range is replaced too. outputdir has
  // no row and stays as read.
  CheckParamRanges(kImage2PdfParamRanges, *this);
}

void CImage2PDFOutParam::Save() {
  sectionName = kSection;
  WriteInt(L"iscompressimage", iscompressimage);
  WriteInt(L"isuniformwidth", isuniformwidth);
  WriteInt(L"isoutputsinglepdf", isoutputsinglepdf);
  // outputdir goes into the bound file through the Win32 profile call, under the same section.
  WritePrivateProfileStringW(sectionName.c_str(), L"outputdir", outputdir.c_str(), filePath.c_str());
  WriteInt(L"outputType", outputType);
}
