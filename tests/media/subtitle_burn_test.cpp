#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <mutex>
#include <set>

#include "media/image_convert.h"
#include "tests/media/frame_source.h"

namespace {

using qxtest::ContextPtr;
using qxtest::ConverterOutput;
using qxtest::FrameSource;
using qxtest::Frames;
using qxtest::TempDir;

ContextPtr VideoEncoder(int width, int height, int fps) {
  return qxtest::VideoEncoderContext(width, height, AV_PIX_FMT_YUV420P, fps);
}

std::filesystem::path MakeBlackVideo(const TempDir& dir, const std::string& name, int width, int height,
                                     int fps, double seconds, const std::string& sar = "1/1") {
  return qxtest::MakeFile(
      dir, name,
      qxtest::Join({qxtest::Lavfi("color=black:size=" + std::to_string(width) + "x" + std::to_string(height) +
                                  ":rate=" + std::to_string(fps) + ":duration=" + std::to_string(seconds)),
                    {"-vf", "setsar=" + sar, "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"}}));
}

// The largest luma of a block of the picture.
int Brightest(const AVFrame* f, int x0, int y0, int x1, int y1) {
  int most = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) most = std::max<int>(most, f->data[0][y * f->linesize[0] + x]);
  return most;
}

// A subtitle drawn by the test: a box of the given place and size, shown from start to end.
struct DrawnSubtitle {
  int startMs, endMs;
  int x, y, w, h;
};

// A DVD subtitle file (Matroska) written with FFmpeg's dvdsub encoder, for a video of the size.
bool WriteDvdSubtitles(const std::filesystem::path& path, int width, int height,
                       const std::vector<DrawnSubtitle>& subtitles) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_DVD_SUBTITLE);
  ContextPtr encoder(avcodec_alloc_context3(codec));
  encoder->width = width;
  encoder->height = height;
  encoder->time_base = AVRational{1, 1000};
  if (avcodec_open2(encoder.get(), codec, nullptr) < 0) return false;
  AVFormatContext* out = nullptr;
  if (avformat_alloc_output_context2(&out, nullptr, "matroska", path.c_str()) < 0) return false;
  AVStream* stream = avformat_new_stream(out, nullptr);
  bool ok = stream && avcodec_parameters_from_context(stream->codecpar, encoder.get()) >= 0;
  if (ok) {
    stream->time_base = AVRational{1, 1000};
    ok = avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(out, nullptr) >= 0;
  }
  for (const DrawnSubtitle& d : subtitles) {
    if (!ok) break;
    AVSubtitle sub{};
    sub.pts = static_cast<std::int64_t>(d.startMs) * 1000;
    sub.end_display_time = static_cast<std::uint32_t>(d.endMs - d.startMs);
    sub.num_rects = 1;
    sub.rects = static_cast<AVSubtitleRect**>(av_mallocz(sizeof(AVSubtitleRect*)));
    AVSubtitleRect* rect = sub.rects[0] = static_cast<AVSubtitleRect*>(av_mallocz(sizeof(AVSubtitleRect)));
    rect->type = SUBTITLE_BITMAP;
    rect->x = d.x;
    rect->y = d.y;
    rect->w = d.w;
    rect->h = d.h;
    rect->nb_colors = 4;
    rect->linesize[0] = d.w;
    rect->data[0] = static_cast<std::uint8_t*>(av_malloc(static_cast<std::size_t>(d.w) * d.h));
    std::memset(rect->data[0], 1, static_cast<std::size_t>(d.w) * d.h);
    rect->data[1] = static_cast<std::uint8_t*>(av_mallocz(AVPALETTE_SIZE));
    reinterpret_cast<std::uint32_t*>(rect->data[1])[1] = 0xFFFFFFFFu;  // opaque white
    std::vector<std::uint8_t> buffer(1 << 16);
    const int size = avcodec_encode_subtitle(encoder.get(), buffer.data(), static_cast<int>(buffer.size()), &sub);
    avsubtitle_free(&sub);
    qxtest::Packet packet;
    ok = size > 0 && av_new_packet(packet.p, size) >= 0;
    if (!ok) break;
    std::memcpy(packet.p->data, buffer.data(), static_cast<std::size_t>(size));
    packet.p->pts = packet.p->dts = d.startMs;
    packet.p->duration = d.endMs - d.startMs;
    packet.p->stream_index = 0;
    ok = av_interleaved_write_frame(out, packet.p) >= 0;
  }
  if (ok && subtitles.empty()) {
    // A file needs a packet to be read back: one that decodes to nothing.
    qxtest::Packet junk;
    ok = av_new_packet(junk.p, 8) >= 0;
    if (ok) {
      std::memset(junk.p->data, 0, 8);
      junk.p->pts = junk.p->dts = 0;
      ok = av_interleaved_write_frame(out, junk.p) >= 0;
    }
  }
  if (ok) ok = av_write_trailer(out) >= 0;
  avio_closep(&out->pb);
  avformat_free_context(out);
  return ok;
}

