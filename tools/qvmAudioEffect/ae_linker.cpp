/*
 * Runs the linker's life cycle. SetFormats checks and records both ends, and SetRunning(true)
 * rebuilds the whole graph from the effects' descriptions. PushFrame feeds the buffer source.
 * GetBufferedSamples and PullFrame drain the sink into a queue, from which fixed-size frames are
 * copied. consumed_, buffered_ and nextPts_ hold the cutting position between pulls. FreeGraph
 * resets them together with the graph, so each rebuild starts from an empty queue.
 * SetRunning(false) sends end of stream so that the last pulls can empty what the filters still
 * hold.
 */
#include "tools/qvmAudioEffect/ae_linker.h"

#include <algorithm>
#include <string>

#include "core/thread_locale.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
}

namespace qae {

namespace {

constexpr int kMaxChannels = 64;

// Gives the frame the layout the source was made with: the caller only names a channel
// count, and FFmpeg refuses a frame whose layout differs from its source's.
int Relabel(AVFrame* frame, const AVChannelLayout& layout) {
  // Any layout the caller's frame carried is dropped before the source's layout is copied in.
  av_channel_layout_uninit(&frame->ch_layout);
  const int ret = av_channel_layout_copy(&frame->ch_layout, &layout);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  // The old fields are still checked against each other.
  frame->channel_layout = layout.order == AV_CHANNEL_ORDER_NATIVE ? layout.u.mask : 0;
  frame->channels = layout.nb_channels;
#pragma GCC diagnostic pop
  return ret;
}

}  // namespace

AELinker::~AELinker() {
  FreeGraph();
  av_channel_layout_uninit(&inLayout_);
  av_channel_layout_uninit(&outLayout_);
}

void AELinker::FreeGraph() {
  avfilter_graph_free(&graph_);
  // The filter contexts belong to the graph and are freed with it.
  source_ = sink_ = nullptr;
  running_ = false;
  // Frames queued but never pulled are freed here.
  for (AVFrame*& f : queue_) av_frame_free(&f);
  queue_.clear();
  consumed_ = 0;
  buffered_ = 0;
}

int AELinker::AddEffect(int port, QAE::IAEEffect* effect) {
  // Every effect comes from __gnrEffect; anything else is taken over and dropped.
  std::unique_ptr<QAE::IAEEffect> owned(effect);
  auto* ours = dynamic_cast<AEEffectBase*>(effect);
  if (!ours) return AVERROR(EINVAL);
  // Ownership moves into effects_ only after the cast succeeds; on failure `owned` deletes the
  // effect through its virtual destructor.
  owned.release();
  effects_.emplace_back(ours);
  return 0;
}

int AELinker::SetFormats(int port, QAE::AESmplFmt inFormat, int inChannels, int inRate,
                         QAE::AESmplFmt outFormat, int outChannels, int outRate) {
  const AEStream in{AeToFfFormat(inFormat), inChannels, inRate};
  const AEStream out{AeToFfFormat(outFormat), outChannels, outRate};
  // Both ends are checked before either is stored. After a failure formatsSet_ is false, and
  // BuildGraph refuses until a valid call.
  for (const AEStream& s : {in, out}) {
    if (s.format == AV_SAMPLE_FMT_NONE || s.channels < 1 || s.channels > kMaxChannels ||
        s.rate < 1) {
      formatsSet_ = false;
      return AVERROR(EINVAL);
    }
  }
  in_ = in;
  out_ = out;
  av_channel_layout_uninit(&inLayout_);
  av_channel_layout_uninit(&outLayout_);
  // Counts without a standard layout get a non-native order, which switches the source arguments
  // to a bare channel count.
  av_channel_layout_default(&inLayout_, in.channels);
  av_channel_layout_default(&outLayout_, out.channels);
  formatsSet_ = true;
  return 0;
}

int AELinker::BuildGraph() {
  // Freeing first means a failed rebuild leaves no graph at all.
  FreeGraph();
  if (!formatsSet_) return AVERROR(EINVAL);
  // The description's numbers are read with strtod, which follows LC_NUMERIC.
  ScopedCNumericLocale numbers;

  AEGraphText text;
  // Each Describe advances `stream`, so FinalConversion starts from what the last effect produces.
  AEStream stream = in_;
  for (const auto& effect : effects_) {
    if (const int ret = effect->Describe(stream, text); ret < 0) return ret;
  }
  text.Append(FinalConversion(stream, out_));

  graph_ = avfilter_graph_alloc();
  if (!graph_) return AVERROR(ENOMEM);
  graph_->nb_threads = 1;  // audio filters gain nothing from a thread pool

  // Example for 44100 Hz s16 stereo:
  // "time_base=1/44100:sample_rate=44100:sample_fmt=s16:channel_layout=stereo". The 1/rate time
  // base matches the timestamps callers push.
  const std::string sourceArgs =
      "time_base=1/" + std::to_string(in_.rate) + ":sample_rate=" + std::to_string(in_.rate) +
      ":sample_fmt=" + av_get_sample_fmt_name(in_.format) +
      (inLayout_.order == AV_CHANNEL_ORDER_NATIVE ? ":channel_layout=" + LayoutText(in_.channels)
                                                  : ":channels=" + std::to_string(in_.channels));
  int ret = avfilter_graph_create_filter(&source_, avfilter_get_by_name("abuffer"), "ae_in",
                                         sourceArgs.c_str(), nullptr, graph_);
  if (ret >= 0) {
    ret = avfilter_graph_create_filter(&sink_, avfilter_get_by_name("abuffersink"), "ae_out",
                                       nullptr, nullptr, graph_);
  }
  AVFilterInOut* outputs = nullptr;
  AVFilterInOut* inputs = nullptr;
  if (ret >= 0) {
    outputs = avfilter_inout_alloc();
    inputs = avfilter_inout_alloc();
    if (outputs && inputs) {
      // To the parser, "outputs" are open pads of existing filters: the source's output feeds the
      // label "in", and the sink takes the description's last label.
      outputs->name = av_strdup("in");
      outputs->filter_ctx = source_;
      inputs->name = av_strdup(text.current().c_str());
      inputs->filter_ctx = sink_;
      if (!outputs->name || !inputs->name) ret = AVERROR(ENOMEM);
    } else {
      ret = AVERROR(ENOMEM);
    }
  }
  if (ret >= 0) {
    std::string description = text.text();
    // Every piece ends with ';'.
    description.pop_back();  // the last ';'
    ret = avfilter_graph_parse_ptr(graph_, description.c_str(), &inputs, &outputs, nullptr);
  }
  // Freed on every path, including those where the parser left some unconnected.
  avfilter_inout_free(&inputs);
  avfilter_inout_free(&outputs);
  // Configuration negotiates formats between the links; a graph that cannot be linked fails here.
  if (ret >= 0) ret = avfilter_graph_config(graph_, nullptr);
  if (ret < 0) FreeGraph();
  return ret;
}

int AELinker::SetRunning(bool running) {
  if (running) {
    const int ret = BuildGraph();
    // The linker accepts frames only when the build succeeded.
    running_ = ret >= 0;
    return ret;
  }
  // Stopping twice, or without a graph, does nothing.
  if (!running_) return 0;
  running_ = false;
  // The end of the input lets the filters hand out what they still hold.
  const int ret = av_buffersrc_add_frame(source_, nullptr);
  return ret < 0 ? ret : 0;
}

int AELinker::PushFrame(int port, AVFrame* frame) {
  if (!running_ || !frame) return AVERROR(EINVAL);
  // Samples in another format or count than the source's would be read past their buffer.
  if (frame->format != in_.format || frame->ch_layout.nb_channels != in_.channels ||
      frame->sample_rate != in_.rate || frame->nb_samples < 0) {
    return AVERROR(EINVAL);
  }
  AVFrame* copy = av_frame_alloc();
  if (!copy) return AVERROR(ENOMEM);
  // A reference shares the caller's buffers, so the caller's frame stays its own.
  int ret = av_frame_ref(copy, frame);
  if (ret >= 0) ret = Relabel(copy, inLayout_);
  // Without flags the source takes over the reference and leaves `copy` empty, so freeing it below
  // frees only the shell. On an earlier failure, the free drops the reference.
  if (ret >= 0) ret = av_buffersrc_add_frame_flags(source_, copy, 0);
  av_frame_free(&copy);
  return ret < 0 ? ret : 0;
}

void AELinker::TakeFromSink() {
  if (!sink_) return;
  for (;;) {
    AVFrame* frame = av_frame_alloc();
    if (!frame) return;
    // A negative result means more input is needed or the end was reached; either way the sink is
    // drained for now.
    if (av_buffersink_get_frame(sink_, frame) < 0) {
      av_frame_free(&frame);
      return;
    }
    // The last filter fixes the format; anything else cannot be cut into output frames.
    if (frame->nb_samples <= 0 || frame->format != out_.format ||
        frame->ch_layout.nb_channels != out_.channels) {
      av_frame_free(&frame);
      continue;
    }
    buffered_ += frame->nb_samples;
    queue_.push_back(frame);
  }
}

int AELinker::GetBufferedSamples() {
  TakeFromSink();
  // Capped, because the queue count is 64-bit and the interface returns an int.
  return static_cast<int>(std::min<std::int64_t>(buffered_, INT32_MAX));
}

AVFrame* AELinker::PullFrame(int samples, bool final) {
  TakeFromSink();
  // Without `final`, a frame is handed out only once all of its samples are queued. With `final`,
  // any remainder is handed out, and an empty queue gives null.
  if (samples <= 0 || buffered_ == 0 || (!final && buffered_ < samples)) return nullptr;

  AVFrame* out = av_frame_alloc();
  if (!out) return nullptr;
  out->format = out_.format;
  out->sample_rate = out_.rate;
  out->nb_samples = samples;
  if (av_channel_layout_copy(&out->ch_layout, &outLayout_) < 0 || av_frame_get_buffer(out, 0) < 0) {
    av_frame_free(&out);
    return nullptr;
  }
  const AVFrame* oldest = queue_.front();
  // The timestamp comes from the oldest frame, rescaled from the sink's time base to 1/(output
  // rate), plus the samples already taken from it. Example: sink base 1/48000, pts 48000, 480
  // consumed gives 48480.
  if (oldest->pts != AV_NOPTS_VALUE) {
    nextPts_ = av_rescale_q(oldest->pts, av_buffersink_get_time_base(sink_),
                            AVRational{1, out_.rate}) +
               consumed_;
  }
  out->pts = nextPts_;

  int written = 0;
  while (written < samples && !queue_.empty()) {
    AVFrame* frame = queue_.front();
    const int n = std::min(samples - written, frame->nb_samples - consumed_);
    // A request may span frames. Example: for 1024 samples, when the oldest frame has 600 left,
    // 600 come from it and 424 from the next.
    av_samples_copy(out->extended_data, frame->extended_data, written, consumed_, n,
                    out_.channels, out_.format);
    written += n;
    consumed_ += n;
    buffered_ -= n;
    if (consumed_ == frame->nb_samples) {
      av_frame_free(&frame);
      queue_.pop_front();
      consumed_ = 0;
    }
  }
  if (written < samples) {
    // Reached only with `final`; the tail is filled with silence up to the requested size.
    av_samples_set_silence(out->extended_data, written, samples - written, out_.channels,
                           out_.format);
  }
  // Advances the timeline, so a following frame without timestamps continues from here.
  nextPts_ += samples;
  return out;
}

}  // namespace qae
