/*
 * Adapts a COutputFile to the IMCOutputTarget contract by turning its results into FFmpeg codes. A
 * refused write becomes ENOSPC or EIO depending on the failure the file records. Negative read or
 * size results become EIO, and a negative seek result becomes EINVAL.
 */
#include "media/output_file_target.h"

#include "core/safe_output.h"

int MCOutputFileTarget::Write(const std::uint8_t* data, int size) {
  if (file_.Write(data, static_cast<std::size_t>(size))) return 0;
  return file_.Failure() == OutputFailure::kNoSpace ? AVERROR(ENOSPC) : AVERROR(EIO);
}

int MCOutputFileTarget::Read(std::uint8_t* data, int size) {
  const long long n = file_.Read(data, static_cast<std::size_t>(size));
  return n < 0 ? AVERROR(EIO) : static_cast<int>(n);
}

std::int64_t MCOutputFileTarget::Seek(std::int64_t offset, int whence) {
  const long long at = file_.Seek(offset, whence);
  return at < 0 ? AVERROR(EINVAL) : at;
}

std::int64_t MCOutputFileTarget::Size() {
  const long long size = file_.Size();
  return size < 0 ? AVERROR(EIO) : size;
}
