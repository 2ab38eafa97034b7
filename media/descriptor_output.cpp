#include "media/descriptor_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr int kBufferSize = 64 * 1024;

}  // namespace

MCDescriptorOutput::MCDescriptorOutput(int descriptor) : descriptor_(descriptor) {
  auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
  if (!buffer) return;
  io_ = avio_alloc_context(buffer, kBufferSize, 1, this, nullptr, &MCDescriptorOutput::Write,
                           &MCDescriptorOutput::Seek);
  if (!io_) av_free(buffer);
}

MCDescriptorOutput::~MCDescriptorOutput() {
  if (!io_) return;
  avio_flush(io_);
  av_freep(&io_->buffer);
  avio_context_free(&io_);
}

// Writes everything or fails: a short write (a full disk) is an error, never a silent loss.
int MCDescriptorOutput::Write(void* opaque, std::uint8_t* data, int size) {
  const int descriptor = static_cast<MCDescriptorOutput*>(opaque)->descriptor_;
  int done = 0;
  while (done < size) {
    const ssize_t n = ::write(descriptor, data + done, static_cast<std::size_t>(size - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return AVERROR(errno);
    }
    if (n == 0) return AVERROR(ENOSPC);
    done += static_cast<int>(n);
  }
  return done;
}

std::int64_t MCDescriptorOutput::Seek(void* opaque, std::int64_t offset, int whence) {
  const int descriptor = static_cast<MCDescriptorOutput*>(opaque)->descriptor_;
  if (whence & AVSEEK_SIZE) {
    struct stat info {};
    return ::fstat(descriptor, &info) == 0 ? static_cast<std::int64_t>(info.st_size)
                                           : AVERROR(errno);
  }
  const off_t at = ::lseek(descriptor, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
  return at < 0 ? AVERROR(errno) : static_cast<std::int64_t>(at);
}
