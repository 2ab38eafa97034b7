/*
 * Tests MCEnCoderBase's setup and behaviour in two ways. SetupOptions runs on a context filled
 * like InitEnCoder's but never opened, so each case can read the GOP, bit rate, quality, format,
 * rate and time base it chose before any open could reject them. Full InitEnCoder runs then check
 * what an opened encoder keeps, how frames and subtitles are refused or turned into packets, what
 * a failed open records, and thread counts. The free helpers NearestSupportedFrameRate and
 * ChooseSampleFormat are tested against hand-made, terminated lists, and MCEnCoderStreamCopy is
 * tested for opening without the encoder's policy.
 */
#include "media/encoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#include "media/channel_fields.h"
#include "tests/media/encode_fixtures.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace {

using Dict = qxtest::Dictionary;
using Params = qxtest::CodecParams;

using qxtest::AudioParams;
using qxtest::VideoParams;

// The subtitle test passes 320x240; the other fields stay as allocated.
Params SubtitleParams(AVCodecID id, int width = 0, int height = 0) {
  Params par;
  par.p->codec_type = AVMEDIA_TYPE_SUBTITLE;
  par.p->codec_id = id;
  par.p->width = width;
  par.p->height = height;
  return par;
}

// A context for the named encoder filled as InitEnCoder fills it, not opened.
struct Context {
  AVCodecContext* c = nullptr;
  // The framerate is the inverse of the time base, so {1, 25} gives 25 fps, the pair SetupOptions
  // may then correct together.
  Context(const char* encoder, const Params& par, AVRational timeBase) {
    c = avcodec_alloc_context3(avcodec_find_encoder_by_name(encoder));
    avcodec_parameters_to_context(c, par.p);
    c->time_base = timeBase;
    c->framerate = av_inv_q(timeBase);
  }
  ~Context() { avcodec_free_context(&c); }
};

// For MPEG-4 the opened codec is libxvid rather than the native encoder, and the open leaves no
// error behind.
TEST(MCEnCoderBaseTest, Mpeg4IsWrittenByXvid) {
  const Params par = VideoParams(AV_CODEC_ID_MPEG4, 160, 120);
  MCEnCoderBase encoder;
  ASSERT_EQ(encoder.InitEnCoder(par.p, {1, 25}, nullptr, nullptr), 0);
  EXPECT_STREQ(encoder.codecContext->codec->name, "libxvid");
  EXPECT_FALSE(encoder.error.IsSet());
}

TEST(MCEnCoderBaseTest, GroupOfPicturesAndBitRateFollowTheFrameSize) {
  struct Case {
    int width, height;
    std::int64_t bitRate;
    int gop;
    std::int64_t wantBitRate;
  };
  // The expected GOPs fit 1 GiB divided by a 4:2:0 frame of w*h*3/2 bytes, capped at 250. For 8K
  // that is 1073741824 / 49766400, about 21.6, so 21. A zero bit rate becomes w*h*12; at 720p that
  // is 11059200.
  const Case cases[] = {
      {1920, 1080, 0, 250, 1920LL * 1080 * 12},  // 1 GiB / frame size is 345: clamped
      {7680, 4320, 0, 21, 7680LL * 4320 * 12},
      {1280, 720, 0, 250, 1280LL * 720 * 12},
      {1280, 720, 2000000, 250, 2000000},  // a bit rate of the job stays
  };
  for (const Case& c : cases) {
    Params par = VideoParams(AV_CODEC_ID_H264, c.width, c.height);
    par.p->bit_rate = c.bitRate;
    Context ctx("libx264", par, {1, 25});
    Dict options;
    MCEnCoderBase encoder;
    encoder.SetupOptions(ctx.c, &options.d);
    EXPECT_EQ(ctx.c->gop_size, c.gop) << c.width;
    EXPECT_EQ(ctx.c->bit_rate, c.wantBitRate) << c.width;
  }
}

