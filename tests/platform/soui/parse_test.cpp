// Table tests of the attribute value parsers: booleans, integers, colours, sizes, "pos".
#include <gtest/gtest.h>

#include "platform/soui/sattr.h"
#include "platform/soui/slayout_size.h"
#include "platform/soui/srender.h"
#include "platform/soui/sxml.h"

using namespace SOUI;

// Converts wide text to UTF-8 so that failure messages name the input.
static std::string U8w(const wchar_t* w) { return WToXml(w); }

// Only "0" or "false" in any case, with surrounding spaces trimmed, is false; every other text,
// including "", "00" and "falsey", is true.
TEST(AttrParse, Booleans) {
  struct Case {
    const wchar_t* text;
    bool expected;
  };
  // "00" being true shows that the test compares text, not numeric value.
  const Case cases[] = {{L"0", false},    {L"false", false}, {L"FALSE", false}, {L"FaLsE", false},
                        {L" 0 ", false},  {L"1", true},      {L"true", true},   {L"yes", true},
                        {L"00", true},    {L"2", true},      {L"", true},       {L"falsey", true}};
  for (const auto& c : cases) EXPECT_EQ(ParseBool(c.text), c.expected) << U8w(c.text);
}

// ParseInt takes an optional sign, decimal or 0x/0X hex digits, and surrounding spaces. It refuses
// empty text, units, fractions, doubled signs and values out of range.
TEST(AttrParse, Integers) {
  struct Case {
    const wchar_t* text;
    bool ok;
    int value;
  };
  // Hex is read as 32 bits, so "0xFFFFFFFF" wraps to -1. Decimal "2147483648" exceeds INT_MAX and
  // fails, and "0x100000000" needs 33 bits and fails.
  const Case cases[] = {
      {L"0", true, 0},           {L"42", true, 42},          {L"-7", true, -7},         {L"+3", true, 3},
      {L"0x10", true, 16},       {L"0X1f", true, 31},        {L"0xFFFF", true, 0xFFFF}, {L"0xFFFFFFFF", true, -1},
      {L"-0x10", true, -16},     {L" 12 ", true, 12},        {L"2147483647", true, 2147483647},
      {L"2147483648", false, 0}, {L"0x100000000", false, 0}, {L"", false, 0},           {L"0x", false, 0},
      {L"12px", false, 0},       {L"abc", false, 0},         {L"1.5", false, 0},        {L"--1", false, 0},
      {L"010", true, 10},  // decimal, never octal
  };
  for (const auto& c : cases) {
    // v starts at 12345, so a success must overwrite it; after a failure v is not checked.
    int v = 12345;
    EXPECT_EQ(ParseInt(c.text, v), c.ok) << U8w(c.text);
    if (c.ok) {
      EXPECT_EQ(v, c.value) << U8w(c.text);
    }
  }
  // ParseIntOr returns the fallback (9) when the text does not parse.
  EXPECT_EQ(ParseIntOr(L"x", 9), 9);
}

// The table accepts #RRGGBBAA, #RRGGBB (alpha 255), #RGB (#fff gives 255 in each channel), and
// rgb()/rgba() in any case. It refuses a missing "#", five digits, non-hex digits, a part over
// 255, and rgba with three parts.
TEST(AttrParse, Colors) {
  struct Case {
    const wchar_t* text;
    bool ok;
    COLORREF value;
  };
  const Case cases[] = {
      {L"#33333388", true, RGBA(0x33, 0x33, 0x33, 0x88)}, {L"#000000B2", true, RGBA(0, 0, 0, 0xB2)},
      {L"#017FFF19", true, RGBA(0x01, 0x7F, 0xFF, 0x19)}, {L"#2A2B32", true, RGBA(0x2A, 0x2B, 0x32, 255)},
      {L"#fff", true, RGBA(255, 255, 255, 255)},          {L"#666666", true, RGBA(0x66, 0x66, 0x66, 255)},
      {L"rgb(1,2,3)", true, RGBA(1, 2, 3, 255)},          {L"RGBA(10, 20, 30, 40)", true, RGBA(10, 20, 30, 40)},
      {L"", false, 0},                                    {L"#12345", false, 0},
      {L"#GGGGGG", false, 0},                             {L"ff0000", false, 0},
      {L"rgb(256,0,0)", false, 0},                        {L"rgba(1,2,3)", false, 0},
  };
  for (const auto& c : cases) {
    COLORREF v = 0;
    EXPECT_EQ(ParseColor(c.text, v), c.ok) << U8w(c.text);
    if (c.ok) {
      EXPECT_EQ(v, c.value) << U8w(c.text);
    }
  }
}

// ParseRect takes one, two or four numbers. "7" sets all four sides (7 × 4 = 28), and "8,2" gives
// right 8 and bottom 2. Three numbers or a non-number fail.
TEST(AttrParse, RectsAndPoints) {
  RECT rc{};
  ASSERT_TRUE(ParseRect(L"30,0,30,20", rc));
  EXPECT_EQ(rc.left, 30);
  EXPECT_EQ(rc.bottom, 20);
  ASSERT_TRUE(ParseRect(L"7", rc));
  EXPECT_EQ(rc.left + rc.top + rc.right + rc.bottom, 28);
  ASSERT_TRUE(ParseRect(L"8,2", rc));
  EXPECT_EQ(rc.right, 8);
  EXPECT_EQ(rc.bottom, 2);
  EXPECT_FALSE(ParseRect(L"1,2,3", rc));
  EXPECT_FALSE(ParseRect(L"1,x,3,4", rc));
  POINT pt{};
  ASSERT_TRUE(ParsePoint(L"76,30", pt));
  EXPECT_EQ(pt.x, 76);
  EXPECT_EQ(pt.y, 30);
  // ParseFloatPair reads two signed decimals separated by a comma.
  float fx = 0, fy = 0;
  ASSERT_TRUE(ParseFloatPair(L"-0.5,-0.7", fx, fy));
  EXPECT_FLOAT_EQ(fx, -0.5f);
  EXPECT_FLOAT_EQ(fy, -0.7f);
}

