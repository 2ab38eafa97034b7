#include "media/hw_encoder.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <mutex>
#include <set>
#include <string>

#include "media/channel_fields.h"
#include "media/stream_choice.h"
#include "tests/media/encode_fixtures.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace {

using Dict = qxtest::Dictionary;
using Params = qxtest::CodecParams;

// Records which codecs FFmpeg reports trouble for while it lives (and keeps the log quiet):
// a hardware encoder that fails to open says so under its own name.
class CodecLogRecorder {
 public:
  CodecLogRecorder() {
    std::lock_guard lock(mutex_);
    names_.clear();
    av_log_set_callback(&CodecLogRecorder::Callback);
  }
  ~CodecLogRecorder() { av_log_set_callback(av_log_default_callback); }
  static std::set<std::string> Names() {
    std::lock_guard lock(mutex_);
    return names_;
  }

 private:
  static void Callback(void* object, int level, const char*, va_list) {
    if (!object || level > AV_LOG_ERROR) return;
    const AVClass* cls = *static_cast<AVClass**>(object);
    if (!cls || cls->category != AV_CLASS_CATEGORY_ENCODER) return;
    std::lock_guard lock(mutex_);
    names_.insert(cls->item_name(object));
  }
  static inline std::mutex mutex_;
  static inline std::set<std::string> names_;
};

Params VideoParams(AVCodecID id, int width = 160, int height = 120) {
  return qxtest::VideoParams(id, width, height);
}

std::string PrivateOption(const AVCodecContext* context, const char* name) {
  std::uint8_t* value = nullptr;
  if (av_opt_get(context->priv_data, name, 0, &value) < 0) return {};
  std::string text = reinterpret_cast<char*>(value);
  av_free(value);
  return text;
}

// No machine of the project has a hardware encoder: every candidate fails for real and the
// software encoder takes the job.
TEST(MCEnCoderHwTest, H264AndHevcFallBackToSoftwareWithTheOptionsAsGiven) {
  struct Case {
    AVCodecID id;
    std::set<std::string> tried;
    const char* software;
  };
  const Case cases[] = {
      {AV_CODEC_ID_H264, {"h264_nvenc", "h264_qsv"}, "libx264"},
      {AV_CODEC_ID_HEVC, {"hevc_nvenc", "hevc_qsv"}, "libx265"},
  };
  for (const Case& c : cases) {
    CodecLogRecorder log;
    const Params par = VideoParams(c.id);
    Dict options{{"preset", "medium"}, {"crf", "23"}};
    MCEnCoderHw encoder;
    ASSERT_EQ(encoder.InitEnCoder(par.p, {1, 25}, &options.d, nullptr), 0) << encoder.error.message;
    const std::set<std::string> names = CodecLogRecorder::Names();
    for (const std::string& hw : c.tried) EXPECT_TRUE(names.count(hw)) << hw << " was not tried";
    EXPECT_STREQ(encoder.codecContext->codec->name, c.software);
    EXPECT_FALSE(encoder.error.IsSet());
    // Opened with "preset" "medium" and "crf" "23", not with a failed attempt's rewrite.
    EXPECT_EQ(PrivateOption(encoder.codecContext, "preset"), "medium");
    EXPECT_EQ(std::atof(PrivateOption(encoder.codecContext, "crf").c_str()), 23.0);
    EXPECT_FALSE(encoder.codecContext->flags & AV_CODEC_FLAG_QSCALE);
    EXPECT_EQ(encoder.savedOptions ? av_dict_count(encoder.savedOptions) : 0, 2);
    EXPECT_TRUE(options.All().empty()) << "left over: " << options.All().size();
    if (c.id == AV_CODEC_ID_H264) {
      EXPECT_EQ(encoder.codecContext->max_b_frames, 2);  // the software policy, not Quick Sync's
    }
  }
}

TEST(MCEnCoderHwTest, StreamsWithoutCandidatesTakeTheSoftwarePathAtOnce) {
  CodecLogRecorder log;
  const Params mpeg2 = VideoParams(AV_CODEC_ID_MPEG2VIDEO);
  MCEnCoderHw video;
  ASSERT_EQ(video.InitEnCoder(mpeg2.p, {1, 25}, nullptr, nullptr), 0);
  EXPECT_STREQ(video.codecContext->codec->name, "mpeg2video");

  const Params aac = qxtest::AudioParams(AV_CODEC_ID_AAC, AV_SAMPLE_FMT_FLTP, 44100, 2);
  MCEnCoderHw audio;
  ASSERT_EQ(audio.InitEnCoder(aac.p, {1, 44100}, nullptr, nullptr), 0);
  EXPECT_STREQ(audio.codecContext->codec->name, "aac");
  EXPECT_TRUE(CodecLogRecorder::Names().empty());  // no hardware encoder was even tried
}

