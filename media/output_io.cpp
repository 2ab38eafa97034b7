/*
 * Builds a writable FFmpeg AVIOContext whose read, write and seek callbacks get this object as
 * opaque and forward to the target. Reads and writes check the optional cancel flag first. The
 * muxer writes through io().
 */
#include "media/output_io.h"

namespace {

constexpr int kBufferSize = 64 * 1024;

}  // namespace

MCOutputIo::MCOutputIo(IMCOutputTarget& target, const std::atomic<bool>* keepRunning)
    : target_(target), keepRunning_(keepRunning) {
  auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
  if (!buffer) return;
  // The third argument makes the context writable. From here the buffer belongs to the context, so
  // it is freed directly only when no context was made.
  io_ = avio_alloc_context(buffer, kBufferSize, 1, this, &MCOutputIo::Read, &MCOutputIo::Write,
                           &MCOutputIo::Seek);
  if (!io_) av_free(buffer);
}

MCOutputIo::~MCOutputIo() {
  if (!io_) return;
  avio_flush(io_);
  av_freep(&io_->buffer);
  avio_context_free(&io_);
}

int MCOutputIo::Write(void* opaque, std::uint8_t* data, int size) {
  auto* self = static_cast<MCOutputIo*>(opaque);
  if (self->Stopped()) return AVERROR_EXIT;
  const int ret = self->target_.Write(data, size);
  // The target reports 0 for success, but FFmpeg expects the byte count, so success returns
  // `size`.
  return ret < 0 ? ret : size;
}

int MCOutputIo::Read(void* opaque, std::uint8_t* data, int size) {
  auto* self = static_cast<MCOutputIo*>(opaque);
  if (self->Stopped()) return AVERROR_EXIT;
  const int ret = self->target_.Read(data, size);
  return ret == 0 ? AVERROR_EOF : ret;
}

std::int64_t MCOutputIo::Seek(void* opaque, std::int64_t offset, int whence) {
  auto* self = static_cast<MCOutputIo*>(opaque);
  // AVSEEK_SIZE asks only for the size. AVSEEK_FORCE is removed so the target sees plain lseek
  // whence values.
  if (whence & AVSEEK_SIZE) return self->target_.Size();
  return self->target_.Seek(offset, whence & ~AVSEEK_FORCE);
}
