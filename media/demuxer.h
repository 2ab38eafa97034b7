// The input side of the engine: opens a media file, picks its best streams, hands out packets.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "media/error_info.h"
#include "media/format_fixers.h"

struct AVDictionary;
struct AVFormatContext;
struct AVPacket;

class MCDeMuxerBase {
 public:
  MCDeMuxerBase() = default;
  MCDeMuxerBase(const MCDeMuxerBase&) = delete;
  MCDeMuxerBase& operator=(const MCDeMuxerBase&) = delete;
  virtual ~MCDeMuxerBase();

  // Opens the file (UTF-8 path; local files only, never another protocol). The options
  // dictionary, when given, is consumed. Returns 0 or a negative FFmpeg code, recorded in
  // `error`.
  virtual int InitDeMuxer(const char* path, AVDictionary* options);
  // Makes FFmpeg's blocking calls on this input stop.
  virtual void Abort();
  // The next packet: 0, end of file, -11 (try again) or another negative code.
  virtual int GetStreamPacket(AVPacket* packet);
  // The cover picture of the file; 0 with an empty packet when there is none.
  virtual int GetAttachedPic(AVPacket* packet);
  // FFmpeg no longer returns packets of this stream; an index outside the streams is ignored.
  virtual void DiscardStream(int index);
  virtual int SeekStream(int streamIndex, std::int64_t target, bool flag);

  MCErrorInfo error;
  AVFormatContext* formatContext = nullptr;
  // The wanted streams before InitDeMuxer (-1: FFmpeg chooses), the chosen ones after it
  // (-1: none).
  int bestVideoIndex = -1;
  int bestAudioIndex = -1;
  int bestSubtitleIndex = -1;
  std::string path;  // UTF-8
  std::atomic<bool> abortFlag{false};
  // Owned by the user of the demuxer; pointing at false stops FFmpeg's blocking calls too.
  const std::atomic<bool>* keepRunning = nullptr;

 private:
  static int InterruptCallback(void* opaque);
  AVFormatContext* AllocContext();
  void Close();

  std::shared_ptr<IFmtBugfixer> fixer_;
};