// With crf 23, the MPEG family gets fixed qmin and qmax and loses the option, Theora gets
// global_quality with QSCALE, and x264 and x265 keep crf for their own option. A -1 in a case
// means the context's default stays.
TEST(MCEnCoderBaseTest, CrfBecomesQualitySettingsPerCodec) {
  struct Case {
    const char* encoder;
    AVCodecID id;
    int qmin, qmax, globalQuality;
    bool qscale;
    bool crfKept;
  };
  const Case cases[] = {
      {"mpeg2video", AV_CODEC_ID_MPEG2VIDEO, 8, 21, 0, false, false},
      {"mpeg1video", AV_CODEC_ID_MPEG1VIDEO, 8, 21, 0, false, false},
      {"h263", AV_CODEC_ID_H263, 8, 21, 0, false, false},
      {"flv", AV_CODEC_ID_FLV1, 8, 21, 0, false, false},
      {"libxvid", AV_CODEC_ID_MPEG4, 11, 21, 0, false, false},
      {"libtheora", AV_CODEC_ID_THEORA, -1, -1, 647, true, false},
      {"libx264", AV_CODEC_ID_H264, -1, -1, 0, false, true},
      {"libx265", AV_CODEC_ID_HEVC, -1, -1, 0, false, true},
  };
  for (const Case& c : cases) {
    const Params par = VideoParams(c.id, 352, 288);
    Context ctx(c.encoder, par, {1, 25});
    // The defaults are read before SetupOptions so that the -1 cases can check nothing changed.
    const int qmin = ctx.c->qmin, qmax = ctx.c->qmax;
    Dict options{{"crf", "23"}};
    MCEnCoderBase encoder;
    encoder.SetupOptions(ctx.c, &options.d);
    EXPECT_EQ(ctx.c->qmin, c.qmin < 0 ? qmin : c.qmin) << c.encoder;
    EXPECT_EQ(ctx.c->qmax, c.qmax < 0 ? qmax : c.qmax) << c.encoder;
    EXPECT_EQ(ctx.c->global_quality, c.globalQuality) << c.encoder;
    EXPECT_EQ((ctx.c->flags & AV_CODEC_FLAG_QSCALE) != 0, c.qscale) << c.encoder;
    EXPECT_EQ(options.Get("crf") != nullptr, c.crfKept) << c.encoder;
  }
}

TEST(MCEnCoderBaseTest, CrfReachesTheEncoderOnlyWhereItIsAnOption) {
  // MPEG-2 has no "crf": it would come back unused. x264 takes it as its own.
  Dict mpeg2{{"crf", "23"}};
  MCEnCoderBase mpeg2Encoder;
  const Params mpeg2Par = VideoParams(AV_CODEC_ID_MPEG2VIDEO, 160, 120);
  ASSERT_EQ(mpeg2Encoder.InitEnCoder(mpeg2Par.p, {1, 25}, &mpeg2.d, nullptr), 0);
  // After the open, crf is gone from the dictionary, and the MPEG-2 qmin of 8 shows it was turned
  // into quantiser limits.
  EXPECT_EQ(mpeg2.Get("crf"), nullptr);
  EXPECT_EQ(mpeg2Encoder.codecContext->qmin, 8);

  Dict x264{{"crf", "23"}, {"preset", "ultrafast"}};
  MCEnCoderBase x264Encoder;
  const Params x264Par = VideoParams(AV_CODEC_ID_H264, 160, 120);
  ASSERT_EQ(x264Encoder.InitEnCoder(x264Par.p, {1, 25}, &x264.d, nullptr), 0);
  std::uint8_t* crf = nullptr;
  // This reads the value libx264 holds in its private options, showing that crf reached x264
  // itself.
  ASSERT_GE(av_opt_get(x264Encoder.codecContext->priv_data, "crf", 0, &crf), 0);
  EXPECT_EQ(std::atof(reinterpret_cast<char*>(crf)), 23.0);
  av_free(crf);
  // Two B-frames and a qcompress of 0.5 are the encoder's own settings, applied along with the
  // options given.
  EXPECT_EQ(x264Encoder.codecContext->max_b_frames, 2);
  EXPECT_FLOAT_EQ(x264Encoder.codecContext->qcompress, 0.5f);
}

