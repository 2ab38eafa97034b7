/*
 * Builds the subtitle part of the video filter graph and keeps it fed while frames pass.
 * AddSubtitles opens a subtitle file: a text stream gets a "subtitles" filter linked after
 * chainStart; a bitmap stream gets a buffer source, scale and overlay branch whose overlay becomes
 * the new chainStart, with the source, its canvas and its refresh time kept at one index in
 * subtitleBuffers, subtitleSources, canvases and nextRefresh. SendFrame pushes each video frame
 * and then RefreshSubtitles for each bitmap source, which calls PaintNext to read and decode until
 * the canvas covers the frame's time and hands the graph a copy of the canvas, at most one second
 * long. Subtitle-side times are microseconds.
 */
#include "media/video_filter.h"

#include <cstring>

#include "core/neutral_text.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersrc.h>
}

namespace {

constexpr std::int64_t kPieceMicroseconds = 1000000;  // long subtitles are re-sent every second
// The end_display_time that marks a subtitle without an end; Sub2VideoCopyRect gives such a
// subtitle kNoEndTimeMilliseconds instead.
constexpr std::uint32_t kNoEndTime = 0xFFFFFFFFu;
constexpr std::uint32_t kNoEndTimeMilliseconds = 500;
constexpr int kReadAttempts = 1000;  // "try again" answers in a row before a read gives up

// A canvas without a time gives INT64_MIN, which lies before every t, so PaintNext keeps reading
// and RefreshSubtitles starts a blank at t.
std::int64_t CanvasEnd(const AVFrame* canvas) {
  return canvas->pts == AV_NOPTS_VALUE ? INT64_MIN : canvas->pts + canvas->pkt_duration;
}

// A fully transparent BGRA picture of the size.
int ClearCanvas(int width, int height, AVFrame* canvas) {
  // av_frame_unref resets pts and duration, so they are saved and put back; the callers set the
  // timing themselves.
  const std::int64_t pts = canvas->pts;
  const std::int64_t duration = canvas->pkt_duration;
  av_frame_unref(canvas);
  canvas->pts = pts;
  canvas->pkt_duration = duration;
  canvas->width = width;
  canvas->height = height;
  canvas->format = AV_PIX_FMT_BGRA;
  // The new buffer's bytes are undefined; only width*4 bytes of each row are zeroed, leaving the
  // padding up to linesize as allocated, and all-zero BGRA is fully transparent.
  const int ret = av_frame_get_buffer(canvas, 0);
  if (ret < 0) return ret;
  for (int y = 0; y < height; ++y) {
    std::memset(canvas->data[0] + static_cast<std::ptrdiff_t>(y) * canvas->linesize[0], 0,
                static_cast<std::size_t>(width) * 4);
  }
  return 0;
}

// Hands back the FFmpeg code through ret and null on failure, so callers can chain steps as
// "previous ? next : nullptr" and still return the first error.
AVFilterContext* CreateFilter(AVFilterGraph* graph, const char* filterName, const std::string& name,
                              const std::string& args, int& ret) {
  AVFilterContext* context = nullptr;
  ret = avfilter_graph_create_filter(&context, avfilter_get_by_name(filterName), name.c_str(),
                                     args.c_str(), nullptr, graph);
  return ret < 0 ? nullptr : context;
}

}  // namespace

// pending starts zeroed and is freed whenever it is consumed, so this releases only a subtitle
// still waiting.
MCSubtitleSource::~MCSubtitleSource() { avsubtitle_free(&pending); }

bool MCSubtitleSource::IsBitmap() const {
  const AVFormatContext* format = demuxer.formatContext;
  // Anything that cannot be looked up counts as bitmap, which sends it to AddBitmapSubtitles,
  // where a stream without the bitmap property is rejected.
  if (!format || streamIndex < 0 || static_cast<unsigned>(streamIndex) >= format->nb_streams) {
    return true;
  }
  const AVCodecDescriptor* descriptor =
      avcodec_descriptor_get(format->streams[streamIndex]->codecpar->codec_id);
  return !descriptor || !(descriptor->props & AV_CODEC_PROP_TEXT_SUB);
}

