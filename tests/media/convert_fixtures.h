// Whole conversions for tests: a progress sink that records what it is told, an output target
// that records what is written, and reading a converted file back.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "media/converter.h"
#include "media/decoder.h"
#include "media/demuxer.h"
#include "media/output_io.h"
#include "tests/media/encode_fixtures.h"

namespace qxtest {

// Records every report; answers with `answer`. `onReport` runs on the converting thread.
class RecordingSink : public IProgressHandler {
 public:
  struct Report {
    bool read;
    std::wstring name;
    std::int64_t current;
    std::int64_t total;
  };

  bool OnReadProgress(const std::wstring& name, std::int64_t current, std::int64_t total) override {
    return Add({true, name, current, total});
  }
  bool OnProgress(const std::wstring& name, std::int64_t current, std::int64_t total) override {
    return Add({false, name, current, total});
  }

  std::vector<Report> Reports(bool read) const {
    std::lock_guard lock(mutex_);
    std::vector<Report> picked;
    for (const Report& r : reports_) {
      if (r.read == read) picked.push_back(r);
    }
    return picked;
  }

  bool answer = true;
  std::function<void(const Report&)> onReport;

 private:
  bool Add(const Report& report) {
    {
      std::lock_guard lock(mutex_);
      reports_.push_back(report);
    }
    if (onReport) onReport(report);
    return answer;
  }

  mutable std::mutex mutex_;
  std::vector<Report> reports_;
};

// An output held in memory; every write is counted.
class MemoryOutput : public IMCOutputTarget {
 public:
  int Write(const std::uint8_t* data, int size) override {
    if (failWrites) return failWrites;
    ++writes;
    if (position_ + size > bytes.size()) bytes.resize(position_ + size);
    std::copy(data, data + size, bytes.begin() + static_cast<std::ptrdiff_t>(position_));
    position_ += size;
    return 0;
  }
  int Read(std::uint8_t* data, int size) override {
    const std::size_t n = std::min<std::size_t>(size, bytes.size() - std::min(position_, bytes.size()));
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(position_), n, data);
    position_ += n;
    return static_cast<int>(n);
  }
  std::int64_t Seek(std::int64_t offset, int whence) override {
    const std::int64_t base = whence == SEEK_CUR ? static_cast<std::int64_t>(position_)
                              : whence == SEEK_END ? static_cast<std::int64_t>(bytes.size())
                                                   : 0;
    if (base + offset < 0) return AVERROR(EINVAL);
    position_ = static_cast<std::size_t>(base + offset);
    return static_cast<std::int64_t>(position_);
  }
  std::int64_t Size() override { return static_cast<std::int64_t>(bytes.size()); }

  std::string bytes;
  std::atomic<int> writes{0};
  int failWrites = 0;  // a code every write fails with (0: none)

 private:
  std::size_t position_ = 0;
};

// The decoded frames of one stream of a file (video or audio, the first of its type): their
// timestamps in seconds and, for video, the mean of the first plane.
struct DecodedStream {
  std::vector<double> times;
  std::vector<double> means;
  int width = 0;
  int height = 0;
  bool opened = false;
};

inline DecodedStream DecodeStream(const std::filesystem::path& file, AVMediaType type) {
  DecodedStream result;
  MCDeMuxerBase demuxer;
  if (demuxer.InitDeMuxer(file.c_str(), nullptr) != 0) return result;
  const int index = type == AVMEDIA_TYPE_VIDEO ? demuxer.bestVideoIndex : demuxer.bestAudioIndex;
  if (index < 0) return result;
  const AVStream* stream = demuxer.formatContext->streams[index];
  MCDeCoderBase decoder;
  if (decoder.InitDeCoder(stream->codecpar, stream->time_base, nullptr) != 0) return result;
  result.opened = true;
  Packet packet;
  Frame frame;
  auto take = [&] {
    while (decoder.ReceiveFrame(frame.f, nullptr) == 0) {
      const AVRational tb = type == AVMEDIA_TYPE_AUDIO ? AVRational{1, frame.f->sample_rate} : stream->time_base;
      result.times.push_back(frame.f->pts == AV_NOPTS_VALUE ? -1.0 : frame.f->pts * av_q2d(tb));
      if (type == AVMEDIA_TYPE_VIDEO) {
        result.width = frame.f->width;
        result.height = frame.f->height;
        double sum = 0;
        for (int y = 0; y < frame.f->height; ++y) {
          for (int x = 0; x < frame.f->width; ++x) sum += frame.f->data[0][y * frame.f->linesize[0] + x];
        }
        result.means.push_back(sum / (frame.f->width * frame.f->height));
      }
      av_frame_unref(frame.f);
    }
  };
  while (demuxer.GetStreamPacket(packet.p) == 0) {
    if (packet.p->stream_index == index) {
      decoder.SendPacket(packet.p);
      take();
    }
    av_packet_unref(packet.p);
  }
  decoder.SendPacket(nullptr);
  take();
  return result;
}

}  // namespace qxtest
