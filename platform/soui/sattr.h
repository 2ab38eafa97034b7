// Parsing of the attribute values that layouts, skins and styles carry: booleans, integers,
// colours, number lists and rectangles. Every parser reports failure instead of guessing, so
// SetAttribute can answer E_INVALIDARG.
#pragma once

#include <vector>

#include "platform/soui/sstring.h"
#include "platform/win32/types.h"

namespace SOUI {

// Colours carry their alpha in the high byte: RGBA(r, g, b, a) = r | g << 8 | b << 16 | a << 24.
constexpr COLORREF RGBA(BYTE r, BYTE g, BYTE b, BYTE a) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16) |
         (static_cast<COLORREF>(a) << 24);
}
constexpr BYTE GetAValue(COLORREF c) { return static_cast<BYTE>(c >> 24); }
// "No colour": the attribute was not given. Transparent white is never written as a value.
inline constexpr COLORREF CR_INVALID = 0x00FFFFFF;

// "0" and "false" (any case) are false; anything else, the empty text included, is true.
bool ParseBool(const SStringW& value);

// Decimal, or hexadecimal with a "0x" prefix; an optional sign. False for anything else.
bool ParseInt(const SStringW& value, int& out);
// Like ParseInt but returns the fallback when the value is not a number.
int ParseIntOr(const SStringW& value, int fallback);
bool ParseFloat(const SStringW& value, float& out);

// "#RRGGBB", "#RRGGBBAA", "#RGB", "rgb(r,g,b)" and "rgba(r,g,b,a)". Named colours ("@color/x")
// are resolved by the application before this is called.
bool ParseColor(const SStringW& value, COLORREF& out);

// Splits at commas (and trims each piece); an empty value gives no piece.
std::vector<SStringW> SplitList(const SStringW& value, wchar_t sep = L',');

// "l,t,r,b" as four integers; a single integer fills all four; two give (x, y, x, y).
bool ParseRect(const SStringW& value, RECT& out);
// "x,y" as two integers (one integer gives both).
bool ParsePoint(const SStringW& value, POINT& out);
// "fx,fy" as two floats.
bool ParseFloatPair(const SStringW& value, float& x, float& y);

}  // namespace SOUI