std::string EscapeSubtitlesArg(const std::string& path) { return EscapeFilterOptionValue(path); }

MCVideoFilter::MCVideoFilter(IVideoFilterInit* filterInit) : filterInit(filterInit) {}

// The graph goes first; it owns the filter contexts that source, sink, chainStart and
// subtitleBuffers point into, so none of them may be used afterwards.
MCVideoFilter::~MCVideoFilter() {
  avfilter_graph_free(&graph);
  subtitleSources.clear();
  for (AVFrame*& canvas : canvases) av_frame_free(&canvas);
}

int MCVideoFilter::CreateGraph() {
  if (!filterInit) return AVERROR(EINVAL);
  const int ret = filterInit->InitFilter(&graph, &source, &sink);
  chainStart = source;
  return ret;
}

int MCVideoFilter::AddSubtitles(const std::string& path, int videoWidth, int videoHeight,
                                AVRational sampleAspect) {
  if (!graph) return 0;
  auto subtitles = std::make_unique<MCSubtitleSource>();
  subtitles->path = path;
  int ret = subtitles->demuxer.InitDeMuxer(path.c_str(), nullptr);
  if (ret < 0) return ret;
  const AVFormatContext* format = subtitles->demuxer.formatContext;
  // Only a positive start time becomes startOffset, later subtracted from each subtitle's pts.
  if (format->start_time != AV_NOPTS_VALUE && format->start_time > 0) {
    subtitles->startOffset = format->start_time;
  }
  subtitles->streamIndex = subtitles->demuxer.bestSubtitleIndex;
  if (subtitles->streamIndex < 0) return AVERROR_STREAM_NOT_FOUND;
  // A text source is dropped when this returns; only bitmap sources are kept in subtitleSources.
  if (subtitles->IsBitmap()) {
    return AddBitmapSubtitles(std::move(subtitles), videoWidth, videoHeight, sampleAspect);
  }
  // Text subtitles: the filter reads the file itself.
  AVFilterContext* text = CreateFilter(graph, "subtitles", "subtitles" + std::to_string(filterCounter),
                                       "filename=" + EscapeSubtitlesArg(path), ret);
  if (!text) return ret;
  // The text filter becomes the chain start, so filters added later work on the picture with these
  // subtitles drawn in.
  ret = avfilter_link(chainStart, 0, text, 0);
  if (ret < 0) return ret;
  ++filterCounter;
  chainStart = text;
  return 0;
}

