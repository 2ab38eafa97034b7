/*
 * Turns decoded pictures into the encoder's size, pixel format and frame rate through an FFmpeg
 * filter graph built from user options, and fills gaps on the output frame grid. Init copies
 * geometry and timing from the decoder and encoder contexts; ConfigureFilter and BuildFilter then
 * stack stages on an MCVideoFilterPlus and record any failure. SendFrameConvert rebuilds the graph
 * when a frame's size, format, interlacing or aspect changes, then feeds it. GetFrameConvert pulls
 * pictures from the sink into pendingFrame and hands out heldFrame, repeating it over empty grid
 * slots. Flush ends the input, after which GetFrameConvert ends with AVERROR_EOF.
 */
#include "media/image_convert.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "core/thread_locale.h"
#include "media/filter_chain.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavutil/opt.h>
}

namespace {

constexpr const char* kInit = "MCImageConvertBase::Init";
constexpr const char* kConfigure = "MCImageConvertBase::ConfigureFilter";
constexpr const char* kSend = "MCImageConvertBase::SendFrameConvert";
constexpr const char* kGet = "MCImageConvertBase::GetFrameConvert";
// This is the label the caller's spliced chain must produce; the stages added after it start from
// this label.
constexpr const char* kCallerChainEnd = "makerout";

bool SameRational(AVRational a, AVRational b) { return a.num == b.num && a.den == b.den; }

bool HasPicture(const AVFrame* frame) { return frame && frame->buf[0]; }

// The frame's slot on the grid of the output frame rate.
std::int64_t GridIndex(std::int64_t pts, AVRational timeBase, AVRational frameRate) {
  return std::llrint(static_cast<double>(pts) * av_q2d(timeBase) * av_q2d(frameRate));
}

}  // namespace

MCImageConvertOptions MakeImageConvertOptions(const MCVideoFilterOptions& o, int streamRotation,
                                              const std::string& embeddedSubtitlePath) {
  MCImageConvertOptions options;
  // The adjustment base is copied whole, and the other fields one by one. gifOutput is left to
  // MakeImageConverter.
  static_cast<MCPictureAdjustments&>(options) = o;
  options.subtitlePath = o.subtitlePath;
  options.rotation = o.rotation;
  options.streamRotation = streamRotation;
  options.overlayEnabled = o.overlayEnabled;
  options.overlayFitMode = o.overlayFitMode;
  options.overlayWidth = o.overlayWidth;
  options.overlayHeight = o.overlayHeight;
  options.overlayImagePath = o.overlayImagePath;
  options.cropX = o.cropX;
  options.cropY = o.cropY;
  options.cropWidth = o.cropWidth;
  options.cropHeight = o.cropHeight;
  options.keepAspect = o.keepAspect;
  options.gifPalettePath = o.gifPalettePath;
  options.filterChain = o.filterChain;
  options.embeddedSubtitlePath = embeddedSubtitlePath;
  return options;
}

bool BurnsOwnSubtitles(const AVStream* inputSubtitles, bool outputHasSubtitles, bool keepSubtitles) {
  return inputSubtitles && !outputHasSubtitles && keepSubtitles &&
         avcodec_find_decoder(inputSubtitles->codecpar->codec_id) != nullptr;
}

std::unique_ptr<MCImageConvertBase> MakeImageConverter(const MCImageConvertOptions& options,
                                                       const AVCodecContext* decoder,
                                                       const AVCodecContext* encoder, int& result) {
  auto converter = std::make_unique<MCImageConvertBase>(options);
  // Only GIF output in PAL8 adds the palette stage and bilinear scaling.
  converter->options.gifOutput =
      encoder && encoder->codec_id == AV_CODEC_ID_GIF && encoder->pix_fmt == AV_PIX_FMT_PAL8;
  // The converter is returned even when Init fails; result and its error record tell the caller.
  result = converter->Init(decoder, encoder, -1);
  return converter;
}

MCImageConvertBase::MCImageConvertBase(const MCImageConvertOptions& options) : options(options) {}

