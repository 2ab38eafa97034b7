/*
 * Opens and drives FFmpeg encoders for output streams. InitEnCoder fills a context from the stream
 * parameters, lets SetupOptions adjust it per media type (rates, formats, quality, group of
 * pictures), then opens it; MCEnCoderStreamCopy fills and opens without those adjustments. Audio
 * and video then go through SendFrame and EnCodeFrame as FFmpeg's send/receive pair, with frames
 * not later than lastTimestamp refused. Subtitles are held in pendingSubtitle by SendFrame and
 * turned into one or two packets by successive EnCodeFrame calls, each written into the shared
 * subtitleBuffer.
 */
#include "media/encoder.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "media/channel_fields.h"
#include "media/stream_choice.h"

extern "C" {
#include <libavutil/imgutils.h>
}

namespace {

constexpr const char* kInit = "MCEnCoderBase::InitEnCoder";
// Output space for one encoded subtitle, allocated once per encoder and reused by later opens and
// packets.
constexpr int kSubtitleBufferSize = 1024 * 1024;
// An end_display_time with this value is treated as having no end.
constexpr std::uint32_t kNoEndTime = 0xFFFFFFFFu;
// AVSubtitle's pts counts microseconds and its display times milliseconds; these are the rescaling
// units.
constexpr AVRational kMicroseconds{1, 1000000};
constexpr AVRational kMilliseconds{1, 1000};

bool IsMediaType(const AVCodecContext* context) {
  return context->codec_type == AVMEDIA_TYPE_VIDEO || context->codec_type == AVMEDIA_TYPE_AUDIO;
}

// Saturates instead of wrapping: a bit rate of 3,000,000,000 gives INT_MAX.
int ClampToInt(std::int64_t value) {
  if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

// MPEG-1/2 and MPEG-4 Part 2 store the frame rate in 16-bit fields and play nothing slower
// than 24 frames per second well.
void LimitMpegTimeBase(AVCodecContext* context) {
  // Reduces the frame rate (the inverse of the time base) to terms within 65535, then inverts
  // back. Example: 1001/30000 stays and gives 29 whole frames per second; 1/15 gives 15, so the
  // time base becomes 1/24. A zero numerator counts as 0 fps and also ends at 1/24.
  AVRational rate{};
  av_reduce(&rate.num, &rate.den, context->time_base.den, context->time_base.num, 65535);
  context->time_base = AVRational{rate.den, rate.num};
  const int fps = context->time_base.num ? context->time_base.den / context->time_base.num : 0;
  if (fps < 24) context->time_base = AVRational{1, 24};
  context->framerate = av_inv_q(context->time_base);
}

// Options the program itself interprets are removed here so avcodec_open2 never receives them;
// others stay for the encoder.
void SetupVideo(AVCodecContext* context, AVDictionary** options) {
  context->gop_size = EncoderGopSize(context->pix_fmt, context->width, context->height);
  context->framerate = av_inv_q(context->time_base);
  // Without a requested rate, 12 bits per pixel are used: 1920x1080 gives 24,883,200.
  if (context->bit_rate == 0) {
    context->bit_rate = static_cast<std::int64_t>(context->width) * context->height * 12;
  }

  const AVDictionaryEntry* crfEntry = av_dict_get(*options, "crf", nullptr, 0);
  const bool crfGiven = crfEntry != nullptr;
  // atoi gives 0 for a value that is not a number.
  const int crf = crfGiven ? std::atoi(crfEntry->value) : 0;
  bool crfUsed = false;

  // Codecs that set crfUsed turn crf into quantizer or quality settings here, so crf is then
  // dropped; for the rest, H.264 among them, it stays in the options.
  switch (context->codec_id) {
    case AV_CODEC_ID_MPEG1VIDEO:
    case AV_CODEC_ID_MPEG2VIDEO:
      LimitMpegTimeBase(context);
      context->rc_min_rate = 0;
      context->rc_max_rate = context->bit_rate;
      // The rate-control buffer holds one second at the bit rate, clamped to fit an int.
      context->rc_buffer_size = ClampToInt(context->bit_rate);
      context->has_b_frames = 0;
      context->max_b_frames = 0;
      context->mb_decision = FF_MB_DECISION_RD;
      context->flags |= AV_CODEC_FLAG_CLOSED_GOP;
      // The scene-change threshold is set so high that scene cuts start no extra key frames.
      av_dict_set(options, "sc_threshold", "1000000000", 0);
      // MPEG-1/2 also take the crf-to-quantizer range below.
      [[fallthrough]];
    case AV_CODEC_ID_H263:
    case AV_CODEC_ID_RV20:
    case AV_CODEC_ID_FLV1:
      if (crfGiven) {
        // Example: crf 23 gives quantizers 8 to 21.
        context->qmin = crf - 15;
        context->qmax = crf - 2;
      }
      crfUsed = true;
      break;
    case AV_CODEC_ID_MPEG4:
      if (crfGiven) {
        // Example: crf 23 gives quantizers 11 to 21.
        context->qmin = crf - 12;
        context->qmax = crf - 2;
      }
      LimitMpegTimeBase(context);
      crfUsed = true;
      break;
    case AV_CODEC_ID_H264:
      context->max_b_frames = 2;
      context->has_b_frames = 1;
      context->qcompress = 0.5f;
      break;
    case AV_CODEC_ID_THEORA:
      if (crfGiven) {
        context->flags |= AV_CODEC_FLAG_QSCALE;
        // Fixed-quality mode: crf 23 gives (51-23)*118/5.1 = 647.8, stored as 647; crf 51 gives 0.
        context->global_quality = static_cast<int>((51 - crf) * 118 / 5.1);
      }
      crfUsed = true;
      break;
    case AV_CODEC_ID_GIF:
      // pal8select is always removed once present; only a value starting with '1' picks the 8-bit
      // palette format.
      if (const AVDictionaryEntry* pal = av_dict_get(*options, "pal8select", nullptr, 0)) {
        const bool wanted = pal->value && pal->value[0] == '1';
        av_dict_set(options, "pal8select", nullptr, 0);
        if (wanted) context->pix_fmt = AV_PIX_FMT_PAL8;
      }
      break;
    case AV_CODEC_ID_VP8:
    case AV_CODEC_ID_VP9:
      av_dict_set(options, "tune", nullptr, 0);
      break;
    default:
      break;
  }
  if (crfUsed && crfGiven) av_dict_set(options, "crf", nullptr, 0);

  // Motion JPEG is written with full-range formats, whatever the encoder would also accept.
  static const AVPixelFormat kJpegFormats[] = {AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUVJ422P,
                                               AV_PIX_FMT_YUVJ444P, AV_PIX_FMT_NONE};
  const AVCodec* codec = context->codec;
  const AVPixelFormat* formats =
      (codec && codec->name && std::strcmp(codec->name, "mjpeg") == 0) ? kJpegFormats
      : codec                                                          ? codec->pix_fmts
                                                                       : nullptr;
  // A pixel format the encoder does not list becomes the first listed one; a missing or empty list
  // keeps it.
  if (formats && formats[0] != AV_PIX_FMT_NONE) {
    bool listed = false;
    for (const AVPixelFormat* f = formats; *f != AV_PIX_FMT_NONE; ++f) listed |= *f == context->pix_fmt;
    if (!listed) context->pix_fmt = formats[0];
  }

  // The frame rate snaps to the nearest listed rate and the time base stays its inverse.
  if (codec && codec->supported_framerates) {
    context->framerate = NearestSupportedFrameRate(context->framerate, codec->supported_framerates);
    context->time_base = av_inv_q(context->framerate);
  }
}

// The first rate of the list not below `value`, or the list's last when all are smaller.
int FirstNotBelow(const std::vector<int>& list, int value) {
  // For an ascending list this rounds up: with 8000, 22050 and 44100, asking 32000 gives 44100 and
  // asking 96000 gives 44100 too.
  for (int entry : list) {
    if (entry >= value) return entry;
  }
  return list.empty() ? value : list.back();
}

void SetupAudio(AVCodecContext* context) {
  const AVCodec* codec = context->codec;
  // A missing or invalid sample rate defaults to 44100.
  if (context->sample_rate <= 0) context->sample_rate = 44100;

  // A layout the encoder does not list becomes its first one; a list starting with a zero-channel
  // entry counts as empty.
  if (codec && codec->ch_layouts && codec->ch_layouts[0].nb_channels) {
    bool listed = false;
    for (const AVChannelLayout* l = codec->ch_layouts; l->nb_channels; ++l) {
      listed |= av_channel_layout_compare(l, &context->ch_layout) == 0;
    }
    if (!listed) SetChannelLayout(context, codec->ch_layouts[0]);
  }
  int channels = ChannelCount(context);

  if (codec) context->sample_fmt = ChooseSampleFormat(context->sample_fmt, codec->sample_fmts);
  if (codec && codec->supported_samplerates && codec->supported_samplerates[0]) {
    bool listed = false;
    for (const int* r = codec->supported_samplerates; *r; ++r) listed |= *r == context->sample_rate;
    if (!listed) context->sample_rate = codec->supported_samplerates[0];
  }

  // After the codec's own lists, rate and channel count are rounded up again through the helper
  // lists, and the resulting count then sets the layout.
  context->sample_rate = FirstNotBelow(GetSupportedSampleRates(codec), context->sample_rate);
  channels = FirstNotBelow(GetSupportedChannelLayouts(codec), channels);
  SetDefaultChannelLayout(context, channels);

  // AMR-NB always gets 16-bit samples at 8000 Hz, whatever was chosen above.
  if (context->codec_id == AV_CODEC_ID_AMR_NB) {
    context->sample_fmt = AV_SAMPLE_FMT_S16;
    context->sample_rate = 8000;
  }

  // More bits than the raw samples hold would only be padding.
  const int rawBytes = av_samples_get_buffer_size(nullptr, channels, context->sample_rate,
                                                  context->sample_fmt, 1);
  // rawBytes is one second of raw samples: stereo 16-bit at 44100 Hz is 176,400 bytes, so any bit
  // rate above 1,411,200 is cut to it.
  if (rawBytes > 0 && context->bit_rate / 8 > rawBytes) {
    context->bit_rate = static_cast<std::int64_t>(rawBytes) * 8;
  }
  // Audio timestamps count samples.
  context->time_base = AVRational{1, context->sample_rate};
}

// Silence in place of values a float encoder cannot take, and nothing beyond full scale.
float CleanSample(float value) {
  if (!std::isfinite(value)) return 0.0f;
  if (value < -1.0f) return -1.0f;
  if (value > 1.0f) return 1.0f;
  return value;
}

bool NeedsCleaning(const float* samples, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (CleanSample(samples[i]) != samples[i]) return true;
  }
  return false;
}

// Cleans a float frame in the context's own format. The frame is made writable first, and only
// when something must change, so that buffers shared with the converter are never altered.
void CleanFloatAudio(const AVCodecContext* context, AVFrame* frame) {
  const bool packed = context->sample_fmt == AV_SAMPLE_FMT_FLT;
  const bool planar = context->sample_fmt == AV_SAMPLE_FMT_FLTP;
  // Only frames already in the context's float format, packed or planar, with samples are checked;
  // others pass unchanged.
  if ((!packed && !planar) || frame->format != context->sample_fmt || frame->nb_samples <= 0) {
    return;
  }
  const int channels = frame->ch_layout.nb_channels > 0 ? frame->ch_layout.nb_channels
                                                        : ChannelCount(context);
  const int planes = packed ? 1 : channels;
  // Packed audio has one plane with the channels interleaved; planar has one plane per channel of
  // nb_samples values.
  const std::size_t perPlane = static_cast<std::size_t>(frame->nb_samples) * (packed ? channels : 1);
  bool dirty = false;
  // The scan stops at the first plane needing change; every plane is then cleaned.
  for (int p = 0; p < planes && !dirty; ++p) {
    dirty = frame->extended_data[p] &&
            NeedsCleaning(reinterpret_cast<const float*>(frame->extended_data[p]), perPlane);
  }
  // A frame that cannot be made writable is sent uncleaned.
  if (!dirty || av_frame_make_writable(frame) < 0) return;
  for (int p = 0; p < planes; ++p) {
    auto* samples = reinterpret_cast<float*>(frame->extended_data[p]);
    for (std::size_t i = 0; samples && i < perPlane; ++i) samples[i] = CleanSample(samples[i]);
  }
}

// A frame with neither buffer nor data counts as no frame for the timestamp check.
bool CarriesData(const AVFrame* frame) { return frame && (frame->buf[0] || frame->data[0]); }

}  // namespace

