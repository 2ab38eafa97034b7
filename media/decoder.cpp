#include "media/decoder.h"

#include <cstdint>
#include <utility>

namespace {

constexpr std::uint32_t kNoEndTime = 0xFFFFFFFFu;

bool IsMediaType(const AVCodecContext* context) {
  return context && (context->codec_type == AVMEDIA_TYPE_VIDEO ||
                     context->codec_type == AVMEDIA_TYPE_AUDIO);
}

void ResetSubtitle(AVSubtitle& subtitle) {
  avsubtitle_free(&subtitle);
  subtitle = AVSubtitle{};
  subtitle.pts = AV_NOPTS_VALUE;
}

bool HasNoEndTime(const AVSubtitle& subtitle) {
  // FFmpeg leaves 0 when a text subtitle's packet carried no duration.
  return subtitle.end_display_time == kNoEndTime ||
         (subtitle.end_display_time == 0 && subtitle.start_display_time == 0);
}

// A bitmap rectangle without width or height cannot be shown.
bool HasEmptyRectangle(const AVSubtitle& subtitle) {
  for (unsigned i = 0; i < subtitle.num_rects; ++i) {
    const AVSubtitleRect* rect = subtitle.rects[i];
    if ((rect->w == 0 || rect->h == 0) && rect->type != SUBTITLE_ASS) return true;
  }
  return false;
}

}  // namespace

MCDeCoderBase::MCDeCoderBase() : heldPacket(av_packet_alloc()) { heldSubtitle.pts = AV_NOPTS_VALUE; }

MCDeCoderBase::~MCDeCoderBase() {
  ClearPending();
  avcodec_free_context(&codecContext);
  av_packet_free(&heldPacket);
  avsubtitle_free(&heldSubtitle);
}

int MCDeCoderBase::InitDeCoder(const AVCodecParameters* parameters, AVRational timeBase,
                               AVDictionary* options) {
  inputTimeBase = timeBase;
  int ret = 0;
  const AVCodec* codec = parameters ? avcodec_find_decoder(parameters->codec_id) : nullptr;
  AVCodecContext* context = nullptr;
  if (!codec) {
    ret = AVERROR_DECODER_NOT_FOUND;
  } else if (!heldPacket || !(context = avcodec_alloc_context3(codec))) {
    ret = AVERROR(ENOMEM);
  } else {
    ret = avcodec_parameters_to_context(context, parameters);
  }
  if (ret >= 0) {
    // This FFmpeg always gives reference-counted frames and text subtitles as ASS, so neither
    // "refcounted_frames" nor "sub_text_format" is set (both are gone or deprecated).
    context->pkt_timebase = timeBase;
    // FFmpeg's default is one thread; options that name "threads" still win.
    context->thread_count = 0;
    ret = avcodec_open2(context, codec, &options);
  }
  av_dict_free(&options);
  if (ret < 0) {
    avcodec_free_context(&context);
    error.Set(ret, "MCDeCoderBase::InitDeCoder");
    return ret;
  }
  avcodec_free_context(&codecContext);
  codecContext = context;
  return 0;
}

void MCDeCoderBase::ClearPending() {
  for (AVPacket*& p : pending_) av_packet_free(&p);
  pending_.clear();
  drainPending_ = false;
}

// Sends what the codec refused earlier, oldest first; stops at the next refusal.
int MCDeCoderBase::SendPending() {
  while (!pending_.empty()) {
    const int ret = avcodec_send_packet(codecContext, pending_.front());
    if (ret == AVERROR(EAGAIN)) return ret;
    av_packet_free(&pending_.front());
    pending_.pop_front();
  }
  if (drainPending_) {
    const int ret = avcodec_send_packet(codecContext, nullptr);
    if (ret == AVERROR(EAGAIN)) return ret;
    drainPending_ = false;
  }
  return 0;
}

void MCDeCoderBase::SendPacket(AVPacket* packet) {
  const bool endOfInput = !packet || !packet->data || packet->size == 0;
  if (!codecContext) {
    if (packet) av_packet_unref(packet);
    return;
  }
  if (endOfInput) {
    draining = true;
    if (IsMediaType(codecContext)) {
      if (packet) av_packet_unref(packet);
      // The end-of-stream signal must not overtake packets that still wait.
      if (!pending_.empty() || avcodec_send_packet(codecContext, nullptr) == AVERROR(EAGAIN)) {
        drainPending_ = true;
      }
      return;
    }
  }
  av_packet_unref(heldPacket);
  if (packet) av_packet_move_ref(heldPacket, packet);
  if (!IsMediaType(codecContext)) return;  // subtitles decode in ReceiveFrame

  // The codec refuses input with "try again" only while it holds frames that must be taken
  // first. Retrying at once cannot change that, so the packet waits and is sent as soon as
  // ReceiveFrame has emptied the codec.
  if (pending_.empty()) {
    const int ret = avcodec_send_packet(codecContext, heldPacket);
    if (ret != AVERROR(EAGAIN)) return;
  }
  AVPacket* copy = av_packet_clone(heldPacket);
  if (copy) pending_.push_back(copy);
}

