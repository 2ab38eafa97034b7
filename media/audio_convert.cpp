/*
 * Builds and runs the audio step of a conversion. MakeAudioConvertOptions turns the job's filter
 * options into an effect list; MakeAudioConverter makes an MCAudioConvertBase and calls Init,
 * which records the decoder's and encoder's formats and calls ConfigureFilter. ConfigureFilter
 * builds a fresh MCAudioFilter from the list and starts it only once the input format is known.
 * SendFrameConvert rebuilds the chain when a frame's format differs or the chain is stopped, keeps
 * nextTimestamp, may insert silence, and pushes the frame; GetFrameConvert pulls encoder-sized
 * frames. Flush stops the chain so that GetFrameConvert drains it, padding the last frame.
 */
#include "media/audio_convert.h"

#include <bit>

#include "tools/qvmAudioEffect/qvmAudioEffect.h"

namespace {

// Error sources recorded with each failure, one per method.
constexpr const char* kInit = "MCAudioConvertBase::Init";
constexpr const char* kConfigure = "MCAudioConvertBase::ConfigureFilter";
constexpr const char* kSend = "MCAudioConvertBase::SendFrameConvert";
constexpr const char* kGet = "MCAudioConvertBase::GetFrameConvert";
// More input channels than this get a down-mix effect in ConfigureFilter.
constexpr int kDownmixChannels = 8;
// Used when the encoder reports no frame size, e.g. frame_size 0 gives 2048.
constexpr int kDefaultFrameSize = 2048;

// The layout's channel mask when it names exactly its channels, else 0.
std::uint64_t KnownLayout(const AVChannelLayout& layout) {
  // Only a native-order mask can be checked. A two-bit stereo mask with nb_channels 2 is kept; the
  // same mask with nb_channels 3 gives 0.
  if (layout.order != AV_CHANNEL_ORDER_NATIVE || layout.nb_channels <= 0) return 0;
  return std::popcount(layout.u.mask) == layout.nb_channels ? layout.u.mask : 0;
}

template <typename Fill>
QAE::IAEArg* NewArg(Fill fill) {
  // When the library gives no argument set, fill is skipped and null is returned.
  QAE::IAEArg* arg = QAE::__gnrArg();
  if (arg) fill(*arg);
  return arg;
}

// End minus start, held within 64 bits: the end's default is the largest value.
std::int64_t MixLength(std::int64_t start, std::int64_t end) {
  std::int64_t length = 0;
  // True on overflow: with start -10 and the default end, the difference exceeds 64 bits, so the
  // largest value is returned.
  if (__builtin_sub_overflow(end, start, &length)) {
    return end > start ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  }
  return length;
}

}  // namespace

MCAudioConvertOptions MakeAudioConvertOptions(const MCVideoFilterOptions& o) {
  MCAudioConvertOptions options;
  options.backgroundAudioPath = o.backgroundAudioPath;
  options.speed = o.speed;
  options.backgroundAudioStart = o.backgroundAudioStart;
  options.backgroundAudioEnd = o.backgroundAudioEnd;
  options.volume = o.volume;
  options.backgroundAudioVolume = o.backgroundAudioVolume;
  options.effects = o.audioEffects;
  // Caller-given effects come first. Speed is added only when the list has none yet, while volume
  // is added whenever it differs from 1.
  if (o.speed != 1.0 && !options.effects.Contains(kEffectSpeed)) {
    options.effects.Append(kEffectSpeed, NewArg([&](QAE::IAEArg& a) {
                             a.SetFloat("sox_ratio", static_cast<float>(o.speed));
                           }));
  }
  if (o.volume != 1.0) {
    options.effects.Append(kEffectVolume, NewArg([&](QAE::IAEArg& a) {
                             a.SetFloat("volume_ratio", static_cast<float>(o.volume));
                           }));
  }
  if (!o.backgroundAudioPath.empty()) {
    options.effects.Append(kEffectMix, NewArg([&](QAE::IAEArg& a) {
                             a.SetBool("mix_repeat", true);
                             a.SetString("mix_file_name", o.backgroundAudioPath.c_str());
                             a.SetInt64("mix_start", o.backgroundAudioStart);
                             // With the default end and start 0, the length is the largest 64-bit
                             // value.
                             a.SetInt64("mix_nmb", MixLength(o.backgroundAudioStart, o.backgroundAudioEnd));
                             // Volumes become percent: a background volume of 0.5 gives
                             // mix_volume_dst 50, against mix_volume_src 100.
                             a.SetInt("mix_volume_dst", static_cast<int>(o.backgroundAudioVolume * 100));
                             a.SetInt("mix_volume_src", 100);
                           }));
  }
  return options;
}

