/*
 * Checks that MCMediaProbe turns a media path into a heap MCMediaInfo record, which is released
 * through the record's own Delete method. Each test builds a small file in a temporary folder with
 * ffmpeg-driven fixtures, probes it, and compares container, video, audio and subtitle fields
 * against known values or against a second source: the demuxer's own bit rate, or
 * MediaInfoGetDuration. Some tests point the probe's mediaInfo at a library that cannot load, to
 * show which values come from the container alone. One probe keeps its last path and demuxer
 * between calls, so a probe can be reused across files. The format-name parser is checked on its
 * own at the end.
 */
#include "media/media_probe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "media/demuxer.h"
#include "media/media_util.h"
#include "media/mediainfo_query.h"
#include "tests/media/comma_locale.h"
#include "tests/media/media_fixtures.h"

namespace {

// unique_ptr's default delete is replaced by the record's Delete method. A record is then released
// when its InfoPtr leaves scope, even when a failed ASSERT ends the test early.
struct InfoDeleter {
  void operator()(MCMediaInfo* info) const { info->Delete(); }
};
using InfoPtr = std::unique_ptr<MCMediaInfo, InfoDeleter>;

// A null result from Probe becomes an empty InfoPtr, and unique_ptr never calls the deleter on it.
// That lets tests check failure with EXPECT_FALSE and success with ASSERT_TRUE.
InfoPtr ProbeFile(MCMediaProbe& probe, const std::filesystem::path& file) {
  return InfoPtr(probe.Probe(file.c_str()));
}

// The container's own bit rate, as FFmpeg gives it.
std::int64_t ContainerBitRate(const std::filesystem::path& file) {
  MCDeMuxerBase demuxer;
  // InitDeMuxer returns 0 on success, and only then is formatContext read; -1 stands for a file
  // the demuxer could not open.
  return demuxer.InitDeMuxer(file.c_str(), nullptr) == 0 ? demuxer.formatContext->bit_rate : -1;
}

TEST(MCMediaProbeTest, DescribesAnMp4) {
  qxtest::TempDir dir;
  // The non-ASCII name exercises the UTF-8 to wide conversion of the stored path.
  const auto file = qxtest::MakeH264AacFile(dir, "片段.mp4");
  ASSERT_FALSE(file.empty());
  MCMediaProbe probe;
  const InfoPtr info = ProbeFile(probe, file);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->path, MCUtf8ToWide(file.string()));
  EXPECT_EQ(info->fileSize, std::filesystem::file_size(file));
  EXPECT_NEAR(info->duration, 3.0, 0.1);
  // The MOV-family demuxer reports one comma-joined name list, which the probe also splits into
  // six pieces.
  EXPECT_EQ(info->formatName, L"mov,mp4,m4a,3gp,3g2,mj2");
  EXPECT_EQ(info->formatNameList.size(), 6u);
  // formatNames maps each name to itself, so both a count and an at() lookup work on a single
  // piece.
  EXPECT_EQ(info->metadata.formatNames.count(L"mp4"), 1u);
  EXPECT_EQ(info->metadata.formatNames.at(L"m4a"), L"m4a");
  EXPECT_TRUE(info->hasVideo);
  EXPECT_TRUE(info->hasAudio);
  EXPECT_FALSE(info->hasSubtitle);

  const MCVideoInfo& video = info->video;
  EXPECT_EQ(video.codecName, L"h264");
  EXPECT_EQ(video.sizeText, L"160x120");
  EXPECT_EQ(video.width, 160);
  EXPECT_EQ(video.height, 120);
  EXPECT_EQ(video.frameRate.num, 25);
  EXPECT_EQ(video.frameRate.den, 1);
  // 25 fps over about 3 s gives roughly 75 frames; the tolerance of 1 allows for rounding at the
  // end of the stream.
  EXPECT_NEAR(static_cast<double>(video.frameCount), 75, 1);
  EXPECT_NEAR(video.duration, 3.0, 0.1);
  EXPECT_GT(video.bitRateKbps, 0);
  EXPECT_EQ(video.codecId, AV_CODEC_ID_H264);
  // An unturned picture has no "rotate" tag at all, rather than a tag of "0".
  EXPECT_EQ(video.tags.count("rotate"), 0u);  // not turned
  ASSERT_EQ(info->videoStreams.size(), 1u);
  // The per-stream list holds the same stream that was chosen as the main video.
  EXPECT_EQ(info->videoStreams[0].streamIndex, video.streamIndex);

