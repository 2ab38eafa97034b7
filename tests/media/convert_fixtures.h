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
#include "tests/media/frame_source.h"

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

 private:
  std::size_t position_ = 0;
};

// The mean of a video frame's first plane: with pictures of one level each, the level.
inline double PlaneMean(const AVFrame* frame) {
  double sum = 0;
  for (int y = 0; y < frame->height; ++y) {
    for (int x = 0; x < frame->width; ++x) sum += frame->data[0][y * frame->linesize[0] + x];
  }
  return sum / (static_cast<double>(frame->width) * frame->height);
}

// Pictures of one grey level each that climbs with the frame number: level = step x number.
inline std::filesystem::path MakeLevelClip(const TempDir& dir, const std::string& name, int fps,
                                           double seconds, int step, bool withSound = false) {
  const auto out = dir / name;
  std::vector<std::string> args = {
      "-f", "lavfi", "-i",
      "nullsrc=s=160x120:r=" + std::to_string(fps) + ":d=" + std::to_string(seconds) +
          ",geq=lum=N*" + std::to_string(step) + ":cb=128:cr=128,format=yuv420p"};
  if (withSound) {
    args = Join({args, {"-f", "lavfi", "-i", "sine=frequency=440:duration=" + std::to_string(seconds), "-c:a", "aac"}});
  }
  args = Join({args, {"-c:v", "libx264", "-preset", "ultrafast", "-qp", "0", out.string()}});
  return RunFfmpeg(args) ? out : std::filesystem::path();
}

}  // namespace qxtest
