// Outputs that a conversion writes through FFmpeg's I/O context instead of opening a path: the
// caller hands over a target (its own output file), the engine writes, reads back and seeks
// only through it.
#pragma once

#include <atomic>
#include <cstdint>

#include "media/ffmpeg.h"

class IMCOutputTarget {
 public:
  virtual ~IMCOutputTarget() = default;
  // Writes all bytes: 0, or a negative FFmpeg code (AVERROR(ENOSPC) for a full disk). A short
  // write is a failure, never a silent loss.
  virtual int Write(const std::uint8_t* data, int size) = 0;
  // Bytes read, 0 at the end, or a negative code.
  virtual int Read(std::uint8_t* data, int size) = 0;
  // The new position, or a negative code; `whence` as lseek's.
  virtual std::int64_t Seek(std::int64_t offset, int whence) = 0;
  // Bytes in the output, or a negative code.
  virtual std::int64_t Size() = 0;
};

// An FFmpeg I/O context over a target, for MCMuxerBase::SetOutputIo. Once `keepRunning` (when
// given) reads false, nothing more reaches the target: a cancelled conversion writes nothing
// after the cancel, not even what was still buffered.
class MCOutputIo {
 public:
  explicit MCOutputIo(IMCOutputTarget& target, const std::atomic<bool>* keepRunning = nullptr);
  MCOutputIo(const MCOutputIo&) = delete;
  MCOutputIo& operator=(const MCOutputIo&) = delete;
  // Flushes what is buffered, then frees the context. Destroy it only after the muxer.
  ~MCOutputIo();

  // Null when it could not be allocated.
  AVIOContext* io() const { return io_; }

 private:
  static int Write(void* opaque, std::uint8_t* data, int size);
  static int Read(void* opaque, std::uint8_t* data, int size);
  static std::int64_t Seek(void* opaque, std::int64_t offset, int whence);
  bool Stopped() const { return keepRunning_ && !keepRunning_->load(); }

  IMCOutputTarget& target_;
  const std::atomic<bool>* keepRunning_;
  AVIOContext* io_ = nullptr;
};
