/*
 * Tests the Windows-style text conversions and a few system shims. MultiByteToWideChar and
 * WideCharToMultiByte are checked for UTF-8 and for configurable ANSI and OEM code pages. Other
 * tests cover UTF-16LE byte forms, base64 through its own functions and the CryptoAPI-shaped ones,
 * random draws, local time fields and debug output switched by an environment variable. The
 * CodePages guard sets the page names for one test, and its destructor sets them back to empty.
 */
#include "platform/win32/codepage.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/win32/base64.h"
#include "platform/win32/debug_output.h"
#include "platform/win32/random.h"
#include "platform/win32/systime.h"

namespace {

// Sets the ANSI and OEM code pages for one test and restores the environment's choice.
struct CodePages {
  CodePages(const char* ansi, const char* oem) {
    SetAnsiCodePageName(ansi);
    SetOemCodePageName(oem);
  }
  ~CodePages() {
    SetAnsiCodePageName("");
    SetOemCodePageName("");
  }
};

// Decode and Encode call twice: a null buffer asks for the length, then the same call fills a
// buffer of that size. A length of 0, as for empty input, skips the second call and gives an empty
// string.
std::wstring Decode(UINT cp, const std::string& in) {
  const int n = MultiByteToWideChar(cp, 0, in.data(), static_cast<int>(in.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  if (n > 0) MultiByteToWideChar(cp, 0, in.data(), static_cast<int>(in.size()), out.data(), n);
  return out;
}

std::string Encode(UINT cp, const std::wstring& in) {
  const int n = WideCharToMultiByte(cp, 0, in.data(), static_cast<int>(in.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  if (n > 0) WideCharToMultiByte(cp, 0, in.data(), static_cast<int>(in.size()), out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace

TEST(CodePage, Utf8BothWaysWithReplacement) {
  struct Case {
    std::string bytes;
    std::wstring wide;
  } cases[] = {
      {"abc", L"abc"},
      {"\xE4\xB8\xAD\xE6\x96\x87", L"中文"},
      {"\xF0\x9F\x98\x80", L"\U0001F600"},
      {"a\xFF" "b", L"a\uFFFD" "b"},            // byte that never occurs in UTF-8
      {"\xE4\xB8", L"\uFFFD"},                  // truncated sequence
      {"\xC0\xAF", L"\uFFFD\uFFFD"},            // over-long form
      {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
  };
  // Only cases without U+FFFD are encoded back, because the replacement loses the original bytes.
  for (const auto& c : cases) {
    EXPECT_EQ(Decode(CP_UTF8, c.bytes), c.wide) << c.bytes;
    if (c.wide.find(L'\uFFFD') == std::wstring::npos) {
      EXPECT_EQ(Encode(CP_UTF8, c.wide), c.bytes);
    }
  }
  // An unpaired surrogate in wide text becomes U+FFFD.
  EXPECT_EQ(Encode(CP_UTF8, std::wstring(1, static_cast<wchar_t>(0xD800))), "\xEF\xBF\xBD");
}

TEST(CodePage, SizeQueryAndNulHandling) {
  const char* text = "\xE4\xB8\xAD!";
  // With length -1 the input is read up to its NUL and the count includes it: one wide character
  // for the three-byte sequence, one for '!' and one for the NUL.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0), 3);  // includes the NUL
  wchar_t small[2];
  // A buffer that is too small gives 0 rather than a partial result.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, text, -1, small, 2), 0);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, text, 0, nullptr, 0), 0);
  // 中 takes three UTF-8 bytes plus the NUL, which makes 4.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"中", -1, nullptr, 0, nullptr, nullptr), 4);
}

TEST(CodePage, AnsiAndOemFollowTheConfiguredCodePage) {
  // Default: UTF-8.
  EXPECT_EQ(Decode(CP_ACP, "\xE4\xB8\xAD"), L"中");
  // The guard sets both pages here and clears them when the test ends, which also undoes the
  // unknown name set below.
  CodePages pages("CP936", "CP437");
  EXPECT_EQ(GetAnsiCodePageName(), "CP936");
  EXPECT_EQ(Decode(CP_ACP, "\xD6\xD0\xCE\xC4" "a"), L"中文a");
  EXPECT_EQ(Encode(CP_ACP, L"中文a"), "\xD6\xD0\xCE\xC4" "a");
  // A character CP936 lacks becomes '?'; a byte pair it does not define becomes U+FFFD.
  EXPECT_EQ(Encode(CP_ACP, L"x\U0001F600y"), "x?y");
  EXPECT_EQ(Decode(CP_ACP, "\xD6"), L"\uFFFD");
  // CP_OEMCP follows the OEM name, CP437, separately from the ANSI one.
  EXPECT_EQ(Encode(CP_OEMCP, L"é"), "\x82");
  // A numeric code page names iconv's CPnnn.
  EXPECT_EQ(Decode(936, "\xD6\xD0"), L"中");
  // An unknown name fails instead of guessing.
  SetAnsiCodePageName("NO-SUCH-CODEPAGE");
  // Under an unknown ANSI name, even the size query for plain ASCII returns 0.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "a", -1, nullptr, 0), 0);
}

// With no name set by the program, the environment variable picks the ANSI page. Once it is
// removed, the name falls back to UTF-8.
TEST(CodePage, EnvironmentChoosesTheAnsiCodePage) {
  setenv("QXPDF_ANSI_CODEPAGE", "GBK", 1);
  EXPECT_EQ(Decode(CP_ACP, "\xD6\xD0"), L"中");
  unsetenv("QXPDF_ANSI_CODEPAGE");
  EXPECT_EQ(GetAnsiCodePageName(), "UTF-8");
}

TEST(CodePage, Utf16LittleEndianBytes) {
  const std::wstring text = L"C:a中\U0001F600";
  const std::string bytes = WideToUtf16LEBytes(text);
  // Code units are written low byte first. Six UTF-16 units, two of them the emoji's surrogate
  // pair, give 12 bytes.
  EXPECT_EQ(bytes, std::string("C\0:\0a\0\x2D\x4E\x3D\xD8\x00\xDE", 12));
  EXPECT_EQ(Utf16LEBytesToWide(bytes), text);
  EXPECT_EQ(Utf16LEBytesToWide(bytes + "x"), text);  // odd last byte ignored
  EXPECT_EQ(Utf16ToWide(u"\xD800z"), L"\uFFFDz");    // unpaired surrogate
}

TEST(Base64, EncodeAndDecodeTable) {
  struct Case {
    std::string plain, text;
  } cases[] = {{"", ""}, {"a", "YQ=="}, {"ab", "YWI="}, {"abc", "YWJj"}, {std::string("\xFF\xFE\x00", 3), "//4A"}};
  for (const auto& c : cases) {
    EXPECT_EQ(Base64Encode(c.plain), c.text);
    EXPECT_EQ(Base64Decode(c.text), c.plain);
  }
  // Line breaks inside the text are skipped when decoding. The bad inputs are a lone character,
  // data after padding, a character outside the alphabet and too much padding.
  EXPECT_EQ(Base64Decode("YW\r\nJj"), "abc");
  for (const char* bad : {"Y", "YQ=a", "Y*==", "YQ==="}) EXPECT_FALSE(Base64Decode(bad)) << bad;
}

TEST(Base64, CryptFormsMeasureThenFill) {
  // The list-file line form: a path's UTF-16LE bytes with the terminating NUL.
  const std::string bytes = WideToUtf16LEBytes(std::wstring(L"/a.pdf") + L'\0');
  // The first call, with a null buffer, puts the needed length in chars. The second writes the
  // text and sets chars to the length written, and resize keeps just that.
  DWORD chars = 0;
  ASSERT_TRUE(CryptBinaryToStringW(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(),
                                   CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF, nullptr, &chars));
  std::wstring text(chars, L'\0');
  ASSERT_TRUE(CryptBinaryToStringW(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(),
                                   CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF, text.data(), &chars));
  text.resize(chars);
  EXPECT_EQ(text, L"LwBhAC4AcABkAGYAAAA=");

  DWORD size = 0;
  // A length of 0 means the text is read up to its NUL.
  ASSERT_TRUE(CryptStringToBinaryW(text.c_str(), 0, CRYPT_STRING_BASE64, nullptr, &size, nullptr, nullptr));
  std::string back(size, '\0');
  ASSERT_TRUE(CryptStringToBinaryW(text.c_str(), 0, CRYPT_STRING_BASE64,
                                   reinterpret_cast<BYTE*>(back.data()), &size, nullptr, nullptr));
  EXPECT_EQ(back, bytes);
  EXPECT_FALSE(CryptStringToBinaryW(L"不是", 0, CRYPT_STRING_BASE64, nullptr, &size, nullptr, nullptr));

  // Without NOCRLF: a line break after every 64 characters and at the end.
  const std::string long48(48, 'x');
  ASSERT_TRUE(CryptBinaryToStringW(reinterpret_cast<const BYTE*>(long48.data()), 48,
                                   CRYPT_STRING_BASE64, nullptr, &chars));
  // 48 bytes encode to exactly 64 characters; the count adds the two-character line break and one
  // for the terminating NUL.
  EXPECT_EQ(chars, 64u + 2 + 1);
}

TEST(SecureRandom, DrawsVary) {
  unsigned a = 0, b = 0, c = 0;
  ASSERT_EQ(rand_s(&a), 0);
  ASSERT_EQ(rand_s(&b), 0);
  ASSERT_EQ(rand_s(&c), 0);
  // The check fails only if all three draws are equal, so two matching draws pass. A null output
  // pointer returns an error.
  EXPECT_FALSE(a == b && b == c);
  EXPECT_NE(rand_s(nullptr), 0);
}

TEST(LocalTime, FieldsInRange) {
  SYSTEMTIME t;
  GetLocalTime(&t);
  // Only plausible ranges are checked, because the actual time varies.
  EXPECT_GE(t.wYear, 2020);
  EXPECT_TRUE(t.wMonth >= 1 && t.wMonth <= 12);
  EXPECT_TRUE(t.wDay >= 1 && t.wDay <= 31);
  EXPECT_LT(t.wMilliseconds, 1000);
}

// Output reaches stderr only while QXPDF_DEBUG_LOG is set.
TEST(DebugOutput, WritesToStderrOnlyWhenAsked) {
  unsetenv("QXPDF_DEBUG_LOG");
  testing::internal::CaptureStderr();
  OutputDebugStringW(L"hidden\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  setenv("QXPDF_DEBUG_LOG", "1", 1);
  testing::internal::CaptureStderr();
  OutputDebugStringW(L"线程 7\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "线程 7\n");
  unsetenv("QXPDF_DEBUG_LOG");
}
