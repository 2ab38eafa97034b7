/*
 * Turns page-range text into page numbers and refits stored page choices to a new page count.
 * Tokens splits the text at commas and drops white space; ParseToken reads each piece through
 * ReadNumber, and ToPage turns numbers into pages. ParsePageList accepts negative and open forms
 * and keeps text order and repeats. NormalizePageRange accepts only positive closed tokens, sorts
 * and deduplicates the pages, and rebuilds the accepted text. FitToPageCount relies on
 * NormalizePageRange for custom lists, and the shared default choice is read and written only
 * under its mutex.
 */
#include "modules/pdf_to_image/pdf_page_range.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <string_view>

// The default starts as a default-constructed choice: all pages, with range text "1-".
CPDFPageRange CPDFPageRange::s_default;
std::atomic<bool> CPDFPageRange::s_applyToAll{false};
std::mutex CPDFPageRange::s_defaultMutex;

CPDFPageRange CPDFPageRange::GetDefault() {
  // The value is copied while the lock is held, so the caller gets a whole choice of its own and
  // never a reference into the shared one.
  std::lock_guard<std::mutex> lock(s_defaultMutex);
  return s_default;
}

void CPDFPageRange::SetDefault(const CPDFPageRange& range) {
  std::lock_guard<std::mutex> lock(s_defaultMutex);
  s_default = range;
}

namespace {

// White space as ECMAScript's \s knows it; the ideographic space of Chinese input methods
// is among it.
bool IsSpace(wchar_t c) {
  switch (c) {
    case L'\t': case L'\n': case L'\v': case L'\f': case L'\r': case L' ':
    case 0x00A0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F:
    case 0x3000: case 0xFEFF:
      return true;
    default:
      // The block from en quad to hair space, U+2000 to U+200A, is checked as one range rather
      // than one case per character.
      return c >= 0x2000 && c <= 0x200A;
  }
}

// The comma-separated tokens of a text with all white space removed; empty tokens skipped.
std::vector<std::wstring> Tokens(const std::wstring& text) {
  std::vector<std::wstring> tokens;
  std::wstring token;
  // Moving the token out and then clearing it leaves it empty and reusable. Empty pieces, from
  // ",," or a trailing comma, are never pushed: " 1, ,3-5 " gives "1" and "3-5".
  auto flush = [&] {
    if (!token.empty()) tokens.push_back(std::move(token));
    token.clear();
  };
  for (wchar_t c : text) {
    if (c == L',') flush();
    else if (!IsSpace(c)) token += c;
  }
  flush();
  return tokens;
}

// A decimal number ("-?[0-9]+", or "[0-9]+" without allowNegative), saturated to 32 bits.
struct Number {
  int32_t value;
  std::wstring_view digits;  // as written, sign excluded
};

// On success pos moves past the digits. When no digit follows the optional sign, pos is left
// unchanged, which is why the scan works on the copy p.
std::optional<Number> ReadNumber(std::wstring_view s, size_t& pos, bool allowNegative) {
  size_t p = pos;
  bool negative = false;
  if (allowNegative && p < s.size() && s[p] == L'-') negative = true, ++p;
  const size_t first = p;
  int64_t v = 0;
  while (p < s.size() && s[p] >= L'0' && s[p] <= L'9') {
    // Saturating at INT32_MAX+1 keeps v from overflowing on long digit strings, yet still lets
    // "-2147483648" reach INT32_MIN after negation; positive values above INT32_MAX are clamped
    // down to it below.
    v = std::min<int64_t>(v * 10 + (s[p] - L'0'), int64_t(INT32_MAX) + 1);
    ++p;
  }
  if (p == first) return std::nullopt;
  if (negative) v = -v;
  pos = p;
  return Number{static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)),
                s.substr(first, p - first)};
}

// The three token forms: "n", "a-b" and "a-" (second is empty for "n", and open for "a-").
struct Token {
  Number first;
  std::optional<Number> second;
  bool open = false;
};

std::optional<Token> ParseToken(std::wstring_view s, bool allowNegative) {
  size_t pos = 0;
  auto a = ReadNumber(s, pos, allowNegative);
  if (!a) return std::nullopt;
  if (pos == s.size()) return Token{*a, std::nullopt, false};
  // After the first number only the range hyphen may follow, so "3x" is rejected.
  if (s[pos] != L'-') return std::nullopt;
  ++pos;
  // A trailing hyphen makes an open range, accepted only when negatives are allowed; "-3-" reads
  // -3 and then the open hyphen.
  if (pos == s.size()) return allowNegative ? std::optional<Token>(Token{*a, std::nullopt, true}) : std::nullopt;
  auto b = ReadNumber(s, pos, allowNegative);
  // The second number must end the token, so "1-2-3" is rejected.
  if (!b || pos != s.size()) return std::nullopt;
  return Token{*a, b, false};
}

// A number as a page: positive values are capped at the last page; zero and negative values
// count from the end (-1 the last page) and never leave [1, pageCount].
int32_t ToPage(int32_t value, int32_t pageCount) {
  // With pageCount 10: 12 clamps to 10, 0 gives 11 and then 10, -1 gives 10, -3 gives 8, and -20
  // gives -9 and then 1. The 64-bit sum cannot overflow even for INT32_MIN.
  int64_t page = value >= 1 ? value : int64_t(pageCount) + value + 1;
  return static_cast<int32_t>(std::clamp<int64_t>(page, 1, pageCount));
}

}  // namespace

