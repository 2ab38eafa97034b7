/*
 * Implements the target's I/O on a caller-owned file descriptor with POSIX calls, giving
 * FFmpeg-style negative errno codes on failure.
 */
#include "media/descriptor_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

int MCDescriptorOutput::Write(const std::uint8_t* data, int size) {
  int done = 0;
  // Loops because write may store fewer bytes than asked; EINTR retries, and a write of zero bytes
  // is reported as a full device.
  while (done < size) {
    const ssize_t n = ::write(descriptor_, data + done, static_cast<std::size_t>(size - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return AVERROR(errno);
    }
    if (n == 0) return AVERROR(ENOSPC);
    done += static_cast<int>(n);
  }
  return 0;
}

int MCDescriptorOutput::Read(std::uint8_t* data, int size) {
  for (;;) {
    const ssize_t n = ::read(descriptor_, data, static_cast<std::size_t>(size));
    // Zero means end of file; a short read is returned as is.
    if (n >= 0) return static_cast<int>(n);
    if (errno != EINTR) return AVERROR(errno);
  }
}

std::int64_t MCDescriptorOutput::Seek(std::int64_t offset, int whence) {
  const off_t at = ::lseek(descriptor_, static_cast<off_t>(offset), whence);
  return at < 0 ? AVERROR(errno) : static_cast<std::int64_t>(at);
}

std::int64_t MCDescriptorOutput::Size() {
  struct stat info {};
  return ::fstat(descriptor_, &info) == 0 ? static_cast<std::int64_t>(info.st_size) : AVERROR(errno);
}
