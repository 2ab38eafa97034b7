// The record of one conversion job and the records nested in it.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "media/audio_effect_list.h"

// Media types index the per-stream arrays, as FFmpeg numbers them.
inline constexpr int kMediaTypeCount = 5;  // video, audio, data, subtitle, attachment

// Tags of a file: keys upper-cased. `formatNames` is used as a set of input format short names.
struct MCMetadata {
  std::map<std::wstring, std::wstring> tags;
  std::map<std::wstring, std::wstring> formatNames;

  bool operator==(const MCMetadata&) const = default;
};

// Arguments of one filter in a description: (key, value); an empty key writes the value alone.
using MCFilterArgs = std::vector<std::pair<std::string, std::string>>;

// A filter description joined after the built-in video filters. `labelCounts` holds each
// label's balance (+1 per use as an input, -1 per use as an output); empty means no chain.
// Built and checked by the operations in media/filter_chain.cpp.
struct MCFilterChain {
  std::map<std::string, int> labelCounts;
  std::string description;  // filters, each ended by ';'
  std::vector<std::string> inputLabels;
  std::vector<std::string> outputLabels;

  // Appends "[input]...name=key=value:...[output]...;" and counts the labels.
  void Append(const std::vector<std::string>& inputs, const std::string& name,
              const MCFilterArgs& args, const std::vector<std::string>& outputs);
  // Declares the chain's own open labels (inputs the chain is fed through, outputs it hands
  // on) and gives the text without its last ';'. 0, or AVERROR(EINVAL) when a label is not
  // produced and consumed exactly once; a chain without labels gives an empty text.
  int Link(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs,
           std::string& text);

  bool operator==(const MCFilterChain&) const = default;
};

// Speed and picture tone, shared by the job's filter options and the video converter's.
struct MCPictureAdjustments {
  double speed = 1.0;  // video through "setpts", sound through the tempo effect
  double contrast = 1.0;
  double brightness = 0.0;
  double saturation = 1.0;
  double redBalance = 0.0;
  double greenBalance = 0.0;
  double blueBalance = 0.0;
};

struct MCVideoFilterOptions : MCPictureAdjustments {
  std::string backgroundAudioPath;  // UTF-8
  std::string subtitlePath;         // UTF-8
  std::int64_t backgroundAudioStart = 0;
  std::int64_t backgroundAudioEnd = std::numeric_limits<std::int64_t>::max();
  double volume = 1.0;
  double backgroundAudioVolume = 1.0;
  int rotation = 0;  // degrees, added to the stream's own rotation
  bool overlayEnabled = false;
  int overlayFitMode = 0;
  int overlayWidth = 0;
  int overlayHeight = 0;
  std::string overlayImagePath;  // UTF-8
  int cropWidth = -1;
  int cropHeight = -1;
  int cropX = -1;  // -1: no crop
  int cropY = -1;
  bool keepAspect = true;
  bool reverse = false;
  bool gifPalette = true;
  std::string gifPalettePath;  // UTF-8
  MCFilterChain filterChain;
  MCAudioEffectList audioEffects;
};

// An FFmpeg-style rational kept free of FFmpeg's headers so that callers need not include them.
struct MCRational {
  int num = 0;
  int den = 1;

  bool operator==(const MCRational&) const = default;
};

// Everything a caller can ask of one conversion. A value type: copies are deep.
struct MCConvertParam {
  std::string outputFormat;  // UTF-8 short name; empty: guessed from the output path
  bool hardwareFirst = true;
  bool keepVideo = true;
  bool keepAudio = true;
  bool keepSubtitles = true;
  bool burnSubtitles = false;
  bool allowStreamCopy = true;
  std::int64_t videoBitRate = 0;  // bit/s
  int crfStep = 2;
  int width = -1;
  int height = -1;
  int flacCompressionLevel = -1;
  int vorbisQuality = 0;
  double audioBitRateKbps = -1.0;
  int sampleRate = -1;
  int channels = -1;
  double frameRateFactor = 1.0;
  MCMetadata metadata;
  MCVideoFilterOptions filterOptions;
  int progressInterval = 1;
  bool failOnCopyWriteError = true;
  bool fixTimestamps = true;
  std::array<int, kMediaTypeCount> codecIds{0, 0, 0, 0, 0};
  std::array<int, kMediaTypeCount> streamIndexes{-1, -1, -1, -1, -1};
  std::map<std::string, std::string> videoCodecOptions;
  std::map<std::string, std::string> audioCodecOptions;
  MCRational outputFrameRate;
  bool fillAudioGaps = false;
};