std::vector<int32_t> ParsePageList(int32_t pageCount, const std::wstring& text) {
  std::vector<int32_t> pages;
  if (pageCount <= 0) return pages;
  // Only the exact texts "odd" and "even" take this path; anything else, such as " odd", is read
  // as tokens, fails to parse and yields nothing.
  if (text == L"odd" || text == L"even") {
    for (int32_t p = text == L"odd" ? 1 : 2; p <= pageCount; p += 2) {
      pages.push_back(p);
      // Stops before p += 2 could pass INT32_MAX when pageCount is near it.
      if (p > INT32_MAX - 2) break;
    }
    return pages;
  }
  for (const auto& s : Tokens(text)) {
    auto token = ParseToken(s, true);
    // Tokens that do not parse are skipped and the rest still count.
    if (!token) continue;
    const int32_t a = ToPage(token->first.value, pageCount);
    if (!token->second && !token->open) {
      pages.push_back(a);
      continue;
    }
    // Open ranges run to the last page. A reversed span such as 7-3 adds nothing because the loop
    // never starts. With 10 pages, "-3--1" maps to 8 and 10 and adds 8, 9 and 10.
    const int32_t b = token->open ? pageCount : ToPage(token->second->value, pageCount);
    for (int64_t p = a; p <= b; ++p) pages.push_back(static_cast<int32_t>(p));
  }
  return pages;
}

std::vector<int32_t> NormalizePageRange(int32_t pageCount, const std::wstring& text,
                                        std::wstring* normalisedText) {
  std::vector<int32_t> pages;
  if (pageCount <= 0 || text.empty()) return pages;
  std::wstring accepted;
  auto accept = [&](std::wstring_view piece) {
    if (!accepted.empty()) accepted += L',';
    accepted += piece;
  };
  for (const auto& s : Tokens(text)) {
    // Without negatives, "-3" and "-3--1" fail to parse and "4-" is not accepted as open, so only
    // "n" and "a-b" made of plain digits pass.
    auto token = ParseToken(s, false);
    if (!token) continue;
    const int32_t a = token->first.value;
    if (!token->second) {
      // A single page outside [1, pageCount], such as 0 or 12 with 10 pages, is dropped. A kept
      // token is accepted exactly as typed, leading zeros included.
      if (a < 1 || a > pageCount) continue;
      pages.push_back(a);
      accept(s);
      continue;
    }
    const int32_t b = token->second->value;
    // Reversed or out-of-range spans are dropped whole, not clipped: with 10 pages "8-12" adds
    // nothing.
    if (a < 1 || a > b || b > pageCount) continue;
    for (int64_t p = a; p <= b; ++p) pages.push_back(static_cast<int32_t>(p));
    // The piece is rebuilt from the digits as written, and a one-page span collapses, so "5-5"
    // becomes "5".
    std::wstring piece(token->first.digits);
    if (a != b) piece += L'-', piece += token->second->digits;
    accept(piece);
  }
  // Sorting and deduplication happen only after all tokens are read: "5,1-3,2" gives pages 1, 2,
  // 3, 5, while the text keeps the typed order "5,1-3,2".
  std::sort(pages.begin(), pages.end());
  pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
  if (normalisedText) *normalisedText = accepted;
  return pages;
}

// Both counts are lowered whatever choice is active. The lowered flags are computed first, so only
// an active first-N or last-N choice whose count had to shrink gets a new text and count.
void CPDFPageRange::FitToPageCount(int32_t count) {
  pageCount = count;
  const bool firstLowered = firstCount > count;
  const bool lastLowered = lastCount > count;
  firstCount = std::min(firstCount, count);
  lastCount = std::min(lastCount, count);
  if (all) {
    selectedCount = count;
    rangeText = L"1-";
  } else if (firstN) {
    // A first-N count that still fits keeps its rangeText and selectedCount.
    if (firstLowered) selectedCount = count, rangeText = L"1-" + std::to_wstring(count);
  } else if (lastN) {
    // Last 5 on a 3-page PDF becomes "-3-", which names pages 1 to 3.
    if (lastLowered) selectedCount = count, rangeText = L"-" + std::to_wstring(count) + L"-";
  } else if (oddEven) {
    // A 7-page PDF has 4 odd pages and 3 even ones; the 64-bit sum keeps count+1 from overflowing.
    selectedCount = odd ? static_cast<int32_t>((int64_t(count) + 1) / 2) : count / 2;
  } else if (custom) {
    if (!customText.empty()) {
      std::wstring normalised;
      const auto pages = NormalizePageRange(count, customText, &normalised);
      if (!normalised.empty()) {
        rangeText = normalised;
        selectedCount = static_cast<int32_t>(pages.size());
      } else {
        rangeText = L"1-";
        selectedCount = count;
      }
    } else {
      // With no custom text the range selects all pages, while selectedCount is only kept within
      // the count.
      rangeText = L"1-";
      selectedCount = std::min(selectedCount, count);
    }
  }
}
