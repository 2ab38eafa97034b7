/*
 * Exercises MCDeCoderBase by feeding it packets that MCDeMuxerBase reads from generated test
 * media. Feeder opens one decoder per chosen stream, keyed by stream index in a map. Run reads
 * every packet, sends it to the matching decoder, and then calls Receive until the decoder returns
 * nonzero. At end of file each decoder is drained with a null packet. Receive stores subtitle
 * headers, text and pts, or frame pts and sample counts, in a Decoded per stream, so the tests can
 * check counts, timestamp continuity and the final return code.
 */
#include "media/decoder.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "media/demuxer.h"
#include "tests/media/media_fixtures.h"

namespace {

using qxtest::Frame;
using qxtest::Packet;
// Owns the AVSubtitle for one ReceiveFrame call and frees its rects with avsubtitle_free when it
// goes out of scope, so each loop pass starts empty.
struct Subtitle {
  AVSubtitle s{};
  ~Subtitle() { avsubtitle_free(&s); }
};

// What came out of one decoder.
struct Decoded {
  std::vector<std::int64_t> pts;
  // Per-frame nb_samples, filled only for non-subtitle streams; for audio, samples[i] belongs to
  // the frame at pts[i].
  std::vector<int> samples;
  std::vector<AVSubtitle> subtitles;  // copies of the header fields only
  std::vector<std::string> texts;
  // Return code of the last ReceiveFrame call; any nonzero value ends Receive, so after a drain it
  // is expected to be AVERROR_EOF.
  int lastResult = 0;
};

// Opens a file and one decoder per chosen stream, and feeds them the way the conversion does:
// a packet in, frames out until the decoder asks for more, the empty packet at the end.
class Feeder {
 public:
  explicit Feeder(const std::filesystem::path& file) {
    EXPECT_EQ(demuxer.InitDeMuxer(file.c_str(), nullptr), 0);
  }

  // Replaces any decoder already held at that index and returns it; the index must name a stream
  // of the opened file, because streams[] is read directly.
  MCDeCoderBase& Open(int streamIndex) {
    const AVStream* st = demuxer.formatContext->streams[streamIndex];
    auto& decoder = decoders[streamIndex];
    decoder = std::make_unique<MCDeCoderBase>();
    EXPECT_EQ(decoder->InitDeCoder(st->codecpar, st->time_base, nullptr), 0);
    return *decoder;
  }

  // A null packet marks the end of input; Receive then collects whatever frames the decoder still
  // holds.
  void Drain(int index) {
    decoders[index]->SendPacket(nullptr);
    Receive(index);
  }

  void Receive(int index) {
    auto& out = results[index];
    for (;;) {
      Frame frame;
      Subtitle sub;
      // A fresh Frame and Subtitle are made on each pass; the branch below reads one or the other
      // depending on the codec type.
      const int ret = decoders[index]->ReceiveFrame(frame.f, &sub.s);
      out.lastResult = ret;
      if (ret != 0) return;
      if (decoders[index]->codecContext->codec_type == AVMEDIA_TYPE_SUBTITLE) {
        // This copies the struct by value, and ~Subtitle frees its rects at the end of this pass,
        // so only header fields such as end_display_time stay usable later.
        out.subtitles.push_back(sub.s);
        // Text comes from the first rect's ass field; it is empty when there are no rects or that
        // rect has no ass text.
        out.texts.push_back(sub.s.num_rects && sub.s.rects[0]->ass ? sub.s.rects[0]->ass : "");
        out.pts.push_back(sub.s.pts);
      } else {
        out.pts.push_back(frame.f->pts);
        out.samples.push_back(frame.f->nb_samples);
      }
    }
  }

  // Reads the whole file; `edit` may change each packet before it is sent.
  void Run(const std::function<void(AVPacket*)>& edit = nullptr) {
    Packet pkt;
    while (demuxer.GetStreamPacket(pkt.p) == 0) {
      const int index = pkt.p->stream_index;
      // Packets of streams without an opened decoder are skipped and never sent.
      if (!decoders.count(index)) continue;
      if (edit) edit(pkt.p);
      decoders[index]->SendPacket(pkt.p);
      Receive(index);
    }
    // Every opened decoder is drained, even one whose stream gave no packets.
    for (auto& [index, decoder] : decoders) Drain(index);
  }

