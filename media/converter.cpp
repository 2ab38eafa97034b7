/*
 * Runs one conversion by building a state machine for the job and attaching a hook that the
 * machine calls at each state transition; the hook reports progress, drops video frames and may
 * rewrite the next transition. Forward jobs use ConvertHook. Reverse jobs use UpEndHook, which
 * plays the input backwards in segments, stacks decoded frames in two MCFrameStack objects and
 * emits them with mirrored timestamps and reversed audio samples. All progress passes through
 * Report, which keeps the reported fraction from going back. Clearing the converter's running flag
 * makes each hook abort the machine at its next transition.
 */
#include "media/converter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "media/decoder.h"
#include "media/demuxer.h"
#include "media/encoder.h"
#include "media/image_convert.h"
#include "media/media_util.h"
#include "media/output_params.h"
#include "media/stream_choice.h"

namespace {

// Time base for rescaling packet and frame timestamps into the same microsecond units as the
// input's duration.
constexpr AVRational kMicroseconds{1, 1000000};
// StackFrame fails the run with ENOMEM when its estimate of a segment's raw size exceeds this.
constexpr std::int64_t kMaxSegmentBytes = 6442450944LL;  // 6 GiB of raw frames
// StartSegment tries its seek this many times, 100 ms apart, before it routes the machine to the
// error state.
constexpr int kSeekAttempts = 10;

// The input's duration in microseconds; 0 when unknown.
std::int64_t InputDuration(const MCStateMachine& m) {
  const AVFormatContext* input = m.demuxer ? m.demuxer->formatContext : nullptr;
  // Both a missing duration and a negative one give 0, which callers treat as unknown and fall
  // back to byte counts.
  if (!input || input->duration == AV_NOPTS_VALUE || input->duration < 0) return 0;
  return input->duration;
}

// Sends only when the new fraction current/total is not below the last one sent. For example,
// after 50/100 a report of 40/100 is dropped and `last` stays 50/100; an equal fraction passes.
// `total` is checked first, so the division never uses a zero total, and `last.second` is always 1
// or an earlier positive total.
bool Report(MCConverter& converter, std::pair<std::int64_t, std::int64_t>& last,
            bool (IProgressHandler::*sink)(const std::wstring&, std::int64_t, std::int64_t),
            const std::wstring& name, std::int64_t current, std::int64_t total) {
  if (!converter.progressHandler || !converter.running.load() || total <= 0) return false;
  if (static_cast<double>(last.first) / static_cast<double>(last.second) >
      static_cast<double>(current) / static_cast<double>(total)) {
    return false;  // never back
  }
  last = {current, total};
  return (converter.progressHandler->*sink)(
      converter.progressName.empty() ? name : converter.progressName, current, total);
}

template <typename Sample>
void SwapSamples(std::uint8_t* data, int count, int stride) {
  // Whole sample frames of `stride` samples each trade places.
  auto* samples = reinterpret_cast<Sample*>(data);
  // With count 4 and stride 2, frames 0 and 3, then 1 and 2, swap; with an odd count the middle
  // frame stays put.
  for (int i = 0, j = count - 1; i < j; ++i, --j) {
    for (int c = 0; c < stride; ++c) std::swap(samples[i * stride + c], samples[j * stride + c]);
  }
}

// The packed format chooses the element type. Planar callers pass one plane with stride 1;
// interleaved callers pass the channel count as the stride.
void ReverseSamples(std::uint8_t* data, int count, int stride, AVSampleFormat packed) {
  switch (packed) {
    case AV_SAMPLE_FMT_U8: SwapSamples<std::uint8_t>(data, count, stride); break;
    case AV_SAMPLE_FMT_S16: SwapSamples<std::int16_t>(data, count, stride); break;
    case AV_SAMPLE_FMT_S32: SwapSamples<std::int32_t>(data, count, stride); break;
    case AV_SAMPLE_FMT_FLT: SwapSamples<float>(data, count, stride); break;
    case AV_SAMPLE_FMT_DBL: SwapSamples<double>(data, count, stride); break;
    default: break;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------

MCConverter::~MCConverter() {
  // The machine holds a raw pointer to the hook, so the machine is destroyed first.
  stateMachine.reset();
  hook.reset();
}

int MCConverter::Convert(const std::string& inputPath, const std::string& outputPath,
                         const MCConvertParam& job) {
  return Run(inputPath, outputPath, nullptr, job);
}

int MCConverter::Convert(const std::string& inputPath, const std::string& outputName,
                         IMCOutputTarget& output, const MCConvertParam& job) {
  return Run(inputPath, outputName, &output, job);
}

int MCConverter::Run(const std::string& inputPath, const std::string& outputPath,
                     IMCOutputTarget* output, const MCConvertParam& job) {
  // A reused converter gets a fresh machine and hook. The old machine is released before its hook
  // for the same reason as in the destructor.
  avdevice_register_all();
  // A converter used again starts its reports afresh.
  lastProgress = lastReadProgress = {0, 1};
  stateMachine.reset();
  hook.reset();
  stateMachine = std::make_unique<MCStateMachine>(job, inputPath, outputPath);
  stateMachine->outputTarget = output;
  // The machine sees the converter's own flag, so clearing `running` from another thread reaches
  // it.
  stateMachine->keepRunning = &running;
  stateMachine->makeDeMuxer = makeDeMuxer;
  // Reverse playback needs every frame decoded and stacked, so it has its own hook.
  if (job.filterOptions.reverse) {
    hook = std::make_unique<UpEndHook>(this);
  } else {
    hook = std::make_unique<ConvertHook>(this);
  }
  stateMachine->hook = hook.get();
  const int result = stateMachine->Run();
  const MCErrorInfo& error = stateMachine->error;
  // A failed run prints the message, then the function name, and skips the final 100% report.
  if (!error.message.empty()) {
    std::fputs(error.message.c_str(), stdout);
    std::fputs(error.function.c_str(), stdout);
    std::fflush(stdout);
    return result;
  }
  // Report drops this when the run was cancelled, so a cancelled run never shows as complete.
  ReportProgress(MCUtf8ToWide(inputPath), 100, 100);
  return result;
}

bool MCConverter::ReportProgress(const std::wstring& name, std::int64_t current, std::int64_t total) {
  return Report(*this, lastProgress, &IProgressHandler::OnProgress, name, current, total);
}

bool MCConverter::ReportReadProgress(const std::wstring& name, std::int64_t current,
                                     std::int64_t total) {
  return Report(*this, lastReadProgress, &IProgressHandler::OnReadProgress, name, current, total);
}

const MCErrorInfo& MCConverter::Error() const {
  // Before the first run there is no machine, so an empty record is returned.
  static const MCErrorInfo kNone;
  return stateMachine ? stateMachine->error : kNone;
}

// ---------------------------------------------------------------------------------------------

int ConvertHook::StatePrepare(MCStateMachine& m) {
  MCConverter& converter = *converter_;
  const int previous = m.previousStateId;
  const int next = m.nextStateId;
  const std::int64_t duration = InputDuration(m);
  const int interval = m.job.progressInterval;

  // Runs once, on leaving the init state. It takes the display name and the length of one output
  // frame.
  if (previous == kStateInit) {
    name = MCUtf8ToWide(m.inputPath);
    if (const AVStream* video = m.inputStreams[AVMEDIA_TYPE_VIDEO]) {
      const AVRational rate = SanitizeFrameRate(
          video, av_guess_frame_rate(m.demuxer->formatContext, const_cast<AVStream*>(video), nullptr));
      // One input frame's seconds divided by the factor. For example, at 25 fps with a factor
      // rational of 1/2, this is 1/25 ÷ 1/2 = 2/25 s, so two input frames share one output slot.
      frameDuration = av_div_q(av_inv_q(rate), FrameRateFactorRational(m.job.frameRateFactor));
    }
  } else if (previous == kStateDeMux) {
    // The countdown starts at 0, so the first pass reports, and after that every (interval + 1)-th
    // pass does. With interval 4, passes 1, 6 and 11 report.
    if (--demuxCountdown < 0) {
      demuxCountdown = interval;
      if (duration > 0) {
        // Timestamps before the start (decoding delay) count as the start.
        converter.ReportReadProgress(name, std::max<std::int64_t>(m.lastDts, 0), duration);
      } else {
        converter.ReportReadProgress(name, m.bytesRead, m.inputSize);
      }
      const int type = m.currentType;
      // Copied packets go straight to the muxer and never pass the encoder, so their output
      // progress is taken here from the dts in the output stream's time base.
      if (next == kStateMux && type >= 0 && m.copyStream[type]) {
        if (duration <= 0) {
          converter.ReportProgress(name, m.bytesRead, m.inputSize);
        } else if (m.packet->dts != AV_NOPTS_VALUE) {
          converter.ReportProgress(
              name,
              std::max<std::int64_t>(
                  av_rescale_q(m.packet->dts, m.outputStreams[type]->time_base, kMicroseconds), 0),
              duration);
        }
      }
    }
  } else if (previous == kStateDeCode && next == kStateConvert &&
             m.currentType == AVMEDIA_TYPE_VIDEO && m.frame->pts != AV_NOPTS_VALUE &&
             frameDuration.num > 0 && frameDuration.den > 0) {
    // Frames whose slot at the output rate is not past the last one kept are dropped, as if
    // they had been converted.
    const std::int64_t index = av_rescale_q_rnd(
        m.frame->pts, m.inputStreams[AVMEDIA_TYPE_VIDEO]->time_base, frameDuration,
        static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
    // Example: with time base 1/90000 and a frame duration of 1/15 s, pts 6000 gives slot 1 and is
    // kept. Pts 7500 gives 1.25, which rounds to 1, so that frame is dropped.
    if (index > lastFrameIndex) {
      lastFrameIndex = index;
    } else {
      av_frame_unref(m.frame);
      // Rewriting the transition to Convert→DeCode sends the machine back for the next frame
      // without converting this one.
      m.previousStateId = kStateConvert;
      m.nextStateId = kStateDeCode;
    }
  } else if (previous == kStateEnCode && next == kStateMux) {
    // This countdown is separate from the demux one, so each kind of report keeps its own rhythm.
    if (--encodeCountdown < 0) {
      encodeCountdown = interval;
      if (duration <= 0) {
        converter.ReportProgress(name, m.bytesRead, m.inputSize);
      } else if (m.packet->dts != AV_NOPTS_VALUE) {
        const MCEnCoderBase* encoder = m.encoders[m.currentType].get();
        converter.ReportProgress(
            name,
            std::max<std::int64_t>(
                av_rescale_q(m.packet->dts, encoder->codecContext->time_base, kMicroseconds), 0),
            duration);
      }
    }
  }
  // Cancellation is checked on every transition, whatever state the machine is in.
  if (!converter.running.load()) m.Abort();
  return 0;
}

// ---------------------------------------------------------------------------------------------

int MCFrameStack::Push(AVFrame* frame) {
  // The caller's frame is left empty; the stack owns the new AVFrame until Pop or Clear.
  AVFrame* kept = av_frame_alloc();
  if (!kept) return AVERROR(ENOMEM);
  av_frame_move_ref(kept, frame);
  // Only audio frames have samples and channels. Making the frame writable first keeps the
  // reversal from touching buffers that other references share. If that fails, the frame is
  // stacked without being reversed.
  if (kept->nb_samples > 0 && kept->ch_layout.nb_channels > 0 && av_frame_make_writable(kept) >= 0) {
    if (av_sample_fmt_is_planar(static_cast<AVSampleFormat>(kept->format))) {
      ReversePlanarSamples(kept);
    } else {
      ReverseInterleavedSamples(kept);
    }
  }
  if (kept->pts != AV_NOPTS_VALUE && kept->pts > maxPts) maxPts = kept->pts;
  frames_.push_back(kept);
  return 0;
}

int MCFrameStack::Pop(AVFrame* frame) {
  if (frames_.empty()) return AVERROR_EOF;
  AVFrame* top = frames_.back();
  frames_.pop_back();
  av_frame_unref(frame);
  av_frame_move_ref(frame, top);
  av_frame_free(&top);
  // Example: after pushing pts 0, 1024 and 2048, pops give 2048→0, 1024→1024 and 0→2048. Because
  // maxPts is never reset, frames from later segments, which come from earlier in the input,
  // continue the timeline upward.
  if (frame->pts != AV_NOPTS_VALUE) frame->pts = maxPts - frame->pts;
  return 0;
}

void MCFrameStack::Clear() {
  for (AVFrame*& frame : frames_) av_frame_free(&frame);
  frames_.clear();
}

void ReversePlanarSamples(AVFrame* frame) {
  const auto format = static_cast<AVSampleFormat>(frame->format);
  if (!av_sample_fmt_is_planar(format)) return;
  const AVSampleFormat packed = av_get_packed_sample_fmt(format);
  for (int c = 0; c < frame->ch_layout.nb_channels; ++c) {
    // Each channel's plane is reversed on its own; null planes are skipped.
    if (frame->extended_data[c]) ReverseSamples(frame->extended_data[c], frame->nb_samples, 1, packed);
  }
}

void ReverseInterleavedSamples(AVFrame* frame) {
  const auto format = static_cast<AVSampleFormat>(frame->format);
  if (av_sample_fmt_is_planar(format) || !frame->extended_data[0]) return;
  // Whole interleaved sample frames move, so channel order is kept: L0R0 L1R1 becomes L1R1 L0R0.
  ReverseSamples(frame->extended_data[0], frame->nb_samples, frame->ch_layout.nb_channels, format);
}

// ---------------------------------------------------------------------------------------------

int UpEndHook::StatePrepare(MCStateMachine& m) {
  // At init, stream copy is turned off so that every stream goes through decoding and stacking.
  if (m.nextStateId == kStateInit) {
    m.job.allowStreamCopy = false;
    m.job.fixTimestamps = false;
  }
  if (m.previousStateId == kStateDeCode && m.nextStateId == kStateConvert) StackFrame(m);
  if (m.nextStateId == kStateFlush && !finished) DrainAtEnd(m);
  if (m.nextStateId == kStateDeCode && doneCount == kMediaTypeCount && !finished) EmitSegment(m);
  if (m.previousStateId == kStateInit && m.nextStateId == kStateDeMux) StartSegment(m);

  if (m.previousStateId == kStateError && m.nextStateId == kStateInit) {
    name = MCUtf8ToWide(m.inputPath);
  } else if (m.previousStateId == kStateConvert && m.nextStateId == kStateEnCode &&
             m.frame->pts != AV_NOPTS_VALUE && m.encoders[m.currentType]) {
    // Output position in microseconds, scaled by the job's speed before it is compared with the
    // input duration. The countdown starts at 0 and checks for <= 0, so the first pass reports and
    // then every interval-th pass does.
    const std::int64_t t = av_rescale_q(
        m.frame->pts, m.encoders[m.currentType]->codecContext->time_base, kMicroseconds);
    if (--progressCountdown <= 0) {
      progressCountdown = m.job.progressInterval;
      converter_->ReportProgress(
          name, static_cast<std::int64_t>(static_cast<double>(t) * m.job.filterOptions.speed),
          InputDuration(m));
    }
  }
  if (!converter_->running.load()) m.Abort();
  return 0;
}

// A frame was decoded: it is kept for the segment (when it lies before the segment's end) and
// nothing is converted now.
void UpEndHook::StackFrame(MCStateMachine& m) {
  const int type = m.currentType;
  AVFrame* frame = m.frame;
  // Every decoded frame is diverted back to decoding; frames reach conversion only through
  // EmitSegment.
  m.previousStateId = kStateConvert;
  m.nextStateId = kStateDeCode;
  if (frame->pts == AV_NOPTS_VALUE || type < 0) {  // no place on the timeline
    av_frame_unref(frame);
    return;
  }
  const MCDeCoderBase* audioDecoder = m.decoders[AVMEDIA_TYPE_AUDIO].get();
  std::int64_t t = 0;
  if (type == AVMEDIA_TYPE_AUDIO) {
    // The decoder rescales audio pts to 1/sample_rate units, so audio uses that time base rather
    // than the stream's.
    t = av_rescale_q(frame->pts, AVRational{1, audioDecoder->codecContext->sample_rate}, kMicroseconds);
  } else {
    t = av_rescale_q(frame->pts, m.inputStreams[type]->time_base, kMicroseconds);
  }
  int ret = 0;
  if (t < segmentEnd) {
    if (type == AVMEDIA_TYPE_AUDIO) {
      // After a seek that is not to the input's start, the first audio frame is discarded. Its
      // time still counts toward segmentStart below.
      if (!skipFirstAudio) ret = audioFrames.Push(frame);
      skipFirstAudio = false;
    } else {
      ret = videoFrames.Push(frame);
    }
  } else if (!segmentDone[type]) {
    segmentDone[type] = true;
    ++doneCount;
  }
  av_frame_unref(frame);

  // The earliest frame kept lowers segmentStart, which becomes the next segment's end.
  if (ret >= 0 && t < segmentStart) {
    segmentStart = t;
    // What the segment will hold as raw frames.
    std::int64_t bytes = 0;
    if (const MCDeCoderBase* video = m.decoders[AVMEDIA_TYPE_VIDEO].get()) {
      AVStream* stream = m.inputStreams[AVMEDIA_TYPE_VIDEO];
      const AVRational rate =
          SanitizeFrameRate(stream, av_guess_frame_rate(m.demuxer->formatContext, stream, nullptr));
      const std::int64_t frames = av_rescale_q(segmentEnd - segmentStart, kMicroseconds, av_inv_q(rate));
      // Example: 1920×1080 at 30 fps over 5 s gives 150 frames × 6,220,800 bytes = 933,120,000
      // bytes, well under the limit.
      bytes = frames * video->codecContext->width * video->codecContext->height * 3;
    } else if (audioDecoder) {
      const AVCodecContext* audio = audioDecoder->codecContext;
      const std::int64_t samples = av_rescale_q(segmentEnd - t, kMicroseconds, AVRational{1, audio->sample_rate});
      // Example: 5 s at 48000 Hz of 4-byte samples in 2 channels gives 240000 × 4 × 2 = 1,920,000
      // bytes.
      bytes = samples * av_get_bytes_per_sample(audio->sample_fmt) * audio->ch_layout.nb_channels;
    }
    if (bytes > kMaxSegmentBytes) ret = AVERROR(ENOMEM);
  }
  if (ret < 0) {
    m.error.Set(ret, "UpEndHook::StatePrepare");
    m.previousStateId = kStateError;
    m.nextStateId = kStateEnd;
  }
}

// The input ended before every stream passed the segment's end: the decoders are drained one
// after the other, then the segment is complete.
void UpEndHook::DrainAtEnd(MCStateMachine& m) {
  // Each pass selects the next media type after flushIndex that has both a decoder and an encoder.
  // It sends that decoder an empty packet, which its SendPacket takes as end of input, then
  // decodes what is left. With video and audio, video drains first and audio second.
  if (m.previousStateId == kStateDeMux || m.previousStateId == kStateDeCode) {
    m.currentType = -1;
    for (int t = flushIndex + 1; t <= AVMEDIA_TYPE_DATA; ++t) {
      if (m.decoders[t] && m.encoders[t]) {
        m.currentType = flushIndex = t;
        av_packet_unref(m.packet);
        m.packet->stream_index = m.inputStreams[t]->index;
        break;
      }
    }
    m.previousStateId = kStateFlush;
    m.nextStateId = kStateDeCode;
  }
  // When no type is left, the segment counts as complete. Because the next state is DeCode,
  // EmitSegment runs in the same call.
  if (m.currentType == -1) doneCount = kMediaTypeCount;
}

// Hands out the stacked frames, sound first; then starts the segment before, or, at the start
// of the input, lets the encoders be drained and the file end.
void UpEndHook::EmitSegment(MCStateMachine& m) {
  // One frame per call: every audio frame, then every video frame. Each goes through conversion
  // and encoding before the machine returns to DeCode and this runs again.
  if (audioFrames.Pop(m.frame) == 0) {
    m.currentType = AVMEDIA_TYPE_AUDIO;
  } else if (videoFrames.Pop(m.frame) == 0) {
    m.currentType = AVMEDIA_TYPE_VIDEO;
  } else if (segmentEnd > m.startTime) {
    m.previousStateId = kStateInit;
    m.nextStateId = kStateDeMux;
    return;
  } else {
    m.previousStateId = kStateDeMux;
    m.nextStateId = kStateFlush;
    // Setting `finished` stops DrainAtEnd and EmitSegment from acting again while the encoders
    // drain.
    finished = true;
    return;
  }
  m.previousStateId = kStateDeCode;
  m.nextStateId = kStateConvert;
}

void UpEndHook::StartSegment(MCStateMachine& m) {
  std::int64_t end = segmentStart;
  if (end == INT64_MAX) {
    // The end of the input.
    const AVFormatContext* input = m.demuxer->formatContext;
    // The first segment ends at the input's end. For example, a duration of 60,000,000 and a start
    // time of 0 give 59,999,900 after the subtraction below.
    end = InputDuration(m) + (input->start_time != AV_NOPTS_VALUE ? input->start_time : 0);
  }
  // A frame within 100 µs of the previous segment's earliest frame is not stacked a second time.
  end -= 100;
  // segmentStart begins equal to the end, so the first frame stacked below it lowers it.
  segmentEnd = segmentStart = end;
  flushIndex = -1;
  doneCount = 0;
  for (const auto& decoder : m.decoders) {
    // Nothing decoded before the seek may carry over into this segment.
    if (decoder) decoder->Flush();
  }
  for (int t = 0; t < kMediaTypeCount; ++t) {
    // Streams with no output never need to pass the end, so they count as done from the start.
    segmentDone[t] = m.outputStreams[t] == nullptr;
    if (segmentDone[t]) ++doneCount;
  }
  if (MCImageConvertBase* video = m.videoConverter.get()) {
    // The input's own subtitles are not burnt in when playing backwards.
    video->options.embeddedSubtitlePath.clear();
    if (video->Init(m.decoders[AVMEDIA_TYPE_VIDEO]->codecContext,
                    m.encoders[AVMEDIA_TYPE_VIDEO]->codecContext, -1) < 0) {
      m.previousStateId = kStateInit;
      m.nextStateId = kStateError;
      return;
    }
  }
  for (int attempt = 0;; ++attempt) {
    skipFirstAudio = segmentEnd > 0;
    // The seek goes 5 s before the end, backwards, across all streams, so decoding has a lead-in
    // before the segment's range.
    if (m.demuxer->SeekStream(-1, segmentEnd - 5000000, false) >= 0) break;
    if (attempt + 1 == kSeekAttempts) {
      m.previousStateId = kStateInit;
      m.nextStateId = kStateError;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}