AVRational NearestSupportedFrameRate(AVRational rate, const AVRational* supported) {
  if (!supported) return rate;
  const double current = av_q2d(rate);
  const AVRational* higher = nullptr;  // the smallest rate not below the current one
  const AVRational* lower = nullptr;   // the largest rate below it
  for (const AVRational* r = supported; r->num || r->den; ++r) {
    // An exact match returns at once; otherwise the nearest rates above and below are tracked.
    if (av_cmp_q(*r, rate) == 0) return rate;
    const double value = av_q2d(*r);
    if (value >= current) {
      if (!higher || value < av_q2d(*higher)) higher = r;
    } else if (!lower || value > av_q2d(*lower)) {
      lower = r;
    }
  }
  // With every entry below, the largest of them; with an empty list, the rate itself.
  if (!higher) return lower ? *lower : rate;
  if (!lower) return *higher;
  // Example: 25 asked with 24 and 30 listed: 30 is 5 above, 24 is 1 below, so 24.
  return (av_q2d(*higher) - current <= current - av_q2d(*lower)) ? *higher : *lower;
}

AVSampleFormat ChooseSampleFormat(AVSampleFormat format, const AVSampleFormat* supported) {
  if (!supported || supported[0] == AV_SAMPLE_FMT_NONE) return format;
  // Example: S16P with only FLT and S32 listed has no 2-byte entry, so the last larger one, S32.
  const int size = av_get_bytes_per_sample(format);
  AVSampleFormat larger = AV_SAMPLE_FMT_NONE;
  for (const AVSampleFormat* f = supported; *f != AV_SAMPLE_FMT_NONE; ++f) {
    if (*f == format) return format;
  }
  for (const AVSampleFormat* f = supported; *f != AV_SAMPLE_FMT_NONE; ++f) {
    const int candidate = av_get_bytes_per_sample(*f);
    if (candidate == size) return *f;
    if (candidate > size) larger = *f;
  }
  return larger != AV_SAMPLE_FMT_NONE ? larger : supported[0];
}

