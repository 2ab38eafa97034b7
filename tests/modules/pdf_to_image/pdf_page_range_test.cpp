/*
 * Checks the page-range functions and the CPDFPageRange settings type. ParsePageList turns the
 * range text into page numbers in the text's own order, repeats kept, clamped into the document.
 * NormalizePageRange keeps only the tokens that lie fully inside the document and can return the
 * cleaned text. For a CPDFPageRange the tests cover its defaults and copies, how FitToPageCount
 * works out rangeText and selectedCount again for a new page count, and whether GetDefault stays
 * whole while another thread calls SetDefault.
 */
#include "modules/pdf_to_image/pdf_page_range.h"

#include <gtest/gtest.h>

#include <climits>
#include <numeric>
#include <thread>

namespace {

using Pages = std::vector<int32_t>;

// Both ends inclusive: Span(8, 12) gives 8, 9, 10, 11, 12.
Pages Span(int32_t from, int32_t to) {
  Pages p(static_cast<size_t>(to - from + 1));
  std::iota(p.begin(), p.end(), from);
  return p;
}

struct ParseCase {
  int32_t pageCount;
  const wchar_t* text;
  Pages pages;
};

TEST(ParsePageList, SelectsPagesOfTheText) {
  // Negative numbers count from the end and clamp into the document: on 12 pages "-3-" is 10 to 12
  // and "-20" is page 1. Numbers past the last page cap to it. A reversed range such as "5-3"
  // gives nothing, and the keywords must match exactly, with no case change or leading space.
  const ParseCase cases[] = {
      {12, L"1-", Span(1, 12)},
      {12, L"1-5", Span(1, 5)},
      {12, L"-3-", {10, 11, 12}},
      {12, L"odd", {1, 3, 5, 7, 9, 11}},
      {12, L"even", {2, 4, 6, 8, 10, 12}},
      {12, L"Odd", {}},
      {12, L" odd", {}},
      {12, L"50", {12}},
      {12, L"8-50", Span(8, 12)},
      {12, L"-20", {1}},
      {12, L"5-3", {}},
      {12, L"3-", Span(3, 12)},
      {12, L" 2 - 4 , , x , 6 ", {2, 3, 4, 6}},
      {12, L"", {}},
      {12, L"-3--1", {10, 11, 12}},
      {12, L"2--1", Span(2, 12)},
      {12, L"3,1-3", {3, 1, 2, 3}},              // the text's order, repeats kept
      {12, L"1\u3000-\t2", {1, 2}},               // ideographic space and tab are white space
      {12, L"1-2-3,--1,+2,1e2,a-b", {}},          // malformed tokens are ignored
      {12, L"99999999999999999999", {12}},        // saturates, then caps at the last page
      {12, L"-99999999999999999999-", Span(1, 12)},
      // Zero counts from the end like the other non-positive numbers but never leaves the
      // document: "1-0" is every page, "-0-" and "0" the last page.
      {12, L"1-0", Span(1, 12)},
      {12, L"-0-", {12}},
      {12, L"0", {12}},
      {1, L"even", {}},
      {1, L"odd", {1}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParsePageList(c.pageCount, c.text), c.pages) << "text: " << c.text;
}

TEST(ParsePageList, NoPagesWithoutAPageCount) {
  for (const wchar_t* text : {L"1-", L"odd", L"even", L"5", L"-1", L"1-0"}) {
    // A zero or negative page count gives no pages, whatever the text says.
    EXPECT_TRUE(ParsePageList(0, text).empty()) << text;
    EXPECT_TRUE(ParsePageList(-4, text).empty()) << text;
  }
}

TEST(ParsePageList, PageNumbersStayInsideLargeDocuments) {
  // On INT32_MAX pages, counting from the end must not overflow: -1 is the last page, -2147483648
  // clamps to 1, and 0 is the last page.
  const auto pages = ParsePageList(INT32_MAX, L"-1,-2147483648,2147483647-,0");
  EXPECT_EQ(pages, (Pages{INT32_MAX, 1, INT32_MAX, INT32_MAX}));
}

struct NormalizeCase {
  const wchar_t* text;
  Pages pages;
  const wchar_t* normalised;
};

TEST(NormalizePageRange, KeepsTheTokensThatFit) {
  // On 10 pages only positive numbers and ascending closed ranges within 1 to 10 survive, so
  // "9-12" and "0" are dropped. The pages come back sorted and unique, while the text keeps the
  // surviving tokens as typed, in order and with repeats.
  const NormalizeCase cases[] = {
      {L"1,3,5-7", {1, 3, 5, 6, 7}, L"1,3,5-7"},
      {L" 2 , 9-12, 0, 4-4 , a", {2, 4}, L"2,4"},
      {L"7,1-3,2", {1, 2, 3, 7}, L"7,1-3,2"},
      {L"11", {}, L""},
      {L"007,03-05", {3, 4, 5, 7}, L"007,03-05"},  // digits kept as typed
      {L"-2,3-,5-4,1--2,2-99999999999", {}, L""},  // negative, open, reversed, too far
      {L"10,10", {10}, L"10,10"},
      {L",,,4,,", {4}, L"4"},
  };
  for (const auto& c : cases) {
    // The "untouched" preset shows the text is overwritten even when nothing survives; the
    // overload without a text pointer must return the same pages.
    std::wstring normalised = L"untouched";
    EXPECT_EQ(NormalizePageRange(10, c.text, &normalised), c.pages) << c.text;
    EXPECT_EQ(normalised, c.normalised) << c.text;
    EXPECT_EQ(NormalizePageRange(10, c.text), c.pages) << c.text;
  }
}

TEST(NormalizePageRange, LeavesTheTextAloneWithoutInputOrPages) {
  std::wstring normalised = L"before";
  // With empty text or no pages the output string is left as it was.
  EXPECT_TRUE(NormalizePageRange(10, L"", &normalised).empty());
  EXPECT_EQ(normalised, L"before");
  EXPECT_TRUE(NormalizePageRange(0, L"1,2", &normalised).empty());
  EXPECT_EQ(normalised, L"before");
}

CPDFPageRange Choice(bool CPDFPageRange::*flag) {
  CPDFPageRange r;
  // The default has all set, so it is cleared before the chosen mode flag is set through the
  // member pointer.
  r.all = false;
  r.*flag = true;
  return r;
}

TEST(CPDFPageRange, DefaultsAndCopies) {
  CPDFPageRange r;
  EXPECT_TRUE(r.all);
  EXPECT_EQ(r.rangeText, L"1-");
  EXPECT_EQ(r.firstCount, 1);
  EXPECT_EQ(r.lastCount, 1);
  EXPECT_TRUE(r.odd);
  EXPECT_EQ(CPDFPageRange::s_default.rangeText, L"1-");
  EXPECT_FALSE(CPDFPageRange::s_applyToAll);

  r.customText = L"1,2";
  r.rangeText = L"odd";
  CPDFPageRange copy;
  // Copy assignment must give a copy whose strings change on their own; assigning r to itself must
  // keep its text.
  copy = r;
  copy.customText += L",3";
  copy.rangeText = L"even";
  EXPECT_EQ(r.customText, L"1,2");
  EXPECT_EQ(r.rangeText, L"odd");
  auto& self = r;
  r = self;
  EXPECT_EQ(r.customText, L"1,2");
}

TEST(CPDFPageRange, FitToPageCount) {
  {  // odd pages chosen on 40 pages, fitted to 15
    auto r = Choice(&CPDFPageRange::oddEven);
    r.rangeText = L"odd";
    r.selectedCount = 20;
    // On 15 pages "odd" is 1, 3, ..., 15, eight pages; "even" is 2, ..., 14, seven.
    r.FitToPageCount(15);
    EXPECT_EQ(r.rangeText, L"odd");
    EXPECT_EQ(r.selectedCount, 8);
    r.odd = false;
    r.rangeText = L"even";
    r.FitToPageCount(15);
    EXPECT_EQ(r.selectedCount, 7);
  }
  {  // first 30 fitted to 20, first 10 kept
    auto r = Choice(&CPDFPageRange::firstN);
    r.firstCount = 30, r.rangeText = L"1-30", r.selectedCount = 30;
    r.FitToPageCount(20);
    EXPECT_EQ(r.rangeText, L"1-20");
    EXPECT_EQ(r.selectedCount, 20);
    EXPECT_EQ(r.firstCount, 20);
    r.firstCount = 10, r.rangeText = L"1-10", r.selectedCount = 10;
    r.FitToPageCount(20);
    EXPECT_EQ(r.rangeText, L"1-10");
    EXPECT_EQ(r.selectedCount, 10);
  }
  {  // last 3 with a first count of 50 left over from an earlier choice
    auto r = Choice(&CPDFPageRange::lastN);
    r.lastCount = 3, r.firstCount = 50, r.rangeText = L"-3-", r.selectedCount = 3;
    // firstCount is clamped to the page count even while lastN is the chosen mode, so 50 becomes
    // 10.
    r.FitToPageCount(10);
    EXPECT_EQ(r.rangeText, L"-3-");
    EXPECT_EQ(r.selectedCount, 3);
    EXPECT_EQ(r.firstCount, 10);
    r.lastCount = 12;
    r.FitToPageCount(10);
    EXPECT_EQ(r.rangeText, L"-10-");
    EXPECT_EQ(r.selectedCount, 10);
  }
  {  // custom 2-5 chosen on 40 pages
    auto r = Choice(&CPDFPageRange::custom);
    r.customText = L"2-5", r.rangeText = L"2-5", r.selectedCount = 4;
    // A custom range that no longer fits falls back to every page. customText is kept, so fitting
    // to 10 pages later brings "2-5" back.
    r.FitToPageCount(3);
    EXPECT_EQ(r.rangeText, L"1-");
    EXPECT_EQ(r.selectedCount, 3);
    r.FitToPageCount(10);
    EXPECT_EQ(r.rangeText, L"2-5");
    EXPECT_EQ(r.selectedCount, 4);
    r.customText = L" 1 , 3-4,3";
    r.FitToPageCount(10);
    EXPECT_EQ(r.rangeText, L"1,3-4,3");
    // The text is cleaned to "1,3-4,3" but selectedCount counts unique pages: 1, 3 and 4.
    EXPECT_EQ(r.selectedCount, 3);
  }
  {  // custom without text
    auto r = Choice(&CPDFPageRange::custom);
    r.selectedCount = 9;
    r.rangeText = L"4";
    r.FitToPageCount(5);
    EXPECT_EQ(r.rangeText, L"1-");
    EXPECT_EQ(r.selectedCount, 5);
  }
  {  // all pages
    CPDFPageRange r;
    r.rangeText = L"stale";
    r.FitToPageCount(7);
    EXPECT_EQ(r.pageCount, 7);
    EXPECT_EQ(r.rangeText, L"1-");
    EXPECT_EQ(r.selectedCount, 7);
  }
}

// Long strings make a torn copy likely to show up: every value read must be all of a, all of b, or
// the starting default. The saved default is put back so later tests see it.
TEST(CPDFPageRange, DefaultIsCopiedWholeWhileReplaced) {
  CPDFPageRange a, b;
  a.customText = std::wstring(2000, L'a');
  a.rangeText = std::wstring(2000, L'1');
  b.customText = std::wstring(3000, L'b');
  b.rangeText = std::wstring(3000, L'2');
  const CPDFPageRange saved = CPDFPageRange::GetDefault();
  std::thread writer([&] {
    for (int i = 0; i < 20000; ++i) CPDFPageRange::SetDefault(i % 2 ? a : b);
  });
  for (int i = 0; i < 20000; ++i) {
    const CPDFPageRange seen = CPDFPageRange::GetDefault();
    const bool isA = seen.customText == a.customText && seen.rangeText == a.rangeText;
    const bool isB = seen.customText == b.customText && seen.rangeText == b.rangeText;
    const bool isStart = seen.rangeText == saved.rangeText;
    ASSERT_TRUE(isA || isB || isStart);
  }
  writer.join();
  CPDFPageRange::SetDefault(saved);
}

}  // namespace
