/*
 * Turns each effect's arguments into filter-graph text. Each Describe reads its argument set and
 * appends filters to an AEGraphText chain. It then updates the AEStream it was given to what flows
 * after those filters, so the next effect starts from the converted format. ConversionFilters is
 * the shared step that emits pan and aformat. MixEffect also probes its file and builds a side
 * branch, which amix joins back into the chain. AEGraphText names each link ae0, ae1, … so the
 * pieces connect by label. The format functions map between the library's sample-format numbers
 * and FFmpeg's by position in kFormats.
 */
#include "tools/qvmAudioEffect/ae_effects.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/neutral_text.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
}

namespace qae {

namespace {

// The library's sample formats in the order of QAE::AESmplFmt.
constexpr AVSampleFormat kFormats[] = {
    AV_SAMPLE_FMT_U8,  AV_SAMPLE_FMT_S16,  AV_SAMPLE_FMT_S32,  AV_SAMPLE_FMT_FLT,
    AV_SAMPLE_FMT_DBL, AV_SAMPLE_FMT_S64,  AV_SAMPLE_FMT_U8P,  AV_SAMPLE_FMT_S16P,
    AV_SAMPLE_FMT_S32P, AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_DBLP, AV_SAMPLE_FMT_S64P};

// A mix length beyond this (about 31 years) means "to the end".
constexpr std::int64_t kUnlimitedMicroseconds = 1'000'000'000'000'000;

// A count FFmpeg has no default layout for comes back in a non-native order, meaning the channels
// have no positions.
bool HasStandardLayout(int channels) {
  AVChannelLayout layout{};
  av_channel_layout_default(&layout, channels);
  const bool native = layout.order == AV_CHANNEL_ORDER_NATIVE;
  av_channel_layout_uninit(&layout);
  return native;
}

// Mixes channels that have no known positions: with fewer outputs, input i goes to output
// i mod n and each output averages what it gets; with more, the inputs repeat in turn.
std::string PanFilter(int inChannels, int outChannels) {
  // Example with 5 inputs and 2 outputs: output 0 takes c0, c2 and c4 at gain 1/3 each, and output
  // 1 takes c1 and c3 at 0.5. With 2 inputs and 3 outputs, c2 repeats c0.
  std::string text = "pan=" + LayoutText(outChannels);
  for (int o = 0; o < outChannels; ++o) {
    std::vector<int> sources;
    if (inChannels >= outChannels) {
      for (int i = o; i < inChannels; i += outChannels) sources.push_back(i);
    } else {
      sources.push_back(o % inChannels);
    }
    text += "|c" + std::to_string(o) + "=";
    const std::string gain = NeutralNumberText(1.0 / static_cast<double>(sources.size()));
    for (std::size_t k = 0; k < sources.size(); ++k) {
      if (k) text += "+";
      // A lone source gets no gain factor, so it passes through unscaled.
      if (sources.size() > 1) text += gain + "*";
      text += "c" + std::to_string(sources[k]);
    }
  }
  return text;
}

// "aformat" fixing what is known of the target.
std::string FormatFilter(const AEStream& target) {
  std::string args;
  // Arguments after the first are joined with ':'.
  auto add = [&args](const std::string& arg) { args += (args.empty() ? "" : ":") + arg; };
  if (target.format != AV_SAMPLE_FMT_NONE) {
    add(std::string("sample_fmts=") + av_get_sample_fmt_name(target.format));
  }
  if (target.rate > 0) add("sample_rates=" + std::to_string(target.rate));
  if (target.channels > 0) add("channel_layouts=" + LayoutText(target.channels));
  // If nothing of the target is known, the result is a bare "aformat=" with no constraints.
  return "aformat=" + args;
}

// Conversion filters from one stream to another, comma-separated; empty when they agree.
std::string ConversionFilters(AEStream& stream, AEStream target) {
  // A target without a format keeps the stream's, so a missing format alone never causes a
  // conversion.
  if (target.format == AV_SAMPLE_FMT_NONE) target.format = stream.format;
  std::string filters;
  // When both counts have standard layouts, aformat's channel_layouts below is enough, because the
  // resampler can mix positioned channels.
  if (target.channels != stream.channels &&
      !(HasStandardLayout(stream.channels) && HasStandardLayout(target.channels))) {
    // FFmpeg's resampler mixes only channels whose positions it knows.
    filters = PanFilter(stream.channels, target.channels) + ",";
  }
  if (target.channels != stream.channels || target.rate != stream.rate ||
      target.format != stream.format) {
    filters += FormatFilter(target);
  } else if (!filters.empty()) {
    filters.pop_back();
  }
  // Later effects and the final conversion start from what this step produces.
  stream = target;
  return filters;
}

// Format, channel count and rate of a file's main audio stream.
int ProbeAudio(const std::string& path, AEStream& stream) {
  AVFormatContext* context = nullptr;
  int ret = avformat_open_input(&context, path.c_str(), nullptr, nullptr);
  if (ret < 0) return ret;
  ret = avformat_find_stream_info(context, nullptr);
  if (ret >= 0) {
    // On success this returns the stream index, which is then replaced by 0 or an error.
    ret = av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (ret >= 0) {
      const AVCodecParameters* par = context->streams[ret]->codecpar;
      stream.format = static_cast<AVSampleFormat>(par->format);
      stream.channels = par->ch_layout.nb_channels;
      stream.rate = par->sample_rate;
      // A stream without a channel count or rate cannot be converted, so it counts as unreadable.
      ret = (stream.channels > 0 && stream.rate > 0) ? 0 : AVERROR_INVALIDDATA;
    }
  }
  // The context is closed on every path once it has been opened.
  avformat_close_input(&context);
  return ret;
}

class FormatEffect final : public AEEffectBase {
 public:
  int Describe(AEStream& stream, AEGraphText& graph) const override {
    AEStream target = stream;
    const std::int64_t channels = arg_.Integer("chnl_out").value_or(0);
    // 64 with FFmpeg's 8 data pointers, the same cap the linker applies in SetFormats.
    if (channels > AV_NUM_DATA_POINTERS * 8) return AVERROR(EINVAL);
    if (channels > 0) target.channels = static_cast<int>(channels);
    const std::int64_t rate = arg_.Integer("smplr_out").value_or(-1);
    // A larger rate would not fit the int field.
    if (rate > INT32_MAX) return AVERROR(EINVAL);
    if (rate > 0) target.rate = static_cast<int>(rate);
    const std::int64_t format = arg_.Integer("fmt_out").value_or(QAE::AE_SMPL_FMT_NONE);
    if (format != QAE::AE_SMPL_FMT_NONE) {
      // An unknown format number is rejected; only -1 keeps the stream's format.
      target.format = AeToFfFormat(static_cast<int>(format));
      if (target.format == AV_SAMPLE_FMT_NONE) return AVERROR(EINVAL);
    }
    const std::string filters = ConversionFilters(stream, target);
    if (!filters.empty()) graph.Append(filters);
    return 0;
  }
};

class TempoEffect final : public AEEffectBase {
 public:
  int Describe(AEStream& stream, AEGraphText& graph) const override {
    // Example ratio 5: the loops append 2 and 2 and leave 1.25, so 2·2·1.25 = 5. Ratio 0.2 appends
    // 0.5 and 0.5 and leaves 0.8.
    double ratio = arg_.Number("sox_ratio").value_or(1.0);
    if (!std::isfinite(ratio) || ratio <= 0) return AVERROR(EINVAL);
    // "atempo" blends samples only between 0.5 and 2; beyond, it skips them. Larger changes
    // are made in steps.
    while (ratio > 2.0) {
      graph.Append("atempo=tempo=2");
      ratio /= 2.0;
    }
    while (ratio < 0.5) {
      graph.Append("atempo=tempo=0.5");
      ratio /= 0.5;
    }
    // A remainder within 1e-9 of 1 adds no filter. Tempo leaves the stream's format untouched.
    if (std::fabs(ratio - 1.0) > 1e-9) graph.Append("atempo=tempo=" + NeutralNumberText(ratio));
    return 0;
  }
};

class VolumeEffect final : public AEEffectBase {
 public:
  int Describe(AEStream& stream, AEGraphText& graph) const override {
    const double ratio = arg_.Number("volume_ratio").value_or(1.0);
    // Zero or negative ratios are passed to the filter unchanged; only NaN and infinity are
    // refused.
    if (!std::isfinite(ratio)) return AVERROR(EINVAL);
    if (ratio != 1.0) graph.Append("volume=volume=" + NeutralNumberText(ratio));
    return 0;
  }
};

class MixEffect final : public AEEffectBase {
 public:
  int Describe(AEStream& stream, AEGraphText& graph) const override {
    const std::string path = arg_.Text("mix_file_name").value_or("");
    if (path.empty()) return AVERROR(EINVAL);
    // The default INT64_MAX falls above kUnlimitedMicroseconds, so no atrim is added.
    const std::int64_t length = arg_.Integer("mix_nmb").value_or(INT64_MAX);
    if (length <= 0) return 0;  // nothing to mix
    const std::int64_t start = std::max<std::int64_t>(0, arg_.Integer("mix_start").value_or(0));
    // Read as a number, so a bool or any nonzero int turns looping on.
    const bool repeat = arg_.Number("mix_repeat").value_or(0) != 0;
    // Percent to factor: the default 100 gives 1.0, and 50 gives 0.5.
    const double fileVolume = arg_.Number("mix_volume_dst").value_or(100) / 100.0;
    const double soundVolume = arg_.Number("mix_volume_src").value_or(100) / 100.0;
    if (!std::isfinite(fileVolume) || !std::isfinite(soundVolume)) return AVERROR(EINVAL);

    AEStream file;
    if (const int ret = ProbeAudio(path, file); ret < 0) return ret;
    std::string branch = "amovie=filename=" + EscapeFilterGraphValue(path) +
                         ":loop=" + (repeat ? "0" : "1");
    // The probed file is converted to the main stream at this point of the chain, so amix receives
    // two matching inputs. Only `file` changes; `stream` does not.
    const std::string conversion = ConversionFilters(file, stream);
    if (!conversion.empty()) branch += "," + conversion;
    if (fileVolume != 1.0) branch += ",volume=volume=" + NeutralNumberText(fileVolume);
    // Example: a start of 1'500'000 µs at 48000 Hz gives av_rescale(1'500'000, 48000, 1'000'000) =
    // 72000 samples of leading silence. The cap keeps the product within av_rescale's range.
    const std::int64_t startSamples = av_rescale(std::min(start, kUnlimitedMicroseconds),
                                                 stream.rate, 1000000);
    if (startSamples > 0) branch += ",adelay=delays=" + std::to_string(startSamples) + "S:all=1";
    if (length < kUnlimitedMicroseconds) {
      // atrim counts from the branch's first sample, delay included. Example: 72000 plus 2 s at
      // 48000 (96000) gives end_sample=168000.
      branch += ",atrim=end_sample=" +
                std::to_string(startSamples + av_rescale(length, stream.rate, 1000000));
    }
    // The branch gets its own label; the main chain's current label stays where it was.
    const std::string fileLabel = graph.Branch(branch);
    if (soundVolume != 1.0) graph.Append("volume=volume=" + NeutralNumberText(soundVolume));
    // The sound decides the length; the file only adds to it, at its own volume.
    graph.Join(fileLabel, "amix=inputs=2:duration=first:dropout_transition=0:normalize=0");
    return 0;
  }
};

}  // namespace

void AEGraphText::Append(const std::string& filter) {
  const std::string next = NewLabel();
  // Example: the first call on a new graph writes "[in]filter[ae0];".
  text_ += "[" + current_ + "]" + filter + "[" + next + "];";
  current_ = next;
}

std::string AEGraphText::Branch(const std::string& filters) {
  const std::string label = NewLabel();
  // The filters must start with a source such as amovie, because no input label is written.
  text_ += filters + "[" + label + "];";
  return label;
}

void AEGraphText::Join(const std::string& sideLabel, const std::string& filter) {
  const std::string next = NewLabel();
  text_ += "[" + current_ + "][" + sideLabel + "]" + filter + "[" + next + "];";
  current_ = next;
}

// Labels are numbered per graph, so they never repeat within one description.
std::string AEGraphText::NewLabel() { return "ae" + std::to_string(counter_++); }

std::string LayoutText(int channels) {
  AVChannelLayout layout{};
  av_channel_layout_default(&layout, channels);
  std::string text;
  if (layout.order == AV_CHANNEL_ORDER_NATIVE) {
    char name[64] = {};
    // A zero or negative result from describing leaves the text empty, and the "<n>c" form is used
    // instead.
    if (av_channel_layout_describe(&layout, name, sizeof name) > 0) text = name;
  }
  av_channel_layout_uninit(&layout);
  return text.empty() ? std::to_string(channels) + "c" : text;
}

std::string FinalConversion(AEStream& stream, const AEStream& target) {
  const std::string filters = ConversionFilters(stream, target);
  // An empty conversion still yields an aformat for the full target, so the last filter always
  // pins the output format the sink is checked against.
  return filters.empty() ? FormatFilter(target) : filters;
}

AVSampleFormat AeToFfFormat(int aeFormat) {
  // -1 and any number past the table give NONE.
  if (aeFormat < 0 || aeFormat >= static_cast<int>(std::size(kFormats))) return AV_SAMPLE_FMT_NONE;
  return kFormats[aeFormat];
}

int FfToAeFormat(int ffFormat) {
  // The first position holding the format wins; FFmpeg formats absent from the table give -1.
  for (std::size_t i = 0; i < std::size(kFormats); ++i) {
    if (kFormats[i] == ffFormat) return static_cast<int>(i);
  }
  return QAE::AE_SMPL_FMT_NONE;
}

std::unique_ptr<AEEffectBase> MakeEffect(int type) {
  // The type numbers are not contiguous (0, 2, 5, 6); every other value gives null.
  switch (type) {
    case QAE::AE_EFFECT_FORMAT:
      return std::make_unique<FormatEffect>();
    case QAE::AE_EFFECT_MIX:
      return std::make_unique<MixEffect>();
    case QAE::AE_EFFECT_TEMPO:
      return std::make_unique<TempoEffect>();
    case QAE::AE_EFFECT_VOLUME:
      return std::make_unique<VolumeEffect>();
    default:
      return nullptr;
  }
}

}  // namespace qae
