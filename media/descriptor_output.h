// An FFmpeg I/O context over a file descriptor the caller opened, for outputs that must be
// written through a descriptor rather than opened by path. Containers that go back to patch
// their header (MP4, say) need a descriptor that can seek.
#pragma once

#include <cstdint>

#include "media/ffmpeg.h"

class MCDescriptorOutput {
 public:
  // The descriptor stays the caller's: it is neither duplicated nor closed here.
  explicit MCDescriptorOutput(int descriptor);
  MCDescriptorOutput(const MCDescriptorOutput&) = delete;
  MCDescriptorOutput& operator=(const MCDescriptorOutput&) = delete;
  ~MCDescriptorOutput();

  // Null when it could not be allocated. Hand it to MCMuxerBase::SetOutputIo; destroy this
  // object only after the muxer.
  AVIOContext* io() const { return io_; }

 private:
  static int Write(void* opaque, std::uint8_t* data, int size);
  static std::int64_t Seek(void* opaque, std::int64_t offset, int whence);

  int descriptor_;
  AVIOContext* io_ = nullptr;
};