TEST(MCEnCoderBaseTest, Mpeg2TimeBaseAndFormatCorrections) {
  struct Case {
    const char* encoder;
    AVCodecID id;
    AVRational timeBase;
    AVRational wantTimeBase;
    AVPixelFormat format;
    AVPixelFormat wantFormat;
    Dict options;
  };
  // Dict makes each case mutable, so the loop takes them by reference and SetupOptions edits each
  // case's own options.
  Case cases[] = {
      {"mpeg2video", AV_CODEC_ID_MPEG2VIDEO, {1, 15}, {1, 24}, AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV420P, {}},
      // 27 fps snaps to 25 among the MPEG-2 rates: nearer than 29.97.
      {"mpeg2video", AV_CODEC_ID_MPEG2VIDEO, {1, 27}, {1, 25}, AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV420P, {}},
      {"mpeg2video", AV_CODEC_ID_MPEG2VIDEO, {0, 1}, {1, 24}, AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV420P, {}},
      {"libxvid", AV_CODEC_ID_MPEG4, {1, 10}, {1, 24}, AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV420P, {}},
      {"mjpeg", AV_CODEC_ID_MJPEG, {1, 25}, {1, 25}, AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUVJ420P, {}},
      {"gif", AV_CODEC_ID_GIF, {1, 25}, {1, 25}, AV_PIX_FMT_YUV420P, AV_PIX_FMT_PAL8, {{"pal8select", "1"}}},
      // Without the palette switch the format is left to the encoder's own list.
      {"gif", AV_CODEC_ID_GIF, {1, 25}, {1, 25}, AV_PIX_FMT_PAL8, AV_PIX_FMT_PAL8, {{"pal8select", "0"}}},
      {"libx264", AV_CODEC_ID_H264, {1, 27}, {1, 27}, AV_PIX_FMT_NV12, AV_PIX_FMT_NV12, {}},
      {"libvpx", AV_CODEC_ID_VP8, {1, 25}, {1, 25}, AV_PIX_FMT_RGB24, AV_PIX_FMT_YUV420P, {{"tune", "film"}}},
  };
  // In every case SetupOptions must remove pal8select and tune from the options, whether they were
  // applied or not.
  for (Case& c : cases) {
    const Params par = VideoParams(c.id, 160, 120, c.format);
    Context ctx(c.encoder, par, c.timeBase);
    MCEnCoderBase encoder;
    encoder.SetupOptions(ctx.c, &c.options.d);
    EXPECT_EQ(av_cmp_q(ctx.c->time_base, c.wantTimeBase), 0)
        << c.encoder << " " << ctx.c->time_base.num << "/" << ctx.c->time_base.den;
    // The framerate must move with the time base, so a corrected 1/24 also gives 24 fps.
    EXPECT_EQ(av_cmp_q(ctx.c->framerate, av_inv_q(c.wantTimeBase)), 0) << c.encoder;
    EXPECT_EQ(ctx.c->pix_fmt, c.wantFormat) << c.encoder;
    EXPECT_EQ(c.options.Get("pal8select"), nullptr) << c.encoder;
    EXPECT_EQ(c.options.Get("tune"), nullptr) << c.encoder;
  }
}

// For 800 kbit/s the maximum rate and buffer both equal the bit rate. B-frames are off, with RD
// macroblock decision, closed GOPs and a scene-change threshold of 1000000000 passed as an option.
TEST(MCEnCoderBaseTest, Mpeg2SettingsForStrictDecoders) {
  const Params par = VideoParams(AV_CODEC_ID_MPEG2VIDEO, 160, 120);
  Context ctx("mpeg2video", par, {1, 25});
  ctx.c->bit_rate = 800000;
  Dict options;
  MCEnCoderBase encoder;
  encoder.SetupOptions(ctx.c, &options.d);
  EXPECT_EQ(ctx.c->rc_max_rate, 800000);
  EXPECT_EQ(ctx.c->rc_buffer_size, 800000);
  EXPECT_EQ(ctx.c->max_b_frames, 0);
  EXPECT_EQ(ctx.c->mb_decision, FF_MB_DECISION_RD);
  EXPECT_TRUE(ctx.c->flags & AV_CODEC_FLAG_CLOSED_GOP);
  EXPECT_STREQ(options.Get("sc_threshold"), "1000000000");
}

TEST(NearestSupportedFrameRateTest, EqualStaysElseTheNearerHigherOnATie) {
  // A {0, 0} entry ends each list. A null list returns the rate unchanged.
  const AVRational mpegLike[] = {{24000, 1001}, {24, 1}, {25, 1}, {30000, 1001}, {30, 1}, {0, 0}};
  const AVRational twoRates[] = {{24, 1}, {30, 1}, {0, 0}};
  struct Case {
    const AVRational* list;
    AVRational rate, want;
  };
  // For 27 fps in the MPEG-like list, 25 is 2 away and 29.97 is 2.97 away, so 25 wins.
  const Case cases[] = {
      {mpegLike, {27, 1}, {25, 1}},
      {twoRates, {27, 1}, {30, 1}},  // equally near: the higher
      {twoRates, {24, 1}, {24, 1}},
      {twoRates, {60, 1}, {30, 1}},  // above every rate: the largest
      {twoRates, {10, 1}, {24, 1}},  // below every rate: the smallest
      {mpegLike, {30000, 1001}, {30000, 1001}},
      {nullptr, {27, 1}, {27, 1}},
  };
  for (const Case& c : cases) {
    const AVRational got = NearestSupportedFrameRate(c.rate, c.list);
    EXPECT_EQ(av_cmp_q(got, c.want), 0) << c.rate.num << " gave " << got.num << "/" << got.den;
  }
}

