/*
 * Checks small media helpers: mapping a file extension to an input-format key, taking the
 * extension from a wide or UTF-8 path, splitting strings, and reading file sizes. Two further
 * groups check the defaults and deep-copy behaviour of MCConvertParam, and that MCAudioEffectList
 * copies, replaces and moves the argument sets it owns.
 */
#include "media/media_util.h"

#include <gtest/gtest.h>

#include "media/convert_param.h"
#include "tests/support/temp_dir.h"
#include "tools/qvmAudioEffect/qvmAudioEffect.h"

namespace {

// Several extensions fold into one key (M2TS, ts, m2t and MTS all give mpegts), matched without
// regard to case. Only whole extensions match: "mpeg2" and "tsx" come back unchanged, lower-cased
// like "YKV", and an empty extension gives an empty key.
TEST(GuessInputFormatTest, MapsWholeExtensionsCaseInsensitively) {
  const std::pair<const char*, const char*> cases[] = {
      {"M2TS", "mpegts"}, {"ts", "mpegts"}, {"m2t", "mpegts"}, {"MTS", "mpegts"},
      {"ASF", "wmv"},     {"wma", "wmv"},   {"MPEG", "mpg"},   {"Mp4", "mp4"},
      {"mpeg2", "mpeg2"}, {"tsx", "tsx"},   {"", ""},          {"YKV", "ykv"},
  };
  // Streaming ext into the failure message names the case that broke.
  for (const auto& [ext, key] : cases) EXPECT_EQ(GuessInputFormat(ext), key) << ext;
}

// Only the text after the last dot of the final name counts. A dot in a folder ("/a.b/file") gives
// "", so does a trailing dot, and a leading dot (".hidden") gives "hidden".
TEST(FileExtensionTest, TakesTheTextAfterTheLastDotOfTheFileName) {
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"/videos/clip.tar.gz", L"gz"}, {L"/a.b/file", L""},          {L"/v/name.", L""},
      {L"/v/片段.MP4", L"MP4"},        {L"noext", L""},               {L"/v/a\\b.mkv", L"mkv"},
      {L"/v.d/x.ts", L"ts"},           {L".hidden", L"hidden"},
  };
  for (const auto& [path, ext] : cases) {
    EXPECT_EQ(FileExtension(path), ext) << MCWideToUtf8(path);
    // The UTF-8 variant must agree with the wide one on every case.
    EXPECT_EQ(FileExtensionUtf8(MCWideToUtf8(path)), MCWideToUtf8(ext));
  }
}

// Empty pieces are kept, including a trailing one, so "a,,b," yields four pieces. A separator may
// be longer than one character, and an empty separator yields no pieces at all.
TEST(MCSplitStringTest, KeepsEmptyPiecesAndTheRemainder) {
  using V = std::vector<std::wstring>;
  EXPECT_EQ(MCSplitString(L"mov,mp4,m4a", L","), (V{L"mov", L"mp4", L"m4a"}));
  EXPECT_EQ(MCSplitString(L"a,,b,", L","), (V{L"a", L"", L"b", L""}));
  EXPECT_EQ(MCSplitString(L"single", L","), (V{L"single"}));
  EXPECT_EQ(MCSplitString(L"a::b", L"::"), (V{L"a", L"b"}));
  EXPECT_EQ(MCSplitString(L"a,b", L""), V{});
}

TEST(GetFileSizeWTest, SizeOfExistingAndMissingFiles) {
  qxtest::TempDir dir;
  // The name mixes non-ASCII text and a space to check the wide-path route.
  const auto file = dir.Write("中文 size.bin", std::string(12345, 'x'));
  EXPECT_EQ(GetFileSizeW(MCUtf8ToWide(file.string())), 12345);
  // A missing file reports 0, the same as an empty file would.
  EXPECT_EQ(GetFileSizeW(MCUtf8ToWide((dir / "missing").string())), 0);
}

