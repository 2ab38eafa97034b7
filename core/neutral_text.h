// Text for other programs' parsers: numbers written the same way under every locale, and
// backslash escaping of the kind FFmpeg's option and filter-graph parsers undo. Header-only,
// so that the vendor library stand-ins in tools/ can use it without linking the core services.
#pragma once

#include <iomanip>
#include <locale>
#include <sstream>
#include <string>
#include <string_view>

// Whole numbers in decimal, others with six significant digits and no trailing zeros (1.2 is
// "1.2", 1.0 is "1"), always with a decimal point.
template <typename T>
std::string NeutralNumberText(T value) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << value;
  return out.str();
}

// As printf's "%f": six digits after the decimal point.
inline std::string NeutralFixedText(double value) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << std::fixed << std::setprecision(6) << value;
  return out.str();
}

// A backslash before every backslash, single quote, white-space character and character of
// `specials`, so that FFmpeg's tokenizer (av_get_token) gives back the text unchanged.
inline std::string BackslashEscape(std::string_view text, std::string_view specials) {
  std::string out;
  out.reserve(text.size() * 2);
  for (const char c : text) {
    const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    if (c == '\\' || c == '\'' || space || specials.find(c) != std::string_view::npos) {
      out += '\\';
    }
    out += c;
  }
  return out;
}

// A value of a filter option: the option parser splits at ':' and at the first '='.
inline std::string EscapeFilterOptionValue(std::string_view value) {
  return BackslashEscape(value, ":=");
}

// A value of a filter option inside a filter-graph description, which the graph parser
// unescapes first (it splits at brackets, ',' and ';').
inline std::string EscapeFilterGraphValue(std::string_view value) {
  return BackslashEscape(EscapeFilterOptionValue(value), "[],;");
}
