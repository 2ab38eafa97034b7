/*
 * Holds and persists the image module's compression options. CiImgParam carries one full option
 * set, with defaults from its initialisers and constructor. SetFormat resolves an extension
 * against the format table. CiFileArgCmps::Load reads the INI keys into the persisted record, Save
 * writes them back, the setters update the working record and mirror it into the persisted one,
 * and BuildConvertOptions turns the working record into the options for a conversion batch.
 */
#include "modules/image_compress/img_settings.h"

#include <cmath>
#include <cwchar>
#include <cwctype>

#include "core/global_setting.h"
#include "core/path_util.h"
#include "platform/win32/profile.h"

namespace {

constexpr wchar_t kSection[] = L"IMGPARAM";
constexpr wchar_t kKeepFormat[] = L"keepfmt";

// Quality handed to the library: 70 times a factor of the mode (0.3, 0.5 or 0.7), truncated.
constexpr std::int32_t kQualityMaximum = 21;
constexpr std::int32_t kQualityNormal = 35;
constexpr std::int32_t kQualityOriginal = 49;

std::wstring Lower(std::wstring s) {
  for (auto& c : s) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return s;
}

// The leading 64-bit decimal number of a text (0 when it starts with none; saturating).
long long LeadingInt64(const std::wstring& text) { return std::wcstoll(text.c_str(), nullptr, 10); }

}  // namespace

CiImgFormatEntry KeepFormatEntry() { return CiImgFormatEntry{kImgKeepFormatCode, kKeepFormat, kKeepFormat, 1, 1}; }

// Example: 1.234 gives 123 and 0.5 gives 50.
std::int32_t RatioToPercent(double ratio) { return static_cast<std::int32_t>(std::lround(ratio * 100.0)); }

CiImgParam::CiImgParam() {
  const std::wstring desktop = GetDesktopFolder().ToStd();
  // If the desktop folder is unknown, dir stays empty instead of becoming a lone "/".
  dir = desktop.empty() ? desktop : desktop + L"/";
}

void CiImgParam::SetFormat(const std::wstring& extension) {
  // Lowercased first, so "PNG" and "KeepFmt" are accepted as well.
  const std::wstring ext = Lower(extension);
  std::int32_t row = -1;
  if (ext == L"bmp") row = 6;
  else if (ext == L"png") row = 62;
  else if (ext == L"jpg" || ext == L"jpeg") row = 32;
  if (row >= 0) {
    // The code, the display name and the extension all come from the table row, so the four fields
    // agree.
    format = CiImgFormatTable::FindByCode(row);
    formatCode = format.code;
    formatName = format.EXT;
    formatExt = format.ext;
  } else if (ext == kKeepFormat) {
    format = KeepFormatEntry();
    formatCode = kImgKeepFormatCode;
    formatName = formatExt = kKeepFormat;
  } else {
    // formatName and formatExt keep their previous values here; only the flags and the code
    // change.
    format.readable = format.writable = 0;
    format.code = formatCode = kImgKeepFormatCode;
  }
}

std::wstring CiFileArgCmps::ReadString(const wchar_t* key, std::wstring defaultValue) {
  return GetString(key, std::move(defaultValue));
}

void CiFileArgCmps::Load() {
  // Starts from the defaults, so any key the file lacks keeps its default value.
  CiImgParam p;
  sectionName = kSection;
  p.dir = ReadString(L"dir", p.dir);
  p.formatExt = ReadString(L"format", p.formatExt);
  p.outputType = GetInt(L"outputType", p.outputType);
  p.mode = GetInt(L"mode", p.mode);
  p.fast_quality = GetInt(L"fast_quality", p.fast_quality);
  p.ratio_quality = GetInt(L"ratio_quality", p.ratio_quality);
  p.pixel_width = GetInt(L"pixel_width", p.pixel_width);
  p.pixel_height = GetInt(L"pixel_height", p.pixel_height);
  // Stored as a whole percent: 75 reads back as 0.75. When the key is missing, the default 1.0
  // passes through as 100.
  p.ratio_size = GetInt(L"ratio_size", RatioToPercent(p.ratio_size)) / 100.0;
  // Only the low 32 bits of a larger number are kept, as the file has always been read.
  if (const std::wstring size = ReadString(L"filesize", L""); !size.empty())
    p.filesize = static_cast<std::uint32_t>(static_cast<unsigned long long>(LeadingInt64(size)));

  // The stored extension must name a writable format exactly (letter case included); any
  // other text keeps "keepfmt" and is written back as it was stored.
  for (const CiImgFormatEntry& row : CiImgFormatTable::GetList()) {
    if (row.ext == p.formatExt) {
      p.formatCode = row.code;
      p.formatName = row.EXT;
      p.format.readable = row.readable;
      p.format.writable = row.writable;
      break;
    }
  }
  // Copied back even when no row matched, so the format entry always mirrors the three fields.
  p.format.code = p.formatCode;
  p.format.ext = p.formatExt;
  p.format.EXT = p.formatName;
  // Only the persisted record is filled; the working record is not touched here.
  persisted = p;
}

