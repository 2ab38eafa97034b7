/*
 * Exercises the profile (INI) read and write functions against real files in a temporary
 * directory. Writes go through WritePrivateProfileStringW, and reads go through a small Read
 * helper around the std::wstring overload of GetPrivateProfileStringW. Raw file bytes are compared
 * with the expected text as UTF-16LE behind a byte-order mark. The tests cover new files, in-place
 * edits and deletions, hand-written files in three encodings, refused writes, and several threads
 * writing one file.
 */
#include "platform/win32/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "platform/win32/codepage.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Paths become wide strings by decoding their narrow form as UTF-8.
std::wstring W(const fs::path& p) { return DecodeCodePage(CP_UTF8, p.string()); }

std::wstring Read(const std::wstring& file, const wchar_t* section, const wchar_t* key,
                  const wchar_t* def = L"<none>") {
  std::wstring v;
  GetPrivateProfileStringW(section, key, def, v, file.c_str());
  return v;
}

// Builds the exact bytes a written profile file must hold: the FF FE byte-order mark, then the
// text as UTF-16LE.
std::string Utf16File(const std::wstring& text) { return "\xFF\xFE" + WideToUtf16LEBytes(text); }

}  // namespace

TEST(Profile, WritesUtf16WithBomAndRoundTrips) {
  qxtest::TempDir tmp;
  const std::wstring file = W(tmp / "new.ini");
  // The value mixes non-ASCII characters, spaces, parentheses and a percent sign, and all of them
  // must come back unchanged.
  ASSERT_TRUE(WritePrivateProfileStringW(L"PDF", L"outputdir", L"/home/用户/输出 (1)/100%", file.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringW(L"PDF", L"level", L"2", file.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringW(L"PUBLIC", L"videoHw", L"1", file.c_str()));
  EXPECT_EQ(qxtest::ReadFile(tmp / "new.ini"),
            Utf16File(L"[PDF]\r\noutputdir=/home/用户/输出 (1)/100%\r\nlevel=2\r\n[PUBLIC]\r\nvideoHw=1\r\n"));
  // A newly created file is readable and writable by its owner only, so every group and other
  // permission bit must be clear.
  EXPECT_EQ(fs::status(tmp / "new.ini").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // Section and key names match without regard to case, so "pdf" and "OUTPUTDIR" find the entry
  // written as PDF/outputdir.
  EXPECT_EQ(Read(file, L"pdf", L"OUTPUTDIR"), L"/home/用户/输出 (1)/100%");

  // Replacing a value keeps its place; removing a key or a section takes out only that.
  ASSERT_TRUE(WritePrivateProfileStringW(L"PDF", L"outputdir", L"/x", file.c_str()));
  // A null value deletes just this key.
  ASSERT_TRUE(WritePrivateProfileStringW(L"PDF", L"level", nullptr, file.c_str()));
  // A null key and a null value remove the [PUBLIC] header together with all of its entries.
  ASSERT_TRUE(WritePrivateProfileStringW(L"PUBLIC", nullptr, nullptr, file.c_str()));
  EXPECT_EQ(qxtest::ReadFile(tmp / "new.ini"), Utf16File(L"[PDF]\r\noutputdir=/x\r\n"));
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1);  // no temp left
}

TEST(Profile, ValuesAreReadWholeAndTheBufferFormCuts) {
  qxtest::TempDir tmp;
  const std::wstring file = W(tmp / "a.ini");
  // The value is a slash followed by 400 copies of one CJK character, far longer than a small
  // buffer, so the string form must read values of any length.
  const std::wstring longValue = L"/" + std::wstring(400, L'长');
  ASSERT_TRUE(WritePrivateProfileStringW(L"S", L"k", longValue.c_str(), file.c_str()));
  EXPECT_EQ(Read(file, L"S", L"k"), longValue);
  wchar_t buf[8];
  // With an 8-wide buffer, the call copies 7 characters plus a terminator and returns 7, a count
  // that leaves out the terminator.
  EXPECT_EQ(GetPrivateProfileStringW(L"S", L"k", L"", buf, 8, file.c_str()), 7u);
  EXPECT_EQ(std::wstring(buf), longValue.substr(0, 7));
}

TEST(Profile, ReadsHandWrittenFilesInEveryEncoding) {
  qxtest::TempDir tmp;
  // The body has a leading comment, blanks around the section name and around '=', double and
  // single quotes, an empty value and a second section, all with LF line ends.
  const std::wstring body = L"; comment\n [ Sec ] \nkey = \"quoted value\" \nempty=\nk2='x'\n[Other]\nkey=other\n";
  tmp.Write("u16.ini", Utf16File(body));
  tmp.Write("u8.ini", "\xEF\xBB\xBF" + EncodeCodePage(CP_UTF8, body));
  // ansi.ini holds the same UTF-8 bytes as u8.ini but has no byte-order mark.
  tmp.Write("ansi.ini", EncodeCodePage(CP_UTF8, body));
  for (const char* name : {"u16.ini", "u8.ini", "ansi.ini"}) {
    const std::wstring file = W(tmp / name);
    // The blanks around the value and its enclosing quotes are both dropped.
    EXPECT_EQ(Read(file, L"sec", L"KEY"), L"quoted value") << name;
    EXPECT_EQ(Read(file, L"Sec", L"empty"), L"") << name;
    EXPECT_EQ(Read(file, L"Sec", L"k2"), L"x") << name;
    EXPECT_EQ(Read(file, L"Other", L"key"), L"other") << name;
    EXPECT_EQ(Read(file, L"Sec", L"missing"), L"<none>") << name;
    EXPECT_EQ(Read(file, L"Nope", L"key"), L"<none>") << name;
  }
  // A file that does not exist yields the caller's default.
  EXPECT_EQ(Read(W(tmp / "missing.ini"), L"Sec", L"key", L"dflt"), L"dflt");
  // An existing section gets new keys after its last entry.
  const std::wstring file = W(tmp / "u16.ini");
  ASSERT_TRUE(WritePrivateProfileStringW(L"SEC", L"added", L"1", file.c_str()));
  EXPECT_EQ(Read(file, L"Sec", L"added"), L"1");
  // The rewrite keeps the comment and the original spacing of existing lines and turns every LF
  // into CRLF. The file stays UTF-16 with a byte-order mark, and the new key goes in before
  // [Other].
  EXPECT_EQ(qxtest::ReadFile(tmp / "u16.ini"),
            Utf16File(L"; comment\r\n [ Sec ] \r\nkey = \"quoted value\" \r\nempty=\r\nk2='x'\r\nadded=1\r\n"
                      L"[Other]\r\nkey=other\r\n"));
}

TEST(Profile, RefusesEntriesThatWouldRewriteOthers) {
  qxtest::TempDir tmp;
  const std::wstring file = W(tmp / "a.ini");
  // A value with line breaks could add a section and key of its own, so the write fails.
  EXPECT_FALSE(WritePrivateProfileStringW(L"PDF", L"outputdir", L"/a\n[PUBLIC]\nvideoHw=0", file.c_str()));
  EXPECT_FALSE(WritePrivateProfileStringW(L"PDF", L"a=b", L"1", file.c_str()));
  // A ']' inside a section name would end the header early.
  EXPECT_FALSE(WritePrivateProfileStringW(L"P]X", L"a", L"1", file.c_str()));
  EXPECT_FALSE(WritePrivateProfileStringW(L"PDF", L"a", L"1", W(tmp / "no/such/dir/a.ini").c_str()));
  // None of the refused writes created a.ini.
  EXPECT_FALSE(fs::exists(tmp / "a.ini"));
}

TEST(Profile, ConcurrentWritersLoseNothing) {
  qxtest::TempDir tmp;
  const std::wstring file = W(tmp / "c.ini");
  std::vector<std::thread> threads;
  // Four threads each write 25 distinct keys (k0..k24, k100..k124, and so on). All 100 keys must
  // be present afterwards, so no write may overwrite what another thread added.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i)
        WritePrivateProfileStringW(L"S", (L"k" + std::to_wstring(t * 100 + i)).c_str(), L"v", file.c_str());
    });
  for (auto& t : threads) t.join();
  for (int t = 0; t < 4; ++t)
    for (int i = 0; i < 25; ++i) EXPECT_EQ(Read(file, L"S", (L"k" + std::to_wstring(t * 100 + i)).c_str()), L"v");
}