int MCVideoFilter::AddBitmapSubtitles(std::unique_ptr<MCSubtitleSource> subtitles, int videoWidth,
                                      int videoHeight, AVRational sampleAspect) {
  // The canvas has the video's display size.
  if (sampleAspect.num <= 0 || sampleAspect.den <= 0) sampleAspect = AVRational{1, 1};
  if (videoWidth <= 0 || videoHeight <= 0) return AVERROR(EINVAL);
  // The canvas takes the display width at the video's height: 720x576 with sample aspect 16/15
  // gives 4/3, so 576*4/3 = 768 and a 768x576 canvas.
  const AVRational display = av_mul_q(sampleAspect, AVRational{videoWidth, videoHeight});
  const int canvasWidth = static_cast<int>(av_rescale(videoHeight, display.num, display.den));
  const AVStream* stream = subtitles->demuxer.formatContext->streams[subtitles->streamIndex];
  int ret = subtitles->decoder.InitDeCoder(stream->codecpar, stream->time_base, nullptr);
  if (ret < 0) return ret;
  const AVCodecDescriptor* descriptor = avcodec_descriptor_get(stream->codecpar->codec_id);
  // A stream that is neither text (already routed above) nor bitmap ends here.
  if (!descriptor || !(descriptor->props & AV_CODEC_PROP_BITMAP_SUB)) return AVERROR_FILTER_NOT_FOUND;
  subtitles->canvasWidth = canvasWidth;
  subtitles->canvasHeight = videoHeight;

  const std::string number = std::to_string(filterCounter);
  // The buffer's time base is one microsecond to match the canvas times, and the pixel format is
  // given by its enum number.
  const std::string bufferArgs = "video_size=" + std::to_string(canvasWidth) + "x" +
                                 std::to_string(videoHeight) + ":pix_fmt=" +
                                 std::to_string(AV_PIX_FMT_BGRA) +
                                 ":time_base=1/1000000:pixel_aspect=0/1";
  AVFilterContext* buffer = CreateFilter(graph, "buffer", "in" + number, bufferArgs, ret);
  // Scales the canvas to width x height, the picture size at the chain start, so subtitles match
  // the video as earlier filters left it.
  AVFilterContext* scale = buffer ? CreateFilter(graph, "scale", "scale" + number,
                                                 std::to_string(width) + ":" + std::to_string(height), ret)
                                  : nullptr;
  // Each step runs only if the one before produced its object; ret keeps the first error.
  if (scale) ret = avfilter_link(buffer, 0, scale, 0);
  // At 0:0 the overlay takes the video chain on input 0 and the scaled canvas on input 1.
  AVFilterContext* overlay = ret >= 0 && scale ? CreateFilter(graph, "overlay", "overlay" + number, "0:0", ret)
                                               : nullptr;
  AVFrame* canvas = overlay ? av_frame_alloc() : nullptr;
  if (overlay && !canvas) ret = AVERROR(ENOMEM);
  if (canvas) ret = avfilter_link(scale, 0, overlay, 1);
  if (ret >= 0 && canvas) ret = avfilter_link(chainStart, 0, overlay, 0);
  if (ret < 0 || !canvas) {
    // Filters already made stay in the graph unlinked; the graph fails to configure and
    // goes with them.
    av_frame_free(&canvas);
    return ret < 0 ? ret : AVERROR(ENOMEM);
  }
  // No time yet, so the first refresh reads subtitles before anything is sent.
  canvas->pts = AV_NOPTS_VALUE;
  // The four per-source vectors grow together, so one index names the same source in all of them.
  subtitleBuffers.push_back(buffer);
  chainStart = overlay;
  ++filterCounter;
  subtitleSources.push_back(std::move(subtitles));
  canvases.push_back(canvas);
  // -1: nothing handed to the graph yet, so the first timed frame refreshes.
  nextRefresh.push_back(-1);
  return 0;
}

int MCVideoFilter::SendFrame(AVFrame* frame) {
  if (!source) return AVERROR(EINVAL);
  const bool end = frame == nullptr;
  // The time is taken before the frame is given away, since av_buffersrc_add_frame takes over and
  // resets the frame.
  const std::int64_t t = (!end && frame->pts != AV_NOPTS_VALUE)
                             ? av_rescale_q(frame->pts, timeBase, AV_TIME_BASE_Q)
                             : AV_NOPTS_VALUE;
  int ret = av_buffersrc_add_frame(source, frame);
  if (ret < 0) return ret;
  // The code returned is that of the last source.
  for (std::size_t i = 0; i < subtitleSources.size(); ++i) {
    // At the end of the video the overlays must not wait for another canvas.
    ret = end ? av_buffersrc_add_frame(subtitleBuffers[i], nullptr) : RefreshSubtitles(i, t);
  }
  return ret;
}