TEST(MCEnCoderHwTest, WhenSoftwareFailsTooItsOwnRecordIsTheResult) {
  CodecLogRecorder log;
  const Params odd = VideoParams(AV_CODEC_ID_H264, 161, 121);
  MCEnCoderHw encoder;
  const int ret = encoder.InitEnCoder(odd.p, {1, 25}, nullptr, nullptr);
  EXPECT_LT(ret, 0);
  EXPECT_EQ(encoder.error.code, ret);
  EXPECT_EQ(encoder.error.function, "MCEnCoderBase::InitEnCoder");
  EXPECT_EQ(encoder.codecContext, nullptr);
}

// The vendor mapping, on filled contexts that are never opened. A context of an encoder
// whose name ends in neither "qsv" nor "nvenc" gets the AMF mapping; FFmpeg here has no AMF
// encoder, so a context stands in with that name.
TEST(MCEnCoderHwTest, MapHwOptionsPerVendor) {
  static const AVCodec amf = [] {
    AVCodec codec{};
    codec.name = "h264_amf";
    codec.type = AVMEDIA_TYPE_VIDEO;
    codec.id = AV_CODEC_ID_H264;
    return codec;
  }();
  using Options = std::map<std::string, std::string>;
  struct Case {
    const char* encoder;  // by name; "h264_amf" is the stand-in
    Options in;
    Options want;
    int qmin, qmax, globalQuality;  // -1: left as it was
    bool qscale;
  };
  const Case cases[] = {
      {"h264_nvenc", {{"preset", "medium"}, {"crf", "23"}, {"tune", "film"}}, {{"preset", "medium"}}, 21, 26, -1, true},
      {"h264_nvenc", {{"preset", "ultrafast"}}, {{"preset", "losslesshp"}}, -1, -1, -1, false},
      {"h264_nvenc", {{"preset", "superfast"}}, {{"preset", "lossless"}}, -1, -1, -1, false},
      {"hevc_nvenc", {{"preset", "veryslow"}, {"refs", "3"}}, {{"preset", "slow"}}, -1, -1, -1, false},
      {"h264_qsv", {{"preset", "medium"}, {"crf", "23"}}, {{"preset", "medium"}, {"refs", "2"}}, -1, -1, 23, false},
      {"h264_qsv", {{"preset", "ultrafast"}, {"tune", "film"}}, {{"preset", "veryfast"}, {"refs", "1"}, {"tune", "film"}}, -1, -1, -1, true},
      {"vp9_qsv", {{"preset", "placebo"}}, {{"preset", "veryslow"}, {"refs", "16"}}, -1, -1, -1, true},
      {"h264_amf", {{"preset", "slower"}, {"crf", "20"}, {"tune", "film"}}, {{"preset", "balanced"}, {"refs", "8"}, {"tune", "film"}}, 18, 23, -1, true},
      {"h264_amf", {{"preset", "faster"}}, {{"preset", "speed"}, {"refs", "2"}}, -1, -1, -1, false},
      // A preset outside the table passes unchanged and sets no "refs".
      {"h264_nvenc", {{"preset", "p4"}}, {{"preset", "p4"}}, -1, -1, -1, false},
      {"h264_qsv", {{"preset", "p4"}}, {{"preset", "p4"}}, -1, -1, -1, true},
      {"h264_amf", {{"preset", "p4"}, {"crf", "30"}}, {{"preset", "p4"}}, 28, 33, -1, true},
  };
  for (const Case& c : cases) {
    const AVCodec* codec = std::string(c.encoder) == "h264_amf" ? nullptr
                                                                 : avcodec_find_encoder_by_name(c.encoder);
    ASSERT_TRUE(codec || std::string(c.encoder) == "h264_amf") << c.encoder;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (!codec) context->codec = &amf;
    // Quick Sync contexts start with the flag, to show that a "crf" clears it.
    context->flags |= (std::string(c.encoder).find("qsv") != std::string::npos) ? AV_CODEC_FLAG_QSCALE : 0;
    const int qmin = context->qmin, qmax = context->qmax, quality = context->global_quality;
    Dict options;
    for (const auto& [k, v] : c.in) av_dict_set(&options.d, k.c_str(), v.c_str(), 0);
    MCEnCoderHw::MapHwOptions(context, &options.d);
    EXPECT_EQ(options.All(), c.want) << c.encoder << " " << c.in.begin()->second;
    EXPECT_EQ(context->qmin, c.qmin < 0 ? qmin : c.qmin) << c.encoder;
    EXPECT_EQ(context->qmax, c.qmax < 0 ? qmax : c.qmax) << c.encoder;
    EXPECT_EQ(context->global_quality, c.globalQuality < 0 ? quality : c.globalQuality) << c.encoder;
    EXPECT_EQ((context->flags & AV_CODEC_FLAG_QSCALE) != 0, c.qscale) << c.encoder;
    if (!codec) context->codec = nullptr;
    avcodec_free_context(&context);
  }
}

}  // namespace
