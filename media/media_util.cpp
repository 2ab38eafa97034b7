/*
 * Holds the engine's helpers for input format keys, text conversion, file extensions, file sizes
 * and splitting text; the text conversions only pass through to the mediatext bridge.
 */
#include "media/media_util.h"

#include <cctype>
#include <fstream>

#include "media/media_text_bridge.h"

// Example: "M2TS" lower-cases to "m2ts" and maps to "mpegts"; an unlisted "MKV" comes back as
// "mkv".
std::string GuessInputFormat(const std::string& extension) {
  std::string key = extension;
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (key == "mpeg") return "mpg";
  if (key == "wma" || key == "asf") return "wmv";
  if (key == "ts" || key == "m2t" || key == "m2ts" || key == "mts") return "mpegts";
  return key;
}

std::wstring MCUtf8ToWide(const std::string& text) { return mediatext::Utf8ToWide(text); }
std::string MCWideToUtf8(const std::wstring& text) { return mediatext::WideToUtf8(text); }
std::wstring OemToWide(const std::string& text) { return mediatext::OemToWide(text); }
std::string MCWideToOem(const std::wstring& text) { return mediatext::WideToOem(text); }

namespace {

template <typename String>
String ExtensionOf(const String& path) {
  const auto dot = path.rfind('.');
  if (dot == String::npos) return String();
  const auto slash = path.rfind('/');
  // Only '/' separates directories: in "dir.v1/file" the last dot comes before the last slash, so
  // there is no extension.
  if (slash != String::npos && slash > dot) return String();
  return path.substr(dot + 1);
}

}  // namespace

std::wstring FileExtension(const std::wstring& path) { return ExtensionOf(path); }
std::string FileExtensionUtf8(const std::string& path) { return ExtensionOf(path); }

std::int64_t GetFileSizeW(const std::wstring& path) {
  // The file is opened at its end, so tellg gives the size; a failing tellg returns -1, which
  // reads as 0.
  std::ifstream in(MCWideToUtf8(path), std::ios::binary | std::ios::ate);
  if (!in) return 0;
  const auto size = static_cast<std::int64_t>(in.tellg());
  return size < 0 ? 0 : size;
}

std::vector<std::wstring> MCSplitString(const std::wstring& text, const std::wstring& delimiter) {
  std::vector<std::wstring> pieces;
  if (delimiter.empty()) return pieces;
  std::size_t start = 0;
  for (;;) {
    const auto at = text.find(delimiter, start);
    if (at == std::wstring::npos) break;
    pieces.push_back(text.substr(start, at - start));
    start = at + delimiter.size();
  }
  // The piece after the last delimiter is always added: "a,,b" gives "a", "", "b", and an empty
  // text gives one empty piece.
  pieces.push_back(text.substr(start));
  return pieces;
}
