// Between the audio decoder and the audio encoder of a conversion: decoded frames of any
// sample format, rate and layout in, frames of exactly the encoder's format, rate, layout and
// frame size out, with the job's audio effects (speed, volume, background mix, and a down-mix
// of more than eight channels) applied by the audio-effect library on the way.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "media/convert_param.h"
#include "media/ffmpeg.h"
#include "media/frame_convert.h"

namespace QAE {
class IAELinkerFfmpeg;
}

// The audio converter's share of the job's filter options.
struct MCAudioConvertOptions {
  std::string backgroundAudioPath;  // UTF-8
  double speed = 1.0;
  std::int64_t backgroundAudioStart = 0;
  std::int64_t backgroundAudioEnd = std::numeric_limits<std::int64_t>::max();
  double volume = 1.0;
  double backgroundAudioVolume = 1.0;
  MCAudioEffectList effects;  // the only part the converter itself reads
};

// The options of a conversion's audio converter: the job's values and its caller-given
// effects, followed by the effects the values ask for (speed, when the list has none yet;
// volume; background mix).
MCAudioConvertOptions MakeAudioConvertOptions(const MCVideoFilterOptions& filterOptions);

// One effect chain: a linker of the audio-effect library and what the converter knows of it.
// Replaced as a whole on every reconfiguration; the linker goes with its last owner.
struct MCAudioFilter {
  MCAudioFilter();
  ~MCAudioFilter();
  MCAudioFilter(const MCAudioFilter&) = delete;
  MCAudioFilter& operator=(const MCAudioFilter&) = delete;

  bool running = false;  // input is accepted
  std::int64_t frameSize = 0;
  QAE::IAELinkerFfmpeg* linker = nullptr;
  std::vector<int> effects;  // types of the effects the chain runs, in order
};

class MCAudioConvertBase;

// A conversion's audio converter, made and initialised as the conversion's set-up does, with
// gap filling when the job asks for it. `result` is Init's; a converter that failed is handed
// out all the same, since its error record tells what failed.
std::unique_ptr<MCAudioConvertBase> MakeAudioConverter(const MCAudioConvertOptions& options,
                                                       const AVCodecContext* decoder,
                                                       const AVCodecContext* encoder,
                                                       bool fillGaps, int& result);

// Frames in: decoded, timestamps in 1/(their sample rate). Frames out: exactly the frame size
// of the encoder, pts in 1/(output rate).
class MCIAudioConvert : public MCIFrameConvert {};

class MCAudioConvertBase : public MCIAudioConvert {
 public:
  explicit MCAudioConvertBase(const MCAudioConvertOptions& options);

  int Init(const AVCodecContext* decoder, const AVCodecContext* encoder,
           std::int64_t startTimestamp) override;
  int SendFrameConvert(AVFrame* frame) override;
  int GetFrameConvert(AVFrame* frame) override;
  // The end of the input: the chain hands out what it holds, the last frame padded.
  virtual int Flush();
  // Builds a new effect chain for the stored formats from the options.
  virtual int ConfigureFilter(MCAudioConvertOptions options);

  MCAudioConvertOptions options;
  bool fillGaps = false;  // insert silence for gaps in the input timeline
  AVRational timestampBase{0, 1};
  std::uint64_t inputChannelLayout = 0;  // 0: the layout does not match the channel count
  int inputSampleFormat = -1;
  int inputChannels = 0;
  int inputSampleRate = 0;
  std::uint64_t outputChannelLayout = 0;
  int outputSampleFormat = -1;
  int outputChannels = 0;
  int outputSampleRate = 0;
  int frameSize = 0;
  std::int64_t nextTimestamp = 0;  // expected pts of the next input sample, 1/(input rate)
  std::shared_ptr<MCAudioFilter> filter;

 private:
  bool InputKnown() const;
  int FillGap(const AVFrame* frame);
};
