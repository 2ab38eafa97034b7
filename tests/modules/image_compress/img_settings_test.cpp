// The image module's settings file: defaults, stored values and how they are written back, the
// format match, the setters' answers, and the options a batch is built from.
#include "modules/image_compress/img_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>

#include "core/global_setting.h"
#include "platform/win32/profile.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// A settings object bound to a file that holds the given keys of "IMGPARAM" (none: no file).
class SettingsFile {
 public:
  explicit SettingsFile(std::map<std::wstring, std::wstring> stored = {}) {
    path_ = qxtest::WidePath(dir_ / "config_img.ini");
    for (const auto& [key, value] : stored) WritePrivateProfileStringW(L"IMGPARAM", key.c_str(), value.c_str(), path_.c_str());
    settings.SetFile(path_.c_str());
    settings.Load();
    // BuildConvertOptions reads working, not persisted: the mode test edits only working and sees
    // the options follow. Copying here makes a fresh object's options match what was loaded.
    settings.working = settings.persisted;
  }
  std::optional<std::wstring> Stored(const wchar_t* key) const {
    std::wstring value;
    // The default passed in marks a missing key. Reading nothing, or reading that default back,
    // gives nullopt, so a key stored empty also counts as missing.
    if (GetPrivateProfileStringW(L"IMGPARAM", key, L"\x1", value, path_.c_str()) == 0 || value == L"\x1") return std::nullopt;
    return value;
  }
  bool Exists() const { return fs::exists(dir_ / "config_img.ini"); }

  // The object under test; tests reach its persisted and working records directly.
  CiFileArgCmps settings;

 private:
  qxtest::TempDir dir_{"imgset"};
  std::wstring path_;
};

}  // namespace

TEST(CiFileArgCmps, AMissingFileGivesTheDefaultsAndIsCreated) {
  // The map is empty, so nothing is written, yet the file exists once construction has run SetFile
  // and Load.
  SettingsFile file;
  EXPECT_TRUE(file.Exists());
  const CiImgParam& p = file.settings.persisted;
  EXPECT_EQ(p.mode, 0);
  EXPECT_EQ(p.formatCode, 92);
  EXPECT_EQ(p.formatName, L"keepfmt");
  EXPECT_EQ(p.format.code, 92);
  EXPECT_EQ(p.outputType, 0);
  EXPECT_EQ(p.filesize, 204800);
  EXPECT_DOUBLE_EQ(p.ratio_size, 1.0);
  const CImgConvertOptions o = file.settings.BuildConvertOptions();
  EXPECT_EQ(o.quality, 35);
  EXPECT_EQ(o.formatText, L"keepfmt");
  EXPECT_EQ(o.outputMode, 1) << "beside the sources";
  EXPECT_EQ(o.percent, 100);
  EXPECT_EQ(o.width, -1);
  EXPECT_EQ(o.targetSize, 0);
}

