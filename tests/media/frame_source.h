// Decoded frames for the converter tests, from the engine's own demuxer and decoder, and a
// runner that feeds a converter the way the conversion does.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "media/decoder.h"
#include "media/demuxer.h"
#include "tests/media/media_fixtures.h"

namespace qxtest {

struct FrameDeleter {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using Frames = std::vector<FramePtr>;

struct ContextDeleter {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
using ContextPtr = std::unique_ptr<AVCodecContext, ContextDeleter>;

// The video encoder's side as the converters read it; no encoder needs to be opened.
inline ContextPtr VideoEncoderContext(int width, int height, AVPixelFormat format, AVRational frameRate) {
  ContextPtr c(avcodec_alloc_context3(nullptr));
  c->width = width;
  c->height = height;
  c->pix_fmt = format;
  c->framerate = frameRate;
  c->time_base = av_inv_q(frameRate);
  return c;
}
inline ContextPtr VideoEncoderContext(int width, int height, AVPixelFormat format, int fps) {
  return VideoEncoderContext(width, height, format, AVRational{fps, 1});
}

// One stream of a file, decoded: frames as the decoder gives them, and its context.
class FrameSource {
 public:
  FrameSource(const std::filesystem::path& file, AVMediaType type) {
    if (demuxer_.InitDeMuxer(file.c_str(), nullptr) != 0) return;
    index_ = type == AVMEDIA_TYPE_VIDEO ? demuxer_.bestVideoIndex : demuxer_.bestAudioIndex;
    if (index_ < 0) return;
    const AVStream* st = demuxer_.formatContext->streams[index_];
    ok_ = decoder_.InitDeCoder(st->codecpar, st->time_base, nullptr) == 0;
  }

  bool ok() const { return ok_; }
  const AVCodecContext* context() const { return decoder_.codecContext; }
  AVRational timeBase() const { return demuxer_.formatContext->streams[index_]->time_base; }

  // Every frame of the stream, in order.
  Frames All() {
    Frames frames;
    Packet packet;
    Frame frame;
    auto receive = [&] {
      while (decoder_.ReceiveFrame(frame.f, nullptr) == 0) {
        frames.emplace_back(av_frame_clone(frame.f));
        av_frame_unref(frame.f);
      }
    };
    while (ok_ && demuxer_.GetStreamPacket(packet.p) == 0) {
      if (packet.p->stream_index != index_) continue;
      decoder_.SendPacket(packet.p);
      receive();
    }
    decoder_.SendPacket(nullptr);
    receive();
    return frames;
  }

 private:
  MCDeMuxerBase demuxer_;
  MCDeCoderBase decoder_;
  int index_ = -1;
  bool ok_ = false;
};

// A file's stream decoded whole, with the decoder whose context the converters read.
struct DecodedClip {
  DecodedClip(const std::filesystem::path& file, AVMediaType type)
      : source(std::make_unique<FrameSource>(file, type)), frames(source->All()) {}
  const AVCodecContext* context() const { return source->context(); }

  std::unique_ptr<FrameSource> source;
  Frames frames;
};

// What a converter gave for a run of frames.
struct ConverterOutput {
  Frames frames;
  int sendError = 0;  // the first failure of SendFrameConvert other than "try again"
  int getError = 0;   // the first failure of GetFrameConvert other than "try again" and the end
  bool ended = false; // AVERROR_EOF came after the flush
};

// Sends copies of the frames (pts shifted by `ptsOffset`), takes converted frames until the
// converter asks for more, and with `flush` drains it to its end.
template <typename Converter>
void RunConverter(Converter& converter, const Frames& input, ConverterOutput& out,
                  bool flush = true, std::int64_t ptsOffset = 0) {
  Frame got;
  auto take = [&]() {
    for (;;) {
      const int ret = converter.GetFrameConvert(got.f);
      if (ret == 0) {
        out.frames.emplace_back(av_frame_clone(got.f));
        continue;
      }
      if (ret == AVERROR_EOF) out.ended = true;
      else if (ret != AVERROR(EAGAIN) && !out.getError) out.getError = ret;
      return ret;
    }
  };
  for (const FramePtr& f : input) {
    FramePtr copy(av_frame_clone(f.get()));
    if (copy->pts != AV_NOPTS_VALUE) copy->pts += ptsOffset;
    const int ret = converter.SendFrameConvert(copy.get());
    if (ret < 0 && ret != AVERROR(EAGAIN) && !out.sendError) out.sendError = ret;
    take();
  }
  if (!flush) return;
  converter.Flush();
  for (int rounds = 0; rounds < 100000 && take() != AVERROR_EOF && !out.getError; ++rounds) {
  }
}

}  // namespace qxtest
