/*
 * Implements the attribute parsers. Most trim the value, require the whole text to be consumed,
 * and write their output only when they succeed. ParseInt also parses the colour channels,
 * rectangles and points, and SplitList splits the list forms.
 */
#include "platform/soui/sattr.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cwchar>

namespace SOUI {

bool ParseBool(const SStringW& value) {
  SStringW v(value);
  v.Trim();
  // Only "0" and "false" in any case, after trimming, are false. So " 0 " is false, while "no",
  // "off" and the empty text are true.
  return !(v == L"0" || v.CompareNoCase(L"false") == 0);
}

bool ParseInt(const SStringW& value, int& out) {
  SStringW v(value);
  v.Trim();
  const wchar_t* p = v.c_str();
  bool negative = false;
  // The sign is taken before the "0x" prefix, so "-0x10" is accepted. The sign is applied after
  // parsing.
  if (*p == L'+' || *p == L'-') negative = *p++ == L'-';
  int base = 10;
  if (p[0] == L'0' && (p[1] == L'x' || p[1] == L'X')) {
    base = 16;
    p += 2;
  }
  // Rejects "-" or "0x" with no digits, and a second sign or leading space after the prefix, which
  // wcstoll would otherwise skip or accept, as in "--5" or "0x-5".
  if (!*p || std::iswspace(static_cast<wint_t>(*p)) || *p == L'+' || *p == L'-') return false;
  wchar_t* end = nullptr;
  errno = 0;
  const long long n = std::wcstoll(p, &end, base);
  // errno catches overflow of long long, and *end rejects trailing text such as "12px".
  if (errno || *end) return false;
  if (base == 16) {
    // Hexadecimal values up to 0xFFFFFFFF are bit patterns (ids, flags) and wrap into int.
    if (n > 0xFFFFFFFFLL) return false;
    const auto bits = static_cast<std::uint32_t>(n);
    // For example, "0xFFFFFFFF" gives bits 0xFFFFFFFF and so -1, and "-0x1" gives 0u - 1, which is
    // the same pattern.
    out = static_cast<int>(negative ? 0u - bits : bits);
    return true;
  }
  const long long signedValue = negative ? -n : n;
  // Decimal values must fit in int: "2147483648" fails, while "-2147483648" passes.
  if (signedValue < INT_MIN || signedValue > INT_MAX) return false;
  out = static_cast<int>(signedValue);
  return true;
}

int ParseIntOr(const SStringW& value, int fallback) {
  int n = 0;
  return ParseInt(value, n) ? n : fallback;
}

bool ParseFloat(const SStringW& value, float& out) {
  SStringW v(value);
  v.Trim();
  if (v.IsEmpty()) return false;
  wchar_t* end = nullptr;
  errno = 0;
  const float f = std::wcstof(v.c_str(), &end);
  // errno rejects out-of-range values, and *end rejects trailing text.
  if (errno || *end) return false;
  out = f;
  return true;
}

static int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

bool ParseColor(const SStringW& value, COLORREF& out) {
  SStringW v(value);
  v.Trim();
  if (v.StartsWith(L"#")) {
    const SStringW hex = v.Mid(1);
    int digits[8];
    const int n = hex.GetLength();
    if (n != 3 && n != 6 && n != 8) return false;
    for (int i = 0; i < n; ++i)
      if ((digits[i] = HexDigit(hex[i])) < 0) return false;
    if (n == 3) {
      // Each digit is doubled by multiplying by 17, so "#F80" gives 255, 136, 0 with alpha 255.
      out = RGBA(static_cast<BYTE>(digits[0] * 17), static_cast<BYTE>(digits[1] * 17),
                 static_cast<BYTE>(digits[2] * 17), 255);
      return true;
    }
    auto byte = [&](int i) { return static_cast<BYTE>(digits[i] * 16 + digits[i + 1]); };
    // Alpha comes last, so "#11223380" has alpha 0x80. Six digits give an opaque colour.
    out = RGBA(byte(0), byte(2), byte(4), n == 8 ? byte(6) : 255);
    return true;
  }
  const bool hasAlpha = v.StartsWith(L"rgba(", true);
  if ((hasAlpha || v.StartsWith(L"rgb(", true)) && v.EndsWith(L")")) {
    const int open = v.Find(L'(');
    // Takes the text between the first '(' and the final ')'. For "rgb(1, 2, 3)", open is 3 and
    // Mid(4, 12 - 3 - 2) gives "1, 2, 3".
    const auto parts = SplitList(v.Mid(open + 1, v.GetLength() - open - 2));
    if (parts.size() != (hasAlpha ? 4u : 3u)) return false;
    int c[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < parts.size(); ++i)
      if (!ParseInt(parts[i], c[i]) || c[i] < 0 || c[i] > 255) return false;
    out = RGBA(static_cast<BYTE>(c[0]), static_cast<BYTE>(c[1]), static_cast<BYTE>(c[2]), static_cast<BYTE>(c[3]));
    return true;
  }
  return false;
}

std::vector<SStringW> SplitList(const SStringW& value, wchar_t sep) {
  std::vector<SStringW> out;
  // A blank value gives no pieces. Otherwise empty pieces are kept, so "1,,2" gives three pieces
  // and the middle one is empty.
  if (SStringW(value).Trim().IsEmpty()) return out;
  int start = 0;
  for (;;) {
    const int pos = value.Find(sep, start);
    SStringW piece = pos < 0 ? value.Mid(start) : value.Mid(start, pos - start);
    out.push_back(piece.Trim());
    if (pos < 0) break;
    start = pos + 1;
  }
  return out;
}

bool ParseRect(const SStringW& value, RECT& out) {
  const auto parts = SplitList(value);
  int v[4];
  // Only 1, 2 or 4 parts are accepted: "5" gives 5,5,5,5 and "1,2" gives 1,2,1,2.
  if (parts.empty() || parts.size() == 3 || parts.size() > 4) return false;
  for (size_t i = 0; i < parts.size(); ++i)
    if (!ParseInt(parts[i], v[i])) return false;
  if (parts.size() == 1) v[1] = v[2] = v[3] = v[0];
  if (parts.size() == 2) v[2] = v[0], v[3] = v[1];
  out = RECT{v[0], v[1], v[2], v[3]};
  return true;
}

bool ParsePoint(const SStringW& value, POINT& out) {
  const auto parts = SplitList(value);
  int x = 0, y = 0;
  if (parts.size() == 1 && ParseInt(parts[0], x)) {
    out = POINT{x, x};
    return true;
  }
  if (parts.size() != 2 || !ParseInt(parts[0], x) || !ParseInt(parts[1], y)) return false;
  out = POINT{x, y};
  return true;
}

bool ParseFloatPair(const SStringW& value, float& x, float& y) {
  const auto parts = SplitList(value);
  return parts.size() == 2 && ParseFloat(parts[0], x) && ParseFloat(parts[1], y);
}

}  // namespace SOUI
