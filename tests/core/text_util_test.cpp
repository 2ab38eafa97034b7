#include "core/text_util.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "core/base64_ex.h"
#include "platform/win32/codepage.h"

namespace {

struct AnsiCodePage {
  explicit AnsiCodePage(const char* name) { SetAnsiCodePageName(name); }
  ~AnsiCodePage() { SetAnsiCodePageName(""); }
};

const std::string kZhongWenUtf8 = "\xE4\xB8\xAD\xE6\x96\x87";  // 中文
const std::string kZhongWenGbk = "\xD6\xD0\xCE\xC4";

}  // namespace

TEST(TextConversion, Table) {
  AnsiCodePage cp936("CP936");
  std::wstring w;
  std::string n;

  ASSERT_TRUE(Utf8ToWide(kZhongWenUtf8 + "/a b", w));
  EXPECT_EQ(w, L"中文/a b");
  ASSERT_TRUE(WideToUtf8(L"报告.pdf", n));
  EXPECT_EQ(n, "\xE6\x8A\xA5\xE5\x91\x8A.pdf");
  ASSERT_TRUE(AnsiToWide(kZhongWenGbk, w));
  EXPECT_EQ(w, L"中文");
  EXPECT_EQ(AnsiToUtf8(kZhongWenGbk), kZhongWenUtf8);

  // Embedded NUL: only what stands before it is converted.
  ASSERT_TRUE(Utf8ToWide(std::string("ab\0cd", 5), w));
  EXPECT_EQ(w, L"ab");
  // Empty input succeeds with empty output.
  w = L"old";
  ASSERT_TRUE(Utf8ToWide("", w));
  EXPECT_EQ(w, L"");
  // Ill-formed UTF-8 does not fail: it is replaced.
  ASSERT_TRUE(Utf8ToWide("a\xFF", w));
  EXPECT_EQ(w, L"a\uFFFD");
}

TEST(TextConversion, FailureLeavesOutputAlone) {
  AnsiCodePage unknown("NO-SUCH-CODEPAGE");
  std::wstring w = L"kept";
  EXPECT_FALSE(AnsiToWide("abc", w));
  EXPECT_EQ(w, L"kept");
  EXPECT_EQ(AnsiToUtf8("abc"), "");
  EXPECT_EQ(ExceptionTextToWide(std::runtime_error("boom")), L"");
}

TEST(TextConversion, OemAndExceptionText) {
  SetOemCodePageName("CP936");
  std::string oem;
  EXPECT_TRUE(WideToOem(L"中文", oem));
  EXPECT_EQ(oem, kZhongWenGbk);
  EXPECT_EQ(Utf8ToOem(kZhongWenUtf8), kZhongWenGbk);
  SetOemCodePageName("");
  EXPECT_EQ(ExceptionTextToWide(std::runtime_error("bad " + kZhongWenUtf8)), L"bad 中文");
}

TEST(TextConversion, ToolkitStrings) {
  EXPECT_EQ(Utf8ToSStringW(SOUI::SStringA(kZhongWenUtf8.c_str())), L"中文");
  EXPECT_EQ(StdUtf8ToSStringW(std::string("x\0y", 3)), L"x");
  EXPECT_EQ(SStringWToUtf8(L"中文").ToStd(), kZhongWenUtf8);
  EXPECT_EQ(SStringWToUtf8(L"").ToStd(), "");
}

TEST(UrlForms, EncodeTable) {
  struct Case {
    std::string in;
    bool keep;
    std::string out;
  } cases[] = {
      {"a b+c~", false, "a%20b%2Bc%7E"},
      {"x?a=1&b=%2f", true, "x?a=1&b=%2f"},
      {"x?a=1&b=%2f", false, "x%3Fa%3D1%26b%3D%252f"},
      {"100%", true, "100%25"},
      {"%4", true, "%254"},
      {"#!,", true, "%23%21%2C"},
      {kZhongWenUtf8, true, "%E4%B8%AD%E6%96%87"},
      {"*-._", false, "*-._"},
  };
  for (const auto& c : cases) EXPECT_EQ(UrlEncode(c.in, c.keep), c.out) << c.in;
}

TEST(UrlForms, DecodeTable) {
  struct Case {
    std::string in, out;
  } cases[] = {
      // The escape of 'A' stays; a percent-encoded plus is not a blank; '+' is a blank.
      {"%41%2B+%7e%zz", "%41%2B ~%zz"},
      {"%E4%B8%AD", "\xE4\xB8\xAD"},
      {"%25", "%25"},
      {"%2f%3F", "%2f%3F"},
      {"%", "%"},
      {"%4", "%4"},
  };
  for (const auto& c : cases) EXPECT_EQ(UrlDecode(c.in), c.out) << c.in;
}