MCImageConvertBase::~MCImageConvertBase() {
  av_frame_free(&heldFrame);
  av_frame_free(&pendingFrame);
  delete filter;
}

int MCImageConvertBase::Init(const AVCodecContext* decoder, const AVCodecContext* encoder,
                             std::int64_t startTimestamp) {
  if (!decoder || !encoder) {
    error.Set(AVERROR(EINVAL), kInit);
    return AVERROR(EINVAL);
  }
  endOfInput_ = false;
  if (!heldFrame) heldFrame = av_frame_alloc();
  if (!pendingFrame) pendingFrame = av_frame_alloc();
  if (!heldFrame || !pendingFrame) {
    error.Set(AVERROR(ENOMEM), kInit);
    return AVERROR(ENOMEM);
  }
  // The held frame's pts carries the output timeline over to the new set-up.
  if (heldFrame->pts != AV_NOPTS_VALUE && outputTimeBase.num > 0 && encoder->time_base.num > 0) {
    // Keeps the held picture's place when the encoder's time base changes. For example, pts 10 in
    // 1/25 becomes 20 in 1/50.
    heldFrame->pts = av_rescale_q(heldFrame->pts, outputTimeBase, encoder->time_base);
  }
  if (startTimestamp != -1) heldFrame->pts = pendingFrame->pts = startTimestamp;
  delete filter;
  filter = nullptr;

  inputHeight = decoder->height;
  inputWidth = decoder->width;
  // A decoder without a pixel format (negative) is taken as yuv420p.
  inputPixelFormat = decoder->pix_fmt < 0 ? AV_PIX_FMT_YUV420P : decoder->pix_fmt;
  inputFrameRate = decoder->framerate;
  inputTimeBase = decoder->pkt_timebase;
  // The packet time base is preferred; the codec time base is used when that one is unset.
  if (inputTimeBase.num <= 0 || inputTimeBase.den <= 0) inputTimeBase = decoder->time_base;
  inputSampleAspectRatio = decoder->sample_aspect_ratio;
  outputHeight = encoder->height;
  outputWidth = encoder->width;
  outputPixelFormat = encoder->pix_fmt;
  outputFrameRate = encoder->framerate;
  outputTimeBase = encoder->time_base;
  return ConfigureFilter();
}

int MCImageConvertBase::InitFilter(AVFilterGraph** graphOut, AVFilterContext** sourceOut,
                                   AVFilterContext** sinkOut) {
  AVFilterGraph* graph = avfilter_graph_alloc();
  if (!graph) return AVERROR(ENOMEM);
  char args[512];
  // For example, "video_size=1920x1080:pix_fmt=0:time_base=1/25:pixel_aspect=1/1". The frame rate
  // is appended only when known and only when the first part fitted, so args + used stays inside
  // the buffer.
  int used = std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d",
                           inputWidth, inputHeight, inputPixelFormat, inputTimeBase.num,
                           inputTimeBase.den, inputSampleAspectRatio.num, inputSampleAspectRatio.den);
  if (inputFrameRate.num != 0 && inputFrameRate.den != 0 && used > 0 &&
      static_cast<std::size_t>(used) < sizeof args) {
    std::snprintf(args + used, sizeof args - used, ":frame_rate=%d/%d", inputFrameRate.num,
                  inputFrameRate.den);
  }
  int ret = 0;
  if (options.gifOutput && !(graph->scale_sws_opts = av_strdup("flags=bilinear"))) ret = AVERROR(ENOMEM);
  AVFilterContext* source = nullptr;
  if (ret >= 0) {
    ret = avfilter_graph_create_filter(&source, avfilter_get_by_name("buffer"), "bufferh", args,
                                       nullptr, graph);
  }
  AVFilterContext* sink = nullptr;
  if (ret >= 0) {
    sink = avfilter_graph_alloc_filter(graph, avfilter_get_by_name("buffersink"), "buffersinkh");
    if (!sink) ret = AVERROR(ENOMEM);
  }
  // The sink is limited to the encoder's format only when that format is known, and the option is
  // set before avfilter_init_str. On any failure the graph is freed and the out parameters are
  // left untouched.
  if (ret >= 0 && outputPixelFormat >= 0) {
    const AVPixelFormat formats[] = {static_cast<AVPixelFormat>(outputPixelFormat), AV_PIX_FMT_NONE};
    ret = av_opt_set_int_list(sink, "pix_fmts", formats, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN);
  }
  if (ret >= 0) ret = avfilter_init_str(sink, nullptr);
  if (ret < 0) {
    avfilter_graph_free(&graph);
    return ret;
  }
  *graphOut = graph;
  *sourceOut = source;
  *sinkOut = sink;
  return 0;
}