// ToPixels(scale) multiplies by scale/100 and rounds: 30 at 150 gives 45, 7dp gives 10.5 → 11, and
// 1.5dp at 100 gives 2. The dp, px and sp units and a bare number all scale alike; -1/wrap and
// -2/full/match_parent stay as they are.
TEST(LayoutSize, UnitsSpecialValuesAndScaling) {
  struct Case {
    const wchar_t* text;
    bool ok;
    int px100;  // pixels at 100 %
    int px150;  // pixels at 150 %
  };
  const Case cases[] = {
      {L"30dp", true, 30, 45}, {L"30", true, 30, 45},     {L"30px", true, 30, 45},  {L"14sp", true, 14, 21},
      {L"1.5dp", true, 2, 2},  {L"-1", true, -1, -1},     {L"-2", true, -2, -2},    {L"wrap", true, -1, -1},
      {L"full", true, -2, -2}, {L"match_parent", true, -2, -2}, {L"0", true, 0, 0}, {L"7dp", true, 7, 11},
      {L"", false, 0, 0},      {L"dp", false, 0, 0},      {L"3em", false, 0, 0},
  };
  for (const auto& c : cases) {
    SLayoutSize s;
    EXPECT_EQ(s.Parse(c.text), c.ok) << U8w(c.text);
    if (!c.ok) continue;
    EXPECT_EQ(s.ToPixels(100), c.px100) << U8w(c.text);
    EXPECT_EQ(s.ToPixels(150), c.px150) << U8w(c.text);
  }
  // FromText is the static form of Parse: -1 reads as wrap content and -2 as match parent.
  EXPECT_TRUE(SLayoutSize::FromText(L"-1").IsWrapContent());
  EXPECT_TRUE(SLayoutSize::FromText(L"-2").IsMatchParent());
}

// Items are split on commas, two or four of them. The prefix picks the reference: none is kStart,
// "|" kCenter, "%" kPercent, "[" kPrevEnd, "{" kPrevStart, "@" kSize. A bare leading "-" means
// kEnd with the value stored positive ("-35" gives 35), while "|-10" and "[-1" keep their sign.
TEST(LayoutSize, PosStrings) {
  using R = SPosItem::Ref;
  struct Case {
    const wchar_t* text;
    bool ok;
    std::vector<std::pair<R, float>> items;
  };
  const Case cases[] = {
      {L"[20,|0", true, {{R::kPrevEnd, 20}, {R::kCenter, 0}}},
      {L"0,0,-0,40", true, {{R::kStart, 0}, {R::kStart, 0}, {R::kEnd, 0}, {R::kStart, 40}}},
      {L"|0,|0", true, {{R::kCenter, 0}, {R::kCenter, 0}}},
      {L"0,0,-0,-0", true, {{R::kStart, 0}, {R::kStart, 0}, {R::kEnd, 0}, {R::kEnd, 0}}},
      {L"143,|0", true, {{R::kStart, 143}, {R::kCenter, 0}}},
      {L"|-10,%50", true, {{R::kCenter, -10}, {R::kPercent, 50}}},
      {L"{5,[-1", true, {{R::kPrevStart, 5}, {R::kPrevEnd, -1}}},
      {L"10,10,@100,@30", true, {{R::kStart, 10}, {R::kStart, 10}, {R::kSize, 100}, {R::kSize, 30}}},
      {L"-35,5", true, {{R::kEnd, 35}, {R::kStart, 5}}},
      {L"20dp,|0", true, {{R::kStart, 20}, {R::kCenter, 0}}},
      {L"1", false, {}},
      {L"1,2,3", false, {}},
      {L"@10,0", false, {}},
      {L"x,0", false, {}},
      {L"--5,0", false, {}},
      {L"", false, {}},
  };
  for (const auto& c : cases) {
    std::vector<SPosItem> items;
    ASSERT_EQ(ParsePos(c.text, items), c.ok) << U8w(c.text);
    if (!c.ok) continue;
    ASSERT_EQ(items.size(), c.items.size());
    for (size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i].ref, c.items[i].first) << U8w(c.text) << " item " << i;
      // offset.fSize holds the number alone, so "20dp" compares as 20.
      EXPECT_FLOAT_EQ(items[i].offset.fSize, c.items[i].second) << U8w(c.text) << " item " << i;
    }
  }
}

// Parse reads comma-separated key:value pairs and changes only the keys named. A key without a
// value fails.
TEST(FontDesc, ParsesTheLayoutForm) {
  SFontDesc d;
  ASSERT_TRUE(d.Parse(L"face:微软雅黑,size:11,bold:1"));
  EXPECT_EQ(d.face, L"微软雅黑");
  EXPECT_EQ(d.size, 11);
  EXPECT_TRUE(d.bold);
  EXPECT_FALSE(d.italic);
  ASSERT_TRUE(d.Parse(L"size:14"));  // the rest stays
  EXPECT_EQ(d.face, L"微软雅黑");
  EXPECT_EQ(d.size, 14);
  EXPECT_FALSE(d.Parse(L"size"));
  // rfind from position 0 tests that the family chosen for the Chinese face starts with the
  // expected name.
  EXPECT_EQ(SFont::FamilyFor(L"微软雅黑").rfind("Noto Sans CJK SC", 0), 0u);
}
