/*
 * Checks the MediaInfo duration and bit-rate queries on a generated MP4, and checks that
 * MCMediaInfoLib answers zero to every query when its library cannot be loaded or lacks
 * MediaInfo's entry points.
 */
#include "media/mediainfo_query.h"

#include <gtest/gtest.h>

#include "media/media_util.h"
#include "tests/media/media_fixtures.h"

namespace {

TEST(MediaInfoQueryTest, DurationAndBitRatesOfAnMp4) {
  qxtest::TempDir dir;
  const auto file = qxtest::MakeH264AacFile(dir, "片段 one.mp4");
  ASSERT_FALSE(file.empty());
  const std::wstring path = MCUtf8ToWide(file.string());
  EXPECT_NEAR(MediaInfoGetDuration(path), 3.0, 0.1);
  EXPECT_GT(MediaInfoGetAudioBitRate(path), 0.0);
  EXPECT_GT(MediaInfoGetVideoBitRate(path), 0);
  // A missing file gives a duration of 0 rather than an error.
  EXPECT_EQ(MediaInfoGetDuration(MCUtf8ToWide((dir / "missing.mp4").string())), 0.0);
}

TEST(MediaInfoQueryTest, EveryQueryIsZeroWithoutTheLibrary) {
  qxtest::TempDir dir;
  const auto file = qxtest::MakeH264AacFile(dir, "a.mp4");
  ASSERT_FALSE(file.empty());
  const std::wstring path = MCUtf8ToWide(file.string());
  // No library by this name exists, so IsLoaded is false.
  MCMediaInfoLib missing("libqx-no-such-mediainfo.so.0");
  EXPECT_FALSE(missing.IsLoaded());
  EXPECT_EQ(missing.GetDuration(path), 0.0);
  EXPECT_EQ(missing.GetAudioBitRate(path), 0.0);
  EXPECT_EQ(missing.GetVideoBitRate(path), 0);
  // A library without MediaInfo's entry points counts as missing too.
  MCMediaInfoLib wrong("libavutil.so.57");
  // This library loads but lacks the entry points, so it too reports not loaded and its queries
  // return zero.
  EXPECT_FALSE(wrong.IsLoaded());
  EXPECT_EQ(wrong.GetDuration(path), 0.0);
}

}  // namespace
