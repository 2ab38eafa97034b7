/*
 * Converts text between UTF-16 and the UTF-8, ANSI and OEM code pages with the Windows two-call
 * pattern, and builds URL, query, random, time and trimmed strings on top. The URL encoder and
 * decoder are matched: the decoder leaves escapes of meaningful characters as written and the
 * encoder copies complete escapes, so NormalizeUrlForCurl can decode, repair the code page and
 * re-encode an address without escaping it twice.
 */
#include "core/text_util.h"

#include <cstdarg>
#include <cstring>
#include <vector>

#include "platform/win32/codepage.h"
#include "platform/win32/random.h"
#include "platform/win32/systime.h"
#include "platform/win32/wformat.h"

namespace {

// The shared shape of the narrow-to-wide conversions: ask for the size of the
// NUL-terminated input, convert into a buffer of exactly that size, and assign only when
// both calls agree.
bool NarrowToWide(UINT codePage, const std::string& in, std::wstring& out) {
  // With length -1 the count includes the terminating NUL, so even an empty input needs 1 and only
  // a failed call gives 0.
  const int needed = MultiByteToWideChar(codePage, 0, in.c_str(), -1, nullptr, 0);
  if (needed == 0) return false;
  std::vector<wchar_t> buf(static_cast<size_t>(needed));
  if (MultiByteToWideChar(codePage, 0, in.c_str(), -1, buf.data(), needed) != needed) return false;
  // Assigning from the buffer's pointer stops at the NUL, so the terminator counted in needed is
  // not kept.
  out.assign(buf.data());
  return true;
}

bool WideToNarrow(UINT codePage, const std::wstring& in, std::string& out) {
  const int needed = WideCharToMultiByte(codePage, 0, in.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (needed == 0) return false;
  std::vector<char> buf(static_cast<size_t>(needed));
  if (WideCharToMultiByte(codePage, 0, in.c_str(), -1, buf.data(), needed, nullptr, nullptr) != needed)
    return false;
  out.assign(buf.data());
  return true;
}

// Gathers the arguments into a va_list for VFormatWide; on a format error the result is empty
// rather than partial.
std::wstring FormatArgs(const wchar_t* format, ...) {
  std::wstring out;
  va_list args;
  va_start(args, format);
  if (!VFormatWide(out, format, args)) out.clear();
  va_end(args);
  return out;
}

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Callers check IsHex first; any other character falls through to the upper-case branch.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// True when c is one of the characters of set (never for NUL).
bool InSet(const char* set, unsigned char c) { return c != 0 && std::strchr(set, c) != nullptr; }

bool IsAlnum(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

unsigned DrawRandom() {
  unsigned v = 0;
  // A failed rand_s leaves v at 0.
  rand_s(&v);
  return v;
}

}  // namespace

// Each overload only picks the code page for the shared helper.
bool Utf8ToWide(const std::string& in, std::wstring& out) { return NarrowToWide(CP_UTF8, in, out); }
bool AnsiToWide(const std::string& in, std::wstring& out) { return NarrowToWide(CP_ACP, in, out); }
bool WideToUtf8(const std::wstring& in, std::string& out) { return WideToNarrow(CP_UTF8, in, out); }
bool WideToOem(const std::wstring& in, std::string& out) { return WideToNarrow(CP_OEMCP, in, out); }

// A failed conversion leaves out untouched, so the result is then empty.
std::wstring Utf8ToWide(const std::string& in) {
  std::wstring out;
  Utf8ToWide(in, out);
  return out;
}

std::wstring AnsiToWide(const std::string& in) {
  std::wstring out;
  AnsiToWide(in, out);
  return out;
}

std::string WideToUtf8(const std::wstring& in) {
  std::string out;
  WideToUtf8(in, out);
  return out;
}

std::string AnsiToUtf8(const std::string& text) {
  std::wstring wide;
  std::string out;
  // The second step runs only when the first succeeds.
  if (!AnsiToWide(text, wide) || !WideToUtf8(wide, out)) return std::string();
  return out;
}

std::string Utf8ToOem(const std::string& text) {
  std::wstring wide;
  std::string out;
  if (!Utf8ToWide(text, wide) || !WideToOem(wide, out)) return std::string();
  return out;
}

std::wstring ExceptionTextToWide(const std::exception& e) {
  std::wstring out;
  // The what() text is read as ANSI; a null pointer is taken as empty text.
  AnsiToWide(e.what() ? std::string(e.what()) : std::string(), out);
  return out;
}

SOUI::SStringW Utf8ToSStringW(SOUI::SStringA text) { return StdUtf8ToSStringW(text.ToStd()); }

SOUI::SStringW StdUtf8ToSStringW(std::string text) {
  std::wstring out;
  Utf8ToWide(text, out);
  return SOUI::SStringW(std::move(out));
}

SOUI::SStringA SStringWToUtf8(SOUI::SStringW text) {
  std::string out;
  WideToUtf8(text.ToStd(), out);
  return SOUI::SStringA(std::move(out));
}

std::wstring RandomAlnumString(int count) {
  std::wstring out;
  for (int i = 0; i < count; ++i) {
    // The class is drawn first and the character second, so each class gets a third of the picks
    // whatever its size; kind 2 with v 37 gives '0' + 7, '7'.
    const unsigned kind = DrawRandom() % 3;
    const unsigned v = DrawRandom();
    if (kind == 0) out.push_back(static_cast<wchar_t>(L'A' + v % 26));
    else if (kind == 1) out.push_back(static_cast<wchar_t>(L'a' + v % 26));
    else out.push_back(static_cast<wchar_t>(L'0' + v % 10));
  }
  return out;
}

std::wstring FormatLocalTime(const wchar_t* format) {
  SYSTEMTIME t;
  GetLocalTime(&t);
  // The format receives seven ints in this order; L"%04d-%02d-%02d" would use only year, month and
  // day.
  return FormatArgs(format, static_cast<int>(t.wYear), static_cast<int>(t.wMonth),
                    static_cast<int>(t.wDay), static_cast<int>(t.wHour), static_cast<int>(t.wMinute),
                    static_cast<int>(t.wSecond), static_cast<int>(t.wMilliseconds));
}

std::wstring FormatWString(const wchar_t* format, ...) {
  std::wstring out;
  va_list args;
  va_start(args, format);
  if (!VFormatWide(out, format, args)) out.clear();
  va_end(args);
  return out;
}

std::wstring TrimChars(std::wstring text, const std::wstring& set) {
  if (text.empty() || set.empty()) return text;
  const size_t first = text.find_first_not_of(set);
  // Every character is in the set, so nothing remains.
  if (first == std::wstring::npos) return std::wstring();
  const size_t last = text.find_last_not_of(set);
  // For L"xxabx" and set L"x", first is 2 and last is 3, giving L"ab".
  return text.substr(first, last - first + 1);
}

std::wstring TrimWhitespace(std::wstring text) {
  // Each character is its own pass, so L" \t a" loses the leading blank, then the tab, and keeps
  // L" a".
  for (const wchar_t* one : {L" ", L"\t", L"\r", L"\n"}) text = TrimChars(std::move(text), one);
  return text;
}

std::string UrlEncode(const std::string& text, bool keepReserved) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // At worst every byte becomes three characters.
  out.reserve(text.size() * 3);
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == ' ') {
      // A blank becomes %20 and a plus %2B, so UrlDecode, which reads '+' as a blank, leaves both
      // as they are.
      out += "%20";
    } else if (c == '+') {
      out += "%2B";
    } else if (IsAlnum(c) || c == '*' || c == '-' || c == '.' || c == '_') {
      out.push_back(static_cast<char>(c));
    } else if (keepReserved && InSet("&/:=?", c)) {
      out.push_back(static_cast<char>(c));
    } else if (keepReserved && c == '%' && i + 2 < text.size() && IsHex(text[i + 1]) &&
               IsHex(text[i + 2])) {
      // A complete escape is copied whole and its two digits skipped, so %2F stays %2F rather than
      // becoming %252F.
      out.append(text, i, 3);
      i += 2;
    } else {
      out.push_back('%');
      // Any other byte becomes an upper-case escape: 0xE9 gives c >> 4 = 14 and c & 15 = 9, so
      // %E9.
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

std::string UrlDecode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out.push_back(' ');
      continue;
    }
    // A '%' without two hex digits after it is copied as an ordinary character; the i + 2 test
    // keeps the digit reads inside the text.
    if (c != '%' || i + 2 >= text.size() || !IsHex(text[i + 1]) || !IsHex(text[i + 2])) {
      out.push_back(c);
      continue;
    }
    const unsigned char v = static_cast<unsigned char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
    // Escapes of characters that carry meaning in an address stay as written, so that the
    // encoder passes them through untouched: letters, digits, the reserved marks, '+' (a
    // decoded plus would read as a blank) and '%' itself (decoding it would let the encoder
    // read the following text as a second escape).
    if (IsAlnum(v) || InSet("!$&'()*,-./:;=?_@+%", v)) {
      // Only the '%' is written here; the next iterations copy the two digits unchanged, so %2F
      // comes out as %2F.
      out.push_back('%');
      continue;
    }
    out.push_back(static_cast<char>(v));
    // A decoded byte consumes its two digits: %E4 becomes the single byte 0xE4.
    i += 2;
  }
  return out;
}