TEST(MCConvertParamTest, DefaultsAndDeepCopies) {
  MCConvertParam job;
  // These defaults are true, and burning subtitles in is off unless asked.
  EXPECT_TRUE(job.hardwareFirst && job.keepVideo && job.keepAudio && job.keepSubtitles);
  EXPECT_FALSE(job.burnSubtitles);
  EXPECT_EQ(job.crfStep, 2);
  // -1 here, and for the audio bit rate, means "not set".
  EXPECT_EQ(job.width, -1);
  EXPECT_EQ(job.audioBitRateKbps, -1.0);
  // One slot per media type; -1 means no stream chosen, and codec id 0 means none chosen.
  EXPECT_EQ(job.streamIndexes, (std::array<int, 5>{-1, -1, -1, -1, -1}));
  EXPECT_EQ(job.codecIds, (std::array<int, 5>{}));
  EXPECT_EQ(job.outputFrameRate, (MCRational{0, 1}));
  // INT64_MAX stands for "no end" for the background audio.
  EXPECT_EQ(job.filterOptions.backgroundAudioEnd, INT64_MAX);
  EXPECT_EQ(job.filterOptions.cropX, -1);
  EXPECT_TRUE(job.filterOptions.keepAspect && job.filterOptions.gifPalette);

  job.videoCodecOptions["preset"] = "medium";
  job.metadata.tags[L"TITLE"] = L"片名";
  job.filterOptions.filterChain.labelCounts["in0"] = 1;
  job.filterOptions.subtitlePath = "/subs/a.srt";

  // The copy is changed in each nested container below, and the original must keep its values,
  // which shows that every level is copied by value.
  MCConvertParam copy = job;
  copy.videoCodecOptions["preset"] = "slow";
  copy.metadata.tags[L"TITLE"] = L"other";
  copy.filterOptions.filterChain.labelCounts["in0"] = 2;
  copy.filterOptions.subtitlePath.clear();
  EXPECT_EQ(job.videoCodecOptions.at("preset"), "medium");
  EXPECT_EQ(job.metadata.tags.at(L"TITLE"), L"片名");
  EXPECT_EQ(job.filterOptions.filterChain.labelCounts.at("in0"), 1);
  EXPECT_EQ(job.filterOptions.subtitlePath, "/subs/a.srt");

  MCConvertParam back;
  back = copy;
  // Assigning twice checks that a second assignment replaces what the first brought in.
  back = job;
  EXPECT_EQ(back.videoCodecOptions, job.videoCodecOptions);
  EXPECT_EQ(back.metadata, job.metadata);
  EXPECT_EQ(back.filterOptions.filterChain, job.filterOptions.filterChain);
}

}  // namespace

namespace {

// Creates a fresh argument set with a "ratio" value. Append and Prepend take it over, so the test
// never releases it itself.
QAE::IAEArg* NewArg(float ratio) {
  QAE::IAEArg* arg = QAE::__gnrArg();
  arg->SetFloat("ratio", ratio);
  return arg;
}

// Every set is the list's own: copies get sets of their own, and nothing is released twice
// or left behind (AddressSanitizer's leak check watches the last part).
TEST(MCAudioEffectListTest, CopiesOwnTheirArgumentSetsAndReleaseThem) {
  MCVideoFilterOptions options;
  options.audioEffects.Append(kEffectSpeed, NewArg(5));
  options.audioEffects.Append(kEffectVolume, NewArg(6));
  // Prepend puts the format effect ahead of the two appended ones.
  options.audioEffects.Prepend(kEffectFormat, NewArg(0));

  MCVideoFilterOptions copy = options;
  ASSERT_EQ(copy.audioEffects.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(copy.audioEffects[i].type, options.audioEffects[i].type);
    ASSERT_NE(copy.audioEffects[i].arg, nullptr);
    // Each copied entry has its own argument set, not a shared pointer.
    EXPECT_NE(copy.audioEffects[i].arg, options.audioEffects[i].arg);
  }
  EXPECT_EQ(copy.audioEffects[0].type, kEffectFormat);
  EXPECT_TRUE(copy.audioEffects.Contains(kEffectVolume));
  EXPECT_FALSE(copy.audioEffects.Contains(kEffectMix));

  copy = options;  // replacing releases the old sets
  // Moving hands the three sets to the new list and leaves the source list empty.
  MCAudioEffectList moved = std::move(copy.audioEffects);
  EXPECT_EQ(moved.size(), 3u);
  EXPECT_TRUE(copy.audioEffects.empty());
}

}  // namespace
