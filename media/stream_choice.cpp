/*
 * Answers what the engine asks while it lays out output streams: which sample rates and channel
 * counts an audio encoder takes, how to bend a requested bit rate and sample rate to a codec's
 * rules, which hardware video encoders to try, and what frame rate, rotation, side data and tag
 * encoding a stream gets. Encoder capabilities come first from fixed per-name tables, then from
 * the encoder's own zero-terminated lists, then from a default. The one mutable shared state is
 * the AMF version probe, a function guarded by a mutex that SetAmfVersionProbe installs and
 * IsAmfRuntimeUsable calls whenever GetHwEncoderNames is asked for H.264 or HEVC.
 */
#include "media/stream_choice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <set>

#include "media/media_util.h"

namespace {

// Relies on FFmpeg numbering its PCM ids as one contiguous block; the static_assert pins both
// ends, so a shift in the enum stops the build instead of mis-sorting codecs.
bool IsPcmOrFlac(AVCodecID id) {
  // FFmpeg's PCM ids from signed 16-bit little-endian up to 24-bit float.
  static_assert(AV_CODEC_ID_PCM_S16LE == 65536 && AV_CODEC_ID_PCM_F24LE == 65570);
  return (id >= AV_CODEC_ID_PCM_S16LE && id <= AV_CODEC_ID_PCM_F24LE) || id == AV_CODEC_ID_FLAC;
}

// Encoders are told apart by name because several can share one codec id; an encoder with a null
// name never matches.
bool NameIs(const AVCodec* codec, const char* name) {
  return codec->name && std::strcmp(codec->name, name) == 0;
}

}  // namespace

// Named encoders get fixed lists that override what they report; for other encoders the reported
// list goes through a std::set, which sorts it and drops repeats, so {48000, 44100, 48000} becomes
// {44100, 48000}.
std::vector<int> GetSupportedSampleRates(const AVCodec* encoder) {
  if (!encoder) return {};
  if (NameIs(encoder, "libopencore_amrnb")) return {8000};
  if (NameIs(encoder, "ac3")) return {32000, 44100, 48000};
  if (NameIs(encoder, "wmav2")) return {8000, 11025, 16000, 22050, 44100, 48000};
  if (NameIs(encoder, "mp2")) return {16000, 22050, 24000, 32000, 44100, 48000};
  if (NameIs(encoder, "aac")) return {16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000};
  if (NameIs(encoder, "libvorbis")) {
    return {8000, 11025, 16000, 22050, 24000, 44100, 48000, 88200, 96000, 176400, 192000};
  }
  if (IsPcmOrFlac(encoder->id)) {
    return {8000, 11025, 16000, 22050, 44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000};
  }
  if (encoder->supported_samplerates) {
    std::set<int> rates;
    for (const int* r = encoder->supported_samplerates; *r; ++r) rates.insert(*r);
    return std::vector<int>(rates.begin(), rates.end());
  }
  // Used when the encoder reports no rates at all.
  return {8000, 11025, 16000, 22050, 44100, 48000, 88200, 96000};
}

// Returns channel counts, not layouts: the encoder's list ends at the entry with zero channels,
// counts outside 1..8 are dropped, and two different 6-channel layouts yield a single 6.
std::vector<int> GetSupportedChannelLayouts(const AVCodec* encoder) {
  if (!encoder) return {};
  if (NameIs(encoder, "libopencore_amrnb")) return {1};
  if (NameIs(encoder, "libopus")) return {1, 2, 5, 6, 7, 8};
  if (IsPcmOrFlac(encoder->id)) return {1, 2, 3, 4, 5, 6, 7, 8};
  if (encoder->ch_layouts) {
    std::set<int> counts;
    for (const AVChannelLayout* l = encoder->ch_layouts; l->nb_channels; ++l) {
      if (l->nb_channels >= 1 && l->nb_channels <= 8) counts.insert(l->nb_channels);
    }
    return std::vector<int>(counts.begin(), counts.end());
  }
  // Mono and stereo when the encoder lists no layouts.
  return {1, 2};
}

