/*
 * Tests the stream-choice helpers against real encoders and containers from the linked FFmpeg
 * build. They cover sample-rate and channel-count tables per encoder, bending audio encoder
 * settings to codec limits, and hardware encoder names that depend on a probed AMF runtime
 * version. They also cover frame-rate sanitising, rotation read from display-matrix side data,
 * copying encoder parameters onto a stream, and which paths get UTF-8 tags. Most tests are
 * table-driven, and each row's name or input is streamed into its failure message. The AMF tests
 * swap the version probe through a fixture that clears it after each test.
 */
#include "media/stream_choice.h"

#include <gtest/gtest.h>

#include <cstring>

#include "media/demuxer.h"
#include "tests/media/media_fixtures.h"

namespace {

using Ints = std::vector<int>;

TEST(GetSupportedSampleRatesTest, TableByEncoder) {
  // One expected list, shared by both PCM encoders and flac.
  const Ints pcm = {8000, 11025, 16000, 22050, 44100, 48000, 88200, 96000, 176400, 192000,
                    352800, 384000};
  const std::pair<const char*, Ints> cases[] = {
      {"ac3", {32000, 44100, 48000}},
      {"mp2", {16000, 22050, 24000, 32000, 44100, 48000}},
      {"aac", {16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000}},
      {"wmav2", {8000, 11025, 16000, 22050, 44100, 48000}},
      {"libvorbis", {8000, 11025, 16000, 22050, 24000, 44100, 48000, 88200, 96000, 176400, 192000}},
      {"pcm_s16le", pcm},
      {"pcm_f32le", pcm},
      {"flac", pcm},
      // Encoders with their own list, ascending.
      {"libmp3lame", {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000}},
      {"libopus", {8000, 12000, 16000, 24000, 48000}},
      // No list: the engine's default.
      {"alac", {8000, 11025, 16000, 22050, 44100, 48000, 88200, 96000}},
  };
  // ASSERT_NE ends the test at the first encoder this build lacks, so GetSupportedSampleRates is
  // never handed a null from a missing encoder here.
  for (const auto& [name, rates] : cases) {
    const AVCodec* encoder = avcodec_find_encoder_by_name(name);
    ASSERT_NE(encoder, nullptr) << name;
    EXPECT_EQ(GetSupportedSampleRates(encoder), rates) << name;
  }
  // A null encoder yields an empty list rather than an error.
  EXPECT_EQ(GetSupportedSampleRates(nullptr), Ints{});
}

// Expected values are channel counts, ascending, not layout masks.
TEST(GetSupportedChannelLayoutsTest, TableByEncoder) {
  const std::pair<const char*, Ints> cases[] = {
      {"libopus", {1, 2, 5, 6, 7, 8}},
      {"pcm_s16le", {1, 2, 3, 4, 5, 6, 7, 8}},
      {"flac", {1, 2, 3, 4, 5, 6, 7, 8}},
      {"libmp3lame", {1, 2}},           // its own layouts: mono and stereo
      {"ac3", {1, 2, 3, 4, 5, 6}},      // its own layouts, each count once
      {"alac", {1, 2, 3, 4, 5, 6, 7, 8}},
      {"libvorbis", {1, 2}},            // no list: the default
  };
  for (const auto& [name, counts] : cases) {
    const AVCodec* encoder = avcodec_find_encoder_by_name(name);
    ASSERT_NE(encoder, nullptr) << name;
    EXPECT_EQ(GetSupportedChannelLayouts(encoder), counts) << name;
  }
  EXPECT_EQ(GetSupportedChannelLayouts(nullptr), Ints{});
}

TEST(AdjustAudioEncoderParamsTest, BendsRequestsToWhatTheCodecAllows) {
  struct Case {
    const char* name;
    int codec;
    std::int64_t bitRate;
    int sampleRate;
    int channels;
    std::int64_t wantBitRate;
    int wantSampleRate;
    int wantChannels;
  };
  // Rows show the bending, e.g. mp2 at 100000 and 44100 becomes 112000 and 24000, 1000000 is
  // capped at 384000, amr-nb is forced to 8000 Hz mono, and aac keeps even absurd values.
  const Case cases[] = {
      {"mp2 legal", AV_CODEC_ID_MP2, 128000, 44100, 2, 128000, 44100, 2},
      {"mp2 other class", AV_CODEC_ID_MP2, 100000, 44100, 2, 112000, 24000, 2},
      {"mp2 legal in other class", AV_CODEC_ID_MP2, 144000, 48000, 2, 144000, 24000, 2},
      {"mp2 high rate at low sample rate", AV_CODEC_ID_MP2, 320000, 22050, 2, 320000, 48000, 2},
      {"mp2 capped", AV_CODEC_ID_MP2, 1000000, 48000, 2, 384000, 48000, 2},
      {"mp2 below every rate", AV_CODEC_ID_MP2, 5000, 44100, 2, 8000, 24000, 2},
      {"mp3 low bit rate", AV_CODEC_ID_MP3, 24000, 48000, 2, 24000, 8000, 2},
      {"mp3 144k", AV_CODEC_ID_MP3, 144000, 48000, 2, 144000, 24000, 2},
      {"mp3 48k", AV_CODEC_ID_MP3, 48000, 44100, 2, 48000, 32000, 2},
      {"mp3 64k unchanged", AV_CODEC_ID_MP3, 64000, 8000, 2, 64000, 8000, 2},
      {"mp3 128k raises", AV_CODEC_ID_MP3, 128000, 8000, 2, 128000, 16000, 2},
      {"mp3 320k raises", AV_CODEC_ID_MP3, 320000, 22050, 2, 320000, 32000, 2},
      {"amr-nb", AV_CODEC_ID_AMR_NB, 12200, 44100, 2, 12200, 8000, 1},
      {"ac3 low", AV_CODEC_ID_AC3, 32000, 48000, 6, 32000, 32000, 4},
      {"ac3 fine", AV_CODEC_ID_AC3, 192000, 48000, 6, 192000, 48000, 6},
      {"aac untouched", AV_CODEC_ID_AAC, 1000, 7, 9, 1000, 7, 9},
  };
  for (const Case& c : cases) {
    // The function rewrites its three reference arguments in place, so each row works on copies.
    std::int64_t bitRate = c.bitRate;
    int sampleRate = c.sampleRate;
    int channels = c.channels;
    AdjustAudioEncoderParams(c.codec, bitRate, sampleRate, channels);
    EXPECT_EQ(bitRate, c.wantBitRate) << c.name;
    EXPECT_EQ(sampleRate, c.wantSampleRate) << c.name;
    EXPECT_EQ(channels, c.wantChannels) << c.name;
  }
}

class AmfProbe : public ::testing::Test {
 protected:
  // Clears any fake probe so one test's version cannot leak into the next.
  void TearDown() override { SetAmfVersionProbe(nullptr); }
  static void Install(std::optional<MCFileVersion> version) {
    // The lambda captures the version by value, so every probe call returns the same answer.
    SetAmfVersionProbe([version] { return version; });
  }
};

TEST_F(AmfProbe, HardwareEncoderNamesFollowTheRuntime) {
  using Names = std::vector<std::string>;
  // No probe has been installed yet, so this is the platform's own probe finding no runtime.
  EXPECT_FALSE(IsAmfRuntimeUsable());  // no runtime on this platform
  EXPECT_EQ(GetHwEncoderNames(AV_CODEC_ID_H264), (Names{"h264_nvenc", "h264_qsv"}));
  EXPECT_EQ(GetHwEncoderNames(AV_CODEC_ID_HEVC), (Names{"hevc_nvenc", "hevc_qsv"}));
  EXPECT_EQ(GetHwEncoderNames(AV_CODEC_ID_VP9), (Names{"vp9_qsv"}));
  EXPECT_EQ(GetHwEncoderNames(AV_CODEC_ID_MPEG4), Names{});

  // A signed 1.4.4 makes AMF usable: its name goes between the nvenc and qsv names for H.264 and
  // HEVC, while VP9 is unchanged.
  Install(MCFileVersion{kFileVersionSignature, 1, 4, 4, 0});
  EXPECT_EQ(GetHwEncoderNames(AV_CODEC_ID_H264), (Names{"h264_nvenc", "h264_amf", "h264_qsv"}));
  EXPECT_EQ(GetHwEncoderNames(AV_CODEC_ID_HEVC), (Names{"hevc_nvenc", "hevc_amf", "hevc_qsv"}));
  EXPECT_EQ(GetHwEncoderNames(AV_CODEC_ID_VP9), (Names{"vp9_qsv"}));
}

TEST_F(AmfProbe, VersionPartsAreCheckedSeparately) {
  // 2.3.100 fails although its major is higher, so the parts are not compared as one ordered
  // number. 1.4.3 fails on the build and 0.9.9 fails on the major.
  const std::pair<MCFileVersion, bool> cases[] = {
      {{kFileVersionSignature, 1, 4, 4, 0}, true},
      {{kFileVersionSignature, 2, 9, 100, 0}, true},
      {{kFileVersionSignature, 2, 3, 100, 0}, false},  // minor below 4, whatever the major
      {{kFileVersionSignature, 1, 4, 3, 0}, false},
      {{kFileVersionSignature, 0, 9, 9, 0}, false},
      {{0, 1, 4, 4, 0}, false},  // no signature
  };
  for (const auto& [version, usable] : cases) {
    Install(version);
    EXPECT_EQ(IsAmfRuntimeUsable(), usable)
        << version.major << "." << version.minor << "." << version.build;
  }
  // A probe that finds no version means the runtime is unusable.
  Install(std::nullopt);
  EXPECT_FALSE(IsAmfRuntimeUsable());
}

// A stream of a scratch format context, with a chosen real base frame rate.
class ScratchStream {
 public:
  ScratchStream() : ctx_(avformat_alloc_context()), st_(avformat_new_stream(ctx_, nullptr)) {}
  ~ScratchStream() { avformat_free_context(ctx_); }
  AVStream* get() const { return st_; }