std::unique_ptr<MCAudioConvertBase> MakeAudioConverter(const MCAudioConvertOptions& options,
                                                       const AVCodecContext* decoder,
                                                       const AVCodecContext* encoder,
                                                       bool fillGaps, int& result) {
  auto converter = std::make_unique<MCAudioConvertBase>(options);
  // Passing -1 keeps nextTimestamp as Init finds it. fillGaps is set after Init, because only
  // SendFrameConvert reads it.
  result = converter->Init(decoder, encoder, -1);
  converter->fillGaps = fillGaps;
  return converter;
}

MCAudioFilter::MCAudioFilter() : linker(QAE::__gnrLinkerFfmpeg()) {}

MCAudioFilter::~MCAudioFilter() { QAE::__releaseLinker(&linker); }

MCAudioConvertBase::MCAudioConvertBase(const MCAudioConvertOptions& options)
    : options(options), filter(std::make_shared<MCAudioFilter>()) {}

bool MCAudioConvertBase::InputKnown() const {
  // The input counts as known only once a decoder or a frame has given a format, a channel count
  // and a rate.
  return inputSampleFormat >= 0 && inputChannels > 0 && inputSampleRate > 0;
}

int MCAudioConvertBase::Init(const AVCodecContext* decoder, const AVCodecContext* encoder,
                             std::int64_t startTimestamp) {
  if (!decoder || !encoder) {
    error.Set(AVERROR(EINVAL), kInit);
    return AVERROR(EINVAL);
  }
  // Some decoders settle their format only with the first frame; then the chain is built
  // when that frame comes.
  inputSampleFormat = decoder->sample_fmt;
  inputChannelLayout = KnownLayout(decoder->ch_layout);
  inputChannels = decoder->ch_layout.nb_channels;
  const int rate = decoder->sample_rate;
  // On a repeated Init, nextTimestamp moves from the old base to the new rate: 44100 at 1/44100
  // becomes 48000 at 1/48000.
  if (timestampBase.num > 0 && timestampBase.den > 0 && rate > 0) {
    nextTimestamp = av_rescale_q(nextTimestamp, timestampBase, AVRational{1, rate});
  }
  if (startTimestamp != -1) nextTimestamp = startTimestamp;
  inputSampleRate = rate;
  if (rate > 0) timestampBase = AVRational{1, rate};

  outputSampleFormat = encoder->sample_fmt;
  outputChannelLayout = KnownLayout(encoder->ch_layout);
  outputChannels = encoder->ch_layout.nb_channels;
  outputSampleRate = encoder->sample_rate;
  // A frame size of 0 or less from the encoder falls back to the default.
  frameSize = encoder->frame_size > 0 ? encoder->frame_size : kDefaultFrameSize;
  return ConfigureFilter(options);
}

