// The video converter's filter graph: its buffer source and sink, the picture size reached by
// the filters added so far, and the subtitle sources that burn subtitles into the picture.
// Text subtitles are drawn by FFmpeg's "subtitles" filter, which reads the file itself; bitmap
// subtitles (DVD, Blu-ray) are decoded here, painted into a transparent canvas picture and
// overlaid, the canvas handed to the graph again as the video's time passes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/decoder.h"
#include "media/demuxer.h"
#include "media/ffmpeg.h"

struct AVFilterContext;
struct AVFilterGraph;

// Makes the graph with its buffer source and sink; the video converter is one.
class IVideoFilterInit {
 public:
  virtual int InitFilter(AVFilterGraph** graph, AVFilterContext** source,
                         AVFilterContext** sink) = 0;

 protected:
  ~IVideoFilterInit() = default;
};

// One bitmap subtitle file being read along with the video.
struct MCSubtitleSource {
  MCSubtitleSource() = default;
  MCSubtitleSource(const MCSubtitleSource&) = delete;
  MCSubtitleSource& operator=(const MCSubtitleSource&) = delete;
  ~MCSubtitleSource();

  // Whether the subtitle stream is a bitmap one (an unknown codec counts as bitmap).
  bool IsBitmap() const;

  MCDeMuxerBase demuxer;
  MCDeCoderBase decoder;
  std::string path;  // UTF-8
  int canvasWidth = 0;  // 0 until known: only bitmap sources have a canvas
  int canvasHeight = 0;
  int streamIndex = -1;
  std::int64_t startOffset = 0;  // microseconds: the file's start time

  // Reading state: a subtitle decoded ahead of its time, the end of the file, and whether
  // the canvas shows nothing.
  AVSubtitle pending{};
  bool hasPending = false;
  bool drained = false;
  bool ended = false;
  bool blank = true;
};

class MCVideoFilter {
 public:
  explicit MCVideoFilter(IVideoFilterInit* filterInit);
  MCVideoFilter(const MCVideoFilter&) = delete;
  MCVideoFilter& operator=(const MCVideoFilter&) = delete;
  ~MCVideoFilter();

  // Asks the initialiser for the graph, its source and its sink; the chain starts at the
  // source. 0 or a negative FFmpeg code.
  int CreateGraph();
  // Burns the subtitles of a file (UTF-8 path) into the picture after the chain start, for a
  // video of the given size and sample aspect ratio. Without a graph, nothing (0).
  // AVERROR_STREAM_NOT_FOUND for a file without subtitles, AVERROR_FILTER_NOT_FOUND for a
  // stream neither text nor bitmap, or the code of what failed.
  int AddSubtitles(const std::string& path, int videoWidth, int videoHeight, AVRational sampleAspect);
  // Gives the graph a frame (its reference is taken over), or with null the end of the
  // video, and brings the bitmap subtitles up to the frame's time. 0 or a negative code.
  int SendFrame(AVFrame* frame);

  AVFilterContext* source = nullptr;
  AVFilterContext* sink = nullptr;
  int width = 0;  // the picture size at the end of the chain built so far
  int height = 0;
  AVRational timeBase{1, 90000};  // of the frames given to SendFrame
  bool configured = false;
  IVideoFilterInit* filterInit = nullptr;  // not owned
  AVFilterGraph* graph = nullptr;
  AVFilterContext* chainStart = nullptr;  // where the next filters attach
  std::vector<AVFilterContext*> subtitleBuffers;  // one per bitmap source
  std::vector<std::unique_ptr<MCSubtitleSource>> subtitleSources;
  std::vector<AVFrame*> canvases;
  // Per bitmap source: until when (microseconds) the last canvas handed out holds; -1: now.
  std::vector<std::int64_t> nextRefresh;
  int filterCounter = 0;  // numbers the filters made here

 private:
  int AddBitmapSubtitles(std::unique_ptr<MCSubtitleSource> subtitles, int videoWidth,
                         int videoHeight, AVRational sampleAspect);
  int RefreshSubtitles(std::size_t index, std::int64_t t);
  int PaintNext(std::size_t index, std::int64_t t);
};

// Paints a decoded subtitle into the canvas (a BGRA picture of the canvas size, cleared to
// transparent first); rectangles that are no bitmaps or reach beyond the canvas are skipped
// with a warning. The canvas takes the subtitle's time (microseconds) and duration.
int Sub2VideoCopyRect(int canvasWidth, int canvasHeight, AVSubtitle* subtitle, AVFrame* canvas);

// A file name as the argument of a filter made from its option text (the "subtitles"
// filter): quotes, backslashes, ':' and '=' reach the filter unchanged.
std::string EscapeSubtitlesArg(const std::string& path);
