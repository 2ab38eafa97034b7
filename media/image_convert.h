// Between the video decoder and the video encoder of a conversion: an FFmpeg filter graph
// turns decoded frames into frames of the encoder's size, pixel format and frame rate, with
// the job's picture options on the way (deinterlacing, burnt-in subtitles, colour balance,
// contrast/brightness/saturation, rotation, cropping, speed, a caller's filter chain, overlay
// images, scaling with or without letterboxing, palettes for GIF output).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "media/convert_param.h"
#include "media/ffmpeg.h"
#include "media/frame_convert.h"
#include "media/video_filter_plus.h"

// The video converter's share of the job's filter options; neutral values as made.
struct MCImageConvertOptions : MCPictureAdjustments {
  std::string subtitlePath;  // UTF-8; burnt in after the rotation
  int rotation = 0;          // degrees: the job's extra rotation
  int streamRotation = 0;    // degrees: the source stream's own
  bool overlayEnabled = false;
  int overlayFitMode = 0;  // 0: two corners; other: two corners and the centre, by the aspect
  int overlayWidth = 0;    // the overlay image's size, for its aspect
  int overlayHeight = 0;
  std::string overlayImagePath;  // UTF-8
  int cropX = -1;  // -1: no crop
  int cropY = -1;
  int cropWidth = -1;
  int cropHeight = -1;
  bool keepAspect = true;      // letterbox instead of stretching
  std::string gifPalettePath;  // UTF-8; empty: a palette made from the video
  MCFilterChain filterChain;   // a caller's chain with one input and one output label
  bool gifOutput = false;      // palette filters and bilinear scalers
  std::string embeddedSubtitlePath;  // UTF-8; burnt in first (the input's own subtitles)
};

// The options of a conversion's video converter from the job's filter options, with the
// source stream's rotation and the file whose own subtitles are to be burnt in (or empty).
MCImageConvertOptions MakeImageConvertOptions(const MCVideoFilterOptions& filterOptions,
                                              int streamRotation,
                                              const std::string& embeddedSubtitlePath);

// Whether a conversion burns the input's own subtitles into the video: the input has a
// subtitle stream that the output does not carry, the job keeps subtitles, and FFmpeg can
// decode them.
bool BurnsOwnSubtitles(const AVStream* inputSubtitles, bool outputHasSubtitles, bool keepSubtitles);

class MCImageConvertBase;

// A conversion's video converter, made and initialised as the conversion's set-up does: GIF
// output in PAL8 gets the palette filters. `result` is Init's; a converter that failed is
// handed out all the same, since its error record tells what failed.
std::unique_ptr<MCImageConvertBase> MakeImageConverter(const MCImageConvertOptions& options,
                                                       const AVCodecContext* decoder,
                                                       const AVCodecContext* encoder, int& result);

// Frames in: decoded, pts in the input time base, their reference taken over; a frame without
// pts is refused with AVERROR(EAGAIN). Frames out: pts in the output time base, on the grid of
// the output frame rate.
class MCIImageConvert : public MCIFrameConvert {};

class MCImageConvertBase : public MCIImageConvert, public IVideoFilterInit {
 public:
  explicit MCImageConvertBase(const MCImageConvertOptions& options);
  MCImageConvertBase(const MCImageConvertBase&) = delete;
  MCImageConvertBase& operator=(const MCImageConvertBase&) = delete;
  ~MCImageConvertBase() override;

  int Init(const AVCodecContext* decoder, const AVCodecContext* encoder,
           std::int64_t startTimestamp) override;
  int SendFrameConvert(AVFrame* frame) override;
  int GetFrameConvert(AVFrame* frame) override;
  // The end of the input: the graph hands out the frames its filters still hold (a
  // deinterlacer holds one); GetFrameConvert then gives them and AVERROR_EOF.
  virtual int Flush();
  // Rebuilds the graph from the stored formats and the options.
  virtual int ConfigureFilter();
  int InitFilter(AVFilterGraph** graph, AVFilterContext** source, AVFilterContext** sink) override;

  MCImageConvertOptions options;
  int inputHeight = 0;
  int inputWidth = 0;
  AVFrame* heldFrame = nullptr;     // the last frame handed out; its pts runs on the output timeline
  AVFrame* pendingFrame = nullptr;  // the next frame taken from the graph
  int inputPixelFormat = 0;
  AVRational inputFrameRate{0, 1};
  AVRational inputTimeBase{0, 1};
  AVRational outputFrameRate{0, 1};
  AVRational outputTimeBase{0, 1};
  AVRational inputSampleAspectRatio{0, 1};
  int outputHeight = 0;
  int outputWidth = 0;
  int outputPixelFormat = -1;
  MCVideoFilterPlus* filter = nullptr;  // owned
  bool interlaced = false;

 private:
  int BuildFilter();
  int AddOverlays();
  void AddOutputSize();

  bool endOfInput_ = false;  // Flush was called
};
