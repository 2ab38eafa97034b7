// Small text, path and file helpers that the whole engine uses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Maps an input file extension (without the dot) to the demuxer's format key: lower-cased,
// then "mpeg" -> "mpg", "wma"/"asf" -> "wmv", "ts"/"m2t"/"m2ts"/"mts" -> "mpegts".
std::string GuessInputFormat(const std::string& extension);

// Text conversions. Paths handed to FFmpeg are UTF-8; the program's own text is wide. The OEM
// code page is the program-wide setting of the core services.
std::wstring MCUtf8ToWide(const std::string& text);
std::string MCWideToUtf8(const std::wstring& text);
std::wstring OemToWide(const std::string& text);
std::string MCWideToOem(const std::wstring& text);

// The text after the last '.' of the file name (the dot must follow the last '/'); empty when
// there is none or the path ends with the dot. No case change.
std::wstring FileExtension(const std::wstring& path);
std::string FileExtensionUtf8(const std::string& path);

// The file's size in bytes; 0 when it cannot be opened.
std::int64_t GetFileSizeW(const std::wstring& path);

// Splits at every occurrence of the delimiter, keeping empty pieces; an empty delimiter gives
// no pieces.
std::vector<std::wstring> MCSplitString(const std::wstring& text, const std::wstring& delimiter);
