/*
 * Tests CFileIni, which reads and writes typed values in one section of an INI file through the
 * profile API, and GlobalSetting, which keeps three flags in config.ini. SetFile must come first.
 * It creates a missing file holding only the UTF-16LE byte-order mark and returns 0. It returns 1
 * for an existing file, which it leaves unchanged, and a code above 1 when the file cannot be
 * made. Every later read and write goes to sectionName of filePath, and the caller may change the
 * section between calls. GlobalSetting is one shared instance whose Load and Save round-trip its
 * flags through the [PUBLIC] section.
 */
#include "core/file_ini.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/global_setting.h"
#include "core/path_util.h"
#include "core/text_util.h"
#include "platform/win32/codepage.h"
#include "platform/win32/profile.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Turns a filesystem path into the wide string the API under test takes, by way of its UTF-8 form.
std::wstring W(const fs::path& p) { return Utf8ToWide(p.string()); }

// Expected bytes of a UTF-16LE file: the byte-order mark FF FE, then the text as little-endian
// UTF-16 bytes.
std::string Utf16File(const std::wstring& text) { return "\xFF\xFE" + WideToUtf16LEBytes(text); }

}  // namespace

TEST(FileIni, SetFileCreatesOnlyAMissingFile) {
  qxtest::TempDir tmp;
  CFileIni ini;
  EXPECT_EQ(ini.SetFile(W(tmp / "new.ini").c_str()), 0);
  // The new file holds only the two-byte mark, so later profile writes to it stay UTF-16.
  EXPECT_EQ(qxtest::ReadFile(tmp / "new.ini"), "\xFF\xFE");
  EXPECT_EQ(ini.filePath, W(tmp / "new.ini"));

  tmp.Write("old.ini", "[A]\nx=1\n");  // ANSI file of someone else: left untouched
  EXPECT_EQ(ini.SetFile(W(tmp / "old.ini").c_str()), 1);
  EXPECT_EQ(qxtest::ReadFile(tmp / "old.ini"), "[A]\nx=1\n");

  // A path whose parent folder is missing gives a code above 1. After that, reads return the
  // default (7 here) and writes return false.
  EXPECT_GT(ini.SetFile(W(tmp / "no/dir/x.ini").c_str()), 1);
  ini.sectionName = L"A";
  EXPECT_EQ(ini.GetInt(L"x", 7), 7);
  EXPECT_FALSE(ini.WriteInt(L"x", 1));
}

TEST(FileIni, TypedReadsAndWrites) {
  qxtest::TempDir tmp;
  CFileIni ini;
  ini.SetFile(W(tmp / "m.ini").c_str());
  ini.sectionName = L"PDF";
  // 300 'x' plus non-ASCII text, blanks and parentheses make a value far longer than a
  // 259-character buffer could hold.
  const std::wstring path = L"/输出/a b (1)/" + std::wstring(300, L'x');
  ASSERT_TRUE(WritePrivateProfileStringW(ini.sectionName.c_str(), L"outputdir", path.c_str(), ini.filePath.c_str()));
  EXPECT_EQ(ini.GetString(L"outputdir", L"dflt"), path);  // read back whole, not cut at 259
  EXPECT_EQ(ini.GetString(L"missing", L"dflt"), L"dflt");

  // Each case stores a text and records what GetInt and GetBool read from it. Leading blanks are
  // skipped and parsing stops at the first non-digit ("12abc" gives 12). Text without digits gives
  // 0, and a value too large saturates to 2147483647. GetBool is 1 only for a positive result, so
  // "-1" reads as 0.
  struct Case {
    const wchar_t* stored;
    int asInt, asBool;
  } cases[] = {{L"2", 2, 1}, {L"-1", -1, 0}, {L"12abc", 12, 1}, {L"abc", 0, 0}, {L"  7", 7, 1},
               {L"0", 0, 0}, {L"99999999999", 2147483647, 1}};
  for (const auto& c : cases) {
    ASSERT_TRUE(WritePrivateProfileStringW(L"PDF", L"v", c.stored, ini.filePath.c_str()));
    EXPECT_EQ(ini.GetInt(L"v", 5), c.asInt) << WideToUtf8(c.stored);
    EXPECT_EQ(ini.GetBool(L"v", 1), c.asBool) << WideToUtf8(c.stored);
  }
  // An empty value counts as missing, so both getters return their defaults (5 and 1) and not 0.
  ASSERT_TRUE(WritePrivateProfileStringW(L"PDF", L"v", L"", ini.filePath.c_str()));
  EXPECT_EQ(ini.GetInt(L"v", 5), 5);
  EXPECT_EQ(ini.GetBool(L"v", 1), 1);

  EXPECT_TRUE(ini.WriteInt(L"ratio", -30));
  EXPECT_TRUE(ini.WriteBool(L"flag", true));
  ini.sectionName = L"PUBLIC";  // a second section of the same file
  EXPECT_TRUE(ini.WriteBool(L"flag", false));
  // WriteBool stored false as "0" in [PUBLIC]. GetInt reads that as 0 and not as the default 9, so
  // the two sections stay apart.
  EXPECT_EQ(ini.GetInt(L"flag", 9), 0);
  ini.sectionName = L"PDF";
  EXPECT_EQ(ini.GetInt(L"ratio", 0), -30);
  // A bool is stored as the text "1".
  EXPECT_EQ(ini.GetString(L"flag", L""), L"1");
}