MCEnCoderBase::MCEnCoderBase() = default;

MCEnCoderBase::~MCEnCoderBase() {
  avcodec_free_context(&codecContext);
  avsubtitle_free(&pendingSubtitle);
  av_freep(&subtitleBuffer);
  av_dict_free(&savedOptions);
}

int MCEnCoderBase::AllocFilledContext(const AVCodec* encoder, const AVCodecParameters* parameters,
                                      AVRational timeBase, const AVCodecContext* decoderContext,
                                      AVCodecContext** context) {
  *context = nullptr;
  // With a null encoder, as for copied streams, the context gets no codec-specific defaults.
  AVCodecContext* filled = avcodec_alloc_context3(encoder);
  if (!filled) return AVERROR(ENOMEM);
  const int ret = avcodec_parameters_to_context(filled, parameters);
  if (ret < 0) {
    avcodec_free_context(&filled);
    return ret;
  }
  filled->framerate = av_inv_q(timeBase);
  filled->time_base = timeBase;
  // Only the chroma sample location comes from the source decoder; everything else comes from the
  // parameters.
  if (decoderContext) filled->chroma_sample_location = decoderContext->chroma_sample_location;
  // FFmpeg's default is one thread; options that name "threads" still win when the context
  // is opened.
  filled->thread_count = 0;
  *context = filled;
  return 0;
}