bool IsUtf8Text(const std::string& bytes) {
  if (bytes.empty()) return false;
  int expected = 0;
  bool sawHigh = false;
  for (unsigned char b : bytes) {
    // Records whether any byte is 0x80 or above, so ASCII-only text is rejected at the end.
    if (b >= 0x80) sawHigh = true;
    if (expected > 0) {
      // Each continuation byte must have the form 10xxxxxx.
      if ((b & 0xC0) != 0x80) return false;
      --expected;
      continue;
    }
    if (b < 0x80) continue;
    // The lead byte sets how many continuation bytes follow: for C3 A9, C3 sets 1, A9 is accepted,
    // and the text ends with expected 0 and a high byte seen, so true.
    if (b >= 0xC0 && b <= 0xDF) expected = 1;
    else if (b >= 0xE0 && b <= 0xEF) expected = 2;
    else if (b >= 0xF0 && b <= 0xF7) expected = 3;
    else if ((b >= 0xF8 && b <= 0xFB) || b >= 0xFE) expected = 4;
    else if (b >= 0xFC && b <= 0xFD) expected = 5;
    else return false;  // a continuation byte in lead position
  }
  // Text that ends inside a sequence fails, and so does ASCII-only text.
  return expected == 0 && sawHigh;
}

std::string NormalizeUrlForCurl(const std::string& url) {
  // Decoding first keeps an address that is already escaped from being escaped twice.
  std::string decoded = UrlDecode(url);
  // Bytes that are not UTF-8 are read as ANSI and converted; ASCII-only text takes this path too,
  // since IsUtf8Text needs a high byte, and a failed conversion leaves it empty.
  if (!IsUtf8Text(decoded)) decoded = AnsiToUtf8(decoded);
  return UrlEncode(decoded, true);
}

std::string BuildQueryString(const std::map<std::string, std::string>& params) {
  std::string out;
  bool first = true;
  // std::map iterates by key, so {b:2, a:1} gives a=1&b=2.
  for (const auto& [key, value] : params) {
    if (!first) out.push_back('&');
    first = false;
    out += key;
    out.push_back('=');
    out += value;
  }
  return out;
}
