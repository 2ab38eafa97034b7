// The output side of a conversion: one FFmpeg output container, its streams, header, packets
// and trailer.
#pragma once

#include <string>

#include "media/error_info.h"
#include "media/ffmpeg.h"

class MCMuxerBase {
 public:
  MCMuxerBase() = default;
  MCMuxerBase(const MCMuxerBase&) = delete;
  MCMuxerBase& operator=(const MCMuxerBase&) = delete;
  // Closes the output: what was written so far stays where it was written.
  virtual ~MCMuxerBase();

  // Creates the container for the output path (UTF-8) and the format's short name, or, with
  // no name, the format FFmpeg guesses from the path. Nothing is opened yet.
  virtual int InitOutputFmt(const char* path, const char* formatName);
  // Adds a stream. The parameters and time base are read and receive what the container
  // insists on; the result is the stream's index or a negative code.
  virtual int AddStream(AVCodecParameters* parameters, AVRational* timeBase);
  // A packet whose stream index and timestamps are already the output stream's.
  virtual int WritePacket(AVPacket* packet);
  // Opens the output (unless the format writes no file) and writes the header. The options
  // are the muxer's; they are not consumed.
  virtual int WriteHead(AVDictionary* options);
  virtual int WriteTrailer();

  // The container's default codec ids for video, audio, text and bitmap subtitles; 0 where
  // there is none.
  void GetDefaultCodecs(int& video, int& audio, int& textSubtitle, int& bitmapSubtitle) const;

  // Makes WriteHead write into the caller's I/O context instead of opening the output path
  // (the path still names the output). Call it between InitOutputFmt and WriteHead. The
  // caller frees the context after the muxer is gone: the muxer flushes it, never closes it.
  int SetOutputIo(AVIOContext* io);

  MCErrorInfo error;
  AVFormatContext* formatContext = nullptr;
  std::string outputPath;  // UTF-8

 protected:
  // Stream parameters that particular containers insist on, for a video stream.
  void FixStreamForFormat(AVStream* stream);

 private:
  void FixAudioStream(AVStream* stream);
  void Close();
  int Fail(int code, const char* function);

  enum class Stage { Setup, Writing, Finished };
  AVIOContext* callerIo_ = nullptr;
  Stage stage_ = Stage::Setup;
};