// FormatIntoPathBuffer formats into a 260-character buffer and returns the number of characters
// written. When the result would not fit (300 characters here) it returns -1.
TEST(FileIni, FormatIntoPathBuffer) {
  wchar_t buf[260];
  EXPECT_EQ(FormatIntoPathBuffer(buf, L"%d", -42), 3);
  EXPECT_STREQ(buf, L"-42");
  EXPECT_EQ(FormatIntoPathBuffer(buf, L"%s", std::wstring(300, L'a').c_str()), -1);
}

// One process-wide object: this test is the only one that creates it.
TEST(GlobalSettingTest, CreatesConfigLoadsDefaultsAndSaves) {
  qxtest::TempDir tmp;
  // The data home is pointed at the temp folder, so config.ini is placed under the product folder
  // inside it. CreateAppFolders runs first so that folder exists when Instance creates the file.
  qxtest::ScopedEnv home("QXPDF_DATA_HOME", tmp.path().string());
  CreateAppFolders();
  GlobalSetting& g = GlobalSetting::Instance();
  // Instance returns the same object on every call.
  EXPECT_EQ(&g, &GlobalSetting::Instance());
  const fs::path config = tmp / "QXPDFCompressor/config.ini";
  EXPECT_EQ(g.filePath, W(config));
  EXPECT_EQ(qxtest::ReadFile(config), "\xFF\xFE");
  // Before loading: true, false, true. After loading an empty file: all true.
  EXPECT_TRUE(g.doneOpenFile);
  EXPECT_FALSE(g.doneCreatDir);
  EXPECT_TRUE(g.videoHw);
  // Loading an empty file sets all three flags to true, so the value of doneCreatDir changes only
  // here.
  g.Load();
  EXPECT_TRUE(g.doneOpenFile);
  EXPECT_TRUE(g.doneCreatDir);
  EXPECT_TRUE(g.videoHw);

  g.doneCreatDir = false;
  g.videoHw = false;
  g.Save();
  // Save writes the keys in this fixed order under [PUBLIC], with CRLF line ends and a leading
  // byte-order mark.
  EXPECT_EQ(qxtest::ReadFile(config), Utf16File(L"[PUBLIC]\r\ndoneOpenFile=1\r\ndoneCreatDir=0\r\nvideoHw=0\r\n"));
  g.doneCreatDir = true;
  g.videoHw = true;
  // Load replaces the true values set in memory with the false ones that Save wrote.
  g.Load();
  EXPECT_FALSE(g.doneCreatDir);
  EXPECT_FALSE(g.videoHw);
}