  const MCAudioInfo& audio = info->audio;
  EXPECT_EQ(audio.codecName, "aac");
  EXPECT_EQ(audio.sampleRate, 44100);
  EXPECT_EQ(audio.channels, 1);
  EXPECT_GT(audio.bitRateKbps, 0.0);
  EXPECT_NEAR(audio.duration, 3.0, 0.1);
  // The AAC stream's time base has the sample rate as its denominator: 1/44100.
  EXPECT_EQ(audio.timeBase.den, 44100);
  ASSERT_EQ(info->audioStreams.size(), 1u);
  EXPECT_NE(audio.streamIndex, video.streamIndex);
  // The audio stream's tags join the file's, upper-cased.
  EXPECT_EQ(info->metadata.tags.count(L"HANDLER_NAME"), 1u);
  // The stream's own tag map keeps the lower-case key, while the file-level copy above is
  // upper-cased.
  EXPECT_EQ(audio.tags.count("handler_name"), 1u);
}

// Without MediaInfo the container's values stand; a stream without its own bit rate (Matroska
// keeps none) takes the container's, and an audio-only file gets it as its video bit rate too.
TEST(MCMediaProbeTest, WithoutMediaInfoTheContainersValuesStand) {
  qxtest::TempDir dir;
  const auto mkv = qxtest::MakeH264AacFile(dir, "a.mkv");
  const auto m4a = dir / "a.m4a";
  ASSERT_TRUE(qxtest::RunFfmpeg(qxtest::Join({qxtest::kAudioSource, {"-c:a", "aac", m4a.string()}})));
  ASSERT_FALSE(mkv.empty());
  // The name points at no loadable library, so every MediaInfo query through it yields zero.
  MCMediaInfoLib missing("libqx-no-such-mediainfo.so.0");
  MCMediaProbe probe;
  // Only a pointer is stored, so missing must outlive every Probe call below.
  probe.mediaInfo = &missing;

  InfoPtr info = ProbeFile(probe, mkv);
  ASSERT_TRUE(info);
  EXPECT_NEAR(info->duration, 3.0, 0.1);
  // Matroska gives no per-stream bit rate, so the video takes the container's bits per second
  // divided by 1000. For example, 250000 bit/s becomes 250 kbps.
  EXPECT_EQ(info->video.bitRateKbps, ContainerBitRate(mkv) / 1000);
  EXPECT_GT(info->video.bitRateKbps, 0);
  // The audio may stay at 0 here, so only a negative value would fail.
  EXPECT_GE(info->audio.bitRateKbps, 0.0);

  info = ProbeFile(probe, m4a);
  ASSERT_TRUE(info);
  EXPECT_FALSE(info->hasVideo);
  // A missing video stream is marked by index -1.
  EXPECT_EQ(info->video.streamIndex, -1);
  // Even with no video at all, the video bit-rate field still receives the container's value.
  EXPECT_EQ(info->video.bitRateKbps, ContainerBitRate(m4a) / 1000);
  EXPECT_GT(info->video.bitRateKbps, 0);
}

// A raw H.264 stream has no container duration, so the probe takes the duration MediaInfo reports.
TEST(MCMediaProbeTest, AContainerWithoutDurationTakesMediaInfos) {
  qxtest::TempDir dir;
  const auto raw = dir / "raw.h264";
  ASSERT_TRUE(qxtest::RunFfmpeg(qxtest::Join(
      {qxtest::kVideoSource, {"-c:v", "libx264", "-preset", "ultrafast", "-f", "h264", raw.string()}})));
  MCMediaProbe probe;
  const InfoPtr info = ProbeFile(probe, raw);
  ASSERT_TRUE(info);
  const double asked = MediaInfoGetDuration(MCUtf8ToWide(raw.string()));
  // When the library itself finds no duration, there is nothing to compare against, so the test is
  // skipped.
  if (asked <= 0) GTEST_SKIP() << "MediaInfoLib has no duration for raw H.264 here";
  EXPECT_DOUBLE_EQ(info->duration, asked);
  EXPECT_DOUBLE_EQ(info->video.duration, asked);
  // The audio duration takes the same value even though this file has no audio stream.
  EXPECT_DOUBLE_EQ(info->audio.duration, asked);
}