int MCImageConvertBase::ConfigureFilter() {
  // FFmpeg reads the numbers of the description with strtod, which follows LC_NUMERIC.
  ScopedCNumericLocale numbers;
  const int ret = BuildFilter();
  if (ret < 0) error.Set(ret, kConfigure);
  return ret;
}

// Each stage is added only when its option differs from the neutral value, in a fixed order.
// Embedded subtitles go before colour balance, eq and rotation, and the subtitle file after them.
// Crop and speed follow, then the caller's chain, overlays, output size and palette.
int MCImageConvertBase::BuildFilter() {
  delete filter;
  filter = new (std::nothrow) MCVideoFilterPlus(this);
  if (!filter) return AVERROR(ENOMEM);
  int ret = filter->CreateGraph();
  if (ret < 0) return ret;
  // AddOverlays and AddOutputSize read these fields back.
  filter->width = inputWidth;
  filter->height = inputHeight;
  filter->timeBase = inputTimeBase;

  const MCImageConvertOptions& o = options;
  if (interlaced) filter->AddYadif();
  if (!o.embeddedSubtitlePath.empty()) {
    ret = filter->AddSubtitles(o.embeddedSubtitlePath, inputWidth, inputHeight, inputSampleAspectRatio);
    if (ret < 0) return ret;
  }
  if (o.redBalance != 0 || o.greenBalance != 0 || o.blueBalance != 0) {
    filter->AddColorBalance(o.redBalance, o.greenBalance, o.blueBalance);
  }
  if (o.contrast != 1.0 || o.brightness != 0.0 || o.saturation != 1.0) {
    filter->AddEq(o.contrast, o.brightness, o.saturation);
  }
  // The user's and the stream's turns add up; for example, 90 + 270 gives 360, which is still
  // passed on.
  if (const int degrees = o.rotation + o.streamRotation; degrees != 0) filter->AddRotate(degrees);
  if (!o.subtitlePath.empty()) {
    ret = filter->AddSubtitles(o.subtitlePath, inputWidth, inputHeight, inputSampleAspectRatio);
    if (ret < 0) return ret;
  }
  // A cropX of -1 means no crop.
  if (o.cropX != -1) filter->AddCrop(o.cropWidth, o.cropHeight, o.cropX, o.cropY);
  if (o.speed != 1.0) filter->AddSetPts(o.speed);
  if (!o.filterChain.labelCounts.empty()) {
    // A chain that cannot be spliced in leaves the end label unproduced, so Finish fails.
    RenameFilterLabels(filter->chain, {filter->currentLabel}, o.filterChain, {kCallerChainEnd});
    filter->currentLabel = kCallerChainEnd;
  }
  if (o.overlayEnabled && (ret = AddOverlays()) < 0) return ret;
  AddOutputSize();
  if (o.gifOutput) filter->AddGifPalette(!o.gifPalettePath.empty(), o.gifPalettePath);
  return filter->Finish() ? 0 : AVERROR_UNKNOWN;
}

