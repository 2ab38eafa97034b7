// The audio-effect library through its exported interface.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tools/qvmAudioEffect/qvmAudioEffect.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

namespace {

struct Linker {
  Linker() : l(QAE::__gnrLinkerFfmpeg()) {}
  ~Linker() { QAE::__releaseLinker(&l); }
  QAE::IAELinkerFfmpeg* operator->() const { return l; }
  QAE::IAELinkerFfmpeg* l;
};

struct FrameDeleter {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

// A planar float frame: channel c holds the value c + 1 everywhere, or a 440-Hz sine.
FramePtr Frame(int channels, int rate, int samples, std::int64_t pts, bool sine = false) {
  FramePtr f(av_frame_alloc());
  f->format = AV_SAMPLE_FMT_FLTP;
  f->sample_rate = rate;
  f->nb_samples = samples;
  f->pts = pts;
  av_channel_layout_default(&f->ch_layout, channels);
  EXPECT_EQ(av_frame_get_buffer(f.get(), 0), 0);
  for (int c = 0; c < channels; ++c) {
    auto* data = reinterpret_cast<float*>(f->extended_data[c]);
    for (int i = 0; i < samples; ++i) {
      data[i] = sine ? 0.25f * static_cast<float>(std::sin(2 * M_PI * 440 * (pts + i) / rate))
                     : static_cast<float>(c + 1) / 16;
    }
  }
  return f;
}

void AddEffect(Linker& linker, QAE::AEEffectType type, const char* key, float value) {
  QAE::IAEEffect* effect = QAE::__gnrEffect(type);
  ASSERT_NE(effect, nullptr);
  effect->GetArg()->SetFloat(key, value);
  ASSERT_EQ(linker->AddEffect(0, effect), 0);
}

// Frames come out in the output format and of exactly the asked size, stamped on the input's
// timeline; the final pull pads the rest with silence.
TEST(QvmAudioEffectTest, PullsExactFramesOnTheInputTimeline) {
  Linker linker;
  ASSERT_EQ(linker->SetFormats(0, QAE::__FffmtToAefmt(AV_SAMPLE_FMT_FLTP), 2, 48000,
                               QAE::__FffmtToAefmt(AV_SAMPLE_FMT_S16), 2, 48000),
            0);
  ASSERT_EQ(linker->SetRunning(true), 0);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(linker->PushFrame(0, Frame(2, 48000, 1000, 96000 + i * 1000).get()), 0);
  EXPECT_EQ(linker->GetBufferedSamples(), 5000);
  EXPECT_EQ(linker->PullFrame(6000, false), nullptr);  // not enough yet
  std::int64_t pts = 96000;
  for (int i = 0; i < 2; ++i) {
    FramePtr out(linker->PullFrame(2048, false));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->nb_samples, 2048);
    EXPECT_EQ(out->format, AV_SAMPLE_FMT_S16);
    EXPECT_EQ(out->ch_layout.nb_channels, 2);
    EXPECT_EQ(out->pts, pts);
    pts += 2048;
    const auto* s = reinterpret_cast<const std::int16_t*>(out->data[0]);
    EXPECT_NEAR(s[0], 32768 / 16, 2);      // channel 1
    EXPECT_NEAR(s[1], 2 * 32768 / 16, 2);  // channel 2
  }
  ASSERT_EQ(linker->SetRunning(false), 0);
  EXPECT_EQ(linker->GetBufferedSamples(), 904);
  FramePtr last(linker->PullFrame(2048, true));
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->nb_samples, 2048);
  EXPECT_EQ(last->pts, pts);
  const auto* s = reinterpret_cast<const std::int16_t*>(last->data[0]);
  EXPECT_NE(s[2 * 903], 0);
  EXPECT_EQ(s[2 * 904], 0);  // padding
  EXPECT_EQ(s[2 * 2047 + 1], 0);
  EXPECT_EQ(linker->PullFrame(2048, true), nullptr);
  EXPECT_EQ(linker->PushFrame(0, Frame(2, 48000, 10, 0).get()), AVERROR(EINVAL));  // ended
}

// The format effect mixes channels without known positions down; tempo changes beyond
// atempo's own range are made in steps; unknown types and bad input are refused.
TEST(QvmAudioEffectTest, EffectsAndRefusals) {
  EXPECT_EQ(QAE::__gnrEffect(static_cast<QAE::AEEffectType>(3)), nullptr);
  EXPECT_EQ(QAE::__FffmtToAefmt(AV_SAMPLE_FMT_NONE), QAE::AE_SMPL_FMT_NONE);

  Linker linker;
  AddEffect(linker, QAE::AE_EFFECT_TEMPO, "sox_ratio", 3.0f);
  QAE::IAEEffect* format = QAE::__gnrEffect(QAE::AE_EFFECT_FORMAT);
  format->GetArg()->SetInt("chnl_out", 8);
  ASSERT_EQ(linker->AddEffect(0, format), 0);
  const QAE::AESmplFmt flt = QAE::__FffmtToAefmt(AV_SAMPLE_FMT_FLTP);
  EXPECT_EQ(linker->SetRunning(true), AVERROR(EINVAL));  // no formats yet
  EXPECT_EQ(linker->SetFormats(0, flt, 0, 48000, flt, 2, 48000), AVERROR(EINVAL));
  ASSERT_EQ(linker->SetFormats(0, flt, 10, 48000, flt, 8, 48000), 0);
  ASSERT_EQ(linker->SetRunning(true), 0);
  EXPECT_EQ(linker->PushFrame(0, Frame(2, 48000, 100, 0).get()), AVERROR(EINVAL));  // 2 channels, not 10
  for (int i = 0; i < 30; ++i) ASSERT_EQ(linker->PushFrame(0, Frame(10, 48000, 4800, i * 4800).get()), 0);
  ASSERT_EQ(linker->SetRunning(false), 0);
  const int total = linker->GetBufferedSamples();
  EXPECT_NEAR(total, 30 * 4800 / 3, 4800);
  FramePtr out(linker->PullFrame(1024, false));
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->ch_layout.nb_channels, 8);
  // Inputs 9 and 10 join outputs 1 and 2, each averaged; the others pass as they are.
  const auto level = [&](int c) { return reinterpret_cast<const float*>(out->extended_data[c])[500]; };
  EXPECT_NEAR(level(0), (1 + 9) / 2.0 / 16, 1e-3);
  EXPECT_NEAR(level(1), (2 + 10) / 2.0 / 16, 1e-3);
  EXPECT_NEAR(level(7), 8.0 / 16, 1e-3);

  Linker mix;
  QAE::IAEEffect* effect = QAE::__gnrEffect(QAE::AE_EFFECT_MIX);
  effect->GetArg()->SetString("mix_file_name", "/nonexistent/bg.wav");
  ASSERT_EQ(mix->AddEffect(0, effect), 0);
  ASSERT_EQ(mix->SetFormats(0, flt, 2, 48000, flt, 2, 48000), 0);
  EXPECT_LT(mix->SetRunning(true), 0);
  EXPECT_EQ(mix->PushFrame(0, Frame(2, 48000, 100, 0).get()), AVERROR(EINVAL));  // not running

  Linker badTempo;
  AddEffect(badTempo, QAE::AE_EFFECT_TEMPO, "sox_ratio", 0.0f);
  ASSERT_EQ(badTempo->SetFormats(0, flt, 2, 48000, flt, 2, 48000), 0);
  EXPECT_EQ(badTempo->SetRunning(true), AVERROR(EINVAL));
}

}  // namespace