TEST(ChooseSampleFormatTest, ListedElseSameSizeElseLargerElseFirst) {
  using F = AVSampleFormat;
  // Each list ends at AV_SAMPLE_FMT_NONE. Sizes are bytes per sample, so S16 and S16P both count
  // as 2, and FLT and S32 as 4.
  const F lame[] = {AV_SAMPLE_FMT_S32P, AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_S16P, AV_SAMPLE_FMT_NONE};
  const F ints[] = {AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_S32, AV_SAMPLE_FMT_NONE};
  const F small[] = {AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_NONE};
  struct Case {
    F format;
    const F* list;
    F want;
  };
  // For S16 against lame, S32P comes first but is larger, so the 2-byte S16P listed later is
  // chosen.
  const Case cases[] = {
      {AV_SAMPLE_FMT_FLTP, lame, AV_SAMPLE_FMT_FLTP},  // listed
      {AV_SAMPLE_FMT_S16, lame, AV_SAMPLE_FMT_S16P},   // same size wins over the larger before it
      {AV_SAMPLE_FMT_FLT, ints, AV_SAMPLE_FMT_S32},    // same size
      {AV_SAMPLE_FMT_U8, ints, AV_SAMPLE_FMT_S32},     // none of its size: the last larger
      {AV_SAMPLE_FMT_DBL, small, AV_SAMPLE_FMT_S16},   // nothing as large: the first
      {AV_SAMPLE_FMT_S16, nullptr, AV_SAMPLE_FMT_S16},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseSampleFormat(c.format, c.list), c.want) << av_get_sample_fmt_name(c.format);
  }
}

TEST(MCEnCoderBaseTest, AudioFormatRateChannelsAndRawRateCap) {
  struct Case {
    const char* encoder;
    AVCodecID id;
    AVSampleFormat format;
    int rate, channels;
    std::int64_t bitRate;
    AVSampleFormat wantFormat;
    int wantRate, wantChannels;
    std::int64_t wantBitRate;
  };
  // The raw cap is 48000 × 2 × 4 bytes × 8 = 3072000 bit/s, so the 20 Mbit/s request is cut down.
  // The other rows expect libopus at 48000 Hz packed float, AAC in planar float, Vorbis at 7000 Hz
  // with 6 channels raised to 8000 Hz with 2 channels, MP2 at 11025 Hz raised to 44100 Hz, and a
  // zero rate for LAME set to 44100 Hz.
  const Case cases[] = {
      // 2 channels of 32-bit float at 48000 Hz hold 384000 bytes a second.
      {"pcm_f32le", AV_CODEC_ID_PCM_F32LE, AV_SAMPLE_FMT_FLT, 48000, 2, 20000000, AV_SAMPLE_FMT_FLT, 48000, 2, 3072000},
      {"libopus", AV_CODEC_ID_OPUS, AV_SAMPLE_FMT_FLTP, 44100, 2, 128000, AV_SAMPLE_FMT_FLT, 48000, 2, 128000},
      {"aac", AV_CODEC_ID_AAC, AV_SAMPLE_FMT_S16, 44100, 2, 128000, AV_SAMPLE_FMT_FLTP, 44100, 2, 128000},
      {"libvorbis", AV_CODEC_ID_VORBIS, AV_SAMPLE_FMT_FLTP, 7000, 6, 128000, AV_SAMPLE_FMT_FLTP, 8000, 2, 128000},
      {"mp2", AV_CODEC_ID_MP2, AV_SAMPLE_FMT_S16, 11025, 2, 128000, AV_SAMPLE_FMT_S16, 44100, 2, 128000},
      {"libmp3lame", AV_CODEC_ID_MP3, AV_SAMPLE_FMT_FLTP, 0, 1, 64000, AV_SAMPLE_FMT_FLTP, 44100, 1, 64000},
  };
  for (const Case& c : cases) {
    const Params par = AudioParams(c.id, c.format, c.rate, c.channels, c.bitRate);
    Context ctx(c.encoder, par, {1, 1});
    Dict options;
    MCEnCoderBase encoder;
    encoder.SetupOptions(ctx.c, &options.d);
    EXPECT_EQ(ctx.c->sample_fmt, c.wantFormat) << c.encoder;
    EXPECT_EQ(ctx.c->sample_rate, c.wantRate) << c.encoder;
    EXPECT_EQ(ChannelCount(ctx.c), c.wantChannels) << c.encoder;
    EXPECT_EQ(ctx.c->bit_rate, c.wantBitRate) << c.encoder;
    // Every audio case ends with a time base of one sample at the chosen rate.
    EXPECT_EQ(av_cmp_q(ctx.c->time_base, AVRational{1, c.wantRate}), 0) << c.encoder;
  }
  // And the encoder opens with what was chosen.
  const Params opus = AudioParams(AV_CODEC_ID_OPUS, AV_SAMPLE_FMT_FLTP, 44100, 2, 128000);
  MCEnCoderBase encoder;
  // The opus open uses the source's 44100 Hz and planar float, which SetupOptions has to change
  // before libopus opens.
  EXPECT_EQ(encoder.InitEnCoder(opus.p, {1, 44100}, nullptr, nullptr), 0) << encoder.error.message;
}