TEST(MCMediaProbeTest, ATurnedPictureGetsItsAngle) {
  qxtest::TempDir dir;
  const auto file = qxtest::MakeRotatedMp4(dir, "turned.mp4", 90);
  ASSERT_FALSE(file.empty());
  MCMediaProbe probe;
  const InfoPtr info = ProbeFile(probe, file);
  ASSERT_TRUE(info);
  ASSERT_EQ(info->video.tags.count("rotate"), 1u);
  // The angle is kept as text with six decimals, not as a number.
  EXPECT_EQ(info->video.tags.at("rotate"), "90.000000");

  // The same text where numbers are written with a decimal comma.
  qxtest::CommaLocale comma;
  // Probing again under a decimal-comma locale is only meaningful if such a locale could be made
  // active.
  if (!comma.active()) GTEST_SKIP() << "no decimal-comma locale could be made";
  const InfoPtr again = ProbeFile(probe, file);
  ASSERT_TRUE(again);
  // The text still uses a point, so the angle's formatting does not follow the process locale.
  EXPECT_EQ(again->video.tags.at("rotate"), "90.000000");
}

// Subtitles alone are something to list; bytes that are no media, a missing file and no path
// are not.
TEST(MCMediaProbeTest, WhatIsAcceptedAndWhatIsNot) {
  qxtest::TempDir dir;
  const auto srt = dir.Write("subs.srt", qxtest::kSrtText);
  const auto subtitlesOnly = dir / "subs.mkv";
  // ffmpeg copies the .srt into Matroska, giving a file whose only stream is a subtitle.
  ASSERT_TRUE(qxtest::RunFfmpeg({"-i", srt.string(), "-c:s", "srt", subtitlesOnly.string()}));
  MCMediaProbe probe;
  InfoPtr info = ProbeFile(probe, subtitlesOnly);
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->hasSubtitle);
  EXPECT_FALSE(info->hasVideo);
  EXPECT_FALSE(info->hasAudio);
  ASSERT_EQ(info->subtitleStreams.size(), 1u);
  EXPECT_EQ(info->subtitleStreams[0].codecName, "subrip");
  // The subtitle is the file's sole stream, hence index 0.
  EXPECT_EQ(info->subtitleStreams[0].streamIndex, 0);

  // This keeps FFmpeg's error output quiet for the failures expected below.
  qxtest::QuietFfmpegLog quiet;
  // Random bytes with a media extension are refused, not described.
  EXPECT_FALSE(ProbeFile(probe, qxtest::MakeRandomFile(dir, "noise.mp4")));
  EXPECT_FALSE(ProbeFile(probe, dir / "missing.mp4"));
  // A null path gives nullptr without any file access.
  EXPECT_EQ(probe.Probe(nullptr), nullptr);
}

// The same probe serves file after file; each record stands on its own.
TEST(MCMediaProbeTest, OneProbeForSeveralFiles) {
  qxtest::TempDir dir;
  const auto mp4 = qxtest::MakeH264AacFile(dir, "a.mp4");
  const auto mp3 = qxtest::MakeMp3WithCover(dir, "b.mp3");
  ASSERT_FALSE(mp4.empty());
  ASSERT_FALSE(mp3.empty());
  MCMediaProbe probe;
  const InfoPtr first = ProbeFile(probe, mp4);
  const InfoPtr second = ProbeFile(probe, mp3);
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  EXPECT_EQ(first->video.codecName, L"h264");
  EXPECT_EQ(second->audio.codecName, "mp3");
  // The MP3's cover picture is reported as its video stream.
  EXPECT_EQ(second->video.codecName, L"png");  // the cover
  // The probe keeps the path of the last file it read.
  EXPECT_EQ(probe.path, MCUtf8ToWide(mp3.string()));
  ASSERT_NE(probe.demuxer, nullptr);
  // The demuxer the probe keeps watches the probe's own keepRunning flag through a pointer.
  EXPECT_EQ(probe.demuxer->keepRunning, &probe.keepRunning);
}

// Each comma-separated name becomes a key mapped to itself. Trace: "matroska,webm" adds two
// entries, "webm" again adds nothing new, and a null text adds nothing, so two entries remain.
TEST(ParseFormatNamesTest, AddsEachNameOnce) {
  MCMediaInfo info;
  ParseFormatNames(info, "matroska,webm");
  ParseFormatNames(info, "webm");
  ParseFormatNames(info, nullptr);
  EXPECT_EQ(info.metadata.formatNames,
            (std::map<std::wstring, std::wstring>{{L"matroska", L"matroska"}, {L"webm", L"webm"}}));
}

}  // namespace