TEST(CiFileArgCmps, StoredValuesAndWhatIsWrittenBack) {
  struct Case {
    const char* name;
    std::map<std::wstring, std::wstring> stored;
    std::wstring key;           // the key whose value is written back
    std::wstring writtenBack;
    std::function<void(const CiImgParam&, const CImgConvertOptions&)> check;
  } cases[] = {
      {"ratio 50", {{L"ratio_size", L"50"}, {L"mode", L"1"}}, L"ratio_size", L"50",
       [](const CiImgParam& p, const CImgConvertOptions& o) {
         // ratio_size is stored as a percent and read divided by 100: "50" gives 0.5.
         // BuildConvertOptions turns it back into percent 50, and Save writes "50" again.
         EXPECT_DOUBLE_EQ(p.ratio_size, 0.5);
         EXPECT_EQ(o.percent, 50);
       }},
      {"ratio 29", {{L"ratio_size", L"29"}, {L"mode", L"1"}}, L"ratio_size", L"29",
       [](const CiImgParam& p, const CImgConvertOptions& o) {
         // In double arithmetic 0.29 * 100 is just under 29, so percent 29 rather than 28 shows
         // that the conversion rounds instead of truncating.
         EXPECT_DOUBLE_EQ(p.ratio_size, 0.29);
         EXPECT_EQ(o.percent, 29);
       }},
      {"png8 is a writable row", {{L"format", L"png8"}}, L"format", L"png8",
       [](const CiImgParam& p, const CImgConvertOptions& o) {
         // Loading matches the stored "png8" to a row and takes that row's code and display name,
         // while format.ext keeps the lowercase text.
         EXPECT_EQ(p.formatCode, 63);
         EXPECT_EQ(p.formatName, L"PNG8");
         EXPECT_EQ(p.format.ext, L"png8");
         EXPECT_EQ(o.formatText, L"PNG8");
         EXPECT_EQ(o.formatCode, 63);
       }},
      {"PNG matches no row (case-sensitive)", {{L"format", L"PNG"}}, L"format", L"PNG",
       [](const CiImgParam& p, const CImgConvertOptions& o) {
         // Loading matches case-sensitively, so "PNG" finds no row. Code and name fall back to
         // keepfmt while formatExt keeps the stored text, whereas SetOutputFormat(L"PNG") in the
         // setter test gives 62.
         EXPECT_EQ(p.formatCode, 92);
         EXPECT_EQ(p.formatName, L"keepfmt");
         EXPECT_EQ(p.formatExt, L"PNG");
         EXPECT_EQ(o.formatText, L"keepfmt");
       }},
      {"filesize over 32 bits keeps its low 32 bits", {{L"filesize", L"4295172096"}}, L"filesize", L"204800",
       [](const CiImgParam& p, const CImgConvertOptions&) { EXPECT_EQ(p.filesize, 204800); }},
      {"a filesize above 2 GB written as a negative number", {{L"filesize", L"-1048576"}}, L"filesize", L"4293918720",
       [](const CiImgParam& p, const CImgConvertOptions&) { EXPECT_EQ(p.filesize, 4293918720u); }},
      {"texts that are no numbers read as 0", {{L"pixel_width", L"wide"}, {L"outputType", L"7"}}, L"pixel_width", L"0",
       [](const CiImgParam& p, const CImgConvertOptions& o) {
         // The text "wide" reads as 0, and Save writes 0 back in its place.
         EXPECT_EQ(p.pixel_width, 0);
         EXPECT_EQ(o.outputMode, 2) << "any output type but 0 writes into the folder";
       }},
      {"dir as stored", {{L"dir", L"/srv/photos out"}}, L"dir", L"/srv/photos out",
       [](const CiImgParam& p, const CImgConvertOptions& o) {
         // The folder text, space included, passes unchanged to outputFolder and back to the file.
         EXPECT_EQ(p.dir, L"/srv/photos out");
         EXPECT_EQ(o.outputFolder, L"/srv/photos out");
       }},
  };
  // Each case builds its own file and object, so no stored key carries over into the next case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SettingsFile file(c.stored);
    // For the filesize rows, 4295172096 minus 2^32 (4294967296) is 204800, and -1048576 plus 2^32
    // is 4293918720. The field holds that unsigned 32-bit value, and Save writes it rather than
    // the stored text.
    c.check(file.settings.persisted, file.settings.BuildConvertOptions());
    // Save answers 1 on a bound object; the assert ends the case before reading back a file that
    // may not have been written.
    ASSERT_EQ(file.settings.Save(), 1);
    EXPECT_EQ(file.Stored(c.key.c_str()).value_or(L"(missing)"), c.writtenBack);
  }
}

TEST(CiFileArgCmps, SaveWritesEveryKeyAndWithoutAFileGivesZero) {
  SettingsFile file;
  // Save on the defaults writes all ten keys, including keys that were never stored, and
  // ratio_size goes out as the percent 100.
  ASSERT_EQ(file.settings.Save(), 1);
  for (const wchar_t* key : {L"dir", L"outputType", L"format", L"mode", L"fast_quality", L"ratio_quality", L"ratio_size",
                             L"pixel_width", L"pixel_height", L"filesize"})
    EXPECT_TRUE(file.Stored(key).has_value()) << qxtest::PathFromWide(key);
  EXPECT_EQ(*file.Stored(L"ratio_size"), L"100");
  EXPECT_EQ(*file.Stored(L"format"), L"keepfmt");
  // This object is never given a file through SetFile, so Save has nowhere to write and answers 0.
  CiFileArgCmps unbound;
  EXPECT_EQ(unbound.Save(), 0);
}

TEST(CiFileArgCmps, SettersAnswerOneWhenNothingChangesAndKeepBothRecordsEqual) {
  SettingsFile file;
  CiFileArgCmps& s = file.settings;
  // The first call answers 1 and the next answers 0. Afterwards persisted holds 640, so the setter
  // writes through to persisted.
  EXPECT_EQ(s.SetPixelWidth(100), 1);
  EXPECT_EQ(s.SetPixelWidth(640), 0);
  EXPECT_EQ(s.persisted.pixel_width, 640);
  EXPECT_EQ(s.SetRatioSize(0.5), 0);
  // 0.501 * 100 is 50.1, which rounds to 50, the same as 0.5. The call therefore answers 1 and
  // persisted keeps 0.5.
  EXPECT_EQ(s.SetRatioSize(0.501), 1) << "both are 50 when rounded";
  EXPECT_DOUBLE_EQ(s.persisted.ratio_size, 0.5);
  EXPECT_EQ(s.SetPixelHeight(480), 0);
  // 204800 is the loaded default filesize, so this call answers 1, while 1024 then answers 0 and
  // is kept.
  EXPECT_EQ(s.SetFileSize(204800), 1);
  EXPECT_EQ(s.SetFileSize(1024), 0);
  EXPECT_EQ(s.SetRatioQuality(30), 1);
  EXPECT_EQ(s.SetRatioQuality(80), 0);
  // Unlike loading, this setter takes "PNG" to code 62 and name PNG, as SetFormat's
  // case-insensitive match does below.
  EXPECT_EQ(s.SetOutputFormat(L"PNG"), 0);
  EXPECT_EQ(s.persisted.formatCode, 62);
  const CiImgParam& p = s.persisted;
  EXPECT_EQ(p.pixel_height, 480);
  EXPECT_EQ(p.filesize, 1024);
  EXPECT_EQ(p.ratio_quality, 80);
  EXPECT_EQ(p.formatName, L"PNG");
}