// FFmpeg's warnings while the object lives.
class LogCapture {
 public:
  LogCapture() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
    av_log_set_callback(&LogCapture::Callback);
  }
  ~LogCapture() { av_log_set_callback(av_log_default_callback); }
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }

 private:
  static void Callback(void*, int level, const char* format, va_list args) {
    if (level > AV_LOG_WARNING) return;
    char line[512];
    std::vsnprintf(line, sizeof line, format, args);
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(line);
  }
  static inline std::mutex mutex_;
  static inline std::vector<std::string> lines_;
};

class SubtitleBurnTest : public ::testing::Test {
 protected:
  TempDir dir{"subtitle-burn"};
};

// Text subtitles change the bottom of the picture only while one shows; the top never. The
// file's name holds blanks, a quote, a colon, "=" and Chinese characters, and an input burning
// its own subtitles may be called "Tom's clip.mkv".
TEST_F(SubtitleBurnTest, TextSubtitlesShowOnlyWhileTheyLast) {
  const auto video = MakeBlackVideo(dir, "black.mkv", 320, 240, 10, 3.0);
  const auto srt = dir.Write("字幕 it's a:b=c.srt", qxtest::kSrtText);
  const auto own = qxtest::MakeMkvWithSrt(dir, "Tom's clip.mkv");
  ASSERT_FALSE(video.empty() || own.empty());
  {
    // Its own subtitles are burnt in when the output does not carry them and they are kept.
    MCDeMuxerBase demuxer;
    ASSERT_EQ(demuxer.InitDeMuxer(own.c_str(), nullptr), 0);
    const AVStream* subtitles = demuxer.formatContext->streams[demuxer.bestSubtitleIndex];
    EXPECT_TRUE(BurnsOwnSubtitles(subtitles, false, true));
    EXPECT_FALSE(BurnsOwnSubtitles(subtitles, true, true));
    EXPECT_FALSE(BurnsOwnSubtitles(subtitles, false, false));
    EXPECT_FALSE(BurnsOwnSubtitles(nullptr, false, true));
  }
  struct Case {
    const char* name;
    std::filesystem::path video;
    int fps;
    bool embedded;
    std::filesystem::path subtitles;
  };
  for (const Case& c : {Case{"external file", video, 10, false, srt}, Case{"own subtitles", own, 25, true, own}}) {
    SCOPED_TRACE(c.name);
    FrameSource source(c.video, AVMEDIA_TYPE_VIDEO);
    const Frames input = source.All();
    ASSERT_FALSE(input.empty());
    const int w = input[0]->width, h = input[0]->height;
    ContextPtr encoder = VideoEncoder(w, h, c.fps);
    MCImageConvertOptions options;
    (c.embedded ? options.embeddedSubtitlePath : options.subtitlePath) = c.subtitles.string();
    MCImageConvertBase converter(options);
    ASSERT_EQ(converter.Init(source.context(), encoder.get(), -1), 0) << converter.error.message;
    EXPECT_TRUE(converter.filter->subtitleSources.empty());  // the filter reads text itself
    // Frame by frame, so that output and input line up.
    for (const auto& frame : input) {
      const double t = static_cast<double>(frame->pts) * av_q2d(source.timeBase());
      qxtest::FramePtr copy(av_frame_clone(frame.get()));
      ASSERT_EQ(converter.SendFrameConvert(copy.get()), 0);
      qxtest::Frame out;
      if (converter.GetFrameConvert(out.f) != 0) continue;  // the first frame primes the timeline
      auto changed = [&](int y0, int y1) {
        int most = 0;
        for (int y = y0; y < y1; ++y)
          for (int x = 0; x < w; ++x)
            most = std::max(most, std::abs(out.f->data[0][y * out.f->linesize[0] + x] -
                                           frame->data[0][y * frame->linesize[0] + x]));
        return most > 40;
      };
      const bool shown = (t >= 0.5 && t < 1.0) || (t >= 1.5 && t < 2.0) || (t >= 2.2 && t < 2.8);
      const bool edge = std::fabs(t - 0.5) < 0.05 || std::fabs(t - 1.0) < 0.05 || std::fabs(t - 1.5) < 0.05 ||
                        std::fabs(t - 2.0) < 0.05 || std::fabs(t - 2.2) < 0.05 || std::fabs(t - 2.8) < 0.05;
      EXPECT_FALSE(changed(0, h / 2)) << t;
      if (!edge) {
        EXPECT_EQ(changed(h * 2 / 3, h), shown) << t;
      }
    }
  }
}