void MCEnCoderBase::SaveOptions(const AVDictionary* options) {
  av_dict_free(&savedOptions);
  av_dict_copy(&savedOptions, options, 0);
}

void MCEnCoderBase::ReleaseContext() { avcodec_free_context(&codecContext); }

int MCEnCoderBase::InitEnCoder(const AVCodecParameters* parameters, AVRational timeBase,
                               AVDictionary** options, const AVCodecContext* decoderContext) {
  // The previous context is freed first, so after a failed call codecContext is null.
  ReleaseContext();
  AVDictionary* localOptions = nullptr;
  // Without a caller dictionary a local one is used and freed below.
  AVDictionary** opts = options ? options : &localOptions;

  const AVCodec* encoder = parameters ? avcodec_find_encoder(parameters->codec_id) : nullptr;
  // MPEG-4 Part 2 is written by Xvid, not by FFmpeg's own encoder.
  if (encoder && encoder->id == AV_CODEC_ID_MPEG4) encoder = avcodec_find_encoder_by_name("libxvid");

  AVCodecContext* context = nullptr;
  int ret = 0;
  if (!parameters) {
    ret = AVERROR(EINVAL);
  } else if (!encoder) {
    // Also reached when MPEG-4 was asked but libxvid was not found.
    ret = AVERROR_ENCODER_NOT_FOUND;
  } else if (encoder->type == AVMEDIA_TYPE_SUBTITLE && !subtitleBuffer &&
             !(subtitleBuffer = static_cast<std::uint8_t*>(av_malloc(kSubtitleBufferSize)))) {
    // The subtitle buffer is allocated on the first subtitle open only and kept by later ones.
    ret = AVERROR(ENOMEM);
  } else {
    if (encoder->type == AVMEDIA_TYPE_SUBTITLE) subtitleBufferSize = kSubtitleBufferSize;
    ret = AllocFilledContext(encoder, parameters, timeBase, decoderContext, &context);
  }
  // The source's subtitle header is copied with one zero byte after it, so it also reads as a
  // terminated string.
  if (ret >= 0 && encoder->type == AVMEDIA_TYPE_SUBTITLE && decoderContext &&
      decoderContext->subtitle_header && decoderContext->subtitle_header_size > 0) {
    const int size = decoderContext->subtitle_header_size;
    context->subtitle_header = static_cast<std::uint8_t*>(av_mallocz(size + 1));
    if (!context->subtitle_header) {
      ret = AVERROR(ENOMEM);
    } else {
      std::memcpy(context->subtitle_header, decoderContext->subtitle_header, size);
      context->subtitle_header_size = size;
    }
  }
  if (ret >= 0) {
    // Setup runs before saving, so savedOptions lacks what SetupVideo removed and holds what it
    // added; avcodec_open2 then leaves in opts only what the encoder did not take.
    SetupOptions(context, opts);
    SaveOptions(*opts);
    ret = avcodec_open2(context, encoder, opts);
  }
  av_dict_free(&localOptions);
  if (ret < 0) {
    avcodec_free_context(&context);
    error.Set(ret, kInit);
    return ret;
  }
  codecContext = context;
  return 0;
}