int CiFileArgCmps::Save() {
  // With no bound file, nothing is written.
  if (filePath.empty()) return 0;
  sectionName = kSection;
  const CiImgParam& p = persisted;
  WritePrivateProfileStringW(kSection, L"dir", p.dir.c_str(), filePath.c_str());
  WriteInt(L"outputType", p.outputType);
  WritePrivateProfileStringW(kSection, L"format", p.formatExt.c_str(), filePath.c_str());
  WriteInt(L"mode", p.mode);
  WriteInt(L"fast_quality", p.fast_quality);
  WriteInt(L"ratio_quality", p.ratio_quality);
  // Written as a percent, so Load's division by 100 restores it: 0.75 is stored as 75.
  WriteInt(L"ratio_size", RatioToPercent(p.ratio_size));
  WriteInt(L"pixel_width", p.pixel_width);
  WriteInt(L"pixel_height", p.pixel_height);
  // Unsigned: a target above 2 GB is written as the number it is (a reader that keeps the low
  // 32 bits of the text's value gets the same target back from either form).
  WritePrivateProfileStringW(kSection, L"filesize", std::to_wstring(p.filesize).c_str(), filePath.c_str());
  return 1;
}

template <class T>
int CiFileArgCmps::SetWorking(T CiImgParam::*field, T value) {
  // An equal value returns early, without copying working over persisted.
  if (working.*field == value) return 1;
  working.*field = value;
  CopyWorkingToPersisted();
  return 0;
}

int CiFileArgCmps::SetRatioQuality(std::int32_t value) { return SetWorking(&CiImgParam::ratio_quality, value); }
int CiFileArgCmps::SetPixelWidth(std::int32_t value) { return SetWorking(&CiImgParam::pixel_width, value); }
int CiFileArgCmps::SetPixelHeight(std::int32_t value) { return SetWorking(&CiImgParam::pixel_height, value); }
int CiFileArgCmps::SetFileSize(std::uint32_t bytes) { return SetWorking(&CiImgParam::filesize, bytes); }

int CiFileArgCmps::SetRatioSize(double value) {
  // Compared at percent precision: 0.501 against 0.5 both give 50, so the call returns 1 and
  // working keeps 0.5.
  if (RatioToPercent(working.ratio_size) == RatioToPercent(value)) return 1;
  working.ratio_size = value;
  CopyWorkingToPersisted();
  return 0;
}

int CiFileArgCmps::SetOutputFormat(const std::wstring& extension) {
  // Returns 0 even when the format is unchanged, and always copies.
  working.SetFormat(extension);
  CopyWorkingToPersisted();
  return 0;
}

CImgConvertOptions CiFileArgCmps::BuildConvertOptions() const {
  const CiImgParam& p = working;
  CImgConvertOptions o;
  o.formatText = p.formatName;
  o.formatCode = p.formatCode;
  // 35 applies to modes 1 to 3 and to fast mode at normal quality.
  o.quality = kQualityNormal;
  switch (p.mode) {
    case 1:
      o.percent = RatioToPercent(p.ratio_size);
      break;
    case 2:
      o.width = p.pixel_width;
      o.height = p.pixel_height;
      break;
    case 3:
      o.targetSize = p.filesize;
      break;
    // Any mode other than 1, 2 or 3 is treated as fast mode.
    default:
      if (p.fast_quality == 1) o.quality = kQualityMaximum;
      else if (p.fast_quality == 2) o.quality = kQualityOriginal;
      break;
  }
  o.outputFolder = p.dir;
  // outputType 0 maps to 1 and any other value to 2.
  o.outputMode = p.outputType != 0 ? 2 : 1;
  o.subFolder = GlobalSetting::Instance().doneCreatDir;
  return o;
}
