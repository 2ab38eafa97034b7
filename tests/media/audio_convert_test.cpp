#include "media/audio_convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tests/media/frame_source.h"
#include "tools/qvmAudioEffect/qvmAudioEffect.h"

namespace {

using qxtest::ConverterOutput;
using qxtest::ContextPtr;
using qxtest::FrameSource;
using qxtest::Frames;
using qxtest::TempDir;

// A converter that counts how often its chain is built.
class CountingAudioConvert : public MCAudioConvertBase {
 public:
  using MCAudioConvertBase::MCAudioConvertBase;
  int ConfigureFilter(MCAudioConvertOptions options) override {
    ++builds;
    return MCAudioConvertBase::ConfigureFilter(std::move(options));
  }
  int builds = 0;
};

// A tone file made by ffmpeg: `seconds` of a sine at `frequency` Hz, in the codec given.
std::filesystem::path MakeTone(const TempDir& dir, const std::string& name, int frequency,
                               int rate, double seconds, const std::string& codec,
                               int channels = 1) {
  return qxtest::MakeFile(
      dir, name,
      qxtest::Join({qxtest::Lavfi("sine=frequency=" + std::to_string(frequency) +
                                  ":sample_rate=" + std::to_string(rate) +
                                  ":duration=" + std::to_string(seconds)),
                    {"-ac", std::to_string(channels), "-c:a", codec}}));
}

// An encoder's context as the conversion opens it: AAC (frame size 1024) is opened, PCM
// (no frame size) needs no opening.
ContextPtr EncoderContext(AVCodecID codec, int rate, int channels) {
  ContextPtr c(avcodec_alloc_context3(avcodec_find_encoder(codec)));
  c->sample_rate = rate;
  av_channel_layout_default(&c->ch_layout, channels);
  c->time_base = AVRational{1, rate};
  if (codec == AV_CODEC_ID_AAC) {
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    EXPECT_EQ(avcodec_open2(c.get(), nullptr, nullptr), 0);
  } else {
    c->sample_fmt = AV_SAMPLE_FMT_S16;
  }
  return c;
}

// Samples of the first channel of s16 frames, as numbers in [-1, 1].
std::vector<double> Channel0(const Frames& frames) {
  std::vector<double> samples;
  for (const auto& f : frames) {
    const auto* data = reinterpret_cast<const std::int16_t*>(f->data[0]);
    for (int i = 0; i < f->nb_samples; ++i) samples.push_back(data[i * f->ch_layout.nb_channels] / 32768.0);
  }
  return samples;
}

double Rms(const std::vector<double>& s, std::size_t from, std::size_t to) {
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += s[i] * s[i];
  return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0;
}

// The amplitude of one frequency in a stretch of samples (Goertzel).
double ToneLevel(const std::vector<double>& s, std::size_t from, std::size_t to, double frequency,
                 int rate) {
  const double w = 2 * std::numbers::pi * frequency / rate;
  double s1 = 0, s2 = 0;
  for (std::size_t i = from; i < to; ++i) {
    const double s0 = s[i] + 2 * std::cos(w) * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double power = s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2;
  return 2 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(to - from);
}

double ZeroCrossingFrequency(const std::vector<double>& s, int rate) {
  int crossings = 0;
  for (std::size_t i = 1; i < s.size(); ++i) crossings += (s[i - 1] < 0) != (s[i] < 0);
  return crossings / 2.0 / (static_cast<double>(s.size()) / rate);
}

std::int64_t TotalSamples(const Frames& frames) {
  std::int64_t n = 0;
  for (const auto& f : frames) n += f->nb_samples;
  return n;
}

QAE::IAEArg* FloatArg(const char* key, float value) {
  QAE::IAEArg* arg = QAE::__gnrArg();
  arg->SetFloat(key, value);
  return arg;
}

class MCAudioConvertTest : public ::testing::Test {
 protected:
  TempDir dir{"audio-convert"};
};

// Frames of exactly the encoder's size, a padded full last frame after the flush, then the end.
TEST_F(MCAudioConvertTest, FramesHaveTheEncodersSizeAndTheLastIsPadded) {
  const auto file = MakeTone(dir, "tone.m4a", 440, 48000, 1.0, "aac");
  ASSERT_FALSE(file.empty());
  struct Case {
    AVCodecID codec;
    int frameSize;
  };
  for (const Case& c : {Case{AV_CODEC_ID_AAC, 1024}, Case{AV_CODEC_ID_PCM_S16LE, 2048}}) {
    SCOPED_TRACE(c.frameSize);
    FrameSource source(file, AVMEDIA_TYPE_AUDIO);
    const Frames input = source.All();
    const std::int64_t inputSamples = TotalSamples(input);
    ContextPtr encoder = EncoderContext(c.codec, 48000, 2);
    MCAudioConvertBase converter{MCAudioConvertOptions{}};
    ASSERT_EQ(converter.Init(source.context(), encoder.get(), -1), 0);
    ConverterOutput out;
    qxtest::RunConverter(converter, input, out);
    EXPECT_EQ(out.sendError, 0);
    EXPECT_EQ(out.getError, 0);
    EXPECT_TRUE(out.ended);
    ASSERT_FALSE(out.frames.empty());
    std::int64_t expectedPts = out.frames[0]->pts;
    for (const auto& f : out.frames) {
      EXPECT_EQ(f->nb_samples, c.frameSize);
      EXPECT_EQ(f->format, encoder->sample_fmt);
      EXPECT_EQ(f->ch_layout.nb_channels, 2);
      EXPECT_EQ(f->pts, expectedPts);  // a continuous timeline in 1/(output rate)
      expectedPts += f->nb_samples;
    }
    const std::int64_t total = TotalSamples(out.frames);
    EXPECT_GE(total, inputSamples);
    EXPECT_LT(total, inputSamples + c.frameSize);
    qxtest::Frame again;
    EXPECT_EQ(converter.GetFrameConvert(again.f), AVERROR_EOF);
  }
}

// More than eight channels are mixed down to eight before every other effect; 7.1 is left to
// the encoder's conversion.
TEST_F(MCAudioConvertTest, OnlyMoreThanEightChannelsGetTheDownMixFirst) {
  const auto background = MakeTone(dir, "bg.wav", 1000, 48000, 0.5, "pcm_s16le");
  std::string ten = "aevalsrc=";
  for (int ch = 0; ch < 10; ++ch) ten += std::string(ch ? "|" : "") + "0.05*sin(" + std::to_string(200 + 50 * ch) + "*2*PI*t)";
  ten += ":s=48000:d=1";
  const auto tenChannels = qxtest::MakeFile(dir, "ten.wav", qxtest::Join({qxtest::Lavfi(ten), {"-c:a", "pcm_s16le"}}));
  const auto sevenOne = MakeTone(dir, "71.wav", 440, 48000, 1.0, "pcm_s16le", 8);
  ASSERT_FALSE(background.empty() || tenChannels.empty() || sevenOne.empty());

  MCVideoFilterOptions job;
  job.speed = 1.25;
  job.volume = 0.8;
  job.backgroundAudioPath = background.string();
  const MCAudioConvertOptions options = MakeAudioConvertOptions(job);
  struct Case {
    std::filesystem::path file;
    int channels;
    std::vector<int> effects;
  };
  for (const Case& c : {Case{tenChannels, 10, {kEffectFormat, kEffectSpeed, kEffectVolume, kEffectMix}},
                        Case{sevenOne, 8, {kEffectSpeed, kEffectVolume, kEffectMix}}}) {
    SCOPED_TRACE(c.channels);
    FrameSource source(c.file, AVMEDIA_TYPE_AUDIO);
    const Frames input = source.All();
    ASSERT_FALSE(input.empty());
    EXPECT_EQ(input[0]->ch_layout.nb_channels, c.channels);
    ContextPtr encoder = EncoderContext(AV_CODEC_ID_PCM_S16LE, 48000, 8);
    MCAudioConvertBase converter(options);
    ASSERT_EQ(converter.Init(source.context(), encoder.get(), -1), 0) << converter.error.message;
    EXPECT_EQ(converter.filter->effects, c.effects);
    ConverterOutput out;
    qxtest::RunConverter(converter, input, out);
    EXPECT_EQ(out.sendError, 0);
    ASSERT_FALSE(out.frames.empty());
    for (const auto& f : out.frames) EXPECT_EQ(f->ch_layout.nb_channels, 8);
    // 1.25 times faster: 0.8 s of the 1-s source.
    EXPECT_NEAR(static_cast<double>(TotalSamples(out.frames)), 0.8 * 48000, 2048 + 1200);
  }
}

// A change of rate or of sample format in the middle builds the chain once more and carries
// the timeline over. Samples read in an old format would run past their buffer
// (AddressSanitizer watches this).
TEST_F(MCAudioConvertTest, ARateOrFormatChangeRebuildsOnce) {
  struct Case {
    const char* name;
    int firstRate;
    const char* firstCodec;
    int secondRate;
    const char* secondCodec;
  };
  const Case cases[] = {{"44100 to 48000 Hz", 44100, "pcm_s16le", 48000, "pcm_s16le"},
                        {"s16 to float", 48000, "pcm_s16le", 48000, "aac"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const qxtest::DecodedClip a(MakeTone(dir, "a.wav", 440, c.firstRate, 0.5, c.firstCodec), AVMEDIA_TYPE_AUDIO);
    const qxtest::DecodedClip b(MakeTone(dir, std::string("b.") + (c.secondCodec == std::string("aac") ? "m4a" : "wav"),
                                         440, c.secondRate, 0.5, c.secondCodec),
                                AVMEDIA_TYPE_AUDIO);
    ASSERT_FALSE(a.frames.empty() || b.frames.empty());
    ContextPtr encoder = EncoderContext(AV_CODEC_ID_PCM_S16LE, 48000, 1);
    CountingAudioConvert converter{MCAudioConvertOptions{}};
    ASSERT_EQ(converter.Init(a.context(), encoder.get(), -1), 0);
    ConverterOutput out;
    qxtest::RunConverter(converter, a.frames, out, false);
    EXPECT_EQ(converter.nextTimestamp, TotalSamples(a.frames));
    // The second part continues the timeline where the first ended, rescaled to its rate.
    const std::int64_t offset = av_rescale(TotalSamples(a.frames), c.secondRate, c.firstRate);
    qxtest::RunConverter(converter, b.frames, out, true, offset);
    EXPECT_EQ(converter.builds, 2);
    EXPECT_EQ(converter.inputSampleRate, c.secondRate);
    EXPECT_EQ(converter.inputSampleFormat, b.frames[0]->format);
    const std::int64_t end = offset + b.frames.back()->pts + b.frames.back()->nb_samples;
    EXPECT_EQ(converter.nextTimestamp, end);
    EXPECT_EQ(out.sendError, 0);
    EXPECT_EQ(out.getError, 0);
    EXPECT_TRUE(out.ended);
    ASSERT_GE(out.frames.size(), 2u);
    for (std::size_t i = 1; i < out.frames.size(); ++i) {
      EXPECT_GT(out.frames[i]->pts, out.frames[i - 1]->pts);
      EXPECT_LE(out.frames[i]->pts, end);  // never reset to the start, never beyond the end
    }
  }
}

// Gap filling: a jump of more than a tenth of a second becomes silence, a smaller one is
// absorbed by re-stamping; without it the output keeps the input's timestamps.
TEST_F(MCAudioConvertTest, GapFillingInsertsSilenceOrRestamps) {
  const auto file = MakeTone(dir, "tone.wav", 440, 48000, 1.0, "pcm_s16le");
  ASSERT_FALSE(file.empty());
  struct Case {
    bool fill;
    std::int64_t jump;      // samples added to the timestamps from the middle on
    std::int64_t inserted;  // silent samples expected
  };
  for (const Case& c : {Case{true, 24000, 24000}, Case{true, 2400, 0}, Case{false, 24000, 0}}) {
    SCOPED_TRACE(testing::Message() << c.fill << " " << c.jump);
    FrameSource source(file, AVMEDIA_TYPE_AUDIO);
    Frames input = source.All();
    const std::size_t middle = input.size() / 2;
    for (std::size_t i = middle; i < input.size(); ++i) input[i]->pts += c.jump;
    const std::int64_t inputSamples = TotalSamples(input);
    ContextPtr encoder = EncoderContext(AV_CODEC_ID_AAC, 48000, 1);
    int result = -1;
    const auto made = MakeAudioConverter(MCAudioConvertOptions{}, source.context(), encoder.get(), c.fill, result);
    ASSERT_EQ(result, 0);
    MCAudioConvertBase& converter = *made;
    EXPECT_EQ(converter.fillGaps, c.fill);
    ConverterOutput out;
    qxtest::RunConverter(converter, input, out, false);
    EXPECT_EQ(converter.nextTimestamp,
              c.fill ? input[0]->pts + inputSamples + c.inserted
                     : input.back()->pts + input.back()->nb_samples);
    // Continuous output, except for the input's own jump when nothing fills it.
    std::vector<std::int64_t> jumps;
    for (std::size_t i = 1; i < out.frames.size(); ++i) {
      const std::int64_t step = out.frames[i]->pts - out.frames[i - 1]->pts;
      if (step != 1024) jumps.push_back(step - 1024);
    }
    EXPECT_EQ(jumps, c.fill ? std::vector<std::int64_t>{} : std::vector<std::int64_t>{c.jump});
    std::int64_t silent = 0;
    for (const auto& f : out.frames) {
      const auto* data = reinterpret_cast<const float*>(f->data[0]);
      bool quiet = true;
      for (int i = 0; i < f->nb_samples && quiet; ++i) quiet = std::fabs(data[i]) < 1e-6;
      if (quiet) silent += f->nb_samples;
    }
    EXPECT_NEAR(static_cast<double>(silent), static_cast<double>(c.inserted), 2 * 1024);
  }
}

// The effects act on the sound: speed keeps the pitch, volume scales, a mixed tone appears
// where and as long as asked, looping; a type the library lacks is left out.
TEST_F(MCAudioConvertTest, EffectsChangeTheSoundAsAsked) {
  const int rate = 48000;
  const auto tone = MakeTone(dir, "tone.wav", 440, rate, 3.0, "pcm_s16le");
  const auto beep = MakeTone(dir, "beep.wav", 1000, rate, 0.4, "pcm_s16le");
  ASSERT_FALSE(tone.empty() || beep.empty());
  FrameSource source(tone, AVMEDIA_TYPE_AUDIO);
  const Frames input = source.All();
  const auto original = Channel0(input);
  const double originalRms = Rms(original, 0, original.size());

  auto run = [&](const MCAudioConvertOptions& options, std::vector<int>* effects = nullptr) {
    ContextPtr encoder = EncoderContext(AV_CODEC_ID_PCM_S16LE, rate, 1);
    MCAudioConvertBase converter(options);
    EXPECT_EQ(converter.Init(source.context(), encoder.get(), -1), 0) << converter.error.message;
    if (effects) *effects = converter.filter->effects;
    ConverterOutput out;
    qxtest::RunConverter(converter, input, out);
    EXPECT_EQ(out.sendError, 0);
    EXPECT_EQ(converter.error.code, 0);
    return Channel0(out.frames);
  };

  {
    SCOPED_TRACE("speed 2");
    MCVideoFilterOptions job;
    job.speed = 2.0;
    const auto out = run(MakeAudioConvertOptions(job));
    EXPECT_NEAR(static_cast<double>(out.size()), original.size() / 2.0, 2048);
    EXPECT_NEAR(ZeroCrossingFrequency(std::vector<double>(out.begin() + 4800, out.end() - 4800), rate),
                440, 5);
  }
  {
    SCOPED_TRACE("volume 0.5, unknown type");
    MCAudioConvertOptions options;
    options.effects.Append(3, FloatArg("whatever", 1));
    options.effects.Append(kEffectVolume, FloatArg("volume_ratio", 0.5f));
    std::vector<int> effects;
    const auto out = run(options, &effects);
    EXPECT_EQ(effects, std::vector<int>{kEffectVolume});
    EXPECT_NEAR(Rms(out, 0, original.size()) / originalRms, 0.5, 0.01);
  }
  {
    SCOPED_TRACE("mix");
    MCVideoFilterOptions job;
    job.backgroundAudioPath = beep.string();
    job.backgroundAudioStart = 500000;
    job.backgroundAudioEnd = 2500000;
    const auto out = run(MakeAudioConvertOptions(job));
    ASSERT_GE(out.size(), original.size());
    auto level = [&](double from, double to, double frequency) {
      return ToneLevel(out, static_cast<std::size_t>(from * rate), static_cast<std::size_t>(to * rate),
                       frequency, rate);
    };
    const double beepLevel = ToneLevel(Channel0(qxtest::FrameSource(beep, AVMEDIA_TYPE_AUDIO).All()),
                                       0, 9600, 1000, rate);
    EXPECT_LT(level(0.0, 0.45, 1000), beepLevel * 0.05);
    EXPECT_NEAR(level(0.55, 0.85, 1000), beepLevel, beepLevel * 0.1);
    EXPECT_NEAR(level(1.5, 2.4, 1000), beepLevel, beepLevel * 0.1);  // the 0.4-s file looped
    EXPECT_LT(level(2.55, 2.95, 1000), beepLevel * 0.05);
    EXPECT_NEAR(level(0.55, 2.4, 440), level(0.0, 0.45, 440), level(0.0, 0.45, 440) * 0.05);
  }
}

// Failures are recorded under the converter's names; a chain that cannot be built while
// frames are being sent is recorded as a failure of sending.
TEST_F(MCAudioConvertTest, FailuresAreRecordedUnderTheConvertersNames) {
  const auto tone = MakeTone(dir, "tone.wav", 440, 48000, 0.2, "pcm_s16le");
  ASSERT_FALSE(tone.empty());
  FrameSource source(tone, AVMEDIA_TYPE_AUDIO);
  Frames input = source.All();
  MCVideoFilterOptions job;
  job.backgroundAudioPath = (dir / "missing.wav").string();
  ContextPtr encoder = EncoderContext(AV_CODEC_ID_PCM_S16LE, 48000, 1);
  MCAudioConvertBase converter(MakeAudioConvertOptions(job));
  EXPECT_EQ(converter.Init(source.context(), encoder.get(), -1), AVERROR(EIO));
  EXPECT_EQ(converter.error.function, "MCAudioConvertBase::ConfigureFilter");
  EXPECT_EQ(converter.error.message, "IO端口异常");

  input[0]->sample_rate = 44100;  // the next frame asks for a new chain, which fails too
  EXPECT_EQ(converter.SendFrameConvert(input[0].get()), AVERROR(EIO));
  EXPECT_EQ(converter.error.function, "MCAudioConvertBase::SendFrameConvert");
  EXPECT_EQ(converter.Init(nullptr, encoder.get(), -1), AVERROR(EINVAL));
  EXPECT_EQ(converter.error.function, "MCAudioConvertBase::Init");
}

}  // namespace
