/*
 * Checks how output-stream settings are derived for a conversion job. SetupOutputCodecParams takes
 * a job, a container's default codec and an input stream, and hands back a new AVCodecParameters,
 * an encoder-option dictionary and an encoder time base. SetupAudioCodecParams fills in the audio
 * part of given parameters. SetupOutputMetadata merges the job's tags with the input's into a
 * muxer's file and stream metadata. Inputs builds input streams by hand, and Output holds and
 * frees what SetupOutputCodecParams returns.
 */
#include "media/output_params.h"

#include <gtest/gtest.h>

#include <string>

#include "media/channel_fields.h"
#include "media/demuxer.h"
#include "media/muxer.h"
#include "tests/media/encode_fixtures.h"

namespace {

using Params = qxtest::CodecParams;

// Input streams described by hand, as a demuxer would give them.
class Inputs {
 public:
  // Every stream made below belongs to this context and is freed with it.
  Inputs() : context_(avformat_alloc_context()) {}
  ~Inputs() { avformat_free_context(context_); }
  // Copying is deleted because the context is freed in the destructor.
  Inputs(const Inputs&) = delete;

  // The rate sets both frame-rate fields, and its inverse sets the time base: {25, 1} gives 1/25.
  // cover marks the stream as an attached picture.
  AVStream* Video(AVCodecID codec, int width, int height, AVRational rate, bool cover = false) {
    AVStream* s = avformat_new_stream(context_, nullptr);
    s->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    s->codecpar->codec_id = codec;
    s->codecpar->width = width;
    s->codecpar->height = height;
    s->codecpar->format = AV_PIX_FMT_YUV420P;
    s->codecpar->chroma_location = AVCHROMA_LOC_TOPLEFT;
    s->r_frame_rate = rate;
    s->avg_frame_rate = rate;
    s->time_base = av_inv_q(rate);
    if (cover) s->disposition |= AV_DISPOSITION_ATTACHED_PIC;
    return s;
  }
  // The time base is one sample: 1/rate.
  AVStream* Audio(AVCodecID codec, int rate, int channels, AVSampleFormat format = AV_SAMPLE_FMT_FLTP) {
    AVStream* s = avformat_new_stream(context_, nullptr);
    s->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    s->codecpar->codec_id = codec;
    s->codecpar->sample_rate = rate;
    s->codecpar->format = format;
    // The layout comes from the channel count alone.
    SetDefaultChannelLayout(s->codecpar, channels);
    s->time_base = AVRational{1, rate};
    return s;
  }
  // Every subtitle stream gets a 720x576 size, so tests can see whether the size is kept.
  AVStream* Subtitle(AVCodecID codec, AVRational timeBase) {
    AVStream* s = avformat_new_stream(context_, nullptr);
    s->codecpar->codec_type = AVMEDIA_TYPE_SUBTITLE;
    s->codecpar->codec_id = codec;
    s->codecpar->width = 720;
    s->codecpar->height = 576;
    s->time_base = timeBase;
    return s;
  }