TEST(CiImgParam, SetFormat) {
  struct Case {
    const wchar_t* text;
    std::int32_t code;
    const wchar_t* name;
    const wchar_t* ext;
    std::int32_t writable;
  } cases[] = {
      {L"JPEG", 32, L"JPG", L"jpg", 1},  // row 32, not 33
      {L"jpg", 32, L"JPG", L"jpg", 1},
      {L"Bmp", 6, L"BMP", L"bmp", 1},
      {L"png", 62, L"PNG", L"png", 1},
      {L"keepfmt", 92, L"keepfmt", L"keepfmt", 1},
      // Any other text: flags cleared, code 92, texts as they were (JPG from the row before).
      {L"webp", 92, L"JPG", L"jpg", 0},
  };
  // One object runs through all cases in order, so each case starts from the state the previous
  // one left.
  CiImgParam p;
  for (const Case& c : cases) {
    // The unmatched "webp" comes right after "jpg", so the texts it leaves in place are JPG and
    // jpg.
    if (std::wstring(c.text) == L"webp") p.SetFormat(L"jpg");
    p.SetFormat(c.text);
    SCOPED_TRACE(qxtest::PathFromWide(c.text).string());
    EXPECT_EQ(p.formatCode, c.code);
    EXPECT_EQ(p.format.code, c.code);
    EXPECT_EQ(p.formatName, c.name);
    EXPECT_EQ(p.formatExt, c.ext);
    // Only the unmatched text clears writable and falls back to code 92 in both code fields.
    EXPECT_EQ(p.format.writable, c.writable);
  }
}

TEST(CiFileArgCmps, BuildConvertOptionsForEveryMode) {
  struct Case {
    int mode, fastQuality;
    std::int32_t quality, percent, width, height, target;
  } cases[] = {
      {0, 0, 35, 100, -1, -1, 0}, {0, 1, 21, 100, -1, -1, 0}, {0, 2, 49, 100, -1, -1, 0},
      {0, 9, 35, 100, -1, -1, 0}, {7, 1, 21, 100, -1, -1, 0},  // unknown mode and level: mode 0, level 0
      {1, 1, 35, 29, -1, -1, 0},  {2, 2, 35, 100, 800, 600, 0}, {3, 1, 35, 100, -1, -1, 204800},
  };
  // working is edited directly, and BuildConvertOptions reads it with no Save or Load in between.
  SettingsFile file;
  CiImgParam& w = file.settings.working;
  // ratio_size 0.29 gives percent 29 in mode 1, and 800 by 600 gives width and height in mode 2.
  // Mode 3's target of 204800 comes from the default filesize.
  w.ratio_size = 0.29;
  w.pixel_width = 800;
  w.pixel_height = 600;
  w.dir = L"/srv/out/";
  // outputType 1 gives outputMode 2 with the folder as given in every row.
  w.outputType = 1;
  for (bool sub : {false, true}) {
    GlobalSetting::Instance().doneCreatDir = sub;
    for (const Case& c : cases) {
      // Mode 0 takes quality from fast_quality: level 0 or any unknown level gives 35, 1 gives 21
      // and 2 gives 49. Mode 7 acts as mode 0, and the other modes keep 35 whatever the level.
      SCOPED_TRACE(testing::Message() << "mode " << c.mode << " level " << c.fastQuality);
      w.mode = c.mode;
      w.fast_quality = c.fastQuality;
      const CImgConvertOptions o = file.settings.BuildConvertOptions();
      EXPECT_EQ(o.quality, c.quality);
      EXPECT_EQ(o.percent, c.percent);
      EXPECT_EQ(o.width, c.width);
      EXPECT_EQ(o.height, c.height);
      EXPECT_EQ(o.targetSize, c.target);
      EXPECT_EQ(o.outputFolder, L"/srv/out/");
      EXPECT_EQ(o.outputMode, 2);
      EXPECT_EQ(o.subFolder, sub);
    }
  }
  // GlobalSetting is one instance shared by every test in the process, so the flag is put back for
  // the tests that follow.
  GlobalSetting::Instance().doneCreatDir = false;
}