void MCEnCoderBase::SetupOptions(AVCodecContext* context, AVDictionary** options) {
  if (!context || !options) return;
  switch (context->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
      SetupVideo(context, options);
      break;
    case AVMEDIA_TYPE_AUDIO:
      SetupAudio(context);
      break;
    case AVMEDIA_TYPE_SUBTITLE:
      // DVB subtitles take two packets each, one drawing and one clearing; other subtitle codecs
      // take one.
      packetsPerSubtitle = context->codec_id == AV_CODEC_ID_DVB_SUBTITLE ? 2 : 1;
      break;
    default:
      break;
  }
}

int MCEnCoderBase::SendFrame(AVFrame* frame, AVSubtitle* subtitle) {
  // The previous subtitle is freed on every call, so its packets must be taken before the next
  // SendFrame.
  avsubtitle_free(&pendingSubtitle);
  const bool frameGiven = CarriesData(frame);
  const bool subtitleGiven = subtitle && subtitle->num_rects > 0;
  // lastTimestamp starts at AV_NOPTS_VALUE, the smallest int64, so the first frame passes unless
  // its pts is AV_NOPTS_VALUE; after that each pts must be strictly greater. A subtitle without
  // rectangles skips the check.
  if ((frameGiven && frame->pts <= lastTimestamp) ||
      (subtitleGiven && subtitle->pts <= lastTimestamp)) {
    if (frame) av_frame_unref(frame);
    return AVERROR(EAGAIN);
  }
  packetsSent = 0;

  int ret = 0;
  if (!codecContext) {
    ret = AVERROR(EINVAL);
  } else if (codecContext->codec_type == AVMEDIA_TYPE_SUBTITLE) {
    if (subtitle) {
      // The struct is copied and the caller's zeroed, so the rectangles have one owner and are
      // freed with pendingSubtitle.
      pendingSubtitle = *subtitle;
      *subtitle = AVSubtitle{};
      lastTimestamp = pendingSubtitle.pts;
      subtitleInputEnded_ = false;
    } else {
      // Nothing to encode; without a frame either, this is the end of the subtitles.
      packetsSent = packetsPerSubtitle;
      subtitleInputEnded_ = frame == nullptr;
    }
  } else if (IsMediaType(codecContext)) {
    if (frame) {
      // The decoder's picture type is cleared so the encoder picks frame types itself.
      frame->pict_type = AV_PICTURE_TYPE_NONE;
      lastTimestamp = frame->pts;
      CleanFloatAudio(codecContext, frame);
    }
    // A null frame starts draining.
    ret = avcodec_send_frame(codecContext, frame);
  }
  if (frame) av_frame_unref(frame);
  // EAGAIN and EOF are normal flow and are not recorded.
  if (ret < 0 && ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) {
    error.Set(ret, "MCEnCoderBase::SendFrame");
  }
  return ret;
}