namespace {

// The two classes of MP2: MPEG-1 rates (32000 Hz and above) and MPEG-2 rates (below).
struct Mp2Class {
  // Legal bit rates in kbit/s, ascending, so the first entry at or above a request is the nearest
  // legal one upwards.
  std::vector<int> kbps;
  // The sample rate range of the class; AdjustMp2 replaces a rate outside it with highRate.
  int lowRate;
  int highRate;
};
const Mp2Class kMp2High{{32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
                        32000, 48000};
const Mp2Class kMp2Low{{8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}, 16000, 24000};

bool Legal(const Mp2Class& c, std::int64_t kbps) {
  return std::find(c.kbps.begin(), c.kbps.end(), kbps) != c.kbps.end();
}

// Keeps the bit rate if it is legal in the class of the sample rate, else in the other class;
// otherwise takes the other class's first rate at or above it, or its largest. Example: 150000
// bit/s at 44100 Hz gives 150, legal in neither; the search runs in the low class and picks 160,
// so 160000 bit/s, and 44100 Hz, above 24000, becomes 24000.
void AdjustMp2(std::int64_t& bitRate, int& sampleRate) {
  bitRate = std::min<std::int64_t>(bitRate, 384000);
  // Integer division truncates, so 128500 bit/s is looked up as 128.
  const std::int64_t b = bitRate / 1000;
  const Mp2Class* k = sampleRate >= 32000 ? &kMp2High : &kMp2Low;
  if (!Legal(*k, b)) {
    k = (k == &kMp2High) ? &kMp2Low : &kMp2High;
    if (!Legal(*k, b)) {
      int chosen = k->kbps.back();
      for (int legal : k->kbps) {
        if (legal >= b) {
          chosen = legal;
          break;
        }
      }
      bitRate = static_cast<std::int64_t>(chosen) * 1000;
    }
  }
  // Uses whichever class was kept, so a bit rate found only in the other class pulls the sample
  // rate into that class's range.
  if (sampleRate < k->lowRate || sampleRate > k->highRate) sampleRate = k->highRate;
}

// Only the sample rate moves, and the first matching branch wins: 144000 caps at 24000 although it
// exceeds 64000, 96000 at 8000 Hz rises to 16000, and exactly 64000 matches no branch and leaves
// the rate alone.
void AdjustMp3(std::int64_t bitRate, int& sampleRate) {
  if (bitRate == 144000) {
    sampleRate = std::min(sampleRate, 24000);
  } else if (bitRate < 32000) {
    sampleRate = std::min(sampleRate, 8000);
  } else if (bitRate < 64000) {
    sampleRate = std::min(sampleRate, 32000);
  } else if (bitRate > 160000) {
    sampleRate = std::max(sampleRate, 32000);
  } else if (bitRate > 64000) {
    sampleRate = std::max(sampleRate, 16000);
  }
}

}  // namespace

void AdjustAudioEncoderParams(int codecId, std::int64_t& bitRate, int& sampleRate, int& channels) {
  switch (codecId) {
    case AV_CODEC_ID_AMR_NB:
      channels = 1;
      sampleRate = 8000;
      break;
    case AV_CODEC_ID_MP2:
      AdjustMp2(bitRate, sampleRate);
      break;
    case AV_CODEC_ID_MP3:
      AdjustMp3(bitRate, sampleRate);
      break;
    case AV_CODEC_ID_AC3: {
      // When the bit rate in bit/s does not exceed the sample rate in Hz, the rate becomes the
      // first of the ac3 list, so 32000 bit/s at 48000 Hz gives 32000 Hz; if no ac3 encoder is
      // found the list is empty and the rate stays.
      if (bitRate <= sampleRate) {
        const std::vector<int> rates = GetSupportedSampleRates(avcodec_find_encoder_by_name("ac3"));
        if (!rates.empty()) sampleRate = rates.front();
      }
      // At 32000 bit/s or less at most 4 channels are kept.
      if (bitRate <= 32000) channels = std::min(channels, 4);
      break;
    }
    default:
      break;
  }
}

namespace {

std::mutex gAmfProbeLock;
// Empty until SetAmfVersionProbe installs one; the mutex covers both installing and calling it.
MCAmfVersionProbe gAmfProbe;  // none: no AMF runtime on this platform

}  // namespace

// Replaces any earlier probe; installing an empty function makes IsAmfRuntimeUsable false again.
void SetAmfVersionProbe(MCAmfVersionProbe probe) {
  std::lock_guard lock(gAmfProbeLock);
  gAmfProbe = std::move(probe);
}

// The probe runs under the lock, so it must not call SetAmfVersionProbe or IsAmfRuntimeUsable,
// which would lock the non-recursive mutex twice. Each field is checked on its own, not as one
// version number: 2.0.0 fails because minor 0 is below 4.
bool IsAmfRuntimeUsable() {
  std::optional<MCFileVersion> version;
  {
    std::lock_guard lock(gAmfProbeLock);
    if (gAmfProbe) version = gAmfProbe();
  }
  return version && version->signature == kFileVersionSignature && version->major >= 1 &&
         version->minor >= 4 && version->build >= 4;
}

// The order is the order of preference; the AMF names sit in the middle only while
// IsAmfRuntimeUsable holds, VP9 has one candidate and other codecs none.
std::vector<std::string> GetHwEncoderNames(int codecId) {
  switch (codecId) {
    case AV_CODEC_ID_H264:
      if (IsAmfRuntimeUsable()) return {"h264_nvenc", "h264_amf", "h264_qsv"};
      return {"h264_nvenc", "h264_qsv"};
    case AV_CODEC_ID_HEVC:
      if (IsAmfRuntimeUsable()) return {"hevc_nvenc", "hevc_amf", "hevc_qsv"};
      return {"hevc_nvenc", "hevc_qsv"};
    case AV_CODEC_ID_VP9:
      return {"vp9_qsv"};
    default:
      return {};
  }
}

namespace {

bool IsPositive(AVRational r) { return r.num > 0 && r.den > 0; }

}  // namespace

// A null stream counts as having no real rate. When guess and real rate lie on opposite sides of 1
// the guess is inverted: guess 1/30 with real 30/1 gives 30/1.
AVRational SanitizeFrameRate(const AVStream* stream, AVRational guessed) {
  const AVRational real = stream ? stream->r_frame_rate : AVRational{0, 0};
  AVRational result;
  if (!IsPositive(guessed)) {
    // Inverting a zero or negative guess would give an infinite or negative rate.
    result = IsPositive(real) ? real : AVRational{25, 1};
  } else if (!IsPositive(real)) {
    result = guessed;
  } else {
    const double g = av_q2d(guessed);
    const double s = av_q2d(real);
    // A value of exactly 1 lies on neither side, so a guess or real rate of 1 always leads to
    // inversion; 1/1 inverts to itself.
    const bool sameSide = (g < 1.0 && s < 1.0) || (g > 1.0 && s > 1.0);
    result = sameSide ? guessed : AVRational{guessed.den, guessed.num};
  }
  // Checked after any inversion: guess 1/300 with real 25/1 becomes 300/1 and then 30/1.
  if (av_q2d(result) > 240.0) result = AVRational{30, 1};
  return result;
}

double GetStreamRotation(const AVStream* stream) {
  if (!stream) return 0.0;
  const std::uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
  if (!matrix) return 0.0;
  // av_display_rotation_get measures counter-clockwise, so the negation yields a clockwise angle;
  // NaN means the matrix holds no usable rotation.
  double theta = -av_display_rotation_get(reinterpret_cast<const std::int32_t*>(matrix));
  if (std::isnan(theta)) return 0.0;
  // Wraps with a small tolerance: angles from 359.1 up land just below zero, so 359.5 gives -0.5
  // and -90 gives 270.
  theta -= 360.0 * std::floor(theta / 360.0 + 0.0025);
  // An angle more than 2 degrees from a quarter turn is only logged; it is still returned.
  if (std::fabs(theta - 90.0 * std::round(theta / 90.0)) > 2.0) {
    av_log(nullptr, AV_LOG_WARNING, "Odd rotation angle.\n");
  }
  return theta;
}

void CopyStreamSideData(AVStream* stream, const AVCodecContext* context) {
  if (!stream || !context) return;
  for (int i = 0; i < context->nb_coded_side_data; ++i) {
    const AVPacketSideData& sd = context->coded_side_data[i];
    std::uint8_t* dst = av_stream_new_side_data(stream, sd.type, sd.size);
    // Stops at the first side data that cannot be allocated; the codec parameters and time base
    // below are copied regardless.
    if (!dst) break;
    std::memcpy(dst, sd.data, sd.size);
  }
  avcodec_parameters_from_context(stream->codecpar, context);
  stream->time_base = context->time_base;
  if (context->codec_type == AVMEDIA_TYPE_VIDEO) {
    // Video frame rates are the inverse of the time base: 1/25 gives 25/1.
    stream->avg_frame_rate = av_inv_q(context->time_base);
    stream->r_frame_rate = stream->avg_frame_rate;
  }
}

// Decided by the extension alone, compared exactly with "wav" and "aac"; every other extension, an
// empty one included, gets UTF-8.
bool HasUtf8Tags(std::wstring path) {
  const std::wstring ext = FileExtension(path);
  return ext != L"wav" && ext != L"aac";
}
