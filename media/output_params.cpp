/*
 * Turns a conversion job and an input stream into the output stream's codec parameters, encoder
 * options and encoder time base. SetupOutputCodecParams picks the codec: the job's id for the
 * media type, else the container default. It checks that a codec of that type exists, then fills
 * video through SetupVideo and audio through SetupAudioCodecParams; subtitles take only their size
 * and time base. Results reach the caller only on success. SetupOutputMetadata merges the input's
 * tags into the job and writes them to the output container and its audio stream.
 */
#include "media/output_params.h"

#include <cstring>
#include <string>

#include "media/channel_fields.h"
#include "media/demuxer.h"
#include "media/media_util.h"
#include "media/metadata_tags.h"
#include "media/muxer.h"
#include "media/stream_choice.h"

namespace {

// Only these codec ids receive a crf option. For any other codec a quality step sets no crf.
bool TakesCrf(int codecId) {
  switch (codecId) {
    case AV_CODEC_ID_MPEG1VIDEO:
    case AV_CODEC_ID_MPEG2VIDEO:
    case AV_CODEC_ID_H263:
    case AV_CODEC_ID_RV20:
    case AV_CODEC_ID_MPEG4:
    case AV_CODEC_ID_FLV1:
    case AV_CODEC_ID_H264:
    case AV_CODEC_ID_THEORA:
    case AV_CODEC_ID_VP8:
    case AV_CODEC_ID_VP9:
    case AV_CODEC_ID_HEVC:
      return true;
    default:
      return false;
  }
}

// Step 1 gives "17", step 2 gives "23", and any other step reaching here gives "29".
const char* CrfText(int step) {
  if (step == 1) return "17";
  if (step == 2) return "23";
  return "29";
}

// Runs after the built-in options, so a job entry with the same key, such as crf, replaces them.
// It stops at the first failing set and leaves the earlier entries in place.
int SetEach(AVDictionary** options, const std::map<std::string, std::string>& entries) {
  for (const auto& [key, value] : entries) {
    const int ret = av_dict_set(options, key.c_str(), value.c_str(), 0);
    if (ret < 0) return ret;
  }
  return 0;
}

// The time base is the inverse frame rate: an output rate of 30000/1001 gives 1001/30000, and a
// cover picture gets 1/25. Otherwise the input's guessed rate is scaled by the factor. For
// example, 30 fps with factor 0.5 gives 15 fps and a time base of 1/15.
AVRational VideoTimeBase(const MCConvertParam& job, AVStream* input) {
  if (job.outputFrameRate.num != 0 && job.outputFrameRate.den != 0) {
    return AVRational{job.outputFrameRate.den, job.outputFrameRate.num};
  }
  if (input->disposition & AV_DISPOSITION_ATTACHED_PIC) return AVRational{1, 25};
  AVRational rate = SanitizeFrameRate(input, av_guess_frame_rate(nullptr, input, nullptr));
  // The encoder runs at the rate of the frames the hook lets through; at the source rate the
  // frame-rate conformance after the filters would repeat every dropped frame.
  if (job.frameRateFactor != 1.0) rate = av_mul_q(rate, FrameRateFactorRational(job.frameRateFactor));
  return av_inv_q(rate);
}

int SetupVideo(const MCConvertParam& job, AVStream* input, AVCodecParameters* par,
               AVRational* timeBase, AVDictionary** options) {
  const AVCodecParameters* in = input->codecpar;
  par->bit_rate = job.videoBitRate > 0 ? job.videoBitRate : 0;
  par->width = job.width > 0 ? job.width : in->width;
  par->height = job.height > 0 ? job.height : in->height;
  // Every codec except GIF gets an even size: 1281x721 becomes 1280x720.
  if (par->codec_id != AV_CODEC_ID_GIF) {
    par->width &= ~1;
    par->height &= ~1;
  }
  par->chroma_location = in->chroma_location;
  par->format = AV_PIX_FMT_YUV420P;  // the encoder takes the nearest format it supports
  *timeBase = VideoTimeBase(job, input);

  int ret = 0;
  // Both the crf and the GIF palette option apply only when crfStep is positive.
  if (job.crfStep > 0) {
    if (TakesCrf(par->codec_id)) ret = av_dict_set(options, "crf", CrfText(job.crfStep), 0);
    if (ret >= 0 && par->codec_id == AV_CODEC_ID_GIF && job.filterOptions.gifPalette) {
      ret = av_dict_set(options, "pal8select", "1", 0);
    }
  }
  return ret < 0 ? ret : SetEach(options, job.videoCodecOptions);
}

// Bit rates of MPEG audio in kbit/s, without the free-format entry.
const int kMpeg1Layer2[] = {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
const int kMpeg1Layer3[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
const int kMpeg2Layers23[] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};

// MPEG-1 sampling rates; IsMpeg2Rate below checks the MPEG-2 ones, which are half as high.
bool IsMpeg1Rate(int rate) { return rate == 44100 || rate == 48000 || rate == 32000; }
bool IsMpeg2Rate(int rate) { return rate == 22050 || rate == 24000 || rate == 16000; }

// The smallest table entry that reaches `kbps`, or the largest.
template <std::size_t N>
int Reaching(const int (&table)[N], std::int64_t kbps) {
  // For example, 130 in the MPEG-1 layer 3 table gives 160, and 400 gives the last entry, 320.
  for (int entry : table) {
    if (entry >= kbps) return entry;
  }
  return table[N - 1];
}

// Raises the rate to at least 8000 and, for MP2 or MP3, replaces a non-MPEG rate with 44100;
// either change is written back to the caller. The base is 16 kbit/s per whole 2 kHz, so 44100 Hz
// gives 22*16000 = 352000. Vorbis then gets a third of that (117333), Opus half (176000), and
// other codecs the full base.
std::int64_t DefaultAudioBitRate(int codecId, int& sampleRate) {
  if (sampleRate < 8000) sampleRate = 8000;
  const std::int64_t base = static_cast<std::int64_t>(sampleRate / 2000) * 16000;
  switch (codecId) {
    case AV_CODEC_ID_MP2:
    case AV_CODEC_ID_MP3: {
      if (!IsMpeg1Rate(sampleRate) && !IsMpeg2Rate(sampleRate)) sampleRate = 44100;
      // Example: MP3 at 44100 Hz gives 352, which no layer 3 entry reaches, so 320000. MP2 at
      // 48000 Hz gives 384, so 384000. At 22050 Hz the base is 176000, and 176 exceeds the MPEG-2
      // maximum of 160, so 160000.
      const std::int64_t kbps = base / 1000;
      int chosen = 0;
      if (IsMpeg2Rate(sampleRate)) {
        chosen = Reaching(kMpeg2Layers23, kbps);
      } else if (codecId == AV_CODEC_ID_MP2) {
        chosen = Reaching(kMpeg1Layer2, kbps);
      } else {
        chosen = Reaching(kMpeg1Layer3, kbps);
      }
      return static_cast<std::int64_t>(chosen) * 1000;
    }
    case AV_CODEC_ID_VORBIS:
      return base / 3;
    case AV_CODEC_ID_OPUS:
      return base / 2;
    default:
      return base;
  }
}

}  // namespace

// With a limit of 1000, 0.5 gives 1/2. A factor of 0 gives 0/1 and so falls back to 1/1, which
// means no change.
AVRational FrameRateFactorRational(double factor) {
  const AVRational q = av_d2q(factor, 1000);
  return (q.num == 0 || q.den == 0) ? AVRational{1, 1} : q;
}

// The sample format is the input's, and the rate is the job's or else the input's. A job bit rate
// is given in kbit/s and is passed, with rate and channels, to AdjustAudioEncoderParams before
// storing. Without one, the default table sets the bit rate and may change the sample rate. The
// time base is one sample at the final rate.
int SetupAudioCodecParams(const MCConvertParam& job, AVCodecParameters* parameters,
                          const AVCodecParameters* inputParameters, AVRational* timeBase,
                          AVDictionary** options) {
  if (!parameters || !inputParameters || !timeBase || !options) return AVERROR(EINVAL);
  parameters->format = inputParameters->format;
  int sampleRate = job.sampleRate > 0 ? job.sampleRate : inputParameters->sample_rate;
  const bool bitRateGiven = job.audioBitRateKbps > 0;
  std::int64_t bitRate = bitRateGiven ? static_cast<std::int64_t>(job.audioBitRateKbps * 1000)
                                      : DefaultAudioBitRate(parameters->codec_id, sampleRate);
  int channels = job.channels > 0 ? job.channels : ChannelCount(inputParameters);
  if (bitRateGiven) AdjustAudioEncoderParams(parameters->codec_id, bitRate, sampleRate, channels);
  parameters->sample_rate = sampleRate;
  parameters->bit_rate = bitRate;
  SetDefaultChannelLayout(parameters, channels);

  int ret = 0;
  if (parameters->codec_id == AV_CODEC_ID_FLAC && job.flacCompressionLevel != 0) {
    ret = av_dict_set(options, "compression_level",
                      std::to_string(job.flacCompressionLevel).c_str(), 0);
  } else if (parameters->codec_id == AV_CODEC_ID_VORBIS && job.vorbisQuality != 0) {
    // global_quality takes effect only together with the qscale flag. AV_DICT_APPEND adds it to
    // any flags already present.
    ret = av_dict_set(options, "global_quality", std::to_string(job.vorbisQuality * 118).c_str(), 0);
    if (ret >= 0) ret = av_dict_set(options, "flags", "+qscale", AV_DICT_APPEND);
  }
  *timeBase = AVRational{1, sampleRate};
  return ret < 0 ? ret : SetEach(options, job.audioCodecOptions);
}

int SetupOutputCodecParams(const MCConvertParam& job, int defaultCodecId, AVStream* inputStream,
                           AVCodecParameters** parameters, AVDictionary** options,
                           AVRational* timeBase) {
  if (!inputStream || !inputStream->codecpar || !parameters || !options || !timeBase) {
    return AVERROR(EINVAL);
  }
  const AVCodecParameters* in = inputStream->codecpar;
  const AVMediaType type = in->codec_type;
  int codecId = defaultCodecId;
  // codecIds is indexed by media type. A type outside the array, such as AVMEDIA_TYPE_UNKNOWN
  // (-1), keeps the default.
  if (type >= 0 && type < kMediaTypeCount && job.codecIds[type] != 0) codecId = job.codecIds[type];

  const AVCodec* codec = avcodec_find_encoder(static_cast<AVCodecID>(codecId));
  // A stream that will be copied needs only the codec's description.
  if (!codec && codecId == in->codec_id) codec = avcodec_find_decoder(static_cast<AVCodecID>(codecId));
  // A codec of another media type is refused; for example, an audio id given for a video stream.
  if (!codec || codec->type != type) return AVERROR(EINVAL);

  AVCodecParameters* par = avcodec_parameters_alloc();
  if (!par) return AVERROR(ENOMEM);
  par->codec_id = static_cast<AVCodecID>(codecId);
  par->codec_type = codec->type;

  AVDictionary* opts = nullptr;
  AVRational tb{0, 1};
  int ret = 0;
  if (type == AVMEDIA_TYPE_VIDEO) {
    ret = SetupVideo(job, inputStream, par, &tb, &opts);
  } else if (type == AVMEDIA_TYPE_AUDIO) {
    ret = SetupAudioCodecParams(job, par, in, &tb, &opts);
  } else if (type == AVMEDIA_TYPE_SUBTITLE) {
    par->width = in->width;
    par->height = in->height;
    tb = inputStream->time_base;
  }
  // On a failure nothing reaches the caller. The caller's options are replaced, and their old
  // content freed, only on success.
  if (ret < 0) {
    avcodec_parameters_free(&par);
    av_dict_free(&opts);
    return AVERROR(ENOMEM);
  }
  *parameters = par;
  av_dict_free(options);
  *options = opts;
  *timeBase = tb;
  return 0;
}

// Whether the input is Ogg is judged from the demuxer's format name. In that case tags come from
// the best audio stream, and the output's first audio stream also receives the merged tags,
// whatever the output container. Afterwards, the input audio stream's own tags are added to the
// output audio stream.
int SetupOutputMetadata(MCConvertParam& job, MCDeMuxerBase& demuxer, MCMuxerBase& muxer) {
  AVFormatContext* input = demuxer.formatContext;
  AVFormatContext* output = muxer.formatContext;
  if (!input || !output) return AVERROR(EINVAL);

  AVStream* inputAudio = nullptr;
  if (demuxer.bestAudioIndex >= 0 && static_cast<unsigned>(demuxer.bestAudioIndex) < input->nb_streams) {
    inputAudio = input->streams[demuxer.bestAudioIndex];
  }
  AVStream* outputAudio = nullptr;
  for (unsigned i = 0; i < output->nb_streams && !outputAudio; ++i) {
    if (output->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) outputAudio = output->streams[i];
  }
  // Ogg keeps its comments in the audio stream, not in the container.
  const bool ogg = input->iformat && input->iformat->name && std::strcmp(input->iformat->name, "ogg") == 0;
  CopyMetadataTags(job.metadata, (ogg && inputAudio) ? inputAudio->metadata : input->metadata, false);

  AVDictionary* tags =
      MetadataToDictionary(job.metadata.tags, HasUtf8Tags(MCUtf8ToWide(muxer.outputPath)));
  int ret = av_dict_copy(&output->metadata, tags, 0);
  if (ogg && outputAudio) ret = av_dict_copy(&outputAudio->metadata, tags, 0);
  if (inputAudio && outputAudio) {
    // AV_DICT_DONT_OVERWRITE keeps tags already on the output audio stream, such as the merged Ogg
    // tags.
    ret = av_dict_copy(&outputAudio->metadata, inputAudio->metadata, AV_DICT_DONT_OVERWRITE);
  }
  av_dict_free(&tags);
  return ret;
}