int MCImageConvertBase::AddOverlays() {
  const MCImageConvertOptions& o = options;
  const int H = filter->height;
  const int W = filter->width;
  // In mode 0 two marks are drawn, top-left and bottom-right, each a tenth of the picture height
  // high; 1080 gives 108.
  if (o.overlayFitMode == 0) {
    const int h = static_cast<int>(H * 0.1);
    filter->AddOverlayImage(o.overlayImagePath, h, "overlay_h/10:overlay_h/10");
    filter->AddOverlayImage(o.overlayImagePath, h,
                            "main_w-overlay_w-overlay_h/10:main_h-overlay_h-overlay_h/10");
    return 0;
  }
  // The image's aspect sizes the overlays; without one there is nothing to size them by.
  if (o.overlayWidth <= 0 || o.overlayHeight <= 0) return AVERROR(EINVAL);
  std::int64_t L = H / 10;
  std::string margin = "overlay_h/10";
  // The marks are a tenth of the height high unless that, with its margin, is wider than the
  // picture; then they take three tenths of the width. For example, a 2000x100 image on 640x360: L
  // = 36 and 3 + 720 > 640, so L = 192 * 100 / 2000 = 9.
  if (L / 10 + static_cast<std::int64_t>(o.overlayWidth) * L / o.overlayHeight > W) {
    L = static_cast<std::int64_t>(W * 3 / 10) * o.overlayHeight / o.overlayWidth;
    margin = "overlay_w/10";
  }
  const int h = static_cast<int>(L);
  filter->AddOverlayImage(o.overlayImagePath, h, margin + ":" + margin);
  filter->AddOverlayImage(o.overlayImagePath, h,
                          "main_w-overlay_w-" + margin + ":main_h-overlay_h-" + margin);
  filter->AddOverlayImage(o.overlayImagePath, h, "(main_w-overlay_w)/2:(main_h-overlay_h)/2");
  return 0;
}

void MCImageConvertBase::AddOutputSize() {
  const AVRational sar = inputSampleAspectRatio;
  const int w0 = filter->width;
  const int h0 = filter->height;
  // Nothing is added when the size already matches and the SAR is 0 in its numerator, or 1 in its
  // numerator or denominator.
  if (w0 == outputWidth && h0 == outputHeight && (sar.num == 0 || sar.num == 1 || sar.den == 1)) return;
  if (!options.keepAspect) {
    filter->AddScale(outputWidth, outputHeight);
    return;
  }
  AVRational aspect = sar;
  if (aspect.num == 0 || (aspect.num < 0) != (aspect.den < 0)) aspect = AVRational{1, 1};
  // The display aspect is SAR times width over height. For example, 1440x1080 at 4/3 gives 16/9.
  const AVRational display = av_mul_q(aspect, AVRational{w0, h0});
  if (display.num <= 0 || display.den <= 0) {  // a picture without size: stretch
    filter->AddScale(outputWidth, outputHeight);
    return;
  }
  // The picture is fitted to the output height with an even width, or to the output width when too
  // wide. For example, 16/9 into 1280x1024: 1820 > 1280, so 1280x720 padded by 152 above and
  // below.
  int w = static_cast<int>(av_rescale(outputHeight, display.num, display.den)) & ~1;
  int h = outputHeight;
  if (w > outputWidth) {
    w = outputWidth;
    h = static_cast<int>(av_rescale(outputWidth, display.den, display.num)) & ~1;
  }
  w = std::max(w, 1);
  h = std::max(h, 1);
  filter->AddScale(w, h);
  filter->AddPad(outputWidth, outputHeight, (outputWidth - w) / 2, (outputHeight - h) / 2);
}