  MCDeMuxerBase demuxer;
  std::map<int, std::unique_ptr<MCDeCoderBase>> decoders;
  std::map<int, Decoded> results;
};

TEST(MCDeCoderBaseTest, Mp4GivesEveryVideoFrameAndContinuousAudio) {
  qxtest::TempDir dir;
  const auto file = qxtest::MakeH264AacFile(dir, "a.mp4");
  ASSERT_FALSE(file.empty());
  Feeder feeder(file);
  const int v = feeder.demuxer.bestVideoIndex;
  const int a = feeder.demuxer.bestAudioIndex;
  feeder.Open(v);
  feeder.Open(a);
  feeder.Run();

  const Decoded& video = feeder.results[v];
  EXPECT_EQ(video.pts.size(), 75u);
  for (std::size_t i = 1; i < video.pts.size(); ++i) EXPECT_GT(video.pts[i], video.pts[i - 1]);
  EXPECT_EQ(video.lastResult, AVERROR_EOF);

  const Decoded& audio = feeder.results[a];
  ASSERT_GT(audio.pts.size(), 100u);
  std::int64_t total = 0;
  for (std::size_t i = 0; i < audio.pts.size(); ++i) {
    if (i > 0) {
      EXPECT_EQ(audio.pts[i], audio.pts[i - 1] + audio.samples[i - 1]) << i;
    }
    total += audio.samples[i];
  }
  // Three seconds at 44100 Hz is 132300 samples; the check allows 2048 samples either way.
  EXPECT_NEAR(static_cast<double>(total), 3.0 * 44100, 2048);
  // The audio decoder records the time base of its output, whose denominator is the sample rate.
  EXPECT_EQ(feeder.decoders[a]->lastAudioTimeBase.den, 44100);
  // End of file flushed the decoders, which are ready for more input.
  EXPECT_FALSE(feeder.decoders[v]->draining);
  EXPECT_FALSE(feeder.decoders[v]->error.IsSet());
}

TEST(MCDeCoderBaseTest, AudioWithoutTimestampsIsStampedSampleBySample) {
  qxtest::TempDir dir;
  const auto file = qxtest::MakeAdts(dir, "tone.aac");
  ASSERT_FALSE(file.empty());
  Feeder feeder(file);
  feeder.Open(0);
  // Clearing every pts and dts makes the decoder stamp frames itself. With 1024 samples per AAC
  // frame, frame 3 is expected at 3 * 1024 = 3072.
  feeder.Run([](AVPacket* p) { p->pts = p->dts = AV_NOPTS_VALUE; });
  const Decoded& audio = feeder.results[0];
  ASSERT_GT(audio.pts.size(), 100u);
  EXPECT_EQ(audio.pts[0], 0);
  for (std::size_t i = 1; i < audio.pts.size(); ++i) {
    EXPECT_EQ(audio.pts[i], static_cast<std::int64_t>(i) * 1024) << i;
  }
}

// Packets refused while the codec still holds frames are kept and sent later, so nothing is
// lost even when a caller sends several packets before taking frames.
TEST(MCDeCoderBaseTest, RefusedPacketsAreSentLater) {
  qxtest::TempDir dir;
  const auto file = qxtest::MakeH264AacFile(dir, "a.mp4");
  Feeder feeder(file);
  const int v = feeder.demuxer.bestVideoIndex;
  MCDeCoderBase& decoder = feeder.Open(v);
  Packet pkt;
  // All packets are sent before any Receive, so most of them arrive while frames are still
  // waiting. Drain alone must still yield all 75 frames.
  while (feeder.demuxer.GetStreamPacket(pkt.p) == 0) {
    if (pkt.p->stream_index == v) decoder.SendPacket(pkt.p);
  }
  feeder.Drain(v);
  EXPECT_EQ(feeder.results[v].pts.size(), 75u);
  EXPECT_EQ(feeder.results[v].lastResult, AVERROR_EOF);
}

TEST(MCDeCoderBaseTest, DecodesAgainAfterEndOfFileAndSeek) {
  qxtest::TempDir dir;
  const auto file = qxtest::MakeH264AacFile(dir, "a.mp4");
  Feeder feeder(file);
  const int v = feeder.demuxer.bestVideoIndex;
  feeder.Open(v);
  feeder.Run();
  ASSERT_EQ(feeder.results[v].pts.size(), 75u);
  // Clearing the results makes the second pass count only its own frames. The decoders are kept,
  // which shows they accept input again after the end-of-file drain.
  feeder.results.clear();
  ASSERT_EQ(feeder.demuxer.SeekStream(-1, 0, false), 0);
  feeder.Run();
  EXPECT_EQ(feeder.results[v].pts.size(), 75u);
}

TEST(MCDeCoderBaseTest, SubtitlesAreHeldUntilTheNextOneArrives) {
  qxtest::TempDir dir;
  const auto file = qxtest::MakeMkvWithSrt(dir, "a.mkv");
  ASSERT_FALSE(file.empty());
  struct Case {
    const char* name;
    bool dropDurations;
    std::vector<std::uint32_t> ends;  // ms
  };
  const Case cases[] = {
      {"with durations", false, {500, 500, 600}},
      // Without an end time a subtitle lasts until the next one begins; the last keeps none.
      {"without durations", true, {1000, 700, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Feeder feeder(file);
    const int s = feeder.demuxer.bestSubtitleIndex;
    ASSERT_GE(s, 0);
    feeder.Open(s);
    std::vector<std::size_t> handedOutAfterPacket;
    Packet pkt;
    while (feeder.demuxer.GetStreamPacket(pkt.p) == 0) {
      if (pkt.p->stream_index != s) continue;
      if (c.dropDurations) pkt.p->duration = 0;
      feeder.decoders[s]->SendPacket(pkt.p);
      feeder.Receive(s);
      // Records how many subtitles have come out after each packet. The expected {0, 1, 2} means
      // each one is released only when the next arrives, and the last only by Drain.
      handedOutAfterPacket.push_back(feeder.results[s].pts.size());
    }
    EXPECT_EQ(handedOutAfterPacket, (std::vector<std::size_t>{0, 1, 2}));
    feeder.Drain(s);
    const Decoded& subs = feeder.results[s];
    ASSERT_EQ(subs.subtitles.size(), 3u);
    EXPECT_EQ(subs.pts, (std::vector<std::int64_t>{500000, 1500000, 2200000}));
    // Without durations, each end is the gap to the next pts: 1500000 - 500000 gives 1000 ms, and
    // 2200000 - 1500000 gives 700 ms.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(subs.subtitles[i].end_display_time, c.ends[i]);
    EXPECT_NE(subs.texts[0].find("first"), std::string::npos);
    EXPECT_NE(subs.texts[2].find("third"), std::string::npos);
    EXPECT_EQ(subs.lastResult, AVERROR_EOF);
  }
}

TEST(MCDeCoderBaseTest, UnknownCodecIsRecorded) {
  AVCodecParameters* par = avcodec_parameters_alloc();
  par->codec_type = AVMEDIA_TYPE_SUBTITLE;
  par->codec_id = AV_CODEC_ID_TTML;  // FFmpeg writes TTML but cannot read it
  MCDeCoderBase decoder;
  EXPECT_EQ(decoder.InitDeCoder(par, AVRational{1, 1000}, nullptr), AVERROR_DECODER_NOT_FOUND);
  // The error record keeps the returned code together with the failing function and its message.
  EXPECT_EQ(decoder.error.code, -1128613112);
  EXPECT_EQ(decoder.error.function, "MCDeCoderBase::InitDeCoder");
  EXPECT_EQ(decoder.error.message, "未找到解码器");
  EXPECT_EQ(decoder.codecContext, nullptr);
  // The input time base is stored even though no decoder was found.
  EXPECT_EQ(decoder.inputTimeBase.den, 1000);
  avcodec_parameters_free(&par);

  // An unopened decoder takes packets and gives nothing.
  Packet pkt;
  Frame frame;
  decoder.SendPacket(pkt.p);
  // With no codec context, ReceiveFrame reports EAGAIN instead of an error.
  EXPECT_EQ(decoder.ReceiveFrame(frame.f, nullptr), AVERROR(EAGAIN));
}

// Damaged pictures make single packets fail; the decoder neither records nor stops.
TEST(MCDeCoderBaseTest, DamagedVideoDecodesOn) {
  qxtest::TempDir dir;
  const auto file = qxtest::MakeH264AacFile(dir, "a.mp4");
  std::string bytes = qxtest::ReadFile(file);
  std::mt19937 random(11);
  // Overwrites every 61st byte of the middle half with values from a fixed seed, so the damage is
  // the same on every run.
  for (std::size_t i = bytes.size() / 4; i < bytes.size() * 3 / 4; i += 61) {
    bytes[i] = static_cast<char>(random());
  }
  const auto damaged = dir.Write("damaged.mp4", bytes);
  qxtest::QuietFfmpegLog quiet;
  MCDeMuxerBase probe;
  // If the damage reached the container header, the file cannot be opened at all, and the test is
  // skipped instead of failed.
  if (probe.InitDeMuxer(damaged.c_str(), nullptr) != 0) GTEST_SKIP() << "header damaged";
  Feeder feeder(damaged);
  feeder.Open(feeder.demuxer.bestVideoIndex);
  feeder.Open(feeder.demuxer.bestAudioIndex);
  feeder.Run();
  // Damage may cost frames but must never add any.
  EXPECT_LE(feeder.results[feeder.demuxer.bestVideoIndex].pts.size(), 75u);
  // Packets that fail to decode must not set any decoder's error record.
  for (auto& [index, decoder] : feeder.decoders) EXPECT_FALSE(decoder->error.IsSet());
}

}  // namespace