// DVD subtitles on an anamorphic PAL picture: a canvas of the display size, long subtitles
// handed to the graph a second at a time, nothing shown between or after them, every frame
// kept.
TEST_F(SubtitleBurnTest, BitmapSubtitlesAreOverlaidWhileTheyLast) {
  const auto video = MakeBlackVideo(dir, "pal.mkv", 720, 576, 10, 8.0, "16/15");
  const auto subs = dir / "dvd subs.mkv";
  ASSERT_FALSE(video.empty());
  ASSERT_TRUE(WriteDvdSubtitles(subs, 720, 576, {{500, 1500, 100, 450, 200, 50}, {2000, 7000, 100, 450, 200, 50}}));
  FrameSource source(video, AVMEDIA_TYPE_VIDEO);
  const Frames input = source.All();
  ASSERT_EQ(input.size(), 80u);
  ContextPtr encoder = VideoEncoder(720, 576, 10);
  MCImageConvertOptions options;
  options.subtitlePath = subs.string();
  options.keepAspect = false;
  MCImageConvertBase converter(options);
  ASSERT_EQ(converter.Init(source.context(), encoder.get(), -1), 0) << converter.error.message;
  ASSERT_EQ(converter.filter->subtitleSources.size(), 1u);
  EXPECT_EQ(converter.filter->subtitleSources[0]->canvasWidth, 768);
  EXPECT_EQ(converter.filter->subtitleSources[0]->canvasHeight, 576);

  ConverterOutput out;
  std::set<std::int64_t> pieceEnds;
  for (const auto& frame : input) {
    Frames one;
    one.emplace_back(av_frame_clone(frame.get()));
    qxtest::RunConverter(converter, one, out, false);
    pieceEnds.insert(converter.filter->nextRefresh[0]);
  }
  converter.Flush();
  qxtest::Frame got;
  while (converter.GetFrameConvert(got.f) == 0) out.frames.emplace_back(av_frame_clone(got.f));
  EXPECT_EQ(out.sendError, 0);
  ASSERT_EQ(out.frames.size(), input.size());
  // The 5-s subtitle reached the graph in pieces of one second (the last one ends with the
  // subtitle, which DVD timing puts a few milliseconds before 7 s).
  std::set<std::int64_t> during;
  for (std::int64_t end : pieceEnds) {
    if (end > 2000000 && end < 6900000) during.insert(end);
  }
  EXPECT_EQ(during, (std::set<std::int64_t>{3000000, 4000000, 5000000, 6000000}));
  const auto last = pieceEnds.lower_bound(6900000);
  ASSERT_NE(last, pieceEnds.end());
  EXPECT_NEAR(static_cast<double>(*last), 7000000, 12000);
  // The box (x 100..300 of 720, drawn on the 768-wide canvas and scaled back) shows only in
  // the subtitles' times.
  for (std::size_t i = 0; i < out.frames.size(); ++i) {
    const bool shown = (i >= 5 && i < 15) || (i >= 20 && i < 70);
    EXPECT_EQ(Brightest(out.frames[i].get(), 120, 460, 260, 490) > 150, shown) << i;
    EXPECT_LT(Brightest(out.frames[i].get(), 400, 100, 700, 300), 40) << i;
  }
}

// A bitmap source that holds no subtitle hands a transparent canvas: the video passes whole.
TEST_F(SubtitleBurnTest, AnEmptyBitmapSourceDoesNotHoldTheVideoBack) {
  const auto video = MakeBlackVideo(dir, "clip.mkv", 320, 240, 10, 1.0);
  const auto subs = dir / "empty.mkv";
  ASSERT_FALSE(video.empty());
  ASSERT_TRUE(WriteDvdSubtitles(subs, 320, 240, {}));
  FrameSource source(video, AVMEDIA_TYPE_VIDEO);
  const Frames input = source.All();
  ContextPtr encoder = VideoEncoder(320, 240, 10);
  MCImageConvertOptions options;
  options.subtitlePath = subs.string();
  MCImageConvertBase converter(options);
  ASSERT_EQ(converter.Init(source.context(), encoder.get(), -1), 0) << converter.error.message;
  ConverterOutput out;
  qxtest::RunConverter(converter, input, out, false);
  EXPECT_GE(out.frames.size(), input.size() - 3);  // at most a few frames behind
  converter.Flush();
  qxtest::Frame got;
  while (converter.GetFrameConvert(got.f) == 0) out.frames.emplace_back(av_frame_clone(got.f));
  EXPECT_EQ(out.frames.size(), input.size());
  for (const auto& f : out.frames) EXPECT_LT(Brightest(f.get(), 0, 0, 320, 240), 40);
}