int MCVideoFilter::RefreshSubtitles(std::size_t index, std::int64_t t) {
  if (t == AV_NOPTS_VALUE) return 0;
  // While the piece already sent still covers t nothing new is sent: a piece ending at 3000000
  // serves every frame up to t = 3000000.
  if (nextRefresh[index] != -1 && nextRefresh[index] >= t) return 0;
  MCSubtitleSource& subtitles = *subtitleSources[index];
  AVFrame* canvas = canvases[index];
  int ret = PaintNext(index, t);
  if (ret < 0) return ret;  // the source is skipped for this frame
  if (CanvasEnd(canvas) < t) {
    // Nothing more to show: a transparent canvas up to the video's time, so that the
    // overlay never holds the video back and no subtitle stays beyond its end.
    const std::int64_t from = canvas->pts == AV_NOPTS_VALUE ? t : CanvasEnd(canvas);
    // A canvas already blank and holding a buffer is only retimed, not repainted.
    if (!subtitles.blank || !canvas->buf[0]) {
      ret = ClearCanvas(subtitles.canvasWidth, subtitles.canvasHeight, canvas);
      if (ret < 0) return ret;
      subtitles.blank = true;
    }
    canvas->pts = from;
    canvas->pkt_duration = t - from;
  }
  // The clone is a new reference to the same buffers, so the canvas can be retimed while the graph
  // holds the piece.
  AVFrame* piece = av_frame_clone(canvas);
  if (!piece) return AVERROR(ENOMEM);
  // A canvas at 5000000 lasting 3500000 gives a piece of 1000000; the canvas moves to 6000000 with
  // 2500000 left for the refresh after 6000000.
  if (piece->pkt_duration > kPieceMicroseconds) {
    piece->pkt_duration = kPieceMicroseconds;
    canvas->pts += kPieceMicroseconds;
    canvas->pkt_duration -= kPieceMicroseconds;
  }
  nextRefresh[index] = piece->pts + piece->pkt_duration;
  ret = av_buffersrc_add_frame(subtitleBuffers[index], piece);
  av_frame_free(&piece);
  return ret;
}

// Reads and paints subtitles until the canvas reaches the time t or the file ends. Between two
// subtitles the canvas is transparent.
int MCVideoFilter::PaintNext(std::size_t index, std::int64_t t) {
  MCSubtitleSource& subtitles = *subtitleSources[index];
  AVFrame* canvas = canvases[index];
  // A source without a canvas width is marked ended and paints nothing.
  if (subtitles.canvasWidth <= 0) {
    subtitles.ended = true;
    return 0;
  }
  AVPacket* packet = nullptr;
  int ret = 0;
  int attempts = 0;
  // Runs until the canvas reaches t, an error occurs, or the file has ended with nothing pending.
  while (ret >= 0 && CanvasEnd(canvas) < t) {
    if (!subtitles.hasPending) {
      if (subtitles.ended) break;
      if (!packet && !(packet = av_packet_alloc())) {
        ret = AVERROR(ENOMEM);
        break;
      }
      ret = subtitles.demuxer.GetStreamPacket(packet);
      // At the first end of file the decoder is flushed with a null packet, which may release one
      // last subtitle; the source ends once nothing is pending.
      if (ret == AVERROR_EOF) {
        ret = 0;
        if (!subtitles.drained) {
          subtitles.drained = true;
          subtitles.decoder.SendPacket(nullptr);
          subtitles.hasPending = subtitles.decoder.ReceiveFrame(nullptr, &subtitles.pending) == 0;
        }
        subtitles.ended = !subtitles.hasPending;
      } else if (ret == AVERROR(EAGAIN)) {
        // EAGAIN is retried up to kReadAttempts times in a row; the last attempt turns into an
        // error that ends the loop and the refresh.
        ret = ++attempts < kReadAttempts ? 0 : ret;
      } else if (ret >= 0 && packet->stream_index == subtitles.streamIndex) {
        attempts = 0;
        subtitles.decoder.SendPacket(packet);
        subtitles.hasPending = subtitles.decoder.ReceiveFrame(nullptr, &subtitles.pending) == 0;
      }
      continue;
    }
    AVSubtitle& next = subtitles.pending;
    if (next.pts == AV_NOPTS_VALUE) {  // no place in time: not shown
      avsubtitle_free(&next);
      subtitles.hasPending = false;
      continue;
    }
    // start_display_time is in milliseconds: pts 12000000, offset 2000000 and start 500 give
    // 10500000.
    const std::int64_t start = next.pts - subtitles.startOffset +
                               static_cast<std::int64_t>(next.start_display_time) * 1000;
    // The subtitle stays pending while the canvas stretches up to its start, and is painted on a
    // later pass once the canvas reaches it.
    if (canvas->pts != AV_NOPTS_VALUE && start > CanvasEnd(canvas)) {
      // Nothing shows from the end of the canvas to the next subtitle.
      if (!subtitles.blank) {
        // The blank starts where the shown subtitle ended.
        canvas->pts = CanvasEnd(canvas);
        if ((ret = ClearCanvas(subtitles.canvasWidth, subtitles.canvasHeight, canvas)) < 0) break;
        subtitles.blank = true;
      }
      canvas->pkt_duration = start - canvas->pts;
      continue;
    }
    // Shifted only now, so that Sub2VideoCopyRect places the canvas at the same start computed
    // above.
    next.pts -= subtitles.startOffset;
    ret = Sub2VideoCopyRect(subtitles.canvasWidth, subtitles.canvasHeight, &next, canvas);
    avsubtitle_free(&next);
    subtitles.hasPending = false;
    subtitles.blank = false;
    // The graph has been given the time up to the last refresh already.
    if (ret >= 0 && nextRefresh[index] != -1 && canvas->pts < nextRefresh[index]) {
      // Cuts off the part already given: a canvas at 4000000 lasting 2000000 with nextRefresh
      // 5000000 becomes 5000000 lasting 1000000; one wholly before the refresh gets duration 0.
      canvas->pkt_duration = std::max<std::int64_t>(
          0, canvas->pkt_duration - (nextRefresh[index] - canvas->pts));
      canvas->pts = nextRefresh[index];
    }
  }
  // One packet serves the whole call and is freed once, even on early breaks.
  av_packet_free(&packet);
  return ret;
}

