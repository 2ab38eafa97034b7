#include "media/image_convert.h"

#include <gtest/gtest.h>

#include "media/filter_chain.h"
#include "tests/media/comma_locale.h"
#include "tests/media/frame_source.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavutil/opt.h>
}

namespace {

using qxtest::ContextPtr;
using qxtest::ConverterOutput;
using qxtest::Frames;
using qxtest::TempDir;

// A converter that counts how often its graph is built.
class CountingImageConvert : public MCImageConvertBase {
 public:
  using MCImageConvertBase::MCImageConvertBase;
  int ConfigureFilter() override {
    ++builds;
    return MCImageConvertBase::ConfigureFilter();
  }
  int builds = 0;
};

// A small H.264 video from a lavfi source, with extra ffmpeg arguments (filters, codecs).
std::filesystem::path MakeVideo(const TempDir& dir, const std::string& name, const std::string& source,
                                std::vector<std::string> extra = {}) {
  std::vector<std::string> codec = {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
  return qxtest::MakeFile(dir, name, qxtest::Join({qxtest::Lavfi(source), extra.empty() ? codec : extra}));
}

// A small video from a lavfi source, decoded.
qxtest::DecodedClip Decode(const TempDir& dir, const std::string& name, const std::string& source,
                           std::vector<std::string> extra = {}) {
  const auto file = MakeVideo(dir, name, source, std::move(extra));
  EXPECT_FALSE(file.empty());
  return qxtest::DecodedClip(file, AVMEDIA_TYPE_VIDEO);
}

std::uint8_t Luma(const AVFrame* f, int x, int y) { return f->data[0][y * f->linesize[0] + x]; }

class MCImageConvertTest : public ::testing::Test {
 protected:
  TempDir dir{"image-convert"};
};

// Scaling to the output size: stretched without keep-aspect, letterboxed with black bars with
// it, nothing added at an equal size with square pixels.
TEST_F(MCImageConvertTest, ScalingAndLetterboxingShowOnThePixels) {
  struct Case {
    const char* name;
    int width, height;
    const char* sar;
    bool keepAspect;
    int outWidth, outHeight;
    const char* text;
    int barLeft;  // columns of black on the left (and right); -1: a picture of full width
  };
  const Case cases[] = {
      {"stretched", 1920, 1080, "1/1", false, 1280, 720, "[in]scale=w=1280:h=720[scale0]", -1},
      {"equal size", 640, 360, "1/1", true, 640, 360, "", -1},
      {"4/3 pixels fill 16:9", 1440, 1080, "4/3", true, 1280, 720,
       "[in]scale=w=1280:h=720[scale0];[scale0]pad=w=1280:h=720:x=0:y=0:color=#000000[pad1]", -1},
      {"PAL 16/15 pixels", 720, 576, "16/15", true, 1280, 720,
       "[in]scale=w=960:h=720[scale0];[scale0]pad=w=1280:h=720:x=160:y=0:color=#000000[pad1]", 160},
      {"portrait", 1080, 1920, "1/1", true, 1920, 1080,
       "[in]scale=w=608:h=1080[scale0];[scale0]pad=w=1920:h=1080:x=656:y=0:color=#000000[pad1]", 656},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const qxtest::DecodedClip clip =
        Decode(dir, "white.mkv",
               "color=white:size=" + std::to_string(c.width) + "x" + std::to_string(c.height) + ":rate=5:duration=0.4",
               {"-vf", std::string("setsar=") + c.sar, "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    const Frames& input = clip.frames;
    ASSERT_FALSE(input.empty());
    ContextPtr encoder = qxtest::VideoEncoderContext(c.outWidth, c.outHeight, AV_PIX_FMT_YUV420P, 5);
    MCImageConvertOptions options;
    options.keepAspect = c.keepAspect;
    MCImageConvertBase converter(options);
    ASSERT_EQ(converter.Init(clip.context(), encoder.get(), -1), 0) << converter.error.message;
    std::string text = converter.filter->chain.description;
    if (!text.empty()) text.pop_back();  // the last ';'
    EXPECT_EQ(text, c.text);
    ConverterOutput out;
    qxtest::RunConverter(converter, input, out);
    ASSERT_EQ(out.frames.size(), input.size());
    for (const auto& f : out.frames) {
      ASSERT_EQ(f->width, c.outWidth);
      ASSERT_EQ(f->height, c.outHeight);
      const int y = c.outHeight / 2;
      EXPECT_GT(Luma(f.get(), c.outWidth / 2, y), 200);
      if (c.barLeft > 0) {
        EXPECT_LT(Luma(f.get(), c.barLeft / 2, y), 30);
        EXPECT_LT(Luma(f.get(), c.outWidth - c.barLeft / 2, y), 30);
        EXPECT_GT(Luma(f.get(), c.barLeft + 4, y), 200);
        EXPECT_GT(Luma(f.get(), c.outWidth - c.barLeft - 4, y), 200);
      } else {
        EXPECT_GT(Luma(f.get(), 2, y), 200);
        EXPECT_GT(Luma(f.get(), c.outWidth - 2, y), 200);
      }
    }
  }
}

// Overlay images: two corners at a tenth of the height, or two corners and the centre sized
// from the image's aspect, narrower pictures using the image's width for the margins. The
// image's awkward name must reach the "movie" filter intact.
TEST_F(MCImageConvertTest, OverlaysAreSizedByTheirFitMode) {
  const auto logo = qxtest::MakeFile(dir, "logo 'a':b=c,d;[1].png",
                                     qxtest::Join({qxtest::Lavfi("color=red:size=400x100"), {"-frames:v", "1"}}));
  ASSERT_FALSE(logo.empty());
  struct Case {
    const char* name;
    int width, height;
    int fitMode;
    int overlayWidth, overlayHeight;
    std::vector<std::string> parts;  // pieces the description must hold
    int result;
    int x, y;  // a point inside the top-left overlay
  };
  const Case cases[] = {
      {"corners", 1280, 720, 0, 400, 100,
       {"scale=w=-1:h=72", "overlay=x=overlay_h/10:y=overlay_h/10",
        "overlay=x=main_w-overlay_w-overlay_h/10:y=main_h-overlay_h-overlay_h/10"},
       0, 150, 40},
      {"corners and centre", 320, 240, 1, 400, 100,
       {"scale=w=-1:h=24", "overlay=x=overlay_h/10:y=overlay_h/10",
        "overlay=x=(main_w-overlay_w)/2:y=(main_h-overlay_h)/2"},
       0, 50, 14},
      {"narrow picture", 90, 240, 1, 400, 100,
       {"scale=w=-1:h=6", "overlay=x=overlay_w/10:y=overlay_w/10",
        "overlay=x=main_w-overlay_w-overlay_w/10:y=main_h-overlay_h-overlay_w/10"},
       0, 14, 5},
      {"no image size", 320, 240, 1, 0, 100, {}, AVERROR(EINVAL), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const qxtest::DecodedClip clip = Decode(
        dir, "black.mkv", "color=black:size=" + std::to_string(c.width) + "x" + std::to_string(c.height) + ":rate=5:duration=0.4");
    const Frames& input = clip.frames;
    ASSERT_FALSE(input.empty());
    ContextPtr encoder = qxtest::VideoEncoderContext(c.width, c.height, AV_PIX_FMT_YUV420P, 5);
    MCImageConvertOptions options;
    options.overlayEnabled = true;
    options.overlayFitMode = c.fitMode;
    options.overlayWidth = c.overlayWidth;
    options.overlayHeight = c.overlayHeight;
    options.overlayImagePath = logo.string();
    MCImageConvertBase converter(options);
    ASSERT_EQ(converter.Init(clip.context(), encoder.get(), -1), c.result) << converter.error.message;
    if (c.result < 0) {
      EXPECT_EQ(converter.error.function, "MCImageConvertBase::ConfigureFilter");
      continue;
    }
    const std::string& text = converter.filter->chain.description;
    for (const std::string& part : c.parts) EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
    ConverterOutput out;
    qxtest::RunConverter(converter, input, out);
    ASSERT_EQ(out.frames.size(), input.size());
    // Red (a high V) shows in the top-left overlay; the middle of the picture stays black.
    const AVFrame* f = out.frames[0].get();
    EXPECT_GT(f->data[2][(c.y / 2) * f->linesize[2] + c.x / 2], 200);
    if (c.fitMode == 0) {
      EXPECT_LT(f->data[2][(c.height / 4) * f->linesize[2] + c.width / 4], 140);
    }
  }
}

// A 24-fps input to a 30-fps output: thirty pictures a second, every fifth a repeat.
TEST_F(MCImageConvertTest, FrameRateConformanceRepeatsPictures) {
  const qxtest::DecodedClip clip = Decode(dir, "24.mkv", "testsrc2=size=160x120:rate=24:duration=2");
  const Frames& input = clip.frames;
  ASSERT_FALSE(input.empty());
  ASSERT_EQ(input.size(), 48u);
  ContextPtr encoder = qxtest::VideoEncoderContext(160, 120, AV_PIX_FMT_YUV420P, 30);
  MCImageConvertBase converter{MCImageConvertOptions{}};
  ASSERT_EQ(converter.Init(clip.context(), encoder.get(), -1), 0);
  ConverterOutput out;
  qxtest::RunConverter(converter, input, out);
  ASSERT_EQ(out.frames.size(), 60u);
  int repeats = 0;
  for (std::size_t i = 0; i < out.frames.size(); ++i) {
    EXPECT_EQ(out.frames[i]->pts, static_cast<std::int64_t>(i));
    if (i > 0 && out.frames[i]->data[0] == out.frames[i - 1]->data[0]) ++repeats;
  }
  EXPECT_EQ(repeats, 12);
}

// A change of the picture size in the middle builds the graph once more; the output keeps the
// encoder's size and every frame.
TEST_F(MCImageConvertTest, ASizeChangeRebuildsOnceAndKeepsTheOutputSize) {
  const qxtest::DecodedClip big = Decode(dir, "big.mkv", "testsrc2=size=320x240:rate=10:duration=1");
  const qxtest::DecodedClip small = Decode(dir, "small.mkv", "testsrc2=size=160x120:rate=10:duration=1");
  const Frames& first = big.frames;
  const Frames& second = small.frames;
  ASSERT_FALSE(first.empty() || second.empty());
  ContextPtr encoder = qxtest::VideoEncoderContext(320, 240, AV_PIX_FMT_YUV420P, 10);
  CountingImageConvert converter{MCImageConvertOptions{}};
  ASSERT_EQ(converter.Init(big.context(), encoder.get(), -1), 0);
  ConverterOutput out;
  qxtest::RunConverter(converter, first, out, false);
  const std::int64_t offset = av_rescale_q(1, AVRational{1, 1}, big.source->timeBase());
  qxtest::RunConverter(converter, second, out, true, offset);
  EXPECT_EQ(converter.builds, 2);
  EXPECT_EQ(out.sendError, 0);
  ASSERT_EQ(out.frames.size(), first.size() + second.size());
  for (const auto& f : out.frames) {
    EXPECT_EQ(f->width, 320);
    EXPECT_EQ(f->height, 240);
  }
}

// A graph that cannot be built again in the middle (its overlay picture is gone) takes no
// more pictures, and the end of the input still ends the output: answering "later" there would
// send a conversion round for good.
TEST_F(MCImageConvertTest, AFailedRebuildStillEndsWithTheInput) {
  const auto logo =
      qxtest::MakeFile(dir, "logo.png", qxtest::Join({qxtest::Lavfi("color=red:size=40x10"), {"-frames:v", "1"}}));
  ASSERT_FALSE(logo.empty());
  const qxtest::DecodedClip big = Decode(dir, "big.mkv", "testsrc2=size=320x240:rate=10:duration=1");
  const qxtest::DecodedClip small = Decode(dir, "small.mkv", "testsrc2=size=160x120:rate=10:duration=1");
  ASSERT_FALSE(big.frames.empty() || small.frames.empty());
  ContextPtr encoder = qxtest::VideoEncoderContext(320, 240, AV_PIX_FMT_YUV420P, 10);
  MCImageConvertOptions options;
  options.overlayEnabled = true;
  options.overlayWidth = 40;
  options.overlayHeight = 10;
  options.overlayImagePath = logo.string();
  CountingImageConvert converter{options};
  ASSERT_EQ(converter.Init(big.context(), encoder.get(), -1), 0) << converter.error.message;
  ConverterOutput out;
  qxtest::RunConverter(converter, big.frames, out, false);
  std::filesystem::remove(logo);
  const std::int64_t offset = av_rescale_q(1, AVRational{1, 1}, big.source->timeBase());
  qxtest::RunConverter(converter, small.frames, out, true, offset);
  EXPECT_EQ(converter.builds, 2);
  EXPECT_LT(out.sendError, 0) << "the rebuild failed";
  EXPECT_LE(out.frames.size(), big.frames.size());
  EXPECT_TRUE(out.ended);
}

// GIF output: the palette chain at the end, PAL8 pictures, bilinear scalers.
TEST_F(MCImageConvertTest, GifOutputGoesThroughThePaletteChain) {
  const qxtest::DecodedClip clip = Decode(dir, "clip.mkv", "testsrc2=size=160x120:rate=10:duration=0.5");
  const Frames& input = clip.frames;
  ASSERT_FALSE(input.empty());
  ContextPtr encoder = qxtest::VideoEncoderContext(80, 60, AV_PIX_FMT_PAL8, 10);
  encoder->codec_id = AV_CODEC_ID_GIF;
  MCImageConvertOptions options;
  options.keepAspect = false;
  int result = -1;
  const auto made = MakeImageConverter(options, clip.context(), encoder.get(), result);
  MCImageConvertBase& converter = *made;
  ASSERT_EQ(result, 0) << converter.error.message;
  EXPECT_TRUE(converter.options.gifOutput);
  const std::string& text = converter.filter->chain.description;
  EXPECT_NE(text.find("split[split1][split2];[split1]palettegen=stats_mode=single:reserve_transparent=0"),
            std::string::npos)
      << text;
  AVFilterGraph* graph = converter.filter->graph;
  ASSERT_NE(graph->scale_sws_opts, nullptr);
  EXPECT_STREQ(graph->scale_sws_opts, "flags=bilinear");
  int scalers = 0;
  for (unsigned i = 0; i < graph->nb_filters; ++i) {
    if (std::string(graph->filters[i]->filter->name) != "scale") continue;
    ++scalers;
    std::uint8_t* flags = nullptr;
    ASSERT_GE(av_opt_get(graph->filters[i]->priv, "flags", 0, &flags), 0);
    EXPECT_STREQ(reinterpret_cast<char*>(flags), "bilinear") << graph->filters[i]->name;
    av_free(flags);
  }
  EXPECT_GE(scalers, 1);
  ConverterOutput out;
  qxtest::RunConverter(converter, input, out);
  ASSERT_EQ(out.frames.size(), input.size());
  for (const auto& f : out.frames) EXPECT_EQ(f->format, AV_PIX_FMT_PAL8);
}

// Interlaced pictures are deinterlaced; the frame the deinterlacer holds at the end comes out
// with the end of the input.
TEST_F(MCImageConvertTest, DeinterlacingKeepsEveryFrame) {
  const qxtest::DecodedClip clip = Decode(dir, "interlaced.mpg", "testsrc2=size=160x120:rate=25:duration=0.4",
                                          {"-c:v", "mpeg2video", "-flags", "+ilme+ildct", "-top", "1"});
  const Frames& input = clip.frames;
  ASSERT_FALSE(input.empty());
  ASSERT_EQ(input.size(), 10u);
  ASSERT_TRUE(input[0]->interlaced_frame);
  ContextPtr encoder = qxtest::VideoEncoderContext(160, 120, AV_PIX_FMT_YUV420P, 25);
  for (const bool flush : {false, true}) {
    SCOPED_TRACE(flush);
    MCImageConvertBase converter{MCImageConvertOptions{}};
    ASSERT_EQ(converter.Init(clip.context(), encoder.get(), -1), 0);
    ConverterOutput out;
    // The program stream starts later than 0; the conversion moves the start to 0 first.
    qxtest::RunConverter(converter, input, out, flush, -input[0]->pts);
    EXPECT_EQ(converter.filter->chain.description.rfind("[in]yadif[yadif0]", 0), 0u);
    EXPECT_EQ(out.frames.size(), flush ? input.size() : input.size() - 1);
    EXPECT_EQ(out.ended, flush);
  }
}

// A caller's chain joins after the built-in filters; one with two outputs cannot, and the graph
// then fails on the missing end label, recorded under the converter's name.
TEST_F(MCImageConvertTest, CallerChainsJoinOrFailTheBuild) {
  const qxtest::DecodedClip clip = Decode(dir, "clip.mkv", "testsrc2=size=160x120:rate=10:duration=0.3");
  const Frames& input = clip.frames;
  ASSERT_FALSE(input.empty());
  ContextPtr encoder = qxtest::VideoEncoderContext(160, 120, AV_PIX_FMT_YUV420P, 10);
  std::string text;

  MCImageConvertOptions good;
  good.contrast = 1.5;
  good.filterChain.Append({"x"}, "hflip", {}, {"y"});
  ASSERT_EQ(good.filterChain.Link({"x"}, {"y"}, text), 0);
  MCImageConvertBase joined(good);
  ASSERT_EQ(joined.Init(clip.context(), encoder.get(), -1), 0) << joined.error.message;
  EXPECT_NE(joined.filter->chain.description.find("[eq0]hflip[makerout]"), std::string::npos)
      << joined.filter->chain.description;
  ConverterOutput out;
  qxtest::RunConverter(joined, input, out);
  EXPECT_EQ(out.frames.size(), input.size());

  for (const bool withEq : {true, false}) {
    SCOPED_TRACE(withEq);
    MCImageConvertOptions bad;
    if (withEq) bad.contrast = 1.5;
    bad.filterChain.Append({"x"}, "split", {}, {"y", "z"});
    ASSERT_EQ(bad.filterChain.Link({"x"}, {"y", "z"}, text), 0);
    MCImageConvertBase failed(bad);
    EXPECT_EQ(failed.Init(clip.context(), encoder.get(), -1), AVERROR_UNKNOWN);
    EXPECT_EQ(failed.error.code, AVERROR_UNKNOWN);
    EXPECT_EQ(failed.error.function, "MCImageConvertBase::ConfigureFilter");
    EXPECT_EQ(failed.error.message, "发生未知错误");
    EXPECT_EQ(failed.filter->currentLabel, "makerout");
    EXPECT_EQ(failed.filter->chain.description.find("split"), std::string::npos);
    qxtest::FramePtr frame(av_frame_clone(input[0].get()));
    EXPECT_EQ(failed.SendFrameConvert(frame.get()), AVERROR(EINVAL));
    EXPECT_EQ(failed.error.function, "MCImageConvertBase::SendFrameConvert");
  }
}

// A frame without a timestamp never reaches the graph.
TEST_F(MCImageConvertTest, AFrameWithoutPtsIsRefused) {
  const qxtest::DecodedClip clip = Decode(dir, "clip.mkv", "testsrc2=size=160x120:rate=10:duration=0.3");
  const Frames& input = clip.frames;
  ASSERT_FALSE(input.empty());
  ContextPtr encoder = qxtest::VideoEncoderContext(160, 120, AV_PIX_FMT_YUV420P, 10);
  MCImageConvertBase converter{MCImageConvertOptions{}};
  ASSERT_EQ(converter.Init(clip.context(), encoder.get(), -1), 0);
  qxtest::FramePtr frame(av_frame_clone(input[0].get()));
  frame->pts = AV_NOPTS_VALUE;
  EXPECT_EQ(converter.SendFrameConvert(frame.get()), AVERROR(EAGAIN));
  EXPECT_EQ(frame->buf[0], nullptr);
  EXPECT_EQ(converter.Flush(), 0);
  qxtest::Frame got;
  EXPECT_EQ(converter.GetFrameConvert(got.f), AVERROR_EOF);
  EXPECT_EQ(converter.error.code, 0);
}

// Under a locale with a decimal comma, a graph full of numbers still builds and runs.
TEST_F(MCImageConvertTest, GraphsBuildUnderADecimalCommaLocale) {
  const qxtest::DecodedClip clip = Decode(dir, "clip.mkv", "testsrc2=size=160x120:rate=10:duration=0.5");
  const Frames& input = clip.frames;
  ASSERT_FALSE(input.empty());
  qxtest::CommaLocale comma;
  if (!comma.active()) GTEST_SKIP() << "localedef could not make de_DE.UTF-8 (package 'locales')";
  ContextPtr encoder = qxtest::VideoEncoderContext(160, 120, AV_PIX_FMT_YUV420P, 10);
  MCImageConvertOptions options;
  options.contrast = 1.2;
  options.brightness = 0.05;
  options.redBalance = 0.1;
  options.rotation = 45;
  options.speed = 0.5;
  MCImageConvertBase converter(options);
  ASSERT_EQ(converter.Init(clip.context(), encoder.get(), -1), 0) << converter.error.message;
  ConverterOutput out;
  qxtest::RunConverter(converter, input, out);
  EXPECT_EQ(out.sendError, 0);
  EXPECT_GE(out.frames.size(), 2 * input.size() - 1);  // half speed: twice the pictures
}

}  // namespace
