// Encoders of the output streams: one FFmpeg encoding context each, with the program's own
// encoding policy (quality from "crf", group of pictures from the frame size, formats and rates
// the encoder supports, clean float audio, no frame twice, subtitle packet timing).
#pragma once

#include <cstdint>

#include "media/error_info.h"
#include "media/ffmpeg.h"

// The group of pictures a video encoder is given for pictures of this format and size: about
// a gigabyte of raw pictures between key frames, at most 250.
int EncoderGopSize(AVPixelFormat format, int width, int height);

class MCEnCoderBase {
 public:
  MCEnCoderBase();
  MCEnCoderBase(const MCEnCoderBase&) = delete;
  MCEnCoderBase& operator=(const MCEnCoderBase&) = delete;
  virtual ~MCEnCoderBase();

  // Opens an encoder for the output stream's parameters. `options` may be null; afterwards it
  // holds what the encoder did not take. `decoderContext` (may be null) is the source stream's.
  // Returns 0 or a negative code, recorded in `error`.
  virtual int InitEnCoder(const AVCodecParameters* parameters, AVRational timeBase,
                          AVDictionary** options, const AVCodecContext* decoderContext);
  // Audio and video: a converted frame, or null to drain the encoder; the subtitle is ignored.
  // Subtitles: a decoded subtitle (taken over), or null; with no frame either, the end of input.
  // A frame or subtitle not later than the last one is refused with AVERROR(EAGAIN). The frame
  // is always unreferenced.
  virtual int SendFrame(AVFrame* frame, AVSubtitle* subtitle);
  // 0 with a packet, AVERROR(EAGAIN) when input is needed, AVERROR_EOF once drained.
  virtual int EnCodeFrame(AVPacket* packet);

  // The adjustments made to a filled context and its options before it is opened.
  void SetupOptions(AVCodecContext* context, AVDictionary** options);

  AVCodecContext* codecContext = nullptr;
  MCErrorInfo error;
  std::int64_t lastTimestamp = AV_NOPTS_VALUE;
  int packetsSent = 0;
  int packetsPerSubtitle = 1;  // 2 for DVB subtitles: one packet draws, the next one clears
  AVSubtitle pendingSubtitle{};
  int subtitleBufferSize = 0;
  std::uint8_t* subtitleBuffer = nullptr;
  // The options as they stood before the last open attempt.
  AVDictionary* savedOptions = nullptr;

 protected:
  // A new context for the encoder (which may be null), filled from the parameters, with the
  // time base, its inverse as the frame rate and the source's chroma sample location. Codec
  // contexts use as many threads as the machine offers unless the options say otherwise.
  static int AllocFilledContext(const AVCodec* encoder, const AVCodecParameters* parameters,
                                AVRational timeBase, const AVCodecContext* decoderContext,
                                AVCodecContext** context);
  void SaveOptions(const AVDictionary* options);
  // Frees the context left by an earlier open.
  void ReleaseContext();

 private:
  int EncodeSubtitle(AVPacket* packet);

  bool subtitleInputEnded_ = false;
};

// A context opened for a stream that is copied, not encoded: it carries the stream's
// parameters and extra data to the output. No frame is ever sent to it.
class MCEnCoderStreamCopy : public MCEnCoderBase {
 public:
  MCEnCoderStreamCopy() = default;
  ~MCEnCoderStreamCopy() override;

  int InitEnCoder(const AVCodecParameters* parameters, AVRational timeBase, AVDictionary** options,
                  const AVCodecContext* decoderContext) override;
};

// The supported frame rate nearest to `rate` from a list ended by 0/0: an equal entry, else
// the nearer of the next higher and the next lower one (the higher when both are equally near).
// A null list gives `rate` back.
AVRational NearestSupportedFrameRate(AVRational rate, const AVRational* supported);

// The sample format to use from a list ended by AV_SAMPLE_FMT_NONE: `format` when listed,
// else the first of the same sample size, else the last larger one listed before it, else the
// first. A null list gives `format` back.
AVSampleFormat ChooseSampleFormat(AVSampleFormat format, const AVSampleFormat* supported);