// Painting: bitmaps by their palettes; a rectangle reaching beyond the canvas and one that is
// no bitmap are skipped with FFmpeg's warnings while the others are painted.
TEST_F(SubtitleBurnTest, Sub2VideoCopyRectSkipsBadRectangles) {
  auto bitmap = [](int x, int y, int w, int h, std::uint32_t colour) {
    auto* rect = static_cast<AVSubtitleRect*>(av_mallocz(sizeof(AVSubtitleRect)));
    rect->type = SUBTITLE_BITMAP;
    rect->x = x;
    rect->y = y;
    rect->w = w;
    rect->h = h;
    rect->nb_colors = 2;
    rect->linesize[0] = w;
    rect->data[0] = static_cast<std::uint8_t*>(av_malloc(static_cast<std::size_t>(w) * h));
    std::memset(rect->data[0], 1, static_cast<std::size_t>(w) * h);
    rect->data[1] = static_cast<std::uint8_t*>(av_mallocz(AVPALETTE_SIZE));
    reinterpret_cast<std::uint32_t*>(rect->data[1])[1] = colour;
    return rect;
  };
  AVSubtitle sub{};
  sub.pts = 3000000;
  sub.end_display_time = 0xFFFFFFFFu;
  sub.num_rects = 3;
  sub.rects = static_cast<AVSubtitleRect**>(av_mallocz(3 * sizeof(AVSubtitleRect*)));
  sub.rects[0] = bitmap(700, 500, 100, 100, 0xFF00FF00u);  // beyond a 768x576 canvas
  sub.rects[1] = bitmap(10, 20, 30, 40, 0xFFFF0000u);
  sub.rects[2] = static_cast<AVSubtitleRect*>(av_mallocz(sizeof(AVSubtitleRect)));
  sub.rects[2]->type = SUBTITLE_ASS;
  sub.rects[2]->ass = av_strdup("Dialogue: text");
  qxtest::Frame canvas;
  std::vector<std::string> warnings;
  {
    LogCapture log;
    ASSERT_EQ(Sub2VideoCopyRect(768, 576, &sub, canvas.f), 0);
    warnings = log.Lines();
  }
  EXPECT_EQ(warnings, (std::vector<std::string>{"sub2video: rectangle (700 500 100 100) overflowing 768 576\n",
                                                "sub2video: non-bitmap subtitle\n"}));
  ASSERT_EQ(canvas.f->format, AV_PIX_FMT_BGRA);
  ASSERT_EQ(canvas.f->width, 768);
  auto pixel = [&](int x, int y) {
    std::uint32_t value;
    std::memcpy(&value, canvas.f->data[0] + y * canvas.f->linesize[0] + x * 4, 4);
    return value;
  };
  EXPECT_EQ(pixel(10, 20), 0xFFFF0000u);
  EXPECT_EQ(pixel(39, 59), 0xFFFF0000u);
  EXPECT_EQ(pixel(40, 59), 0u);
  EXPECT_EQ(pixel(720, 550), 0u);  // the overflowing rectangle left nothing
  EXPECT_EQ(canvas.f->pts, 3000000);
  EXPECT_EQ(canvas.f->pkt_duration, 500000);  // no end time: half a second
  EXPECT_EQ(sub.end_display_time, 500u);
  avsubtitle_free(&sub);
  EXPECT_EQ(Sub2VideoCopyRect(768, 576, &sub, nullptr), AVERROR(EINVAL));
}

// A file without subtitles fails the graph build with "stream not found".
TEST_F(SubtitleBurnTest, AFileWithoutSubtitlesFailsTheBuild) {
  const auto video = MakeBlackVideo(dir, "clip.mkv", 160, 120, 10, 0.3);
  ASSERT_FALSE(video.empty());
  FrameSource source(video, AVMEDIA_TYPE_VIDEO);
  ContextPtr encoder = VideoEncoder(160, 120, 10);
  for (const std::filesystem::path& subs : {video, dir / "missing.srt"}) {
    SCOPED_TRACE(subs);
    MCImageConvertOptions options;
    options.subtitlePath = subs.string();
    MCImageConvertBase converter(options);
    const int ret = converter.Init(source.context(), encoder.get(), -1);
    EXPECT_EQ(ret, subs == video ? AVERROR_STREAM_NOT_FOUND : AVERROR(ENOENT));
    EXPECT_EQ(converter.error.code, ret);
    EXPECT_EQ(converter.error.function, "MCImageConvertBase::ConfigureFilter");
    if (subs == video) {
      EXPECT_EQ(converter.error.message, "未找到对应流");
    }
  }
}

}  // namespace