int MCImageConvertBase::SendFrameConvert(AVFrame* frame) {
  if (!frame) return AVERROR(EINVAL);
  // A frame without pts is dropped, and the caller is told to send more.
  if (frame->pts == AV_NOPTS_VALUE) {
    av_frame_unref(frame);
    return AVERROR(EAGAIN);
  }
  // Only a frame carrying a picture can trigger a rebuild; its new values are stored before
  // ConfigureFilter reads them.
  if (HasPicture(frame) &&
      (frame->width != inputWidth || frame->height != inputHeight || frame->format != inputPixelFormat ||
       (frame->interlaced_frame != 0) != interlaced ||
       !SameRational(frame->sample_aspect_ratio, inputSampleAspectRatio))) {
    inputWidth = frame->width;
    inputHeight = frame->height;
    inputPixelFormat = frame->format;
    interlaced = frame->interlaced_frame != 0;
    inputSampleAspectRatio = frame->sample_aspect_ratio;
    if (const int ret = ConfigureFilter(); ret < 0) return ret;
  }
  int ret = AVERROR(EINVAL);
  // A missing or unconfigured graph gives EINVAL, which is recorded.
  if (filter && filter->configured) ret = filter->SendFrame(frame);
  if (ret < 0 && ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) error.Set(ret, kSend);
  return ret;
}

int MCImageConvertBase::Flush() {
  // This is set first, so even without a graph GetFrameConvert reports AVERROR_EOF. An AVERROR_EOF
  // from the graph means it was already flushed and counts as success.
  endOfInput_ = true;
  if (!filter || !filter->configured) return 0;
  const int ret = filter->SendFrame(nullptr);
  if (ret < 0 && ret != AVERROR_EOF) error.Set(ret, "MCImageConvertBase::Flush");
  return ret == AVERROR_EOF ? 0 : ret;
}

int MCImageConvertBase::GetFrameConvert(AVFrame* frame) {
  av_frame_unref(frame);
  // Without a graph (no frame could be taken, or its rebuild failed) nothing more comes once the
  // input has ended; answering "later" then would send the conversion round for good.
  if (!filter || !filter->configured || !heldFrame || !pendingFrame)
    return endOfInput_ ? AVERROR_EOF : AVERROR(EAGAIN);
  for (;;) {
    // The first picture takes the held pts, which is 0, a carried value or startTimestamp. If it
    // lies later on the grid, the gap branch repeats it from there up to its own slot.
    if (!HasPicture(heldFrame) && HasPicture(pendingFrame)) {
      const std::int64_t pts = heldFrame->pts == AV_NOPTS_VALUE ? 0 : heldFrame->pts;
      av_frame_unref(heldFrame);
      if (const int ret = av_frame_ref(heldFrame, pendingFrame); ret < 0) {
        error.Set(ret, kGet);
        return ret;
      }
      heldFrame->pts = pts;
    }
    if (HasPicture(heldFrame) && HasPicture(pendingFrame)) {
      const std::int64_t held = GridIndex(heldFrame->pts, outputTimeBase, outputFrameRate);
      const std::int64_t pending = GridIndex(pendingFrame->pts, outputTimeBase, outputFrameRate);
      int ret = 0;
      // At 25 fps in 1/25, held slot 4 and pending slot 7: held is sent at 5, then at 6, and on
      // the third call pending replaces it at 7.
      if (pending - held >= 2) {
        // A gap on the grid: the held picture is repeated in the next slot.
        heldFrame->pts = av_rescale_q(held + 1, av_inv_q(outputFrameRate), outputTimeBase);
        ret = av_frame_ref(frame, heldFrame);
      } else {
        av_frame_unref(heldFrame);
        av_frame_move_ref(heldFrame, pendingFrame);
        ret = av_frame_ref(frame, heldFrame);
      }
      if (ret < 0) error.Set(ret, kGet);
      return ret;
    }
    // This is reached only when held or pending lacks a picture. AVERROR(EAGAIN) and AVERROR_EOF
    // are passed back without a record.
    const int ret = av_buffersink_get_frame_flags(filter->sink, pendingFrame, 0);
    if (ret < 0) {
      if (ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) error.Set(ret, kGet);
      return ret;
    }
    // A sink frame with no picture data returns 0 with the caller's frame left empty.
    if (!HasPicture(pendingFrame)) return 0;
    if (pendingFrame->pts == AV_NOPTS_VALUE) pendingFrame->pts = heldFrame->pts;  // no place of its own
    else pendingFrame->pts = av_rescale_q(pendingFrame->pts, av_buffersink_get_time_base(filter->sink),
                                     outputTimeBase);
  }
}