// Encodes one frame of float samples and gives back what the encoder received, read from
// a lossless output.
std::vector<float> ThroughLosslessEncoder(const char* encoderName, AVSampleFormat format,
                                          const std::vector<float>& samples, bool keepShared) {
  const AVCodec* codec = avcodec_find_encoder_by_name(encoderName);
  const Params par = AudioParams(codec->id, format, 44100, 1);
  MCEnCoderBase encoder;
  if (encoder.InitEnCoder(par.p, {1, 44100}, nullptr, nullptr) != 0) return {};
  qxtest::Frame frame;
  frame.f->format = format;
  frame.f->sample_rate = 44100;
  frame.f->nb_samples = static_cast<int>(samples.size());
  av_channel_layout_default(&frame.f->ch_layout, 1);
  av_frame_get_buffer(frame.f, 0);
  std::memcpy(frame.f->data[0], samples.data(), samples.size() * sizeof(float));
  frame.f->pts = 0;
  qxtest::Frame shared;
  // A second reference makes the buffer shared, so the encoder cannot clean the samples in place.
  // The NaN check after encoding shows it worked on a copy.
  if (keepShared) av_frame_ref(shared.f, frame.f);

  qxtest::Packet packet;
  std::vector<float> received;
  const AVCodec* decoderCodec = avcodec_find_decoder(codec->id);
  AVCodecContext* decoder = avcodec_alloc_context3(decoderCodec);
  avcodec_parameters_to_context(decoder, par.p);
  avcodec_open2(decoder, decoderCodec, nullptr);
  int ret = encoder.SendFrame(frame.f, nullptr);
  EXPECT_EQ(frame.f->buf[0], nullptr);  // the frame is always given up
  // On the first EAGAIN the loop sends a null frame to flush. It then keeps receiving until a
  // negative code, normally EOF, ends it.
  for (bool flushed = false; ret >= 0 || ret == AVERROR(EAGAIN);) {
    ret = encoder.EnCodeFrame(packet.p);
    if (ret == AVERROR(EAGAIN) && !flushed) {
      flushed = true;
      ret = encoder.SendFrame(nullptr, nullptr);
      continue;
    }
    if (ret < 0) break;
    avcodec_send_packet(decoder, packet.p);
    qxtest::Frame out;
    while (avcodec_receive_frame(decoder, out.f) == 0) {
      // The output is mono, so its one plane holds every sample, whether the format is packed or
      // planar.
      const auto* data = reinterpret_cast<const float*>(out.f->data[0]);
      received.insert(received.end(), data, data + out.f->nb_samples);
    }
  }
  avcodec_free_context(&decoder);
  if (keepShared) {
    // A buffer shared with someone else is never written to.
    EXPECT_TRUE(std::isnan(reinterpret_cast<const float*>(shared.f->data[0])[0]));
  }
  return received;
}

TEST(MCEnCoderBaseTest, FloatAudioIsCleanedBeforeEncoding) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<float> in = {nan, inf, 1.7f, -inf, -2.5f, 0.25f, -0.5f, 1.0f};
  const std::vector<float> want = {0.0f, 0.0f, 1.0f, 0.0f, -1.0f, 0.25f, -0.5f, 1.0f};
  // Packed float through raw PCM, planar float through lossless WavPack.
  EXPECT_EQ(ThroughLosslessEncoder("pcm_f32le", AV_SAMPLE_FMT_FLT, in, false), want);
  EXPECT_EQ(ThroughLosslessEncoder("wavpack", AV_SAMPLE_FMT_FLTP, in, true), want);
}