int MCDeCoderBase::ReceiveMediaFrame(AVFrame* frame) {
  int ret = avcodec_receive_frame(codecContext, frame);
  if (ret == AVERROR(EAGAIN) && (!pending_.empty() || drainPending_) && !abortFlag.load()) {
    SendPending();
    ret = avcodec_receive_frame(codecContext, frame);
  }
  if (ret < 0) return ret;

  if (codecContext->codec_type == AVMEDIA_TYPE_VIDEO) {
    if (frame->best_effort_timestamp != AV_NOPTS_VALUE) {
      frame->pts = frame->best_effort_timestamp;
    } else if (frame->pkt_dts != AV_NOPTS_VALUE) {
      frame->pts = frame->pkt_dts;
    }
    return 0;
  }
  if (frame->sample_rate <= 0) return 0;
  const AVRational t{1, frame->sample_rate};
  if (frame->pts != AV_NOPTS_VALUE) {
    frame->pts = av_rescale_q(frame->pts, inputTimeBase, t);
  } else if (nextAudioPts != AV_NOPTS_VALUE) {
    frame->pts = av_rescale_q(nextAudioPts, lastAudioTimeBase, t);
  }
  if (frame->pts != AV_NOPTS_VALUE) {
    lastAudioTimeBase = t;
    nextAudioPts = frame->pts + frame->nb_samples;
    frame->best_effort_timestamp = frame->pts;
  }
  return 0;
}

int MCDeCoderBase::ReceiveSubtitle(AVSubtitle* subtitle) {
  if (draining) {
    if (heldSubtitle.pts == AV_NOPTS_VALUE) return AVERROR_EOF;
    std::swap(*subtitle, heldSubtitle);
    ResetSubtitle(heldSubtitle);
    return 0;
  }
  AVSubtitle decoded{};
  int got = 0;
  if (avcodec_decode_subtitle2(codecContext, &decoded, &got, heldPacket) < 0) {
    return AVERROR(EAGAIN);
  }
  bool handedOut = false;
  if (got) {
    if (HasEmptyRectangle(decoded)) {
      avsubtitle_free(&decoded);
    } else {
      if (decoded.pts == AV_NOPTS_VALUE) decoded.pts = heldPacket->pts;
      av_packet_unref(heldPacket);
      if (heldSubtitle.pts == AV_NOPTS_VALUE) {
        heldSubtitle = decoded;
      } else {
        if (HasNoEndTime(heldSubtitle) && decoded.pts != AV_NOPTS_VALUE) {
          // The held subtitle ends where the new one begins (microseconds to milliseconds).
          heldSubtitle.end_display_time =
              static_cast<std::uint32_t>((decoded.pts - heldSubtitle.pts) / 1000);
        }
        avsubtitle_free(subtitle);
        *subtitle = heldSubtitle;
        heldSubtitle = decoded;
        handedOut = true;
      }
    }
  }
  if (handedOut) return 0;
  return (heldPacket->data && heldPacket->size > 0) ? AVERROR(EAGAIN) : AVERROR_EOF;
}

int MCDeCoderBase::ReceiveFrame(AVFrame* frame, AVSubtitle* subtitle) {
  if (!codecContext) return AVERROR(EAGAIN);
  int ret = AVERROR(EAGAIN);
  if (IsMediaType(codecContext)) {
    ret = ReceiveMediaFrame(frame);
  } else if (codecContext->codec_type == AVMEDIA_TYPE_SUBTITLE && subtitle) {
    ret = ReceiveSubtitle(subtitle);
  }
  if (ret == AVERROR_EOF) Flush();
  return ret;
}

void MCDeCoderBase::Flush() {
  draining = false;
  ClearPending();
  if (codecContext) avcodec_flush_buffers(codecContext);
}

void MCDeCoderBase::Abort() { abortFlag.exchange(true); }

void MCDeCoderBase::ResetAbort() { abortFlag.exchange(false); }
