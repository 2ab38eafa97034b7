/*
 * Checks the toolkit's string classes. Format takes %s as a string of the format's own width and
 * %S as the other width, and %% gives a literal percent sign. Slicing clamps counts that run past
 * the end. Edits return counts or the string itself, so calls chain. Pairs of strings order by
 * their text, so they work as std::map keys.
 */
#include "platform/soui/sstring.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

using SOUI::SStringA;
using SOUI::SStringW;

TEST(SStringW, FormatTakesWideStringsForPercentS) {
  SStringW s;
  ASSERT_TRUE(s.Format(L"%s(%d).%s", L"报告", 2, L"pdf"));
  EXPECT_EQ(s, L"报告(2).pdf");
  s.AppendFormat(L" %c|%S|%%", L'x', "narrow");
  EXPECT_EQ(s, L"报告(2).pdf x|narrow|%");
  SStringW pct;
  pct.Format(L"%d%% %d/%d", 50, 1, 2);
  EXPECT_EQ(pct, L"50% 1/2");
}

TEST(SStringW, SlicingSearchingAndEditing) {
  SStringW s(L"/a/b.c/report.final.pdf");
  // ReverseFind gives the index of the last slash, 6 in "/a/b.c/", so Mid from 7 leaves just the
  // file name.
  EXPECT_EQ(s.ReverseFind(L'/'), 6);
  EXPECT_EQ(s.Mid(s.ReverseFind(L'/') + 1), L"report.final.pdf");
  EXPECT_EQ(s.Left(2), L"/a");
  EXPECT_EQ(s.Right(3), L"pdf");
  // Counts past the end are clamped: Right(100) gives the whole string and Mid(100) an empty one.
  EXPECT_EQ(s.Right(100), s);
  EXPECT_EQ(s.Mid(100), L"");
  // Find returns the index of the first match, here 7 plus the 12 characters of "report.final" =
  // 19, or -1 when nothing matches.
  EXPECT_EQ(s.Find(L".pdf"), 19);
  EXPECT_EQ(s.Find(L'z'), -1);
  SStringW t(L"  Mp4 \t");
  // The tab counts as whitespace, and Trim returns a string that MakeLower can continue on.
  EXPECT_EQ(t.Trim().MakeLower(), L"mp4");
  SStringW r(L"a-b-c");
  // Replace returns how many matches it changed, and inserted text is not searched again, so "-"
  // to "--" stops after 2.
  EXPECT_EQ(r.Replace(L"-", L"--"), 2);
  EXPECT_EQ(r, L"a--b--c");
  EXPECT_EQ(SStringW(L"ABC").CompareNoCase(L"abc"), 0);
  EXPECT_TRUE(SStringW(L"File.PDF").EndsWith(L".pdf", true));
}

TEST(SStringA, NarrowFormat) {
  SStringA a;
  a.Format("%s=%d", "k", 7);
  EXPECT_EQ(a, "k=7");
}

TEST(SStringW, PairsCompareByText) {
  // Keys of maps are often pairs; they must order by the text, not by buffer addresses.
  std::map<std::pair<SStringW, int>, int> m;
  m[{SStringW(L"window"), 1}] = 1;
  m[{SStringW(L"text"), 1}] = 2;
  m[{SStringW(L"button"), 1}] = 3;
  EXPECT_EQ(m.begin()->first.first, L"button");
  EXPECT_EQ((m[{SStringW(L"text"), 1}]), 2);
  EXPECT_EQ(m.size(), 3u);
  EXPECT_TRUE(std::make_pair(SStringW(L"a"), 2) < std::make_pair(SStringW(L"b"), 1));
}
