// What the engine consults when it lays out output streams: rates and channel counts an audio
// encoder accepts, hardware encoder names, plausible frame rates, rotation, side data, tags.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "media/ffmpeg.h"

// Sample rates and channel counts an encoder accepts, ascending; empty for a null encoder.
std::vector<int> GetSupportedSampleRates(const AVCodec* encoder);
std::vector<int> GetSupportedChannelLayouts(const AVCodec* encoder);

// Bends a requested bit rate (bit/s), sample rate and channel count to what the codec allows.
void AdjustAudioEncoderParams(int codecId, std::int64_t& bitRate, int& sampleRate, int& channels);

// Hardware encoders to try for a video codec, in order.
std::vector<std::string> GetHwEncoderNames(int codecId);

// The fixed file information of a version resource.
struct MCFileVersion {
  std::uint32_t signature = 0;
  std::uint16_t major = 0;
  std::uint16_t minor = 0;
  std::uint16_t build = 0;
  std::uint16_t revision = 0;
};
inline constexpr std::uint32_t kFileVersionSignature = 0xFEEF04BD;

// Finds the version of the AMD AMF runtime; there is none on Linux, so the default probe finds
// nothing. Tests (or a future runtime) install their own.
using MCAmfVersionProbe = std::function<std::optional<MCFileVersion>()>;
void SetAmfVersionProbe(MCAmfVersionProbe probe);

// Whether the AMF runtime is new enough: signature present, major >= 1, minor >= 4, build >= 4.
bool IsAmfRuntimeUsable();

// The guessed frame rate made plausible against the stream's real base rate: inverted when the
// two lie on opposite sides of 1, a non-positive side replaced by the other (25/1 when both are
// unusable), and 30/1 for anything above 240.
AVRational SanitizeFrameRate(const AVStream* stream, AVRational guessed);

// The stream's rotation from its display matrix, in degrees within [0, 360); 0 without one.
double GetStreamRotation(const AVStream* stream);

// Fills an output stream from an opened codec context: coded side data, codec parameters, time
// base and, for video, the frame rates.
void CopyStreamSideData(AVStream* stream, const AVCodecContext* context);

// Whether tags of an output file are written in UTF-8 (false for "wav" and "aac" files, whose
// tags go in the OEM code page).
bool HasUtf8Tags(std::wstring path);