TEST(MCEnCoderBaseTest, AFrameNotAfterTheLastIsRefusedAndNeverEncoded) {
  const Params par = VideoParams(AV_CODEC_ID_RAWVIDEO, 32, 32);
  MCEnCoderBase encoder;
  ASSERT_EQ(encoder.InitEnCoder(par.p, {1, 25}, nullptr, nullptr), 0);
  qxtest::Frame frame;
  // A buffer is allocated on every call because SendFrame releases the frame's buffer each time,
  // refused or not.
  auto send = [&](std::int64_t pts) {
    frame.f->format = encoder.codecContext->pix_fmt;
    frame.f->width = 32;
    frame.f->height = 32;
    av_frame_get_buffer(frame.f, 0);
    frame.f->pts = pts;
    const int ret = encoder.SendFrame(frame.f, nullptr);
    EXPECT_EQ(frame.f->buf[0], nullptr);
    return ret;
  };
  qxtest::Packet packet;
  std::vector<std::int64_t> encoded;
  auto drain = [&] {
    while (encoder.EnCodeFrame(packet.p) == 0) encoded.push_back(packet.p->pts);
  };
  EXPECT_EQ(send(0), 0);
  drain();
  EXPECT_EQ(send(0), AVERROR(EAGAIN));  // the same pts again
  EXPECT_EQ(send(1), 0);
  drain();
  // A frame without a pts is refused like a repeated one. Only pts 0 and 1 reach the packets, and
  // after the flush the encoder reports EOF.
  EXPECT_EQ(send(AV_NOPTS_VALUE), AVERROR(EAGAIN));
  EXPECT_EQ(encoder.SendFrame(nullptr, nullptr), 0);
  drain();
  EXPECT_EQ(encoded, (std::vector<std::int64_t>{0, 1}));
  EXPECT_EQ(encoder.EnCodeFrame(packet.p), AVERROR_EOF);
  EXPECT_FALSE(encoder.error.IsSet());
}

// A subtitle with one rectangle: a small bitmap, or ASS text.
AVSubtitle MakeSubtitle(bool bitmap, std::int64_t ptsMicroseconds, std::uint32_t endMs) {
  // av_mallocz leaves palette entry 0 as all zeros.
  AVSubtitle sub{};
  sub.pts = ptsMicroseconds;
  sub.end_display_time = endMs;
  sub.num_rects = 1;
  sub.rects = static_cast<AVSubtitleRect**>(av_mallocz(sizeof(AVSubtitleRect*)));
  AVSubtitleRect* rect = sub.rects[0] = static_cast<AVSubtitleRect*>(av_mallocz(sizeof(AVSubtitleRect)));
  if (bitmap) {
    rect->type = SUBTITLE_BITMAP;
    rect->x = 10;
    rect->y = 10;
    rect->w = 16;
    rect->h = 8;
    rect->nb_colors = 4;
    rect->linesize[0] = 16;
    rect->data[0] = static_cast<std::uint8_t*>(av_mallocz(16 * 8));
    for (int i = 0; i < 16 * 8; ++i) rect->data[0][i] = static_cast<std::uint8_t>(i % 4);
    rect->data[1] = static_cast<std::uint8_t*>(av_mallocz(4 * 4));
    auto* palette = reinterpret_cast<std::uint32_t*>(rect->data[1]);
    palette[1] = 0xFFFFFFFF;
    palette[2] = 0xFF000000;
    palette[3] = 0xFF808080;
  } else {
    rect->type = SUBTITLE_ASS;
    rect->ass = av_strdup("0,0,Default,,0,0,0,,hello");
  }
  return sub;
}

