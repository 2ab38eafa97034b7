// An output target over a file descriptor the caller opened, for outputs that must be written
// through a descriptor rather than opened by path. Containers that go back to patch their
// header (MP4, say) need a descriptor that can seek.
#pragma once

#include "media/output_io.h"

class MCDescriptorOutput : public IMCOutputTarget {
 public:
  // The descriptor stays the caller's: it is neither duplicated nor closed here.
  explicit MCDescriptorOutput(int descriptor) : descriptor_(descriptor) {}

  int Write(const std::uint8_t* data, int size) override;
  int Read(std::uint8_t* data, int size) override;
  std::int64_t Seek(std::int64_t offset, int whence) override;
  std::int64_t Size() override;

  // Null when it could not be allocated. Hand it to MCMuxerBase::SetOutputIo; destroy this
  // object only after the muxer.
  AVIOContext* io() const { return io_.io(); }

 private:
  int descriptor_;
  MCOutputIo io_{*this};
};