TEST(UrlForms, NormalizeGivesOneEncodedUtf8Form) {
  AnsiCodePage cp936("CP936");
  const std::string expected = "http://h/%E4%B8%AD%E6%96%87%20x?a=1&b=2";
  EXPECT_EQ(NormalizeUrlForCurl("http://h/" + kZhongWenUtf8 + " x?a=1&b=2"), expected);
  EXPECT_EQ(NormalizeUrlForCurl("http://h/" + kZhongWenGbk + " x?a=1&b=2"), expected);
  EXPECT_EQ(NormalizeUrlForCurl(expected), expected);
  EXPECT_EQ(NormalizeUrlForCurl("http://h/p#frag"), "http://h/p%23frag");
  // "%25" is decoded once only: the server receives %2541, not %41.
  EXPECT_EQ(NormalizeUrlForCurl("http://h/?q=%2541"), "http://h/?q=%2541");
  // An encoded plus stays a plus.
  EXPECT_EQ(NormalizeUrlForCurl("http://h/?q=1%2B1"), "http://h/?q=1%2B1");
}

TEST(UrlForms, IsUtf8Text) {
  EXPECT_FALSE(IsUtf8Text(""));
  EXPECT_FALSE(IsUtf8Text("abc"));
  EXPECT_TRUE(IsUtf8Text(kZhongWenUtf8));
  EXPECT_FALSE(IsUtf8Text("ab\xE4"));
  EXPECT_FALSE(IsUtf8Text(kZhongWenGbk));
  EXPECT_FALSE(IsUtf8Text("\x80"));
}

TEST(QueryString, KeyOrderUnencoded) {
  EXPECT_EQ(BuildQueryString({}), "");
  EXPECT_EQ(BuildQueryString({{"b", "2"}, {"a", "1"}}), "a=1&b=2");
  EXPECT_EQ(BuildQueryString({{"uid", "a b&c"}}), "uid=a b&c");
}

TEST(Trim, Table) {
  EXPECT_EQ(TrimWhitespace(L" \tx \t "), L"x ");
  EXPECT_EQ(TrimWhitespace(L"\r\n a \n"), L" a ");  // blanks uncovered later stay
  EXPECT_EQ(TrimWhitespace(L"   "), L"");
  EXPECT_EQ(TrimChars(L"\"\"a\"b\"", L"\""), L"a\"b");
  EXPECT_EQ(TrimChars(L"xyx", L""), L"xyx");
  EXPECT_EQ(TrimChars(L"", L"x"), L"");
  EXPECT_EQ(TrimChars(L"xx", L"x"), L"");
}

TEST(Formatting, WideStringAndLocalTime) {
  EXPECT_EQ(FormatWString(L"Error:%d", -3), L"Error:-3");
  EXPECT_EQ(FormatWString(L"[%s]", L"中文"), L"[中文]");
  const std::wstring t = FormatLocalTime(L"%.4d%.2d%.2d %.2d-%.2d-%.2d.%.3d");
  ASSERT_EQ(t.size(), 21u);
  EXPECT_EQ(t[8], L' ');
  EXPECT_EQ(t[11], L'-');
  EXPECT_EQ(t[17], L'.');
}

TEST(RandomNames, AlphabetLengthAndClassBalance) {
  EXPECT_EQ(RandomAlnumString(0), L"");
  EXPECT_EQ(RandomAlnumString(16).size(), 16u);
  const std::wstring s = RandomAlnumString(30000);
  int upper = 0, lower = 0, digit = 0;
  for (wchar_t c : s) {
    if (c >= L'A' && c <= L'Z') ++upper;
    else if (c >= L'a' && c <= L'z') ++lower;
    else if (c >= L'0' && c <= L'9') ++digit;
    else ADD_FAILURE() << "unexpected character " << static_cast<int>(c);
  }
  // Each class is a third; digits are as frequent as all upper-case letters together.
  for (int n : {upper, lower, digit}) EXPECT_NEAR(n, 10000, 600);
  EXPECT_NE(RandomAlnumString(16), RandomAlnumString(16));
}

TEST(Base64Ex, Table) {
  struct Case {
    std::string in, out;
  } cases[] = {{"", ""}, {"a", "YQ=="}, {"ab", "YWI="}, {"abc", "YWJj"}, {"abcd", "YWJjZA=="}};
  for (const auto& c : cases) {
    CBase64Ex b64;
    EXPECT_EQ(b64.Encode(c.in.data(), c.in.size()), c.out);
    EXPECT_EQ(b64.EncodeToWide(c.in.data(), c.in.size()), std::wstring(c.out.begin(), c.out.end()));
  }
}
