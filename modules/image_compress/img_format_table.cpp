/*
 * Turns a constant list of formats into a process-wide table on first use and answers look-ups
 * from it. The table lives in the mode-names singleton, and every look-up goes through Build,
 * which fills it once under a once flag, so any thread may ask first. Results are copies or
 * filtered lists in table order. ForKeptFormat picks the BMP, PNG or JPG row by a fixed code.
 */
#include "modules/image_compress/img_format_table.h"

#include <cwctype>

namespace {

struct RowSpec {
  std::int32_t code;
  const wchar_t* ext;
  std::int32_t readable;
  std::int32_t writable;
};

// R: read only, W: write only, B: both.
constexpr std::int32_t kR = 1, kB = 3, kW = 2;
// Splits the two bits of rw into the flags: kB (3) gives readable 1 and writable 1, kW (2) gives 0
// and 1, and kR (1) gives 1 and 0.
#define ROW(code, ext, rw) {code, ext, (rw) & 1, ((rw) >> 1) & 1}

// Codes ascend with gaps, and 92, the keep-format code, is absent; ForKeptFormat depends on 6, 32
// and 62 being bmp, jpg and png.
const RowSpec kRows[] = {
    ROW(0, L"aai", kB),    ROW(1, L"art", kB),    ROW(2, L"arw", kR),    ROW(3, L"avs", kR),
    ROW(5, L"bpg", kR),    ROW(6, L"bmp", kB),    ROW(7, L"brf", kW),    ROW(8, L"cals", kR),
    ROW(9, L"cin", kB),    ROW(10, L"crw", kR),   ROW(11, L"cr2", kR),   ROW(13, L"cur", kR),
    ROW(14, L"dcx", kB),   ROW(15, L"dds", kB),   ROW(16, L"dib", kB),   ROW(17, L"dng", kR),
    ROW(18, L"dpx", kB),   ROW(20, L"exr", kB),   ROW(21, L"emf", kR),   ROW(22, L"fax", kB),
    ROW(23, L"fits", kB),  ROW(24, L"flif", kB),  ROW(25, L"gif", kB),   ROW(26, L"hdr", kB),
    ROW(28, L"hrz", kB),   ROW(29, L"heic", kR),  ROW(30, L"ico", kR),   ROW(32, L"jpg", kB),
    ROW(33, L"jpeg", kB),  ROW(34, L"jng", kB),   ROW(35, L"jp2", kB),   ROW(36, L"j2c", kB),
    ROW(37, L"j2k", kB),   ROW(39, L"mat", kB),   ROW(40, L"miff", kB),  ROW(41, L"mng", kB),
    ROW(42, L"mpc", kB),   ROW(43, L"mrw", kR),   ROW(44, L"mtv", kB),   ROW(46, L"orf", kR),
    ROW(47, L"otb", kB),   ROW(48, L"pam", kB),   ROW(50, L"pbm", kB),   ROW(51, L"pcd", kB),
    ROW(52, L"pcds", kB),  ROW(53, L"pcx", kB),   ROW(55, L"pef", kR),   ROW(56, L"pes", kR),
    ROW(57, L"pfa", kR),   ROW(58, L"pfb", kR),   ROW(59, L"pgm", kB),   ROW(60, L"pict", kB),
    ROW(61, L"pix", kR),   ROW(62, L"png", kB),   ROW(63, L"png8", kB),  ROW(64, L"png24", kB),
    ROW(65, L"png32", kB), ROW(66, L"png48", kB), ROW(67, L"png64", kB), ROW(68, L"pnm", kB),
    ROW(69, L"ppm", kB),   ROW(70, L"psb", kB),   ROW(71, L"psd", kB),   ROW(72, L"ptif", kB),
    ROW(73, L"pwp", kR),   ROW(74, L"rla", kR),   ROW(75, L"sct", kR),   ROW(76, L"sgi", kB),
    ROW(77, L"sun", kB),   ROW(78, L"svg", kR),   ROW(79, L"tga", kB),   ROW(80, L"tif", kB),
    ROW(81, L"tiff", kB),  ROW(82, L"tim", kR),   ROW(83, L"vicar", kB), ROW(84, L"viff", kB),
    ROW(85, L"wbmp", kB),  ROW(86, L"webp", kB),  ROW(87, L"wmf", kR),   ROW(88, L"wpg", kR),
    ROW(89, L"xbm", kB),   ROW(90, L"xcf", kR),   ROW(91, L"xpm", kB),
};
#undef ROW

std::wstring Upper(std::wstring s) {
  for (auto& c : s) c = static_cast<wchar_t>(std::towupper(c));
  return s;
}

}  // namespace

// A function-local static, so it is constructed only once, even when the first calls come from
// several threads at the same time.
CiImgModeNames& CiImgModeNames::Instance() {
  static CiImgModeNames instance;
  return instance;
}

CiImgModeNames::CiImgModeNames()
    : fastQualityNames{{0, L"Normal"}, {1, L"Maximum"}, {2, L"Original Quality"}},
      modeNames{{0, L"Fast compression"}, {1, L"Compress by ratio"}, {2, L"Fixed pixel"}, {3, L"Fixed size"}} {}

const std::vector<CiImgFormatEntry>& CiImgFormatTable::Build() {
  CiImgModeNames& names = CiImgModeNames::Instance();
  // Built once; any thread may be the first to look a format up.
  std::call_once(names.tableOnce_, [&names] {
    // When rows are already present nothing is added, so the table never holds the list twice.
    if (!names.formatTable.empty()) return;
    for (const RowSpec& r : kRows) names.formatTable.push_back({r.code, r.ext, Upper(r.ext), r.readable, r.writable});
  });
  // The reference stays valid for the life of the process, and Build adds nothing after its first
  // call.
  return names.formatTable;
}

// A linear scan that returns the first row with the code; a miss gives the default entry, code 92.
CiImgFormatEntry CiImgFormatTable::FindByCode(std::int32_t code) {
  for (const auto& row : Build())
    if (row.code == code) return row;
  return CiImgFormatEntry{};
}

std::vector<CiImgFormatEntry> CiImgFormatTable::GetList() {
  std::vector<CiImgFormatEntry> out;
  for (const auto& row : Build())
    if (row.writable) out.push_back(row);
  return out;
}

std::vector<CiImgFormatEntry> CiImgFormatTable::GetReadableList() {
  std::vector<CiImgFormatEntry> out;
  for (const auto& row : Build())
    if (row.readable) out.push_back(row);
  return out;
}

std::map<std::wstring, CiImgFormatEntry> CiImgFormatTable::ToMap() {
  std::map<std::wstring, CiImgFormatEntry> out;
  // Keyed by the lower-case extension. Write-only rows such as brf are left out, and emplace keeps
  // the first row when a key repeats.
  for (const auto& row : Build())
    if (row.readable) out.emplace(row.ext, row);
  return out;
}

CiImgFormatEntry CiImgFormatTable::ForKeptFormat(const std::wstring& sourceExtension) {
  std::wstring ext = sourceExtension;
  // Lower-cased first, so "PNG" and "png" both map to code 62.
  for (auto& c : ext) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  if (ext == L"bmp") return FindByCode(6);
  if (ext == L"png") return FindByCode(62);
  return FindByCode(32);
}
