// The image module's catalogue: the names of its compression modes and fast-quality levels, and
// the table of image formats it knows (code, extension, the name handed to the image library,
// and whether the library reads and writes the format).
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// Format code that stands for "keep each source's format"; it is in no table row.
inline constexpr std::int32_t kImgKeepFormatCode = 92;

struct CiImgFormatEntry {
  std::int32_t code = kImgKeepFormatCode;
  std::wstring ext;   // lower case, without the dot
  std::wstring EXT;   // upper case; the name handed to the image library
  std::int32_t readable = 0;
  std::int32_t writable = 0;
};

class CiImgModeNames {
 public:
  // Created on first call and kept for the life of the process.
  static CiImgModeNames& Instance();

  CiImgModeNames();

  std::map<int, std::wstring> fastQualityNames;  // 0 "Normal", 1 "Maximum", 2 "Original Quality"
  std::map<int, std::wstring> modeNames;         // 0..3: the four compression modes
  std::vector<CiImgFormatEntry> formatTable;     // empty until the first look-up

 private:
  friend class CiImgFormatTable;
  std::once_flag tableOnce_;
};

// Look-ups in the catalogue's format table; each builds the table first when needed. Every
// result is a copy.
class CiImgFormatTable {
 public:
  static const std::vector<CiImgFormatEntry>& Build();
  // The row with that code; a row with code 92, empty texts and both flags 0 when none has it.
  static CiImgFormatEntry FindByCode(std::int32_t code);
  static std::vector<CiImgFormatEntry> GetList();          // writable rows, in table order
  static std::vector<CiImgFormatEntry> GetReadableList();  // readable rows, in table order
  static std::map<std::wstring, CiImgFormatEntry> ToMap(); // readable rows by extension
  // The output format of "keepfmt" for a source extension: BMP for "bmp", PNG for "png"
  // (either in any letter case, so a PNG keeps its transparency), JPG for everything else.
  static CiImgFormatEntry ForKeptFormat(const std::wstring& sourceExtension);
};