// options is taken by value, so the down-mix prepended below changes only this call's copy, and
// the stored options do not gain another down-mix on each reconfiguration.
int MCAudioConvertBase::ConfigureFilter(MCAudioConvertOptions chainOptions) {
  if (inputChannels > kDownmixChannels) {
    // The down-mix comes first, so that every other effect works on at most eight channels.
    chainOptions.effects.Prepend(kEffectFormat, NewArg([](QAE::IAEArg& a) {
                                   a.SetInt("chnl_out", kDownmixChannels);
                                   a.SetInt("smplr_out", -1);
                                   a.SetInt("fmt_out", -1);
                                 }));
  }
  // The old chain, with whatever it still buffers, goes with its last owner.
  filter = std::make_shared<MCAudioFilter>();
  if (!filter->linker) {
    error.Set(AVERROR(ENOMEM), kConfigure);
    return AVERROR(ENOMEM);
  }
  for (const MCAudioEffectList::Entry& entry : chainOptions.effects) {
    QAE::IAEEffect* effect = QAE::__gnrEffect(static_cast<QAE::AEEffectType>(entry.type));
    if (!effect) continue;  // a type the library does not know is left out
    effect->GetArg()->CopyFrom(entry.arg);
    // Only effects the linker accepted are recorded, in their order.
    if (filter->linker->AddEffect(0, effect) == 0) filter->effects.push_back(entry.type);
  }
  // With the input still unknown, the chain has effects but no formats and stays stopped. Because
  // running is false, the next SendFrameConvert rebuilds it.
  if (!InputKnown()) return 0;

  const int formats = filter->linker->SetFormats(
      0, QAE::__FffmtToAefmt(inputSampleFormat), inputChannels, inputSampleRate,
      QAE::__FffmtToAefmt(outputSampleFormat), outputChannels, outputSampleRate);
  filter->frameSize = frameSize;
  // Formats that do not set, or a start that fails, leave running false.
  if (formats != 0 || filter->linker->SetRunning(true) != 0) {
    error.Set(AVERROR(EIO), kConfigure);
    return AVERROR(EIO);
  }
  filter->running = true;
  return 0;
}

int MCAudioConvertBase::FillGap(const AVFrame* frame) {
  const std::int64_t gap = frame->pts - nextTimestamp;
  // Up to a tenth of a second is absorbed by re-stamping.
  if (gap <= 0 || gap * 10 <= inputSampleRate || gap >= INT32_MAX) return 0;
  AVFrame* silence = av_frame_alloc();
  if (!silence) return AVERROR(ENOMEM);
  silence->format = inputSampleFormat;
  silence->sample_rate = inputSampleRate;
  silence->nb_samples = static_cast<int>(gap);
  silence->pts = nextTimestamp;
  // The silence takes the layout of the frame that follows it.
  int ret = av_channel_layout_copy(&silence->ch_layout, &frame->ch_layout);
  if (ret >= 0) ret = av_frame_get_buffer(silence, 0);
  if (ret >= 0) {
    ret = av_samples_set_silence(silence->extended_data, 0, silence->nb_samples, inputChannels,
                                 static_cast<AVSampleFormat>(inputSampleFormat));
  }
  if (ret >= 0) {
    // nextTimestamp moves past the silence before the push, so the next frame is stamped right
    // after it.
    nextTimestamp += gap;
    ret = filter->linker->PushFrame(0, silence);
  }
  // This function's reference is freed whether or not the push succeeded.
  av_frame_free(&silence);
  return ret;
}

