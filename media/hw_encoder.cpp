/*
 * Opens video encoders hardware-first. InitEnCoder asks GetHwEncoderNames for the codec's hardware
 * encoders and tries them in the order given, and the first one that opens becomes codecContext.
 * Before each attempt the x264-style options are put into that vendor's terms by MapHwOptions,
 * using the preset table. Each attempt starts from options saved by SaveOptions and restored from
 * savedOptions. When no candidate opens, or the stream is not video or has no candidates,
 * MCEnCoderBase::InitEnCoder runs with the caller's options.
 */
#include "media/hw_encoder.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "media/stream_choice.h"

namespace {

// The two fastest x264 presets map to NVENC's lossless presets, as they always have.
const MCHwPresetRow kPresets[] = {
    {"ultrafast", "1", "veryfast", "losslesshp", "speed"},
    {"superfast", "1", "veryfast", "lossless", "speed"},
    {"veryfast", "1", "veryfast", "fast", "speed"},
    {"faster", "2", "faster", "fast", "speed"},
    {"fast", "2", "fast", "fast", "speed"},
    {"medium", "2", "medium", "medium", "balanced"},
    {"slow", "5", "slow", "medium", "balanced"},
    {"slower", "8", "slower", "medium", "balanced"},
    {"veryslow", "16", "veryslow", "slow", "quality"},
    {"placebo", "16", "veryslow", "slow", "quality"},
};

bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// The match is exact and case-sensitive. An unknown preset gives null, so no refs is added and the
// preset passes through unchanged.
const MCHwPresetRow* FindPreset(const std::string& name) {
  for (const MCHwPresetRow& row : kPresets) {
    if (name == row.x264) return &row;
  }
  return nullptr;
}

}  // namespace

std::span<const MCHwPresetRow> MCHwPresetTable() { return kPresets; }

MCEnCoderHw::~MCEnCoderHw() = default;

void MCEnCoderHw::MapHwOptions(AVCodecContext* context, AVDictionary** options) {
  if (!context || !options) return;
  const std::string_view name = (context->codec && context->codec->name) ? context->codec->name : "";
  const bool qsv = EndsWith(name, "qsv");
  const bool nvenc = !qsv && EndsWith(name, "nvenc");

  const AVDictionaryEntry* presetEntry = av_dict_get(*options, "preset", nullptr, 0);
  const std::string preset = presetEntry ? presetEntry->value : "";
  const AVDictionaryEntry* crfEntry = av_dict_get(*options, "crf", nullptr, 0);
  const bool crfGiven = crfEntry != nullptr;
  // atoi gives 0 for text that is not a number. "crf" is always removed from the options; its
  // value reaches the encoder only through the context's quality fields below.
  const int crf = crfGiven ? std::atoi(crfEntry->value) : 0;
  if (crfGiven) av_dict_set(options, "crf", nullptr, 0);

  const MCHwPresetRow* row = presetEntry ? FindPreset(preset) : nullptr;
  // Every vendor gets refs from the row; for example, "slow" sets refs 5. NVENC removes it again
  // further down.
  if (row) av_dict_set(options, "refs", row->refs, 0);

  if (qsv) {
    if (row) av_dict_set(options, "preset", row->qsv, 0);
    if (crfGiven) {
      context->global_quality = crf;
      context->flags &= ~AV_CODEC_FLAG_QSCALE;
    }
    return;
  }
  // An NVENC or AMF name takes its own column; for example, "ultrafast" gives "losslesshp" on
  // NVENC and "speed" on AMF.
  if (row) av_dict_set(options, "preset", nvenc ? row->nvenc : row->amf, 0);
  if (crfGiven) {
    context->flags |= AV_CODEC_FLAG_QSCALE;
    // For example, crf 23 gives a qscale range of 21 to 26. Quick Sync instead puts 23 in
    // global_quality with qscale off.
    context->qmin = crf - 2;
    context->qmax = crf + 3;
  }
  if (nvenc) {
    // NVENC never receives refs or tune, even the refs set from the row above.
    av_dict_set(options, "refs", nullptr, 0);
    av_dict_set(options, "tune", nullptr, 0);
  }
}

int MCEnCoderHw::InitEnCoder(const AVCodecParameters* parameters, AVRational timeBase,
                             AVDictionary** options, const AVCodecContext* decoderContext) {
  const std::vector<std::string> candidates =
      parameters ? GetHwEncoderNames(parameters->codec_id) : std::vector<std::string>{};
  if (!parameters || parameters->codec_type != AVMEDIA_TYPE_VIDEO || candidates.empty()) {
    return MCEnCoderBase::InitEnCoder(parameters, timeBase, options, decoderContext);
  }
  ReleaseContext();
  AVDictionary* localOptions = nullptr;
  // With no caller dictionary, attempts work on a local one, which is freed on every way out.
  AVDictionary** opts = options ? options : &localOptions;

  for (const std::string& name : candidates) {
    const AVCodec* encoder = avcodec_find_encoder_by_name(name.c_str());
    if (!encoder) continue;
    AVCodecContext* context = nullptr;
    if (AllocFilledContext(encoder, parameters, timeBase, decoderContext, &context) < 0) continue;
    // A parameter set with no pixel format is opened as yuv420p.
    if (context->pix_fmt == AV_PIX_FMT_NONE) context->pix_fmt = AV_PIX_FMT_YUV420P;

    // Every attempt starts from the same options; a failed one leaves nothing behind.
    SaveOptions(*opts);
    SetupOptions(context, opts);
    MapHwOptions(context, opts);
    if (EndsWith(name, "qsv")) {
      context->has_b_frames = 0;
      context->max_b_frames = 0;
    }
    // On success the dictionary holds what avcodec_open2 did not use, and codecContext takes the
    // context.
    if (avcodec_open2(context, encoder, opts) >= 0) {
      codecContext = context;
      av_dict_free(&localOptions);
      return 0;
    }
    avcodec_free_context(&context);
    // A failed attempt frees its context and returns the options to the saved copy before the next
    // candidate.
    av_dict_free(opts);
    av_dict_copy(opts, savedOptions, 0);
  }

  // The software encoder receives the restored options and records its own failure.
  const int ret = MCEnCoderBase::InitEnCoder(parameters, timeBase, opts, decoderContext);
  av_dict_free(&localOptions);
  return ret;
}
