/*
 * Checks how tags move between FFmpeg's byte-string AVDictionary and MCMetadata's wide-string map.
 * CopyMetadataTags upper-cases keys, decodes values as UTF-8 or else in the OEM code page, and may
 * or may not overwrite tags already present. MetadataToDictionary goes the other way, in UTF-8 or
 * the OEM code page. ExpectRoundTrip writes the dictionary into a Matroska file with ffmpeg and
 * reads it back through the demuxer. ParseDurationText turns clock-style text into seconds.
 */
#include "media/metadata_tags.h"

#include <gtest/gtest.h>


#include "media/demuxer.h"
#include "media/ffmpeg.h"
#include "media/media_util.h"
#include "tests/media/media_fixtures.h"

namespace {

// Fields are summed from the left. "00:01:30.500" gives 0·3600 + 1·60 + 30.5 = 90.5, while "02:03"
// gives 2·3600 + 3 = 7203, so two fields are read as hours and seconds. Text that is not a number
// counts as 0, as in "xx:yy:1.5" giving 1.5.
TEST(ParseDurationTextTest, ReadsHoursMinutesAndSeconds) {
  const std::pair<const wchar_t*, double> cases[] = {
      {L"00:01:30.500", 90.5}, {L"01:00:00.000", 3600.0}, {L"12.25", 12.25},
      {L"02:03", 7203.0},       {L"", 0.0},                {L"abc", 0.0},
      {L"xx:yy:1.5", 1.5},     {L"00:00:03.000", 3.0},
  };
  for (const auto& [text, seconds] : cases) {
    EXPECT_DOUBLE_EQ(ParseDurationText(text), seconds) << MCWideToUtf8(text);
  }
}

// Frees the dictionary at scope end, including after a failed assertion; av_dict_free accepts a
// null dictionary.
struct Dict {
  AVDictionary* d = nullptr;
  ~Dict() { av_dict_free(&d); }
};

TEST(CopyMetadataTagsTest, UpperCasesKeysAndDecodesValues) {
  Dict dict;
  av_dict_set(&dict.d, "title", "Caf\xC3\xA9 \xE4\xB8\xAD\xE6\x96\x87", 0);  // UTF-8
  av_dict_set(&dict.d, "artist", "plain", 0);
  MCMetadata meta;
  CopyMetadataTags(meta, dict.d, true);
  EXPECT_EQ(meta.tags.at(L"TITLE"), L"Café 中文");
  EXPECT_EQ(meta.tags.at(L"ARTIST"), L"plain");
  // Only the upper-cased key is stored, never the original spelling.
  EXPECT_EQ(meta.tags.count(L"title"), 0u);

  CopyMetadataTags(meta, nullptr, true);  // nothing happens
  EXPECT_EQ(meta.tags.size(), 2u);
}

TEST(CopyMetadataTagsTest, OverwriteDecidesWhetherCallerTagsStay) {
  Dict dict;
  av_dict_set(&dict.d, "TITLE", "from file", 0);
  av_dict_set(&dict.d, "comment", "new", 0);
  MCMetadata meta;
  meta.tags[L"TITLE"] = L"mine";
  // With overwrite false, an existing TITLE stays, but a key not yet present, such as COMMENT, is
  // still added.
  CopyMetadataTags(meta, dict.d, false);
  EXPECT_EQ(meta.tags.at(L"TITLE"), L"mine");
  EXPECT_EQ(meta.tags.at(L"COMMENT"), L"new");
  // With overwrite true, the file's value replaces the caller's.
  CopyMetadataTags(meta, dict.d, true);
  EXPECT_EQ(meta.tags.at(L"TITLE"), L"from file");
}

TEST(MetadataToDictionaryTest, EmptyMapGivesNoDictionary) {
  // An empty map gives no dictionary at all rather than an empty one, whichever encoding is asked
  // for.
  EXPECT_EQ(MetadataToDictionary({}, true), nullptr);
  EXPECT_EQ(MetadataToDictionary({}, false), nullptr);
}

// The OEM code page is a setting; CP936 stands for a code page that is not UTF-8.
class OemCodePage : public ::testing::Test {
 private:
  // As a member, it is constructed before each test body in this fixture and destroyed after it.
  qxtest::ScopedOemCodePage codePage_{"CP936"};
};

TEST_F(OemCodePage, NonUtf8ValuesAreReadInTheOemCodePage) {
  Dict dict;
  av_dict_set(&dict.d, "title", "\xD6\xD0\xCE\xC4", 0);  // "中文" in CP936
  av_dict_set(&dict.d, "album", "\xE4\xB8\xAD", 0);        // "中" in UTF-8 stays UTF-8
  MCMetadata meta;
  CopyMetadataTags(meta, dict.d, true);
  EXPECT_EQ(meta.tags.at(L"TITLE"), L"中文");
  // Valid UTF-8 is still read as UTF-8 while the OEM code page is set.
  EXPECT_EQ(meta.tags.at(L"ALBUM"), L"中");
}

// Tags written into a file through the dictionary come back unchanged through the demuxer,
// in UTF-8 and in the OEM code page.
void ExpectRoundTrip(bool utf8) {
  // The values mix non-ASCII and plain ASCII text, so both conversions are exercised.
  const std::map<std::wstring, std::wstring> tags = {
      {L"TITLE", L"标题 one"}, {L"ARTIST", L"艺术家"}, {L"COMMENT", L"plain ascii"}};
  Dict dict;
  dict.d = MetadataToDictionary(tags, utf8);
  ASSERT_NE(dict.d, nullptr);
  if (!utf8) {
    // In OEM mode, the dictionary holds the code page's bytes for TITLE, not UTF-8.
    EXPECT_STREQ(av_dict_get(dict.d, "TITLE", nullptr, 0)->value, "\xB1\xEA\xCC\xE2 one");
  }

  qxtest::TempDir dir;
  const auto out = dir / "tags.mkv";
  // 0.2 s of audio is enough to give the file a stream to hold the tags.
  std::vector<std::string> args = qxtest::Join({qxtest::kAudioSource, {"-t", "0.2"}});
  const AVDictionaryEntry* e = nullptr;
  // An empty key with AV_DICT_IGNORE_SUFFIX walks every entry in turn.
  while ((e = av_dict_get(dict.d, "", e, AV_DICT_IGNORE_SUFFIX))) {
    // Each tag becomes an ffmpeg "-metadata key=value" argument, passing the bytes on unchanged.
    args.insert(args.end(), {"-metadata", std::string(e->key) + "=" + e->value});
  }
  args.push_back(out.string());
  ASSERT_TRUE(qxtest::RunFfmpeg(args));

  MCDeMuxerBase demuxer;
  ASSERT_EQ(demuxer.InitDeMuxer(out.c_str(), nullptr), 0);
  MCMetadata meta;
  CopyMetadataTags(meta, demuxer.formatContext->metadata, true);
  // operator[] inserts an empty value for a lost key, so the comparison fails and names that key.
  for (const auto& [key, value] : tags) EXPECT_EQ(meta.tags[key], value) << MCWideToUtf8(key);
}

TEST(MetadataRoundTripTest, Utf8TagsSurviveAFile) { ExpectRoundTrip(true); }

// Bytes written in the OEM code page and read back under the same code page give the original
// text.
TEST_F(OemCodePage, OemTagsSurviveAFile) { ExpectRoundTrip(false); }

}  // namespace
