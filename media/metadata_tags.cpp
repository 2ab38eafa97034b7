/*
 * Copies tags from FFmpeg dictionaries into the wide-text metadata record and builds dictionaries
 * back from wide tags in UTF-8 or the OEM code page. Also reads MediaInfoLib's duration text with
 * number parsing that does not depend on the locale.
 */
#include "media/metadata_tags.h"

#include <cctype>
#include <charconv>

#include "media/ffmpeg.h"
#include "media/media_text_bridge.h"
#include "media/media_util.h"

void CopyMetadataTags(MCMetadata& target, const AVDictionary* dictionary, bool overwrite) {
  if (!dictionary) return;
  const AVDictionaryEntry* entry = nullptr;
  while ((entry = av_dict_get(dictionary, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
    std::string key = entry->key ? entry->key : "";
    // Upper-casing merges keys that differ only in case, such as "title" and "TITLE"; with
    // overwrite set, the later one wins.
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string value = entry->value ? entry->value : "";
    const std::wstring wideKey = MCUtf8ToWide(key);
    const std::wstring wideValue =
        mediatext::IsUtf8Text(value) ? MCUtf8ToWide(value) : OemToWide(value);
    if (!overwrite && target.tags.count(wideKey)) continue;
    target.tags[wideKey] = wideValue;
  }
}

AVDictionary* MetadataToDictionary(const std::map<std::wstring, std::wstring>& tags, bool utf8) {
  AVDictionary* dictionary = nullptr;
  for (const auto& [key, value] : tags) {
    const std::string k = utf8 ? MCWideToUtf8(key) : MCWideToOem(key);
    const std::string v = utf8 ? MCWideToUtf8(value) : MCWideToOem(value);
    // With flags 0, av_dict_set copies key and value and replaces an existing key, so keys that
    // convert to the same bytes keep the last value.
    av_dict_set(&dictionary, k.c_str(), v.c_str(), 0);
  }
  return dictionary;
}

namespace {

// Reads a leading decimal number, independent of the locale; nothing readable gives 0.
template <typename T>
T LeadingNumber(const std::wstring& text) {
  std::string narrow;
  std::size_t i = 0;
  while (i < text.size() && (text[i] == L' ' || text[i] == L'\t')) ++i;
  for (; i < text.size() && text[i] > 0 && text[i] < 0x80; ++i) {
    narrow.push_back(static_cast<char>(text[i]));
  }
  T value{};
  // from_chars reads a prefix and skips no whitespace itself: "03.500 ms" gives 3.5.
  const auto [ptr, ec] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), value);
  return ec == std::errc() ? value : T{};
}

// Takes the number before the first ':' and leaves what follows it; without ':' the number
// is 0 and the whole text remains.
long long TakeField(std::wstring& rest) {
  const auto colon = rest.find(L':');
  if (colon == std::wstring::npos) return 0;
  const long long value = LeadingNumber<long long>(rest.substr(0, colon));
  rest = rest.substr(colon + 1);
  return value;
}

}  // namespace

double ParseDurationText(const std::wstring& text) {
  if (text.empty()) return 0.0;
  std::wstring rest = text;
  // Example: "01:02:03.500" gives hours 1, minutes 2 and the rest "03.500", so 3600 + 120 + 3.5 =
  // 3723.5.
  const long long hours = TakeField(rest);
  const long long minutes = TakeField(rest);
  return static_cast<double>(hours) * 3600.0 + static_cast<double>(minutes) * 60.0 +
         LeadingNumber<double>(rest);
}
