// Hardware-first encoding: a video stream tries the hardware encoders FFmpeg offers for its
// codec (NVENC, AMF, Quick Sync) in a fixed order, with the software encoders' options put in
// each vendor's terms, and falls back to the software encoder when none opens.
#pragma once

#include <span>

#include "media/encoder.h"

class MCEnCoderHw : public MCEnCoderBase {
 public:
  MCEnCoderHw() = default;
  ~MCEnCoderHw() override;

  // As MCEnCoderBase::InitEnCoder. A hardware candidate that fails leaves no error record and
  // no trace in the options; only the software encoder's own failure is recorded.
  int InitEnCoder(const AVCodecParameters* parameters, AVRational timeBase, AVDictionary** options,
                  const AVCodecContext* decoderContext) override;

  // Rewrites the x264-style "preset", "crf" and "tune" of the options, and the context's
  // quality fields, for the vendor of the context's encoder: a name ending in "qsv" is Quick
  // Sync, one ending in "nvenc" NVENC, any other AMF.
  static void MapHwOptions(AVCodecContext* context, AVDictionary** options);
};

// One row of the preset mapping, indexed by the x264 preset name.
struct MCHwPresetRow {
  const char* x264;
  const char* refs;
  const char* qsv;
  const char* nvenc;
  const char* amf;
};
std::span<const MCHwPresetRow> MCHwPresetTable();
