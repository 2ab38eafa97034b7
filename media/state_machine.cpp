/*
 * Runs one conversion as a state machine. Run repeatedly asks the current state object to handle
 * the shared MCStateMachine and follows its next state id. Init builds the demuxer, muxer,
 * decoders, encoders, converters and bitstream filters and writes the header. DeMux reads a packet
 * and sends it to DeCode, or straight to Mux for a copied stream. DeCode, Convert and EnCode move
 * frames through decoder, converter and encoder, and Mux writes packets. At end of input Flush
 * drains each transcoded stream in type order and writes the trailer, while Error copies the first
 * recorded component failure into the machine's error.
 */
#include "media/state_machine.h"

#include <cmath>
#include <cstring>
#include <utility>

extern "C" {
#include <libavcodec/bsf.h>
}

#include "media/audio_convert.h"
#include "media/decoder.h"
#include "media/demuxer.h"
#include "media/encoder.h"
#include "media/hw_encoder.h"
#include "media/image_convert.h"
#include "media/media_util.h"
#include "media/muxer.h"
#include "media/output_io.h"
#include "media/output_params.h"
#include "media/stream_choice.h"

namespace {

constexpr const char* kInitFunction = "StateInit::StateHandle";
// Common clock for comparing timestamps of streams with different time bases.
constexpr AVRational kMicroseconds{1, 1000000};
// Media type values used as indexes into the machine's per-type arrays: video 0, audio 1, subtitle
// 3.
constexpr int kVideo = AVMEDIA_TYPE_VIDEO;
constexpr int kAudio = AVMEDIA_TYPE_AUDIO;
constexpr int kSubtitle = AVMEDIA_TYPE_SUBTITLE;
// Read failures in a row after which the input counts as unreadable.
constexpr int kMaxReadFailures = 1000;
constexpr std::int64_t kDiscontinuityThreshold = 10 * 1000000LL;  // 10 s
// In formats without timestamp discontinuities, a jump this far from the expected time drops the
// timestamp.
constexpr std::int64_t kTimestampErrorThreshold = 108000 * 1000000LL;  // 30 hours

bool IsAttachedPicture(const AVStream* stream) {
  return stream && (stream->disposition & AV_DISPOSITION_ATTACHED_PIC);
}

// Decides both whether encoders get the global_header flag and whether copied H.264 or HEVC needs
// a bitstream filter.
bool NeedsGlobalHeader(const MCMuxerBase& muxer) {
  return muxer.formatContext && (muxer.formatContext->oformat->flags & AVFMT_GLOBALHEADER);
}

bool IsH264OrHevc(int codecId) { return codecId == AV_CODEC_ID_H264 || codecId == AV_CODEC_ID_HEVC; }

std::int64_t ToMicroseconds(std::int64_t value, AVRational timeBase) {
  // Rounds to nearest. AV_ROUND_PASS_MINMAX passes INT64_MIN and INT64_MAX through unchanged, so
  // AV_NOPTS_VALUE stays AV_NOPTS_VALUE.
  return av_rescale_q_rnd(value, timeBase, kMicroseconds,
                          static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
}

std::int64_t FromMicroseconds(std::int64_t value, AVRational timeBase) {
  return av_rescale_q(value, kMicroseconds, timeBase);
}

// A picture that no filter touches: the output may carry the input's packets as they are.
bool NoVideoFilter(const MCVideoFilterOptions& o, const std::string& embeddedSubtitlePath) {
  // cropX -1 means no crop, and any filter-chain label counts as a filter. This is one condition
  // for carrying video packets unchanged.
  return o.speed == 1.0 && o.contrast == 1.0 && o.saturation == 1.0 && o.brightness == 0.0 &&
         o.redBalance == 0.0 && o.greenBalance == 0.0 && o.blueBalance == 0.0 &&
         !o.overlayEnabled && o.cropX == -1 && o.rotation == 0 && o.subtitlePath.empty() &&
         embeddedSubtitlePath.empty() && o.filterChain.labelCounts.empty();
}

// Sound that no effect touches.
bool NoAudioEffect(const MCVideoFilterOptions& o) {
  // One condition for carrying audio packets unchanged; the speed setting counts as an effect for
  // sound too.
  return o.backgroundAudioPath.empty() && o.speed == 1.0 && o.volume == 1.0 &&
         o.audioEffects.empty();
}

// ---------------------------------------------------------------------------------------------

class StateInit : public StateBase {
 public:
  int StateHandle(MCStateMachine& m) override;
  int GetStateId() const override { return kStateInit; }

 private:
  int OpenStreams(MCStateMachine& m);
  int OpenStream(MCStateMachine& m, int type, int defaultCodec);
  void FixAmvAudio(MCStateMachine& m);
  int InitConverters(MCStateMachine& m);
  int InitBitstreamFilter(MCStateMachine& m, int type);
  // The failure of a step that no component records.
  static int Record(MCStateMachine& m, int code) {
    m.error.Set(code, kInitFunction);
    return code;
  }

  // The working copy of the job's filter options and what set-up finds out for the video
  // converter: the input stream's own rotation and whose subtitles are burnt in.
  MCVideoFilterOptions options_;
  // The input stream's rotation in whole degrees, rounded. It is added to the job's rotation when
  // the output size is derived, and handed to the image converter.
  int streamRotation_ = 0;
  // Set to the input path when the input's own subtitles are to be burnt into the picture; empty
  // otherwise.
  std::string embeddedSubtitlePath_;
};

// The order matters. Streams must exist before FixAmvAudio and the header. The converters need the
// decoders and encoders opened in OpenStreams. The frame is allocated last. Any failure leads to
// Error, success to DeMux. The members are reset first, so nothing remains from an earlier call.
int StateInit::StateHandle(MCStateMachine& m) {
  m.muxer = std::make_unique<MCMuxerBase>();
  // makeDeMuxer, when set, supplies the demuxer; it gets the same cancel flag as the output I/O.
  m.demuxer = m.makeDeMuxer ? m.makeDeMuxer() : std::make_unique<MCDeMuxerBase>();
  m.demuxer->keepRunning = m.keepRunning;
  options_ = m.job.filterOptions;
  streamRotation_ = 0;
  embeddedSubtitlePath_.clear();

  int ret = OpenStreams(m);
  if (ret >= 0) {
    FixAmvAudio(m);
    ret = m.muxer->WriteHead(nullptr);
  }
  if (ret >= 0) ret = InitConverters(m);
  if (ret >= 0 && !(m.frame = av_frame_alloc())) ret = Record(m, AVERROR(ENOMEM));
  nextState = ret < 0 ? kStateError : kStateDeMux;
  return ret;
}

int StateInit::OpenStreams(MCStateMachine& m) {
  int ret = m.demuxer->InitDeMuxer(m.inputPath.c_str(), nullptr);
  if (ret < 0) return ret;
  m.inputSize = GetFileSizeW(MCUtf8ToWide(m.inputPath));
  ret = m.muxer->InitOutputFmt(m.outputPath.c_str(),
                               m.job.outputFormat.empty() ? nullptr : m.job.outputFormat.c_str());
  if (ret < 0) return ret;
  // The I/O context must be attached before WriteHead. It reads the cancel flag, so nothing
  // reaches the target once the run is cancelled.
  if (m.outputTarget) {
    m.outputIo = std::make_unique<MCOutputIo>(*m.outputTarget, m.keepRunning);
    if (!m.outputIo->io()) return Record(m, AVERROR(ENOMEM));
    ret = m.muxer->SetOutputIo(m.outputIo->io());
    if (ret < 0) return ret;
  }
  int defaults[4] = {0, 0, 0, 0};  // video, audio, text subtitle, bitmap subtitle
  m.muxer->GetDefaultCodecs(defaults[0], defaults[1], defaults[2], defaults[3]);

  AVFormatContext* input = m.demuxer->formatContext;
  // Indexed by media type; data and attachment streams have no best index (-1).
  const int best[kMediaTypeCount] = {m.demuxer->bestVideoIndex, m.demuxer->bestAudioIndex, -1,
                                     m.demuxer->bestSubtitleIndex, -1};
  for (const int type : {kVideo, kAudio, kSubtitle}) {
    int& index = m.job.streamIndexes[type];
    // A negative job index falls back to the demuxer's best. The index finally chosen, or -1, is
    // written back into the job.
    if (index < 0) index = best[type];
    // An index the caller chose must name a stream of the type.
    if (index >= 0 && (static_cast<unsigned>(index) >= input->nb_streams ||
                       input->streams[index]->codecpar->codec_type != type)) {
      index = -1;
    }
    m.inputStreams[type] = index >= 0 ? input->streams[index] : nullptr;
  }

  // Burning subtitles means no subtitle stream: both defaults become 0, so subtitleCodec below
  // ends at 0.
  if (m.job.burnSubtitles) defaults[2] = defaults[3] = 0;
  int subtitleCodec = 0;
  // A subtitle stream is kept only when the container has a codec of its kind (text or bitmap) and
  // the picture is neither rotated nor cropped. Otherwise, if the subtitles can be decoded, they
  // are burnt in from the input path. Reversed output keeps them in neither way.
  if (const AVStream* subtitles = m.inputStreams[kSubtitle]; subtitles && m.job.keepSubtitles) {
    const AVCodecDescriptor* d = avcodec_descriptor_get(subtitles->codecpar->codec_id);
    subtitleCodec = (d && (d->props & AV_CODEC_PROP_TEXT_SUB)) ? defaults[2] : defaults[3];
    // Played backwards, subtitles would run backwards too: they are left out.
    if (m.job.filterOptions.reverse) {
      subtitleCodec = 0;
    } else if (options_.rotation != 0 || options_.cropX != -1 || subtitleCodec == 0) {
      subtitleCodec = 0;
      if (avcodec_find_decoder(subtitles->codecpar->codec_id)) embeddedSubtitlePath_ = m.inputPath;
    }
  }

  // startTime begins at the container's start; OpenStream lowers it to the earliest stream start.
  if (input->start_time != AV_NOPTS_VALUE) m.startTime = input->start_time;
  const int codecs[kMediaTypeCount] = {defaults[0], defaults[1], 0, subtitleCodec, 0};
  for (const int type : {kVideo, kAudio, kSubtitle}) {
    ret = OpenStream(m, type, codecs[type]);
    if (ret < 0) return ret;
  }

  // A copied video keeps its display matrix as stream side data. A transcoded video hands its
  // rotation to the image converter instead.
  if (m.copyStream[kVideo]) {
    std::size_t size = 0;
    const std::uint8_t* matrix =
        av_stream_get_side_data(m.inputStreams[kVideo], AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (matrix) {
      std::uint8_t* copy =
          av_stream_new_side_data(m.outputStreams[kVideo], AV_PKT_DATA_DISPLAYMATRIX, size);
      if (!copy) return Record(m, AVERROR(ENOMEM));
      std::memcpy(copy, matrix, size);
    }
  }
  // Must run after the streams are added and before WriteHead, which StateHandle calls next.
  ret = SetupOutputMetadata(m.job, *m.demuxer, *m.muxer);
  return ret < 0 ? Record(m, ret) : 0;
}

// One output stream for the input stream of the type. Video and sound that the job keeps must
// be carried; subtitles that cannot be are left out.
int StateInit::OpenStream(MCStateMachine& m, int type, int defaultCodec) {
  AVStream* in = m.inputStreams[type];
  const bool keep = type == kVideo ? m.job.keepVideo : type == kAudio ? m.job.keepAudio : m.job.keepSubtitles;
  // Returns 0 with no output stream when the input has no stream of the type, the container has no
  // codec for it, or the job drops the type.
  if (!in || defaultCodec == 0 || !keep) return 0;
  const bool required = type != kSubtitle;
  AVFormatContext* input = m.demuxer->formatContext;
  const AVRational guessed = av_guess_frame_rate(input, in, nullptr);
  // Video under 1 fps, such as a slideshow at 1/5, turns timestamp fixing off for the whole job.
  if (type == kVideo && guessed.num > 0 && guessed.den > 0 && av_q2d(guessed) < 1.0) {
    m.job.fixTimestamps = false;
  }

  auto& decoder = m.decoders[type];
  // A decoder is made up front unless the stream may be copied with the same codec. It is made
  // later if the copy proves impossible.
  if (!(m.job.allowStreamCopy && in->codecpar->codec_id == m.job.codecIds[type])) {
    decoder = std::make_unique<MCDeCoderBase>();
    const int ret = decoder->InitDeCoder(in->codecpar, in->time_base, nullptr);
    if (ret < 0) {
      if (required) return ret;  // the decoder's record says why
      decoder.reset();
      return 0;
    }
  }

  MCConvertParam& job = m.job;
  if (type == kVideo) {
    if (in->codecpar->width <= 0 || in->codecpar->height <= 0) return Record(m, AVERROR_INVALIDDATA);
    streamRotation_ = static_cast<int>(std::lround(GetStreamRotation(in)));
    // Without a full job size, the size comes from the display size rotated by the total angle.
    // For 720x576 with sample aspect 16/15, the display ratio is 4/3 and W = 768. For 1920x1080
    // turned 90 degrees, the result is 1080 wide and 1920 high.
    if (job.width <= 0 || job.height <= 0) {
      const int w = in->codecpar->width;
      const int h = in->codecpar->height;
      AVRational aspect = in->codecpar->sample_aspect_ratio;
      if (aspect.num <= 0 || aspect.den <= 0) aspect = AVRational{1, 1};
      const AVRational display = av_mul_q(AVRational{w, h}, aspect);
      const double W = static_cast<double>(av_rescale(h, display.num, display.den));
      const double H = h;
      const double a = (streamRotation_ + options_.rotation) * M_PI / 180.0;
      // Truncated, but not below the whole number that sine and cosine only just miss.
      auto whole = [](double v) { return static_cast<int>(std::floor(v + 1e-6)); };
      job.height = whole(std::fabs(std::sin(a) * W) + std::fabs(std::cos(a) * H));
      job.width = whole(std::fabs(std::cos(a) * W) + std::fabs(std::sin(a) * H));
    }
  }

  AVCodecParameters* parameters = nullptr;
  AVDictionary* options = nullptr;
  AVRational timeBase{0, 1};
  int ret = SetupOutputCodecParams(job, defaultCodec, in, &parameters, &options, &timeBase);
  if (ret < 0) return Record(m, ret);
  // Frees the parameters and options on every return below.
  struct Release {
    AVCodecParameters*& p;
    AVDictionary*& d;
    ~Release() {
      avcodec_parameters_free(&p);
      av_dict_free(&d);
    }
  } release{parameters, options};

  // AddStream may change the parameters and time base to suit the container, and the copy test
  // below compares those changed values.
  const int index = m.muxer->AddStream(parameters, &timeBase);
  if (index < 0) {
    if (required) return index;  // the muxer's record says why
    // A subtitle stream the container refuses is dropped, and the muxer's error is cleared so that
    // Error never reports it.
    m.muxer->error = MCErrorInfo{};
    m.decoders[type].reset();
    return 0;
  }
  AVStream* out = m.muxer->formatContext->streams[index];
  const AVRational rate = SanitizeFrameRate(in, guessed);

  bool copy = false;
  // A cover is read with the header, never as a packet of its own: it is always decoded and
  // encoded, once.
  if (job.allowStreamCopy && parameters->codec_id == in->codecpar->codec_id && !IsAttachedPicture(in)) {
    const AVCodecParameters* a = in->codecpar;
    if (type == kVideo) {
      // Video is copied only with the same size, a time base equal to the inverse of the input
      // rate, and no filter. For example, a job width of 1280 on 1920-wide input forces a
      // transcode.
      copy = parameters->width == a->width && parameters->height == a->height &&
             av_cmp_q(timeBase, av_inv_q(rate)) == 0 && NoVideoFilter(options_, embeddedSubtitlePath_);
    } else if (type == kAudio) {
      // Audio is copied only with the same rate and channel layout and no effect.
      copy = parameters->sample_rate == a->sample_rate &&
             av_channel_layout_compare(&parameters->ch_layout, &a->ch_layout) == 0 &&
             parameters->ch_layout.nb_channels == a->ch_layout.nb_channels && NoAudioEffect(options_);
    }
  }
  m.outputStreams[type] = out;
  m.copyStream[type] = copy;

  // A plain copy covers every copied stream except H.264 or HEVC in a container without global
  // headers. Those get a stream-copy encoder below, and InitConverters gives them a bitstream
  // filter. Packets of all copied streams go from DeMux straight to Mux.
  if (copy && (NeedsGlobalHeader(*m.muxer) || !IsH264OrHevc(in->codecpar->codec_id))) {
    // A plain copy: the output stream takes the input's parameters; no codec is opened.
    AVCodecContext* context = avcodec_alloc_context3(nullptr);
    if (!context) return Record(m, AVERROR(ENOMEM));
    ret = avcodec_parameters_to_context(context, in->codecpar);
    context->time_base = timeBase;
    if (type == kAudio) {
      const int size = context->frame_size;
      // MP3 frame sizes 1, 576 and 1152, and any AC-3 frame size, are cleared to 0 before the side
      // data is copied.
      if ((context->codec_id == AV_CODEC_ID_MP3 && (size == 1 || size == 576 || size == 1152)) ||
          context->codec_id == AV_CODEC_ID_AC3) {
        context->frame_size = 0;
      }
    }
    if (ret >= 0) CopyStreamSideData(out, context);
    avcodec_free_context(&context);
    if (ret < 0) return Record(m, ret);
    // Tag 0 lets the output muxer choose its own tag instead of keeping the input container's.
    out->codecpar->codec_tag = 0;
    m.decoders[type].reset();
  } else {
    if (!decoder) {
      decoder = std::make_unique<MCDeCoderBase>();
      ret = decoder->InitDeCoder(in->codecpar, in->time_base, nullptr);
      if (ret < 0) {
        if (required) return ret;
        decoder.reset();
        m.outputStreams[type] = nullptr;  // an output stream without packets: left empty
        return 0;
      }
    }
    // The sanitized input rate is stored on the decoder context, which InitEnCoder receives.
    if (type == kVideo) decoder->codecContext->framerate = rate;
    auto& encoder = m.encoders[type];
    if (copy) {
      encoder = std::make_unique<MCEnCoderStreamCopy>();
    } else if (job.hardwareFirst) {
      encoder = std::make_unique<MCEnCoderHw>();
    } else {
      encoder = std::make_unique<MCEnCoderBase>();
    }
    // Appended to any flags already in the options, such as Vorbis's +qscale.
    if (NeedsGlobalHeader(*m.muxer)) av_dict_set(&options, "flags", "+global_header", AV_DICT_APPEND);
    ret = encoder->InitEnCoder(parameters, timeBase, &options, decoder->codecContext);
    if (ret < 0) {
      if (required) return ret;  // the encoder's record says why
      m.encoders[type].reset();
      m.decoders[type].reset();
      m.outputStreams[type] = nullptr;
      return 0;
    }
    CopyStreamSideData(out, encoder->codecContext);
  }

  // A stream with an unknown start counts as starting at 0, and the input stream itself is changed
  // to say so.
  if (in->start_time == AV_NOPTS_VALUE) in->start_time = 0;
  const std::int64_t start = av_rescale_q(in->start_time, in->time_base, kMicroseconds);
  // For example, a stream starting at 1.4 s in a container that starts at 1.5 s sets startTime to
  // 1400000 µs. DeMux then shifts every timestamp back by 1.4 s.
  if (start < m.startTime) m.startTime = start;
  return 0;
}

// AMV stores one video frame's worth of sound per frame.
void StateInit::FixAmvAudio(MCStateMachine& m) {
  AVFormatContext* output = m.muxer->formatContext;
  if (!output || std::strcmp(output->oformat->name, "amv") != 0) return;
  AVStream* audio = m.outputStreams[kAudio];
  AVStream* video = m.outputStreams[kVideo];
  if (!audio || !video) return;
  const double frameTime = 1000000.0 * av_q2d(video->time_base);
  const int samples = static_cast<int>(audio->codecpar->sample_rate * frameTime / 1000000.0);
  const int align = ((samples + 1) & ~1) / 2 + 8;
  audio->codecpar->frame_size = samples;
  audio->codecpar->block_align = align;
  if (m.encoders[kAudio] && m.encoders[kAudio]->codecContext) {
    m.encoders[kAudio]->codecContext->frame_size = samples;
    m.encoders[kAudio]->codecContext->block_align = align;
  }
}

int StateInit::InitConverters(MCStateMachine& m) {
  int ret = 0;
  if (m.outputStreams[kVideo]) {
    // Subtitles of the input's own may still need burning even when no subtitle stream was kept,
    // unless the output is reversed.
    if (!m.job.filterOptions.reverse &&
        BurnsOwnSubtitles(m.inputStreams[kSubtitle], m.outputStreams[kSubtitle] != nullptr,
                          m.job.keepSubtitles)) {
      embeddedSubtitlePath_ = m.inputPath;
    }
    if (!m.copyStream[kVideo]) {
      const AVCodecContext* decoder = m.decoders[kVideo]->codecContext;
      const AVCodecContext* encoder = m.encoders[kVideo]->codecContext;
      m.videoConverter = MakeImageConverter(
          MakeImageConvertOptions(options_, streamRotation_, embeddedSubtitlePath_), decoder, encoder, ret);
      // On failure with subtitles, a second attempt is made without them. Only a failure without
      // subtitles ends the set-up.
      if (ret < 0 && !embeddedSubtitlePath_.empty()) {
        // Subtitles of the input's own that cannot be burnt in are left out.
        m.videoConverter = MakeImageConverter(MakeImageConvertOptions(options_, streamRotation_, ""),
                                              decoder, encoder, ret);
      }
      if (ret < 0) return ret;  // the converter's record says why
    } else if (!NeedsGlobalHeader(*m.muxer) && IsH264OrHevc(m.inputStreams[kVideo]->codecpar->codec_id)) {
      ret = InitBitstreamFilter(m, kVideo);
      if (ret < 0) return ret;
    }
  }
  if (m.outputStreams[kAudio] && !m.copyStream[kAudio]) {
    m.audioConverter = MakeAudioConverter(MakeAudioConvertOptions(options_),
                                          m.decoders[kAudio]->codecContext,
                                          m.encoders[kAudio]->codecContext, m.job.fillAudioGaps, ret);
    if (ret < 0) return ret;
  }
  return 0;
}

// The copied H.264 or HEVC of an MP4 carries its parameter sets apart and its units with
// length prefixes; containers without global headers want start codes in the stream.
int StateInit::InitBitstreamFilter(MCStateMachine& m, int type) {
  const char* name = m.inputStreams[type]->codecpar->codec_id == AV_CODEC_ID_H264
                         ? "h264_mp4toannexb"
                         : "hevc_mp4toannexb";
  const AVBitStreamFilter* filter = av_bsf_get_by_name(name);
  // Without this filter in FFmpeg, packets are written as they are.
  if (!filter) return 0;  // left out: the packets go as they are
  AVBSFContext*& context = m.bitstreamFilters[type];
  int ret = av_bsf_alloc(filter, &context);
  if (ret >= 0) ret = avcodec_parameters_copy(context->par_in, m.inputStreams[type]->codecpar);
  if (ret >= 0) ret = avcodec_parameters_copy(context->par_out, m.outputStreams[type]->codecpar);
  if (ret >= 0) {
    // Both time bases are the output stream's, because DeMux rescales copied packets to it before
    // Mux filters them.
    context->time_base_in = m.outputStreams[type]->time_base;
    context->time_base_out = m.outputStreams[type]->time_base;
    ret = av_bsf_init(context);
  }
  return ret < 0 ? Record(m, ret) : 0;
}

// ---------------------------------------------------------------------------------------------

class StateDeMux : public StateBase {
 public:
  int StateHandle(MCStateMachine& m) override;
  int GetStateId() const override { return kStateDeMux; }

 private:
  void RepairJumps(MCStateMachine& m, int type, AVStream* stream);

  // Per media type, the last pts seen after repair, in microseconds.
  std::array<std::int64_t, kMediaTypeCount> lastPts_{};
  std::array<std::int64_t, kMediaTypeCount> lastDtsByType_{};
  // The dts expected next, per type, in microseconds. It starts at 0 for every type and becomes
  // AV_NOPTS_VALUE after a packet with no duration.
  std::array<std::int64_t, kMediaTypeCount> nextDts_{};
  bool offsetSet_ = false;
  bool lastDtsKnown_ = false;
  // Microseconds added to every timestamp: minus startTime, then changed by each shift in
  // RepairJumps.
  std::int64_t tsOffset_ = 0;
  // -1 until the first call, then 1 when the output video is cover art.
  int coverVideo_ = -1;
  // Consecutive read failures; reset by each good packet.
  int readFailures_ = 0;
};

int StateDeMux::StateHandle(MCStateMachine& m) {
  if (coverVideo_ < 0) coverVideo_ = IsAttachedPicture(m.outputStreams[kVideo]) ? 1 : 0;
  nextState = kStateDeMux;
  AVPacket* packet = m.packet;
  const int ret = m.demuxer->GetStreamPacket(packet);
  if (ret == AVERROR_EOF) {
    nextState = kStateFlush;
    return ret;
  }
  if (ret < 0) {
    // The packet is lost; reading goes on, but not for ever.
    if (++readFailures_ >= kMaxReadFailures) {
      if (!m.demuxer->error.IsSet()) m.demuxer->error.Set(ret, "MCDeMuxerBase::GetStreamPacket");
      nextState = kStateError;
    }
    return ret;
  }
  readFailures_ = 0;
  m.bytesRead += packet->size;

  int type = -1;
  for (int t = 0; t < kMediaTypeCount && type < 0; ++t) {
    if (m.inputStreams[t] && m.inputStreams[t]->index == packet->stream_index) type = t;
  }
  // Packets of streams that were not chosen, of dropped outputs, or of cover pictures (which Flush
  // handles) are skipped; the next state stays DeMux.
  if (type < 0 || !m.outputStreams[type] || IsAttachedPicture(m.inputStreams[type])) return 0;
  AVStream* stream = m.inputStreams[type];
  nextState = kStateDeCode;

  if (m.job.fixTimestamps) {
    if (!offsetSet_) {
      // For example, startTime 1.4 s with stream time base 1/90000 gives an offset of -126000
      // ticks.
      tsOffset_ = -m.startTime;
      offsetSet_ = true;
    }
    const std::int64_t offset = FromMicroseconds(tsOffset_, stream->time_base);
    if (packet->pts != AV_NOPTS_VALUE) packet->pts += offset;
    if (packet->dts != AV_NOPTS_VALUE) packet->dts += offset;
    if (type == kVideo || type == kAudio) RepairJumps(m, type, stream);
  }
  // Recorded after the repair, in microseconds. m.lastDts is the latest dts of any type, and
  // RepairJumps compares against it.
  if (packet->pts != AV_NOPTS_VALUE) lastPts_[type] = ToMicroseconds(packet->pts, stream->time_base);
  if (packet->dts != AV_NOPTS_VALUE) {
    lastDtsByType_[type] = ToMicroseconds(packet->dts, stream->time_base);
    m.lastDts = lastDtsByType_[type];
    lastDtsKnown_ = true;
  }

  if (m.copyStream[type]) {
    // Copied packets are rescaled to the output time base here and go straight to Mux.
    av_packet_rescale_ts(packet, stream->time_base, m.outputStreams[type]->time_base);
    nextState = kStateMux;
  } else if (coverVideo_ == 1 && type == kVideo && m.outputStreams[kVideo]->attached_pic.data) {
    nextState = kStateDeMux;
  }
  m.currentType = type;
  return 0;
}

// Streams that restart their clock (transport streams) are shifted back to where they were;
// elsewhere a timestamp that lies hours away from where the stream was is forgotten.
void StateDeMux::RepairJumps(MCStateMachine& m, int type, AVStream* stream) {
  AVPacket* packet = m.packet;
  const AVRational tb = stream->time_base;
  const AVFormatContext* input = m.demuxer->formatContext;
  const bool discontinuous = input->iformat && (input->iformat->flags & AVFMT_TS_DISCONT);
  const std::int64_t d =
      packet->dts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : ToMicroseconds(packet->dts, tb);
  std::int64_t& next = nextDts_[type];
  auto shiftBack = [&](std::int64_t delta) {
    tsOffset_ -= delta;
    const std::int64_t shift = FromMicroseconds(delta, tb);
    packet->dts -= shift;
    if (packet->pts != AV_NOPTS_VALUE) packet->pts -= shift;
  };
  auto beyond = [](std::int64_t delta, std::int64_t limit) { return delta < -limit || delta > limit; };

  // After a packet without duration the expected dts is unknown. Then only a discontinuous format
  // compares the packet, against the last dts of any stream.
  if (next == AV_NOPTS_VALUE) {
    if (d != AV_NOPTS_VALUE && discontinuous && lastDtsKnown_) {
      const std::int64_t delta = d - m.lastDts;
      if (beyond(delta, kDiscontinuityThreshold)) shiftBack(delta);
    }
  } else if (d != AV_NOPTS_VALUE) {
    const std::int64_t delta = d - next;
    if (discontinuous) {
      // Example: a transport stream expects 20 s and a packet comes at 2 s. The delta of -18 s
      // exceeds 10 s, so the offset and the packet move forward 18 s and the packet lands at 20 s.
      // A packet more than 0.1 s behind the stream's latest pts or dts is shifted the same way.
      if (beyond(delta, kDiscontinuityThreshold) ||
          d + 100000 < std::max(lastPts_[type], lastDtsByType_[type])) {
        shiftBack(delta);
      }
    } else {
      // A dropped dts is refilled from the expected value just below.
      if (beyond(delta, kTimestampErrorThreshold)) packet->dts = AV_NOPTS_VALUE;
      if (packet->pts != AV_NOPTS_VALUE &&
          beyond(ToMicroseconds(packet->pts, tb) - next, kTimestampErrorThreshold)) {
        packet->pts = AV_NOPTS_VALUE;
      }
    }
  }
  if (packet->dts != AV_NOPTS_VALUE) {
    next = ToMicroseconds(packet->dts, tb);
  } else if (next != AV_NOPTS_VALUE) {
    packet->dts = FromMicroseconds(next, tb);
  }
  // A missing or zero duration makes the next dts unknown.
  if (packet->duration != 0 && next != AV_NOPTS_VALUE) {
    next += ToMicroseconds(packet->duration, tb);
  } else {
    next = AV_NOPTS_VALUE;
  }
}

// ---------------------------------------------------------------------------------------------

class StateDeCode : public StateBase {
 public:
  // The packet is sent only when coming from DeMux or Flush; from Convert the decoder is just
  // asked for another frame. The result of SendPacket is ignored, and ReceiveFrame alone decides
  // the next state.
  int StateHandle(MCStateMachine& m) override {
    MCDeCoderBase* decoder = m.currentType >= 0 ? m.decoders[m.currentType].get() : nullptr;
    if (!decoder) {
      nextState = kStateDeMux;
      return AVERROR(EINVAL);
    }
    if (m.previousStateId == kStateDeMux || m.previousStateId == kStateFlush) {
      decoder->SendPacket(m.packet);
    }
    const int ret = decoder->ReceiveFrame(m.frame, &m.subtitle);
    if (ret == 0) {
      nextState = kStateConvert;
    } else if (ret == AVERROR_EOF) {
      // At the end of a subtitle decoder reading simply goes on; for video and audio, control goes
      // to Flush.
      nextState = m.currentType == kSubtitle ? kStateDeMux : kStateFlush;
    } else {
      nextState = kStateDeMux;  // try again later, or the packet is lost
    }
    return ret;
  }
  int GetStateId() const override { return kStateDeCode; }
};

// ---------------------------------------------------------------------------------------------

class StateConvert : public StateBase {
 public:
  // Only a frame fresh from DeCode is sent to the converter. Coming from EnCode or Flush, the
  // converter is only asked for more. Subtitles have no converter: the frame passes to EnCode
  // once, and any later visit gives EAGAIN and leads back to DeCode.
  int StateHandle(MCStateMachine& m) override {
    const int type = m.currentType;
    MCIFrameConvert* converter = type == kVideo   ? static_cast<MCIFrameConvert*>(m.videoConverter.get())
                                 : type == kAudio ? m.audioConverter.get()
                                                  : nullptr;
    nextState = kStateDeCode;
    int ret = 0;
    if (m.previousStateId == kStateDeCode && converter) {
      ret = converter->SendFrameConvert(m.frame);
      if (ret == AVERROR(EINVAL)) {
        // The stage goes back to DeCode for the next frame.
        av_frame_unref(m.frame);  // a frame the converter cannot take is dropped
        return AVERROR(EAGAIN);
      }
    }
    if (ret == 0) {
      if (converter) {
        ret = converter->GetFrameConvert(m.frame);
      } else if (m.previousStateId != kStateDeCode) {
        ret = AVERROR(EAGAIN);  // the frame in hand went on already
      }
    }
    if (ret == 0) {
      nextState = kStateEnCode;
      if (type == kAudio && m.frame->pts != AV_NOPTS_VALUE) {
        const AVCodecContext* encoder = m.encoders[kAudio]->codecContext;
        // Audio frame pts are treated as counted in 1/sample_rate and rescaled to the encoder time
        // base. With a time base of 1/44100 at 44100 Hz nothing changes.
        m.frame->pts = av_rescale_q(m.frame->pts, AVRational{1, encoder->sample_rate}, encoder->time_base);
      }
    } else if (ret == AVERROR_EOF) {
      nextState = kStateFlush;
    } else if (ret != AVERROR(EAGAIN)) {
      nextState = kStateError;
    }
    return ret;
  }
  int GetStateId() const override { return kStateConvert; }
};

// ---------------------------------------------------------------------------------------------

class StateEnCode : public StateBase {
 public:
  // The frame is sent only when fresh from Convert; from Mux or Flush the encoder is just asked
  // for another packet. On EAGAIN the encoder needs input: video and audio go back to Convert,
  // subtitles to DeCode.
  int StateHandle(MCStateMachine& m) override {
    MCEnCoderBase* encoder = m.currentType >= 0 ? m.encoders[m.currentType].get() : nullptr;
    int ret = encoder ? 0 : AVERROR(EINVAL);
    if (encoder && m.previousStateId == kStateConvert) ret = encoder->SendFrame(m.frame, &m.subtitle);
    if (ret == 0) ret = encoder->EnCodeFrame(m.packet);
    if (ret == 0) {
      nextState = kStateMux;
    } else if (ret == AVERROR(EAGAIN)) {
      nextState = m.currentType == kSubtitle ? kStateDeCode : kStateConvert;
    } else if (ret == AVERROR_EOF) {
      nextState = kStateFlush;
    } else {
      nextState = kStateError;
    }
    return ret;
  }
  int GetStateId() const override { return kStateEnCode; }
};

// ---------------------------------------------------------------------------------------------

class StateMux : public StateBase {
 public:
  int StateHandle(MCStateMachine& m) override;
  int GetStateId() const override { return kStateMux; }

 private:
  static bool IsAnnexB(const AVPacket* packet, const AVCodecParameters* output);
};

// Example: 00 00 00 01 counts as start codes. 00 00 01 counts as a start code only when the stream
// has no extra data, or its extra data does not begin with 1.
bool StateMux::IsAnnexB(const AVPacket* packet, const AVCodecParameters* output) {
  const std::uint8_t* d = packet->data;
  if (d[0] == 0 && d[1] == 0 && d[2] == 0 && d[3] == 1) return true;
  // Three bytes 00 00 01 may also be the length of a unit in a stream whose extra data is a
  // configuration record (which begins with 1).
  return d[0] == 0 && d[1] == 0 && d[2] == 1 &&
         (output->extradata_size == 0 || output->extradata[0] != 1);
}

int StateMux::StateHandle(MCStateMachine& m) {
  const int type = m.currentType;
  AVPacket* packet = m.packet;
  AVStream* out = m.outputStreams[type];
  packet->stream_index = out->index;

  int ret = 0;
  AVBSFContext* filter = m.bitstreamFilters[type];
  // The filter is turned on by the first video packet of at least 5 bytes that is not in
  // start-code form, and then stays on. Packets before that pass unfiltered.
  if (filter && packet->size >= 5) {
    if (!m.bitstreamFilterActive[type] && type == kVideo && !IsAnnexB(packet, out->codecpar)) {
      m.bitstreamFilterActive[type] = true;
    }
    if (m.bitstreamFilterActive[type]) {
      ret = av_bsf_send_packet(filter, packet);
      // The packet received from the filter replaces the input one in m.packet.
      if (ret >= 0) ret = av_bsf_receive_packet(filter, packet);
    }
  }
  if (ret >= 0) {
    if (!m.copyStream[type]) {
      // Encoded packets carry the encoder time base; copied ones were rescaled in DeMux.
      av_packet_rescale_ts(packet, m.encoders[type]->codecContext->time_base, out->time_base);
    }
    if (type == kVideo && IsAttachedPicture(out) && !out->attached_pic.data) {
      // The first encoded cover picture is kept as the output stream's attached picture, which
      // also tells DeMux and Flush that it is done.
      ret = av_packet_ref(&out->attached_pic, packet);
    }
  }
  if (ret >= 0) ret = m.muxer->WritePacket(packet);
  if (ret >= 0) ++m.packetsWritten[type];
  // Write errors of copied streams are ignored unless the job asks otherwise. ENOSPC, from a full
  // disk or an oversized packet, ends the run in every case.
  if (ret < 0 && !m.job.failOnCopyWriteError && m.copyStream[type] && ret != AVERROR(ENOSPC)) {
    ret = 0;
  }
  if (ret < 0) {
    m.error.Set(ret, "StateMux::StateHandle");
    nextState = kStateError;
  } else {
    nextState = m.copyStream[type] ? kStateDeMux : kStateEnCode;
  }
  return ret;
}

// ---------------------------------------------------------------------------------------------

class StateFlush : public StateBase {
 public:
  int StateHandle(MCStateMachine& m) override;
  int GetStateId() const override { return kStateFlush; }

 private:
  int NextStream(MCStateMachine& m);
  int flushIndex_ = -1;
};

// Chooses the next stream to drain, or, with none left, ends the file.
int StateFlush::NextStream(MCStateMachine& m) {
  // flushIndex_ lets each type be drained at most once, in the order video, audio, subtitles.
  // Copied streams have nothing to drain.
  m.currentType = -1;
  // Subtitles too: their decoder holds the last one until the end.
  for (int t = flushIndex_ + 1; t <= kSubtitle; ++t) {
    if (m.outputStreams[t] && !m.copyStream[t] && m.decoders[t] && m.encoders[t]) {
      m.currentType = flushIndex_ = t;
      break;
    }
  }
  if (m.currentType >= 0) {
    const int t = m.currentType;
    av_packet_unref(m.packet);
    // m.packet is now empty. DeCode sends it, and an empty packet starts draining the decoder.
    m.packet->stream_index = m.inputStreams[t]->index;
    nextState = kStateDeCode;
    const AVStream* in = m.inputStreams[t];
    // A cover picture is read only once, with the header: it goes through now, so that it
    // is decoded, encoded and written once. The empty packet then drains the decoder, which
    // may hold the picture back (threads).
    if (t == kVideo && IsAttachedPicture(in) && !m.outputStreams[t]->attached_pic.data &&
        in->attached_pic.data) {
      const int ret = av_packet_ref(m.packet, &in->attached_pic);
      if (ret < 0) return ret;
      // pts and dts of 0 place the cover picture at the start of the output.
      m.packet->pts = m.packet->dts = 0;
      m.decoders[t]->SendPacket(m.packet);
      av_packet_unref(m.packet);
    }
    return 0;
  }

  // A run in which the stream that matters most (the video, unless it is only a cover) gave
  // nothing has no output worth keeping.
  const bool moving = m.outputStreams[kVideo] && !IsAttachedPicture(m.inputStreams[kVideo]);
  // For example, audio-only output, or MP3 with a cover, judges the run by its audio packets.
  const int main = moving ? kVideo : kAudio;
  if (m.outputStreams[main] && m.packetsWritten[main] == 0) {
    m.error.Set(AVERROR_INVALIDDATA, "StateFlush::StateHandle");
    nextState = kStateError;
    return AVERROR_INVALIDDATA;
  }
  nextState = kStateEnd;
  // Reached only after every transcoded stream has been drained.
  return m.muxer->WriteTrailer();
}

// Drains one stream in steps. Coming from DeCode at the decoder's end, the converter is flushed
// and Convert runs. When the converter ends, the encoder gets a null frame and EnCode runs. When
// the encoder ends, control returns here from EnCode and NextStream picks the next type. The first
// entry, from DeMux, goes straight to NextStream.
int StateFlush::StateHandle(MCStateMachine& m) {
  int ret = 0;
  const int t = m.currentType;
  const int previous = m.previousStateId;
  // A converter is drained after its decoder (sound and pictures alike: a deinterlacer holds a
  // frame), the encoder after its converter.
  MCImageConvertBase* video = t == kVideo ? m.videoConverter.get() : nullptr;
  MCAudioConvertBase* audio = t == kAudio ? m.audioConverter.get() : nullptr;
  if (previous == kStateDeCode && (video || audio)) {
    ret = video ? video->Flush() : audio->Flush();
    nextState = kStateConvert;
  } else if ((previous == kStateDeCode || (previous == kStateConvert && (video || audio))) && t >= 0 &&
             m.encoders[t]) {
    ret = m.encoders[t]->SendFrame(nullptr, nullptr);
    nextState = kStateEnCode;
  } else {
    ret = NextStream(m);
  }
  // EOF and EAGAIN are normal while draining; they keep the chosen next state.
  if (ret < 0 && ret != AVERROR_EOF && ret != AVERROR(EAGAIN)) nextState = kStateError;
  return ret;
}

// ---------------------------------------------------------------------------------------------

class StateError : public StateBase {
 public:
  // The first error found wins and replaces m.error. Sources are checked in this order: demuxer,
  // decoders, an error the machine already holds, encoders, muxer, then the video and audio
  // converters.
  int StateHandle(MCStateMachine& m) override {
    nextState = kStateEnd;
    if (m.demuxer && m.demuxer->error.IsSet()) {
      m.error = m.demuxer->error;
      return 0;
    }
    for (const auto& decoder : m.decoders) {
      if (decoder && decoder->error.IsSet()) {
        m.error = decoder->error;
        return 0;
      }
    }
    if (m.error.code != 0) return 0;
    for (const auto& encoder : m.encoders) {
      if (encoder && encoder->error.IsSet()) {
        m.error = encoder->error;
        return 0;
      }
    }
    if (m.muxer && m.muxer->error.IsSet()) {
      m.error = m.muxer->error;
    } else if (m.videoConverter && m.videoConverter->error.IsSet()) {
      m.error = m.videoConverter->error;
    } else if (m.audioConverter && m.audioConverter->error.IsSet()) {
      m.error = m.audioConverter->error;
    }
    return 0;
  }
  int GetNextState() const override { return kStateEnd; }
  int GetStateId() const override { return kStateError; }
};

}  // namespace

// ---------------------------------------------------------------------------------------------

MCStateMachine::MCStateMachine(const MCConvertParam& convertJob, std::string input, std::string output)
    : job(convertJob),
      packet(av_packet_alloc()),
      inputPath(std::move(input)),
      outputPath(std::move(output)) {
  // Every state is created up front and lives as long as the machine, so per-state members such as
  // DeMux's timestamp history persist across visits.
  states[kStateInit] = std::make_unique<StateInit>();
  states[kStateDeMux] = std::make_unique<StateDeMux>();
  states[kStateDeCode] = std::make_unique<StateDeCode>();
  states[kStateConvert] = std::make_unique<StateConvert>();
  states[kStateEnCode] = std::make_unique<StateEnCode>();
  states[kStateMux] = std::make_unique<StateMux>();
  states[kStateFlush] = std::make_unique<StateFlush>();
  states[kStateError] = std::make_unique<StateError>();
}

// The muxer is released before outputIo, because its Close flushes and detaches the I/O context
// that MCOutputIo frees.
MCStateMachine::~MCStateMachine() {
  for (int t = 0; t < kMediaTypeCount; ++t) {
    decoders[t].reset();
    encoders[t].reset();
  }
  muxer.reset();
  outputIo.reset();
  demuxer.reset();
  videoConverter.reset();
  audioConverter.reset();
  av_frame_free(&frame);
  av_packet_free(&packet);
  avsubtitle_free(&subtitle);
  states.clear();
  for (AVBSFContext*& filter : bitstreamFilters) av_bsf_free(&filter);
}

// The handlers' return values are ignored; only transitions and `error` count. previousStateId
// tells the next handler where control came from. The result is error.code, which is 0 on success.
int MCStateMachine::Run() {
  if (!packet) {
    error.Set(AVERROR(ENOMEM), kInitFunction);
    return error.code;
  }
  while (running) {
    // The hook runs before each state and may stop the run through Abort.
    if (hook) hook->StatePrepare(*this);
    // A cancel seen by the hook stops the run before another state writes anything.
    if (!running || nextStateId == kStateEnd) break;
    StateBase& state = *states.at(nextStateId);
    state.StateHandle(*this);
    nextStateId = state.GetNextState();
    previousStateId = state.GetStateId();
  }
  return error.code;
}

// Clears running; Run checks it after the hook, before each state, and stops.
void MCStateMachine::Abort() {
  for (const auto& decoder : decoders) {
    if (decoder) decoder->Abort();
  }
  running = false;
}
