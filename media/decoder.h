// Decodes one input stream: packets in, frames or subtitle records out.
#pragma once

#include <atomic>
#include <deque>

#include "media/error_info.h"
#include "media/ffmpeg.h"

class MCDeCoderBase {
 public:
  MCDeCoderBase();
  MCDeCoderBase(const MCDeCoderBase&) = delete;
  MCDeCoderBase& operator=(const MCDeCoderBase&) = delete;
  virtual ~MCDeCoderBase();

  // Opens a decoder for the stream. The options dictionary, when given, is consumed.
  virtual int InitDeCoder(const AVCodecParameters* parameters, AVRational timeBase,
                          AVDictionary* options);
  // Null, empty or zero-sized packet: end of input. The packet's data is taken over.
  virtual void SendPacket(AVPacket* packet);
  // 0 with a frame (or, for subtitles, a subtitle record), -11 (needs input), end of file, or
  // another negative code.
  virtual int ReceiveFrame(AVFrame* frame, AVSubtitle* subtitle);
  // Forgets the end of input and the codec's buffers, so that decoding can start again.
  virtual void Flush();
  virtual void Abort();
  virtual void ResetAbort();

  AVCodecContext* codecContext = nullptr;
  MCErrorInfo error;
  AVRational lastAudioTimeBase{0, 1};
  AVRational inputTimeBase{0, 1};
  std::int64_t nextAudioPts = 0;
  AVPacket* heldPacket = nullptr;
  AVSubtitle heldSubtitle{};  // empty while its pts is AV_NOPTS_VALUE
  std::atomic<bool> abortFlag{false};
  bool draining = false;

 private:
  int ReceiveMediaFrame(AVFrame* frame);
  int ReceiveSubtitle(AVSubtitle* subtitle);
  int SendPending();
  void ClearPending();

  // Packets the codec refused with "try again"; they are sent once it has handed out frames.
  std::deque<AVPacket*> pending_;
  bool drainPending_ = false;  // the end-of-stream signal itself waits behind them
};