int MCAudioConvertBase::SendFrameConvert(AVFrame* frame) {
  int ret = 0;
  // An invalid frame gives EINVAL; every later step is skipped and the error is recorded at the
  // end.
  if (!frame || frame->sample_rate <= 0 || frame->ch_layout.nb_channels <= 0) {
    ret = AVERROR(EINVAL);
  } else {
    const std::uint64_t layout = KnownLayout(frame->ch_layout);
    const int channels = frame->ch_layout.nb_channels;
    // The frame's own format decides: a decoder may settle it only with its first frame,
    // and samples read in another format than they have run past their buffer.
    if (layout != inputChannelLayout || channels != inputChannels ||
        frame->sample_rate != inputSampleRate || frame->format != inputSampleFormat ||
        !filter->running) {
      inputChannelLayout = layout;
      inputChannels = channels;
      if (inputSampleRate > 0) {
        // The rate changes after the timestamp is converted: 2048 at 1/44100 becomes 2229 at
        // 1/48000.
        nextTimestamp = av_rescale_q(nextTimestamp, AVRational{1, inputSampleRate},
                                     AVRational{1, frame->sample_rate});
      }
      inputSampleRate = frame->sample_rate;
      timestampBase = AVRational{1, inputSampleRate};
      inputSampleFormat = frame->format;
      ret = ConfigureFilter(options);
    }
  }
  if (ret >= 0 && fillGaps) {
    if (frame->pts != AV_NOPTS_VALUE) ret = FillGap(frame);
    if (ret >= 0) {
      // The output timeline is continuous: small gaps and overlaps are absorbed.
      frame->pts = nextTimestamp;
      // nextTimestamp now points just past this frame's samples.
      nextTimestamp += frame->nb_samples;
    }
  } else if (ret >= 0) {
    // Without gap filling, the frame's own pts leads; a frame without a pts continues from
    // nextTimestamp.
    nextTimestamp = (frame->pts != AV_NOPTS_VALUE ? frame->pts : nextTimestamp) + frame->nb_samples;
  }
  if (ret >= 0) ret = filter->linker->PushFrame(0, frame);
  // EAGAIN and EOF are flow signals and are not recorded as errors.
  if (ret < 0 && ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) error.Set(ret, kSend);
  return ret;
}

int MCAudioConvertBase::GetFrameConvert(AVFrame* frame) {
  // The caller's frame is emptied first, so it holds nothing on every early return.
  av_frame_unref(frame);
  QAE::IAELinkerFfmpeg* linker = filter->linker;
  const int available = linker->GetBufferedSamples();
  AVFrame* pulled = nullptr;
  if (filter->running) {
    // Exactly one frame's worth is not yet enough: the chain may still change it.
    if (available <= frameSize) return AVERROR(EAGAIN);
    // With frameSize 1024, 1024 buffered samples give EAGAIN, while 1025 pull 1024.
    pulled = linker->PullFrame(frameSize, false);
  } else {
    if (available <= 0) return AVERROR_EOF;
    // The true flag is passed only while stopped, when the last frame may be short.
    pulled = linker->PullFrame(frameSize, true);
    if (pulled && pulled->nb_samples < frameSize) {
      // The last frame is a full one, but only where its buffer holds a full frame.
      const int bytes = av_get_bytes_per_sample(static_cast<AVSampleFormat>(pulled->format));
      // Packed formats keep all channels in one buffer, so the size needed is multiplied by the
      // channel count; a planar plane holds one channel. Packed 16-bit stereo with frameSize 1024
      // needs 4096 bytes.
      const int planes = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(pulled->format))
                             ? 1
                             : pulled->ch_layout.nb_channels;
      if (pulled->linesize[0] >= static_cast<std::int64_t>(frameSize) * bytes * planes) {
        av_samples_set_silence(pulled->extended_data, pulled->nb_samples,
                               frameSize - pulled->nb_samples, pulled->ch_layout.nb_channels,
                               static_cast<AVSampleFormat>(pulled->format));
        pulled->nb_samples = frameSize;
      }
    }
  }
  if (!pulled) {
    error.Set(AVERROR(EIO), kGet);
    return AVERROR(EIO);
  }
  // The caller's frame takes its own reference before the pulled frame is freed.
  const int ret = av_frame_ref(frame, pulled);
  av_frame_free(&pulled);
  if (ret < 0) error.Set(ret, kGet);
  return ret;
}

int MCAudioConvertBase::Flush() {
  // Clearing running makes the next SendFrameConvert rebuild the chain.
  filter->running = false;
  return filter->linker->SetRunning(false);
}
