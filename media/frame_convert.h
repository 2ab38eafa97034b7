// What the conversion's two frame converters (sound and pictures) offer the state machine.
#pragma once

#include <cstdint>

#include "media/error_info.h"
#include "media/ffmpeg.h"

class MCIFrameConvert {
 public:
  virtual ~MCIFrameConvert() = default;
  // The decoder's and the encoder's contexts; a start timestamp other than -1 restarts the
  // output timeline there. 0 or a negative FFmpeg code.
  virtual int Init(const AVCodecContext* decoder, const AVCodecContext* encoder,
                   std::int64_t startTimestamp) = 0;
  // A decoded frame. 0, AVERROR(EAGAIN), AVERROR_EOF or an error.
  virtual int SendFrameConvert(AVFrame* frame) = 0;
  // 0 with a converted frame, AVERROR(EAGAIN) when more input is needed, AVERROR_EOF when
  // drained, or an error.
  virtual int GetFrameConvert(AVFrame* frame) = 0;

  MCErrorInfo error;  // the latest failure
};