TEST(MCEnCoderBaseTest, SubtitlePacketsAndTheirTiming) {
  struct Case {
    AVCodecID id;
    bool bitmap;
    std::uint32_t endMs;
    std::vector<std::int64_t> wantPts;  // in the encoder's time base of 1/1000
    std::int64_t wantDuration;
  };
  // The 2000000 µs start becomes 2000 in the 1/1000 time base. The DVB clear packet comes at 2000
  // + 1200 = 3200, and an end time of 0xFFFFFFFF gets a 500 ms duration.
  const Case cases[] = {
      // DVB: one packet draws, a second clears at the end time.
      {AV_CODEC_ID_DVB_SUBTITLE, true, 1200, {2000, 3200}, 1200},
      {AV_CODEC_ID_ASS, false, 1200, {2000}, 1200},
      // No end time: shown for half a second.
      {AV_CODEC_ID_MOV_TEXT, false, 0xFFFFFFFFu, {2000}, 500},
  };
  // Text encoders take their styles from the source's decoder, here an SRT decoder's.
  const AVCodec* srt = avcodec_find_decoder(AV_CODEC_ID_SUBRIP);
  AVCodecContext* srtDecoder = avcodec_alloc_context3(srt);
  ASSERT_EQ(avcodec_open2(srtDecoder, srt, nullptr), 0);
  ASSERT_NE(srtDecoder->subtitle_header, nullptr);
  for (const Case& c : cases) {
    const Params par = SubtitleParams(c.id, 320, 240);
    MCEnCoderBase encoder;
    ASSERT_EQ(encoder.InitEnCoder(par.p, {1, 1000}, nullptr, c.bitmap ? nullptr : srtDecoder), 0)
        << encoder.error.message;
    if (!c.bitmap) {
      // For text codecs the encoder must have copied the SRT decoder's subtitle header, so the
      // sizes match.
      EXPECT_EQ(encoder.codecContext->subtitle_header_size, srtDecoder->subtitle_header_size);
    }
    // Bitmap DVB yields two packets per subtitle, one to draw and one to clear, and text codecs
    // yield one.
    EXPECT_EQ(encoder.packetsPerSubtitle, c.bitmap ? 2 : 1);
    AVSubtitle sub = MakeSubtitle(c.bitmap, 2000000, c.endMs);
    ASSERT_EQ(encoder.SendFrame(nullptr, &sub), 0);
    EXPECT_EQ(sub.num_rects, 0u);  // taken over
    qxtest::Packet packet;
    std::vector<std::int64_t> pts;
    while (encoder.EnCodeFrame(packet.p) == 0) {
      EXPECT_GT(packet.p->size, 0);
      EXPECT_EQ(packet.p->duration, c.wantDuration);
      EXPECT_EQ(packet.p->dts, packet.p->pts);
      pts.push_back(packet.p->pts);
    }
    EXPECT_EQ(pts, c.wantPts) << avcodec_get_name(c.id);
    // Once the subtitle's packets are out, the encoder asks for more input until the next subtitle
    // or the end of input.
    EXPECT_EQ(encoder.EnCodeFrame(packet.p), AVERROR(EAGAIN));
    EXPECT_EQ(encoder.pendingSubtitle.num_rects, 1u);  // rectangles restored for freeing

    // A subtitle not after the last one is refused; the end of input ends the packets.
    AVSubtitle again = MakeSubtitle(c.bitmap, 2000000, 100);
    // The repeated 2 s start is refused, and the caller still owns and frees the subtitle.
    EXPECT_EQ(encoder.SendFrame(nullptr, &again), AVERROR(EAGAIN));
    avsubtitle_free(&again);
    EXPECT_EQ(encoder.SendFrame(nullptr, nullptr), 0);
    EXPECT_EQ(encoder.EnCodeFrame(packet.p), AVERROR_EOF);
  }
  avcodec_free_context(&srtDecoder);
}

TEST(MCEnCoderBaseTest, ImpossibleRequestsFailWithTheirRecord) {
  struct Case {
    const char* name;
    Params par;
    AVRational timeBase;
    int want;  // 0: any negative code
  };
  // Each case expects a failed open, either with an exact code or, when want is 0, any negative
  // one. VP6 has only a decoder, and 160x120 is not a size the H.263 encoder takes.
  Case cases[] = {
      {"unknown codec", VideoParams(static_cast<AVCodecID>(999999), 160, 120), {1, 25}, AVERROR_ENCODER_NOT_FOUND},
      {"decoder only", VideoParams(AV_CODEC_ID_VP6, 160, 120), {1, 25}, AVERROR_ENCODER_NOT_FOUND},
      {"H.263 size", VideoParams(AV_CODEC_ID_H263, 160, 120), {1, 25}, AVERROR(EINVAL)},
      {"odd 4:2:0", VideoParams(AV_CODEC_ID_H264, 161, 121), {1, 25}, 0},
      {"no size", VideoParams(AV_CODEC_ID_MPEG2VIDEO, 0, 0), {1, 25}, 0},
      {"no time base", VideoParams(AV_CODEC_ID_H264, 160, 120), {0, 1}, 0},
      {"audio as video", VideoParams(AV_CODEC_ID_AAC, 160, 120), {1, 25}, 0},
  };
  qxtest::QuietFfmpegLog quiet;
  for (Case& c : cases) {
    MCEnCoderBase encoder;
    const int ret = encoder.InitEnCoder(c.par.p, c.timeBase, nullptr, nullptr);
    if (c.want) {
      EXPECT_EQ(ret, c.want) << c.name;
    } else {
      EXPECT_LT(ret, 0) << c.name;
    }
    // On each failure the encoder keeps the code and its function name, and leaves codecContext
    // null rather than half opened.
    EXPECT_EQ(encoder.error.code, ret) << c.name;
    EXPECT_EQ(encoder.error.function, "MCEnCoderBase::InitEnCoder") << c.name;
    EXPECT_TRUE(encoder.error.IsSet()) << c.name;
    EXPECT_EQ(encoder.codecContext, nullptr) << c.name;
  }
  MCEnCoderBase none;
  // Null parameters fail with EINVAL before any codec is looked up.
  EXPECT_EQ(none.InitEnCoder(nullptr, {1, 25}, nullptr, nullptr), AVERROR(EINVAL));
  // Frames for an encoder that never opened fail with their own record.
  qxtest::Frame frame;
  // An encoder that never opened refuses frames and records SendFrame, not InitEnCoder, as the
  // function that failed.
  EXPECT_EQ(none.SendFrame(frame.f, nullptr), AVERROR(EINVAL));
  EXPECT_EQ(none.error.function, "MCEnCoderBase::SendFrame");
}

