/*
 * Tests how the PDF page's settings object reads and writes its INI file in the data folder. A
 * missing file is created holding only the UTF-16LE byte-order mark, and every default is kept.
 * Stored values outside their range fall back to the default rather than being clamped. Save
 * writes all five keys, and Load reads them back. The fixture empties the module folder before
 * each test and reads and writes keys directly through the profile functions.
 */
#include "modules/pdf_compress/pdf_out_param.h"

#include <gtest/gtest.h>

#include "core/path_util.h"
#include "platform/win32/profile.h"
#include "tests/modules/pdf_compress/pdf_module_fixture.h"

namespace {

namespace fs = std::filesystem;
using pdfmod::DataHomeEnvironment;

class PdfOutParamTest : public ::testing::Test {
 protected:
  // Each test starts with no settings file, so creating the file and falling back to defaults can
  // be observed.
  void SetUp() override { fs::remove_all(DataHomeEnvironment::DataFolder() / "module-pdf"); }
  static fs::path File() { return DataHomeEnvironment::DataFolder() / "module-pdf" / "config.ini"; }
  static std::wstring FileW() { return pdffx::Wide(File()); }
  static void Store(const wchar_t* key, const wchar_t* value) {
    ASSERT_TRUE(WritePrivateProfileStringW(L"PDF", key, value, FileW().c_str()));
  }
  static std::wstring Stored(const wchar_t* key) {
    std::wstring v;
    // The "<missing>" default tells an absent key apart from a stored empty value.
    GetPrivateProfileStringW(L"PDF", key, L"<missing>", v, FileW().c_str());
    return v;
  }
};

TEST_F(PdfOutParamTest, MissingFileIsCreatedEmptyAndEveryDefaultStays) {
  CPDFOutParam param;
  // The file must already exist after construction, before Load is called.
  ASSERT_TRUE(fs::exists(File()));
  EXPECT_EQ(qxtest::ReadFile(File()), std::string("\xFF\xFE"));  // UTF-16LE, nothing but the mark
  param.Load();
  EXPECT_EQ(param.outputdir, GetDesktopFolder().ToStd() + L"/");
  EXPECT_EQ(param.outputType, 0);
  EXPECT_EQ(param.model, 0);
  EXPECT_EQ(param.level, 1);
  EXPECT_EQ(param.ratio, 50);
}

TEST_F(PdfOutParamTest, OutOfRangeValuesFallBackToTheirDefaultsNotToTheNearestBound) {
  // Each case pairs a key and its stored text with a member pointer to the field it fills. For
  // example, ratio "150" gives 50 (the default) and not 100, while "1" and "100" are kept, so
  // ratio accepts 1 to 100. Level accepts 0 to 2; model and outputType accept 0 or 1.
  const struct {
    const wchar_t* key;
    const wchar_t* stored;
    int CPDFOutParam::*field;
    int expected;
  } cases[] = {
      {L"ratio", L"150", &CPDFOutParam::ratio, 50},   {L"ratio", L"35", &CPDFOutParam::ratio, 35},
      {L"ratio", L"0", &CPDFOutParam::ratio, 50},     {L"ratio", L"1", &CPDFOutParam::ratio, 1},
      {L"ratio", L"100", &CPDFOutParam::ratio, 100},  {L"ratio", L"abc", &CPDFOutParam::ratio, 50},
      {L"level", L"-1", &CPDFOutParam::level, 1},     {L"level", L"3", &CPDFOutParam::level, 1},
      {L"level", L"0", &CPDFOutParam::level, 0},      {L"level", L"2", &CPDFOutParam::level, 2},
      {L"model", L"abc", &CPDFOutParam::model, 0},    {L"model", L"1", &CPDFOutParam::model, 1},
      {L"model", L"2", &CPDFOutParam::model, 0},      {L"outputType", L"2", &CPDFOutParam::outputType, 0},
      {L"outputType", L"1", &CPDFOutParam::outputType, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key, c.key + wcslen(c.key)) + "=" + std::string(c.stored, c.stored + wcslen(c.stored)));
    // Cleared for every case so that a key stored by one case cannot leak into the next.
    fs::remove_all(DataHomeEnvironment::DataFolder() / "module-pdf");
    CPDFOutParam param;
    Store(c.key, c.stored);
    param.Load();
    EXPECT_EQ(param.*c.field, c.expected);
  }
}

TEST_F(PdfOutParamTest, SaveWritesAllFiveKeysAndLoadReadsThemBack) {
  {
    CPDFOutParam param;
    param.Load();
    // Save after an unchanged Load must still write every key, which the loop below checks.
    param.Save();  // nothing changed: still every key
  }
  for (const wchar_t* key : {L"model", L"level", L"ratio", L"outputdir", L"outputType"})
    EXPECT_NE(Stored(key), L"<missing>") << "key " << std::string(key, key + wcslen(key));
  EXPECT_EQ(Stored(L"ratio"), L"50");

  {
    CPDFOutParam param;
    param.Load();
    param.outputdir = L"/srv/输出 folder/";
    param.outputType = 1;
    param.model = 1;
    param.level = 2;
    param.ratio = 90;
    param.Save();
  }
  CPDFOutParam again;
  again.Load();
  EXPECT_EQ(again.outputdir, L"/srv/输出 folder/");
  EXPECT_EQ(again.outputType, 1);
  EXPECT_EQ(again.model, 1);
  EXPECT_EQ(again.level, 2);
  EXPECT_EQ(again.ratio, 90);
  // Saving keeps the file UTF-16LE, with its byte-order mark first.
  EXPECT_EQ(qxtest::ReadFile(File()).substr(0, 2), std::string("\xFF\xFE"));
}

}  // namespace
