/*
 * Parses layout lengths and "pos" items from attribute text, and converts lengths to pixels at a
 * window's scale. Parse accepts the wrap and fill words; ParseLength accepts only a number with an
 * optional unit. SPosItem::Parse reads a leading character for the reference and then the distance
 * through ParseLength. ParsePos splits and checks a whole list, and replaces the items only if
 * every item parses.
 */
#include "platform/soui/slayout_size.h"

#include <cmath>

#include "platform/soui/sattr.h"

namespace SOUI {

bool SLayoutSize::Parse(const SStringW& text) {
  SStringW v(text);
  v.Trim();
  // Numeric "-1" and "-2" are not handled here; ParseLength stores them as numbers, and the value
  // itself makes them special.
  if (v.CompareNoCase(L"wrap") == 0 || v.CompareNoCase(L"wrap_content") == 0) {
    *this = SLayoutSize(kWrapContent);
    return true;
  }
  if (v.CompareNoCase(L"full") == 0 || v.CompareNoCase(L"match_parent") == 0) {
    *this = SLayoutSize(kMatchParent);
    return true;
  }
  return ParseLength(v);
}

bool SLayoutSize::ParseLength(const SStringW& text) {
  SStringW v(text);
  v.Trim();
  Unit u = px;
  SStringW number = v;
  // "px" is stripped but keeps the same unit as a bare number; "30dp" gives 30 in dp.
  if (v.EndsWith(L"dp", true)) u = dp, number = v.Left(v.GetLength() - 2);
  else if (v.EndsWith(L"sp", true)) u = sp, number = v.Left(v.GetLength() - 2);
  else if (v.EndsWith(L"px", true)) number = v.Left(v.GetLength() - 2);
  float f = 0;
  // On a bad number *this is left unchanged.
  if (!ParseFloat(number, f)) return false;
  *this = SLayoutSize(f, u);
  return true;
}

SLayoutSize SLayoutSize::FromText(const SStringW& text) {
  SLayoutSize s;
  // Unparseable text falls back to the default, which is wrap content.
  return s.Parse(text) ? s : SLayoutSize();
}

int SLayoutSize::ToPixels(int scale) const {
  // Special values stay -1 and -2, unscaled. Otherwise 30 at scale 150 gives 45, and 5 at 150
  // rounds 7.5 to 8.
  if (IsSpecial()) return static_cast<int>(fSize);
  return static_cast<int>(std::lround(fSize * static_cast<float>(scale) / 100.f));
}

SStringW SLayoutSize::ToString() const {
  static const wchar_t* units[] = {L"", L"dp", L"sp"};
  SStringW s;
  if (fSize == std::floor(fSize)) s.Format(L"%d%s", static_cast<int>(fSize), units[unit]);
  else s.Format(L"%g%s", static_cast<double>(fSize), units[unit]);
  return s;
}

bool SPosItem::Parse(const SStringW& text) {
  SStringW v(text);
  v.Trim();
  if (v.IsEmpty()) return false;
  // The first character picks the reference, so "-10" means 10 back from the far edge, not a
  // negative distance.
  switch (v[0]) {
    case L'|': ref = kCenter; break;
    case L'%': ref = kPercent; break;
    case L'[': ref = kPrevEnd; break;
    case L'{': ref = kPrevStart; break;
    case L'@': ref = kSize; break;
    case L'-': ref = kEnd; break;
    default: ref = kStart; break;
  }
  if (ref != kStart) v = v.Mid(1);
  // A position is a plain distance: "-1" here never means "wrap".
  if (!offset.ParseLength(v)) return false;
  // "|-10" is accepted, but a second minus after the kEnd prefix is rejected.
  return !(ref == kEnd && v.StartsWith(L"-"));  // "--5" is not a position
}

bool ParsePos(const SStringW& text, std::vector<SPosItem>& items) {
  const auto parts = SplitList(text);
  if (parts.size() != 2 && parts.size() != 4) return false;
  std::vector<SPosItem> parsed(parts.size());
  for (size_t i = 0; i < parts.size(); ++i) {
    if (!parsed[i].Parse(parts[i])) return false;
    // A size item ("@") is valid only as the third or fourth item.
    if (parsed[i].ref == SPosItem::kSize && i < 2) return false;
  }
  items = std::move(parsed);
  return true;
}

}  // namespace SOUI