 private:
  AVFormatContext* context_;
};

// timeBase starts as {0, 0} so an unset value stands out; the destructor frees the parameters and
// options whatever the call returned.
struct Output {
  AVCodecParameters* par = nullptr;
  AVDictionary* options = nullptr;
  AVRational timeBase{0, 0};
  int ret = 0;
  ~Output() {
    avcodec_parameters_free(&par);
    av_dict_free(&options);
  }
  // A missing option reads as "", matching the "none" entries in the tables below.
  std::string Option(const char* key) const {
    const AVDictionaryEntry* e = av_dict_get(options, key, nullptr, 0);
    return e ? e->value : "";
  }
  bool Has(const char* key) const { return av_dict_get(options, key, nullptr, 0) != nullptr; }
};

void SetupStream(const MCConvertParam& job, int defaultCodec, AVStream* input, Output& out) {
  out.ret = SetupOutputCodecParams(job, defaultCodec, input, &out.par, &out.options, &out.timeBase);
}

// The codec comes from the job's codecIds slot for the stream's type; when that slot is 0, the
// default passed in is used.
TEST(SetupOutputCodecParamsTest, CodecFromTheJobElseTheContainersDefault) {
  Inputs in;
  AVStream* video = in.Video(AV_CODEC_ID_H264, 640, 360, {25, 1});
  MCConvertParam job;
  Output byDefault;
  SetupStream(job, AV_CODEC_ID_H264, video, byDefault);
  ASSERT_EQ(byDefault.ret, 0);
  EXPECT_EQ(byDefault.par->codec_id, AV_CODEC_ID_H264);
  EXPECT_EQ(byDefault.par->codec_type, AVMEDIA_TYPE_VIDEO);
  EXPECT_EQ(byDefault.par->format, AV_PIX_FMT_YUV420P);
  EXPECT_EQ(byDefault.par->chroma_location, AVCHROMA_LOC_TOPLEFT);
  // Without a job bit rate, bit_rate stays 0.
  EXPECT_EQ(byDefault.par->bit_rate, 0);

  job.codecIds[AVMEDIA_TYPE_VIDEO] = AV_CODEC_ID_HEVC;
  job.videoBitRate = 1500000;
  Output named;
  SetupStream(job, AV_CODEC_ID_H264, video, named);
  ASSERT_EQ(named.ret, 0);
  EXPECT_EQ(named.par->codec_id, AV_CODEC_ID_HEVC);
  // The job's bit rate is copied as is, in bits per second.
  EXPECT_EQ(named.par->bit_rate, 1500000);

  // A stream that will be copied needs no encoder, only the codec's description.
  AVStream* vp6 = in.Video(AV_CODEC_ID_VP6, 320, 240, {25, 1});
  Output copied;
  // VP6 has only a decoder in FFmpeg, yet it is accepted here because it is the input's own codec.
  SetupStream(MCConvertParam{}, AV_CODEC_ID_VP6, vp6, copied);
  ASSERT_EQ(copied.ret, 0);
  EXPECT_EQ(copied.par->codec_id, AV_CODEC_ID_VP6);
}

TEST(SetupOutputCodecParamsTest, NoCodecOfTheStreamsKindIsInvalid) {
  Inputs in;
  AVStream* video = in.Video(AV_CODEC_ID_H264, 640, 360, {25, 1});
  struct Case {
    const char* name;
    int jobCodec, defaultCodec;
  };
  // Each case lacks a usable video encoder: a codec of the wrong kind, none at all, a decoder-only
  // codec that differs from the input's, or an unknown id.
  const Case cases[] = {
      {"audio codec for video", AV_CODEC_ID_AAC, 0},
      {"no codec at all", 0, 0},
      {"decoder only, not the input's", 0, AV_CODEC_ID_VP6},
      {"unknown id", 999999, 0},
  };
  for (const Case& c : cases) {
    MCConvertParam job;
    job.codecIds[AVMEDIA_TYPE_VIDEO] = c.jobCodec;
    Output out;
    SetupStream(job, c.defaultCodec, video, out);
    EXPECT_EQ(out.ret, AVERROR(EINVAL)) << c.name;
    // On failure, nothing is handed back to free.
    EXPECT_EQ(out.par, nullptr) << c.name;
    EXPECT_EQ(out.options, nullptr) << c.name;
  }
}

// A size of -1 or 0 takes the source's value. Every codec but GIF rounds it down to even, so
// 1921x1081 becomes 1920x1080 and a job's 641x361 becomes 640x360; GIF keeps odd sizes such as
// 641x1081.
TEST(SetupOutputCodecParamsTest, SizesAreEvenExceptForGif) {
  struct Case {
    AVCodecID codec;
    int jobWidth, jobHeight;
    int wantWidth, wantHeight;
  };
  const Case cases[] = {
      {AV_CODEC_ID_H264, -1, -1, 1920, 1080},
      {AV_CODEC_ID_GIF, -1, -1, 1921, 1081},
      {AV_CODEC_ID_H264, 641, 361, 640, 360},
      {AV_CODEC_ID_GIF, 641, 0, 641, 1081},
  };
  for (const Case& c : cases) {
    Inputs in;
    AVStream* video = in.Video(AV_CODEC_ID_H264, 1921, 1081, {25, 1});
    MCConvertParam job;
    job.width = c.jobWidth;
    job.height = c.jobHeight;
    Output out;
    SetupStream(job, c.codec, video, out);
    ASSERT_EQ(out.ret, 0);
    EXPECT_EQ(out.par->width, c.wantWidth) << avcodec_get_name(c.codec) << " " << c.jobWidth;
    EXPECT_EQ(out.par->height, c.wantHeight) << avcodec_get_name(c.codec) << " " << c.jobHeight;
  }
}

TEST(SetupOutputCodecParamsTest, EncoderTimeBase) {
  struct Case {
    const char* name;
    AVRational sourceRate;
    bool cover;
    MCRational outputFrameRate;
    double factor;
    AVRational want;
  };
  // A cover picture ignores its stream rate and uses 1/25. A job rate wins over the source rate
  // and is not scaled by the factor, but a rate with a zero denominator counts as unset.
  // Otherwise, the source rate times the factor is inverted: 30 × 0.8 = 24 gives 1/24, 60 × 0.325
  // = 19.5 gives 2/39, and 30000/1001 × 0.8 gives 1001/24000.
  const Case cases[] = {
      {"source rate", {25, 1}, false, {0, 1}, 1.0, {1, 25}},
      {"cover picture", {90000, 1}, true, {0, 1}, 1.0, {1, 25}},
      {"job rate", {25, 1}, false, {30000, 1001}, 1.0, {1001, 30000}},
      {"job rate over a factor", {30, 1}, false, {30000, 1001}, 0.8, {1001, 30000}},
      {"half a job rate is unset", {25, 1}, false, {30, 0}, 1.0, {1, 25}},
      // Frames the hook drops are gone from the encoder's rate too.
      {"30 fps at 0.8", {30, 1}, false, {0, 1}, 0.8, {1, 24}},
      {"60 fps at 0.325", {60, 1}, false, {0, 1}, 0.325, {2, 39}},
      {"factor 1 keeps the rate", {30, 1}, false, {0, 1}, 1.0, {1, 30}},
      {"NTSC at 0.8", {30000, 1001}, false, {0, 1}, 0.8, {1001, 24000}},
  };
  for (const Case& c : cases) {
    Inputs in;
    AVStream* video = in.Video(AV_CODEC_ID_H264, 320, 240, c.sourceRate, c.cover);
    MCConvertParam job;
    job.outputFrameRate = c.outputFrameRate;
    job.frameRateFactor = c.factor;
    Output out;
    SetupStream(job, AV_CODEC_ID_H264, video, out);
    ASSERT_EQ(out.ret, 0);
    EXPECT_EQ(av_cmp_q(out.timeBase, c.want), 0)
        << c.name << ": " << out.timeBase.num << "/" << out.timeBase.den;
  }
}

TEST(SetupOutputCodecParamsTest, QualityOptionsByCrfStepAndCodec) {
  struct Case {
    AVCodecID codec;
    int crfStep;
    bool gifPalette;
    const char* crf;         // "" none
    const char* pal8select;  // "" none
  };
  // Observed pairs: HEVC step 2 gives crf 23 and step 5 gives 29, H.264 step 1 gives 17, MPEG-2
  // step 3 gives 29, and VP9 step 2 gives 23. Step 0 sets no crf, and ProRes gets none at any
  // step. GIF instead gets pal8select "1", but only when the palette is on and the step is
  // nonzero.
  const Case cases[] = {
      {AV_CODEC_ID_HEVC, 2, true, "23", ""},
      {AV_CODEC_ID_HEVC, 5, true, "29", ""},
      {AV_CODEC_ID_H264, 1, true, "17", ""},
      {AV_CODEC_ID_HEVC, 0, true, "", ""},
      {AV_CODEC_ID_PRORES, 2, true, "", ""},
      {AV_CODEC_ID_MPEG2VIDEO, 3, true, "29", ""},
      {AV_CODEC_ID_VP9, 2, true, "23", ""},
      {AV_CODEC_ID_GIF, 2, true, "", "1"},
      {AV_CODEC_ID_GIF, 2, false, "", ""},
      {AV_CODEC_ID_GIF, 0, true, "", ""},
  };
  for (const Case& c : cases) {
    Inputs in;
    AVStream* video = in.Video(AV_CODEC_ID_H264, 320, 240, {25, 1});
    MCConvertParam job;
    job.crfStep = c.crfStep;
    job.filterOptions.gifPalette = c.gifPalette;
    Output out;
    SetupStream(job, c.codec, video, out);
    ASSERT_EQ(out.ret, 0) << avcodec_get_name(c.codec);
    EXPECT_EQ(out.Option("crf"), c.crf) << avcodec_get_name(c.codec) << " " << c.crfStep;
    EXPECT_EQ(out.Option("pal8select"), c.pal8select) << avcodec_get_name(c.codec);
  }
  // The job's own options come last and win.
  Inputs in;
  AVStream* video = in.Video(AV_CODEC_ID_H264, 320, 240, {25, 1});
  MCConvertParam job;
  // The job's options are applied after the derived ones, so its crf of 30 replaces the step's
  // value.
  job.videoCodecOptions = {{"crf", "30"}, {"preset", "veryslow"}, {"tune", "film"}};
  Output out;
  SetupStream(job, AV_CODEC_ID_H264, video, out);
  EXPECT_EQ(out.Option("crf"), "30");
  EXPECT_EQ(out.Option("preset"), "veryslow");
  EXPECT_EQ(out.Option("tune"), "film");
}

TEST(SetupAudioCodecParamsTest, DefaultBitRatesAndRates) {
  struct Case {
    const char* name;
    AVCodecID codec;
    int sourceRate;
    double jobKbps;
    int jobRate, jobChannels;
    std::int64_t wantBitRate;
    int wantRate, wantChannels;
  };
  // Without a job bit rate, a default is chosen that scales with the source rate: MP3 gives 320
  // kbit/s at 44100 Hz, 160 at 22050 and 80 at 11025, and the 11025 Hz output rate is raised to
  // 44100. AAC at 6000 Hz gets 64 kbit/s and is raised to 8000 Hz, but keeps 6000 Hz when the job
  // gives a bit rate.
  const Case cases[] = {
      {"MP3 44100", AV_CODEC_ID_MP3, 44100, -1, -1, -1, 320000, 44100, 2},
      {"MP2 44100", AV_CODEC_ID_MP2, 44100, -1, -1, -1, 384000, 44100, 2},
      {"MP3 22050", AV_CODEC_ID_MP3, 22050, -1, -1, -1, 160000, 22050, 2},
      {"MP3 11025", AV_CODEC_ID_MP3, 11025, -1, -1, -1, 80000, 44100, 2},
      {"Vorbis 48000", AV_CODEC_ID_VORBIS, 48000, -1, -1, -1, 128000, 48000, 2},
      {"Opus 48000", AV_CODEC_ID_OPUS, 48000, -1, -1, -1, 192000, 48000, 2},
      {"AAC 48000", AV_CODEC_ID_AAC, 48000, -1, -1, -1, 384000, 48000, 2},
      {"AAC 6000 without bit rate", AV_CODEC_ID_AAC, 6000, -1, -1, -1, 64000, 8000, 2},
      {"AAC 6000 with bit rate", AV_CODEC_ID_AAC, 6000, 96, -1, -1, 96000, 6000, 2},
      {"job rate and channels", AV_CODEC_ID_AAC, 48000, 128, 44100, 1, 128000, 44100, 1},
      // A given bit rate is bent to what the codec allows.
      {"MP2 100 kbit/s", AV_CODEC_ID_MP2, 44100, 100, -1, -1, 112000, 24000, 2},
      {"AMR-NB", AV_CODEC_ID_AMR_NB, 44100, 12.2, -1, -1, 12200, 8000, 1},
  };
  for (const Case& c : cases) {
    Inputs in;
    AVStream* audio = in.Audio(AV_CODEC_ID_AAC, c.sourceRate, 2);
    MCConvertParam job;
    job.audioBitRateKbps = c.jobKbps;
    job.sampleRate = c.jobRate;
    job.channels = c.jobChannels;
    Params par;
    par.p->codec_id = c.codec;
    par.p->codec_type = AVMEDIA_TYPE_AUDIO;
    AVRational timeBase{};
    AVDictionary* options = nullptr;
    // The function fills in the given parameters, time base and options in place.
    ASSERT_EQ(SetupAudioCodecParams(job, par.p, audio->codecpar, &timeBase, &options), 0);
    EXPECT_EQ(par.p->bit_rate, c.wantBitRate) << c.name;
    EXPECT_EQ(par.p->sample_rate, c.wantRate) << c.name;
    EXPECT_EQ(ChannelCount(par.p), c.wantChannels) << c.name;
    // Whatever the codec, the layout order is native, the sample format is FLTP, and the time base
    // is 1/sample rate.
    EXPECT_EQ(par.p->ch_layout.order, AV_CHANNEL_ORDER_NATIVE) << c.name;
    EXPECT_EQ(par.p->format, AV_SAMPLE_FMT_FLTP) << c.name;
    EXPECT_EQ(av_cmp_q(timeBase, AVRational{1, c.wantRate}), 0) << c.name;
    // The options are freed per case, since this test does not go through Output.
    av_dict_free(&options);
  }
}

TEST(SetupAudioCodecParamsTest, FlacAndVorbisOptionsThenTheJobsOwn) {
  struct Case {
    AVCodecID codec;
    int flacLevel, vorbisQuality;
    std::map<std::string, std::string> jobOptions;
    std::map<std::string, std::string> want;
  };
  // A FLAC level of 8 sets compression_level, and 0 sets nothing. Vorbis quality 5 sets
  // global_quality 590 plus the qscale flag, and 0 sets neither. The job's own options are added
  // last, so its global_quality of 236 replaces 590 while the flag stays.
  const Case cases[] = {
      {AV_CODEC_ID_FLAC, 8, 0, {}, {{"compression_level", "8"}}},
      {AV_CODEC_ID_FLAC, 0, 5, {}, {}},
      {AV_CODEC_ID_VORBIS, -1, 5, {}, {{"global_quality", "590"}, {"flags", "+qscale"}}},
      {AV_CODEC_ID_VORBIS, -1, 0, {}, {}},
      {AV_CODEC_ID_AAC, 8, 5, {{"aac_coder", "fast"}}, {{"aac_coder", "fast"}}},
      {AV_CODEC_ID_VORBIS, -1, 5, {{"global_quality", "236"}}, {{"global_quality", "236"}, {"flags", "+qscale"}}},
  };
  for (const Case& c : cases) {
    Inputs in;
    AVStream* audio = in.Audio(AV_CODEC_ID_AAC, 44100, 2);
    MCConvertParam job;
    job.flacCompressionLevel = c.flacLevel;
    job.vorbisQuality = c.vorbisQuality;
    job.audioCodecOptions = c.jobOptions;
    Output out;
    // The job names the codec, so the default of 0 is never used.
    job.codecIds[AVMEDIA_TYPE_AUDIO] = c.codec;
    SetupStream(job, 0, audio, out);
    ASSERT_EQ(out.ret, 0);
    EXPECT_EQ(qxtest::Dictionary::Entries(out.options), c.want) << avcodec_get_name(c.codec);
  }
}

TEST(SetupOutputCodecParamsTest, SubtitlesKeepTheirSizeAndTimeBase) {
  Inputs in;
  AVStream* subtitle = in.Subtitle(AV_CODEC_ID_DVD_SUBTITLE, {1, 90000});
  Output out;
  SetupStream(MCConvertParam{}, AV_CODEC_ID_DVD_SUBTITLE, subtitle, out);
  ASSERT_EQ(out.ret, 0);
  EXPECT_EQ(out.par->width, 720);
  EXPECT_EQ(out.par->height, 576);
  // Subtitles keep the input's size and time base rather than taking a derived one.
  EXPECT_EQ(av_cmp_q(out.timeBase, AVRational{1, 90000}), 0);
}

// An output with one audio stream, ready for its tags.
struct TaggedOutput {
  MCMuxerBase muxer;
  // EXPECT rather than ASSERT, since a constructor cannot return early through ASSERT.
  explicit TaggedOutput(const std::filesystem::path& path) {
    EXPECT_EQ(muxer.InitOutputFmt(path.c_str(), nullptr), 0);
    const Params par = qxtest::AudioParams(AV_CODEC_ID_PCM_S16LE, AV_SAMPLE_FMT_S16, 44100, 1);
    AVRational tb{1, 44100};
    EXPECT_EQ(muxer.AddStream(par.p, &tb), 0);
  }
  std::string Tag(const char* key, bool stream = false) const {
    const AVDictionary* d = stream ? muxer.formatContext->streams[0]->metadata : muxer.formatContext->metadata;
    const AVDictionaryEntry* e = av_dict_get(d, key, nullptr, 0);
    return e ? e->value : "<none>";
  }
};

TEST(SetupOutputMetadataTest, InputTagsJoinTheJobsAndTheCallersWin) {
  qxtest::TempDir dir;
  const auto source = qxtest::MakeH264AacFile(
      dir, "tagged.mp4", {"-metadata", "title=源标题", "-metadata", "artist=Someone", "-metadata:s:a:0", "language=fra"});
  ASSERT_FALSE(source.empty());
  MCDeMuxerBase demuxer;
  ASSERT_EQ(demuxer.InitDeMuxer(source.c_str(), nullptr), 0);
  TaggedOutput out(dir / "out.mkv");
  // The output stream already carries its own language before the merge.
  av_dict_set(&out.muxer.formatContext->streams[0]->metadata, "language", "deu", 0);

  MCConvertParam job;
  job.metadata.tags[L"TITLE"] = L"我的标题";
  // The merge writes back into the job: the input's ARTIST joins the job's tags, while the job's
  // TITLE is kept.
  EXPECT_EQ(SetupOutputMetadata(job, demuxer, out.muxer), 0);
  EXPECT_EQ(job.metadata.tags.at(L"ARTIST"), L"Someone");
  EXPECT_EQ(out.Tag("TITLE"), "我的标题");  // UTF-8
  EXPECT_EQ(out.Tag("ARTIST"), "Someone");
  // The input audio stream's tags join the output's, which keeps its own.
  EXPECT_EQ(out.Tag("language", true), "deu");
  // A tag the output stream lacked comes over from the input audio stream.
  EXPECT_EQ(out.Tag("handler_name", true), "SoundHandler");
}

TEST(SetupOutputMetadataTest, WavTagsAreWrittenInTheOemCodePage) {
  qxtest::ScopedOemCodePage codePage("CP936");
  qxtest::TempDir dir;
  const auto source = qxtest::MakeH264AacFile(dir, "plain.mp4");
  MCDeMuxerBase demuxer;
  ASSERT_EQ(demuxer.InitDeMuxer(source.c_str(), nullptr), 0);
  MCConvertParam job;
  job.metadata.tags[L"TITLE"] = L"中文";
  TaggedOutput wav(dir / "out.wav");
  EXPECT_EQ(SetupOutputMetadata(job, demuxer, wav.muxer), 0);
  // WAV tags are written in the OEM code page rather than UTF-8.
  EXPECT_EQ(wav.Tag("TITLE"), "\xD6\xD0\xCE\xC4");
  TaggedOutput mka(dir / "out.mka");
  EXPECT_EQ(SetupOutputMetadata(job, demuxer, mka.muxer), 0);
  // Matroska audio gets the same tag in UTF-8.
  EXPECT_EQ(mka.Tag("TITLE"), "中文");
}

TEST(SetupOutputMetadataTest, AnOggInputsStreamTagsReachTheOutput) {
  qxtest::TempDir dir;
  const auto source = dir / "tagged.ogg";
  ASSERT_TRUE(qxtest::RunFfmpeg(qxtest::Join(
      {qxtest::kAudioSource, {"-c:a", "libvorbis", "-metadata:s:a:0", "title=Ogg Song", source.string()}})));
  MCDeMuxerBase demuxer;
  ASSERT_EQ(demuxer.InitDeMuxer(source.c_str(), nullptr), 0);
  // In this Ogg file the title lives only in the stream's tags, not the container's.
  ASSERT_EQ(av_dict_get(demuxer.formatContext->metadata, "title", nullptr, 0), nullptr);
  MCConvertParam job;
  TaggedOutput out(dir / "out.mkv");
  EXPECT_EQ(SetupOutputMetadata(job, demuxer, out.muxer), 0);
  EXPECT_EQ(out.Tag("TITLE"), "Ogg Song");
  // The stream title reaches both the output's file-level TITLE and its stream.
  EXPECT_EQ(out.Tag("TITLE", true), "Ogg Song");
}

}  // namespace