TEST(MCEnCoderStreamCopyTest, OpensWithTheSourceParametersOrRecordsItsFailure) {
  const Params par = VideoParams(AV_CODEC_ID_H264, 160, 120);
  Dict options{{"preset", "ultrafast"}};
  MCEnCoderStreamCopy copy;
  // The stream copy opens with the given parameters and time base; the preset option is passed
  // along with them.
  ASSERT_EQ(copy.InitEnCoder(par.p, {1, 25}, &options.d, nullptr), 0);
  EXPECT_EQ(copy.codecContext->width, 160);
  EXPECT_EQ(av_cmp_q(copy.codecContext->time_base, AVRational{1, 25}), 0);
  // Unlike the encoder it sets no policy of its own.
  EXPECT_NE(copy.codecContext->max_b_frames, 2);

  qxtest::QuietFfmpegLog quiet;
  const Params odd = VideoParams(AV_CODEC_ID_H264, 161, 121);
  MCEnCoderStreamCopy failing;
  // The odd 161x121 size also fails here, with the failure recorded under the stream copy's own
  // function name.
  EXPECT_LT(failing.InitEnCoder(odd.p, {1, 25}, nullptr, nullptr), 0);
  EXPECT_EQ(failing.error.function, "MCEnCoderStreamCopy::InitEnCoder");
  EXPECT_EQ(failing.codecContext, nullptr);
}

TEST(CodecThreadsTest, EveryContextUsesAllProcessorsUnlessTheOptionsSayOtherwise) {
  // With one processor, automatic threading could pick a single thread, so the greater-than-one
  // checks would prove nothing.
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one processor only";
  const Params par = VideoParams(AV_CODEC_ID_MPEG2VIDEO, 320, 240);
  MCEnCoderBase automatic;
  ASSERT_EQ(automatic.InitEnCoder(par.p, {1, 25}, nullptr, nullptr), 0);
  // Without a threads option, both encoder and decoder contexts choose more than one thread, and
  // an explicit "threads" of 1 holds for both.
  EXPECT_GT(automatic.codecContext->thread_count, 1);
  Dict one{{"threads", "1"}};
  MCEnCoderBase single;
  ASSERT_EQ(single.InitEnCoder(par.p, {1, 25}, &one.d, nullptr), 0);
  EXPECT_EQ(single.codecContext->thread_count, 1);

  qxtest::TempDir dir;
  const auto file = qxtest::MakeH264AacFile(dir, "in.mp4");
  MCDeMuxerBase demuxer;
  ASSERT_EQ(demuxer.InitDeMuxer(file.c_str(), nullptr), 0);
  const AVStream* video = demuxer.formatContext->streams[demuxer.bestVideoIndex];
  MCDeCoderBase decoder;
  ASSERT_EQ(decoder.InitDeCoder(video->codecpar, video->time_base, nullptr), 0);
  EXPECT_GT(decoder.codecContext->thread_count, 1);
  MCDeCoderBase singleDecoder;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "threads", "1", 0);
  ASSERT_EQ(singleDecoder.InitDeCoder(video->codecpar, video->time_base, options), 0);
  EXPECT_EQ(singleDecoder.codecContext->thread_count, 1);
}

}  // namespace
