// Layout quantities: a size with a unit ("30dp", "12", "-1" wrap, "-2" fill) and the items of a
// "pos" attribute ("[20", "|0", "%50", "-0", "@100").
#pragma once

#include <vector>

#include "platform/soui/sstring.h"

namespace SOUI {

// A length in layout units. Every unit scales with the window's scale (percent): "px" and a
// bare number are the designer's pixels at 100 %, "dp" and "sp" the same at this toolkit's
// density. Two values are special: -1 sizes to the content, -2 fills the parent.
class SLayoutSize {
 public:
  enum Unit { px, dp, sp };
  static constexpr float kWrapContent = -1.f;
  static constexpr float kMatchParent = -2.f;

  SLayoutSize() = default;
  explicit SLayoutSize(float value, Unit u = px) : fSize(value), unit(u) {}

  // "12", "12px", "30dp", "14sp", "1.5dp", "-1"/"wrap"/"wrap_content", "-2"/"full"/"match_parent".
  bool Parse(const SStringW& text);
  // A number with an optional unit, without the special words and values.
  bool ParseLength(const SStringW& text);
  static SLayoutSize FromText(const SStringW& text);

  bool IsWrapContent() const { return fSize == kWrapContent; }
  bool IsMatchParent() const { return fSize == kMatchParent; }
  bool IsSpecial() const { return IsWrapContent() || IsMatchParent(); }
  // Pixels at a scale in percent, rounded to the nearest pixel; -1 and -2 stay as they are.
  int ToPixels(int scale) const;
  SStringW ToString() const;

  float fSize = kWrapContent;
  Unit unit = px;
};

// One coordinate of a "pos" attribute: what it is measured from, and the distance.
struct SPosItem {
  enum Ref {
    kStart,       // "10": from the parent's left/top
    kEnd,         // "-10", "-0": back from the parent's right/bottom
    kCenter,      // "|0", "|-10": from the parent's centre
    kPercent,     // "%50": percent of the parent's size, from its left/top
    kPrevEnd,     // "[10": after the previous sibling's right/bottom
    kPrevStart,   // "{10": from the previous sibling's left/top
    kSize,        // "@100": only in the third and fourth item: a width or height
  };
  Ref ref = kStart;
  SLayoutSize offset{0.f};  // for kPercent: the percentage itself (unscaled)

  bool Parse(const SStringW& text);
};

// "x,y" or "l,t,r,b"; false for any other count or a malformed item.
bool ParsePos(const SStringW& text, std::vector<SPosItem>& items);

}  // namespace SOUI