int Sub2VideoCopyRect(int canvasWidth, int canvasHeight, AVSubtitle* subtitle, AVFrame* canvas) {
  if (!canvas || !subtitle) return AVERROR(EINVAL);
  // Cleared even when no rectangle can be drawn, so a subtitle without usable rectangles shows
  // transparent.
  const int ret = ClearCanvas(canvasWidth, canvasHeight, canvas);
  if (ret < 0) return ret;
  for (unsigned r = 0; r < subtitle->num_rects; ++r) {
    const AVSubtitleRect* rect = subtitle->rects[r];
    // A bitmap rectangle holds palette indices in data[0] and its 32-bit colours in data[1].
    if (rect->type != SUBTITLE_BITMAP || !rect->data[0] || !rect->data[1]) {
      av_log(nullptr, AV_LOG_WARNING, "sub2video: non-bitmap subtitle\n");
      continue;
    }
    if (rect->x < 0 || rect->y < 0 || rect->w < 0 || rect->h < 0 ||
        rect->x + rect->w > canvasWidth || rect->y + rect->h > canvasHeight) {
      av_log(nullptr, AV_LOG_WARNING, "sub2video: rectangle (%d %d %d %d) overflowing %d %d\n",
             rect->x, rect->y, rect->w, rect->h, canvasWidth, canvasHeight);
      continue;
    }
    const auto* palette = reinterpret_cast<const std::uint32_t*>(rect->data[1]);
    for (int y = 0; y < rect->h; ++y) {
      const std::uint8_t* in = rect->data[0] + static_cast<std::ptrdiff_t>(y) * rect->linesize[0];
      // Each index becomes 4 bytes at the rectangle's place in the canvas.
      std::uint8_t* out = canvas->data[0] +
                          static_cast<std::ptrdiff_t>(rect->y + y) * canvas->linesize[0] + rect->x * 4;
      for (int x = 0; x < rect->w; ++x) {
        // An index past the rectangle's colours is transparent, not read from beyond them.
        const std::uint32_t colour = in[x] < rect->nb_colors ? palette[in[x]] : 0;
        std::memcpy(out + x * 4, &colour, 4);
      }
    }
  }
  // Changes the subtitle passed in, not only the canvas.
  if (subtitle->end_display_time == kNoEndTime) subtitle->end_display_time = kNoEndTimeMilliseconds;
  canvas->pts = subtitle->pts == AV_NOPTS_VALUE
                    ? AV_NOPTS_VALUE
                    : subtitle->pts + static_cast<std::int64_t>(subtitle->start_display_time) * 1000;
  // Start 500 and end 2500 ms give pts plus 500000 and a duration of 2000000; an end not after the
  // start gives 0.
  canvas->pkt_duration = subtitle->end_display_time > subtitle->start_display_time
                             ? static_cast<std::int64_t>(subtitle->end_display_time -
                                                         subtitle->start_display_time) * 1000
                             : 0;
  return 0;
}
