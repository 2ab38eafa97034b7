/*
 * Handles the frame format the helper sends back: each frame is a kind byte, a 32-bit length in
 * native byte order, then the payload. The reader keeps fed bytes and yields whole frames. An
 * unknown kind, a length above the limit or a result frame not exactly 4 bytes marks the stream
 * broken for good.
 */
#include "modules/pdf_compress/gs_job_channel.h"

#include <cstring>

namespace {

bool KnownKind(char kind) {
  return kind == kGsJobStdout || kind == kGsJobStderr || kind == kGsJobResult;
}

}  // namespace

std::string EncodeGsJobFrame(char kind, std::string_view payload) {
  const auto length = static_cast<uint32_t>(payload.size());
  std::string frame(1 + sizeof length, '\0');
  frame[0] = kind;
  std::memcpy(&frame[1], &length, sizeof length);
  frame.append(payload);
  return frame;
}

std::string EncodeGsJobResult(int code) {
  const auto value = static_cast<int32_t>(code);
  return EncodeGsJobFrame(kGsJobResult, std::string_view(reinterpret_cast<const char*>(&value), sizeof value));
}

int DecodeGsJobResult(std::string_view payload) {
  int32_t value = 0;
  // A payload of the wrong size decodes as 0.
  if (payload.size() != sizeof value) return 0;
  std::memcpy(&value, payload.data(), sizeof value);
  return value;
}

bool CGsJobFrameReader::Next(char& kind, std::string& payload) {
  if (broken_) return false;
  uint32_t length = 0;
  const size_t header = 1 + sizeof length;
  // Fewer than 5 bytes left means the header is incomplete, so the reader waits for more input.
  if (buffer_.size() - offset_ < header) return false;
  const char k = buffer_[offset_];
  std::memcpy(&length, buffer_.data() + offset_ + 1, sizeof length);
  if (!KnownKind(k) || length > kGsJobMaxFrame || (k == kGsJobResult && length != sizeof(int32_t))) {
    broken_ = true;
    return false;
  }
  if (buffer_.size() - offset_ - header < length) return false;
  kind = k;
  payload.assign(buffer_, offset_ + header, length);
  offset_ += header + length;
  // Consumed bytes are dropped when the buffer is empty or once more than 64 KiB has been
  // consumed, so the buffer cannot grow without limit.
  if (offset_ == buffer_.size()) {
    buffer_.clear();
    offset_ = 0;
  } else if (offset_ > (1u << 16)) {
    buffer_.erase(0, offset_);
    offset_ = 0;
  }
  return true;
}