 private:
  // Must stay declared before st_, since members initialise in declaration order and st_ is
  // created inside ctx_.
  AVFormatContext* ctx_;
  AVStream* st_;
};

TEST(SanitizeFrameRateTest, RatesArePlausibleAndNeverInvertedFromNothing) {
  struct Case {
    const char* name;
    AVRational guessed;
    AVRational real;
    AVRational want;
  };
  // E.g. the guess 1/25 is flipped to 25/1 because the real rate lies on the other side of one.
  // 1/2 is kept because 1/3 is also below one. Anything too fast becomes 30/1, and no usable rate
  // at all gives 25/1.
  const Case cases[] = {
      {"inverted guess", {1, 25}, {25, 1}, {25, 1}},
      {"same side", {30000, 1001}, {30, 1}, {30000, 1001}},
      {"both slow", {1, 2}, {1, 3}, {1, 2}},
      {"too fast", {1000, 1}, {1000, 1}, {30, 1}},
      {"inverted to too fast", {1, 1000}, {25, 1}, {30, 1}},
      {"no real rate keeps the guess", {25, 1}, {0, 0}, {25, 1}},
      {"no guess takes the real rate", {0, 1}, {24, 1}, {24, 1}},
      {"zero denominator guess", {25, 0}, {50, 1}, {50, 1}},
      {"negative guess", {-25, 1}, {0, 1}, {25, 1}},
      {"nothing at all", {0, 0}, {0, 0}, {25, 1}},
  };
  for (const Case& c : cases) {
    ScratchStream stream;
    stream.get()->r_frame_rate = c.real;
    const AVRational r = SanitizeFrameRate(stream.get(), c.guessed);
    EXPECT_EQ(av_cmp_q(r, c.want), 0) << c.name << ": " << r.num << "/" << r.den;
    // Whatever the input, the result must have a positive numerator and denominator.
    EXPECT_GT(r.num, 0) << c.name;
    EXPECT_GT(r.den, 0) << c.name;
  }
}

TEST(GetStreamRotationTest, RotationFromTheDisplayMatrix) {
  // Display matrices turned clockwise by an angle, as phones record them.
  const std::pair<double, double> cases[] = {
      {90, 90}, {-90, 270}, {270, 270}, {180, 180}, {0, 0}, {45, 45}};
  // Expected angles lie in [0, 360): -90 is reported as 270.
  for (const auto& [clockwise, want] : cases) {
    ScratchStream stream;
    // Nine int32 values form the 3x3 display matrix that av_display_rotation_set fills.
    auto* matrix = reinterpret_cast<std::int32_t*>(
        av_stream_new_side_data(stream.get(), AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(std::int32_t)));
    av_display_rotation_set(matrix, clockwise);
    EXPECT_NEAR(GetStreamRotation(stream.get()), want, 0.01) << clockwise;
  }
  // A stream without a matrix, and a null stream, both give 0.
  ScratchStream plain;
  EXPECT_EQ(GetStreamRotation(plain.get()), 0.0);
  EXPECT_EQ(GetStreamRotation(nullptr), 0.0);
}

TEST(GetStreamRotationTest, RotatedPhoneVideo) {
  qxtest::TempDir dir;
  const std::pair<int, double> cases[] = {{90, 90.0}, {-90, 270.0}, {0, 0.0}};
  for (const auto& [tag, want] : cases) {
    // Adding 360 keeps names free of a minus sign: -90 gives r270.mp4, 0 gives r360.mp4 and 90
    // gives r450.mp4.
    const auto file = qxtest::MakeRotatedMp4(dir, "r" + std::to_string(tag + 360) + ".mp4", tag);
    ASSERT_FALSE(file.empty());
    MCDeMuxerBase demuxer;
    ASSERT_EQ(demuxer.InitDeMuxer(file.c_str(), nullptr), 0);
    // Rotation is read from the best video stream found by real demuxing.
    EXPECT_NEAR(GetStreamRotation(demuxer.formatContext->streams[demuxer.bestVideoIndex]), want,
                0.01)
        << tag;
  }
}

TEST(CopyStreamSideDataTest, StreamTakesTheEncoderParameters) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG2VIDEO);
  AVCodecContext* enc = avcodec_alloc_context3(codec);
  enc->width = 64;
  enc->height = 48;
  enc->pix_fmt = AV_PIX_FMT_YUV420P;
  enc->time_base = AVRational{1, 25};
  enc->bit_rate = 400000;
  ASSERT_EQ(avcodec_open2(enc, codec, nullptr), 0);
  // Opening the encoder must have produced coded side data, or the copy check below would have
  // nothing to compare.
  ASSERT_GT(enc->nb_coded_side_data, 0);

  ScratchStream stream;
  CopyStreamSideData(stream.get(), enc);
  EXPECT_EQ(stream.get()->codecpar->codec_id, AV_CODEC_ID_MPEG2VIDEO);
  EXPECT_EQ(stream.get()->codecpar->width, 64);
  EXPECT_EQ(av_cmp_q(stream.get()->time_base, AVRational{1, 25}), 0);
  // Both frame rates are the inverse of the 1/25 time base.
  EXPECT_EQ(av_cmp_q(stream.get()->avg_frame_rate, AVRational{25, 1}), 0);
  EXPECT_EQ(av_cmp_q(stream.get()->r_frame_rate, AVRational{25, 1}), 0);
  std::size_t size = 0;
  EXPECT_NE(av_stream_get_side_data(stream.get(), AV_PKT_DATA_CPB_PROPERTIES, &size), nullptr);
  // The copied CPB properties must be exactly as large as the encoder's first coded side-data
  // entry.
  EXPECT_EQ(size, static_cast<std::size_t>(enc->coded_side_data[0].size));
  avcodec_free_context(&enc);
}

TEST(HasUtf8TagsTest, OnlyWavAndAacUseTheOemCodePage) {
  const std::pair<const wchar_t*, bool> cases[] = {
      {L"/o/song.wav", false}, {L"/o/song.aac", false}, {L"/o/song.WAV", true},
      {L"/o/a.mp4", true},     {L"/o/wav", true},       {L"/o.wav/x", true},
  };
  for (const auto& [path, utf8] : cases) EXPECT_EQ(HasUtf8Tags(path), utf8);
}

}  // namespace