int MCEnCoderBase::EnCodeFrame(AVPacket* packet) {
  // The previous packet is released first; a subtitle packet only borrows subtitleBuffer and holds
  // no reference.
  av_packet_unref(packet);
  // No context, or one of unknown type, reports that input is needed.
  if (!codecContext || codecContext->codec_type < 0) return AVERROR(EAGAIN);
  if (IsMediaType(codecContext)) {
    const int ret = avcodec_receive_packet(codecContext, packet);
    if (ret < 0 && ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) {
      error.Set(ret, "MCEnCoderBase::EnCodeFrame");
    }
    return ret;
  }
  // Types other than audio, video and subtitle produce nothing.
  if (codecContext->codec_type != AVMEDIA_TYPE_SUBTITLE) return AVERROR(EAGAIN);
  return EncodeSubtitle(packet);
}

int MCEnCoderBase::EncodeSubtitle(AVPacket* packet) {
  // With all packets of the subtitle given, the answer is EOF after the end of input, else EAGAIN.
  if (packetsSent >= packetsPerSubtitle) {
    return subtitleInputEnded_ ? AVERROR_EOF : AVERROR(EAGAIN);
  }
  AVSubtitle& sub = pendingSubtitle;
  // The start offset moves into pts and the end becomes a duration: pts 10,000,000 µs, start 200
  // ms, end 2,200 ms give pts 10,200,000, start 0, end 2,000. The subtitle changes in place, so a
  // second call adds nothing more.
  sub.pts += av_rescale_q(sub.start_display_time, kMilliseconds, kMicroseconds);
  sub.end_display_time -= sub.start_display_time;
  sub.start_display_time = 0;
  // The second packet of a DVB subtitle is an empty one that clears the screen.
  const unsigned rects = sub.num_rects;
  if (packetsSent == 1) sub.num_rects = 0;
  // A subtitle without an end is shown for half a second.
  if (sub.end_display_time == kNoEndTime) sub.end_display_time = 500;

  const int size = avcodec_encode_subtitle(codecContext, subtitleBuffer, subtitleBufferSize, &sub);
  sub.num_rects = rects;  // the rectangles stay owned by the pending subtitle
  // A failed encode is reported as EAGAIN, without advancing packetsSent.
  if (size < 0) return AVERROR(EAGAIN);

  const AVRational timeBase = codecContext->time_base;
  // The packet points into subtitleBuffer without a reference, so it is valid only until the next
  // subtitle is encoded.
  packet->data = subtitleBuffer;
  packet->size = size;
  packet->pts = av_rescale_q(sub.pts, kMicroseconds, timeBase);
  packet->duration = av_rescale_q(sub.end_display_time, kMilliseconds, timeBase);
  if (codecContext->codec_id == AV_CODEC_ID_DVB_SUBTITLE) {
    // start_display_time is already 0 here, so the first DVB packet keeps pts and the clearing one
    // lands end_display_time later: 12.2 s in the example.
    packet->pts += av_rescale_q(packetsSent == 0 ? sub.start_display_time : sub.end_display_time,
                                kMilliseconds, timeBase);
  }
  packet->dts = packet->pts;
  ++packetsSent;
  return 0;
}

MCEnCoderStreamCopy::~MCEnCoderStreamCopy() = default;

int MCEnCoderStreamCopy::InitEnCoder(const AVCodecParameters* parameters, AVRational timeBase,
                                     AVDictionary** options,
                                     const AVCodecContext* decoderContext) {
  // SetupOptions is not applied to copied streams; options reach avcodec_open2 as given.
  ReleaseContext();
  AVDictionary* localOptions = nullptr;
  AVDictionary** opts = options ? options : &localOptions;
  const AVCodec* encoder = parameters ? avcodec_find_encoder(parameters->codec_id) : nullptr;
  AVCodecContext* context = nullptr;
  // encoder may be null, and the context is then only filled.
  int ret = parameters ? AllocFilledContext(encoder, parameters, timeBase, decoderContext, &context)
                       : AVERROR(EINVAL);
  // Without an encoder there is nothing to open: the filled context already carries what the
  // output stream needs.
  if (ret >= 0 && encoder) ret = avcodec_open2(context, encoder, opts);
  av_dict_free(&localOptions);
  if (ret < 0) {
    avcodec_free_context(&context);
    error.Set(ret, "MCEnCoderStreamCopy::InitEnCoder");
    return ret;
  }
  codecContext = context;
  return 0;
}

int EncoderGopSize(AVPixelFormat format, int width, int height) {
  // Example: 1920x1080 yuv420p is 3,110,400 bytes, giving 345, cut to 250; 7680x4320 is 49,766,400
  // bytes, giving 21. A failed size counts as 1 byte, so 250.
  const int frameSize = av_image_get_buffer_size(format, width, height, 32);
  const int gop = 1073741824 / (frameSize > 0 ? frameSize : 1);
  // Only a picture larger than 1073741824 bytes gives 0, and then 60 is used.
  if (gop < 1) return 60;
  return gop > 250 ? 250 : gop;
}
