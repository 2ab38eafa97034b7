// What the job helper program sends back to the engine over its output pipe: frames of one
// kind byte, a 32-bit length and the payload. Frames keep the interpreter's chunks whole, so
// the progress parser sees exactly the pieces it would see in-process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

enum GsJobFrameKind : char {
  kGsJobTempFolder = 'T',  // the private temporary folder the helper made for this job
  kGsJobStdout = 'O',      // one chunk of the interpreter's standard output
  kGsJobStderr = 'E',      // one chunk of its standard error
  kGsJobResult = 'R',      // the job's result code, 4 bytes
};

// Frames larger than this are refused as garbage.
constexpr uint32_t kGsJobMaxFrame = 16u << 20;

std::string EncodeGsJobFrame(char kind, std::string_view payload);
std::string EncodeGsJobResult(int code);
int DecodeGsJobResult(std::string_view payload);

// Each job's helper points Ghostscript's scratch files into a private folder
// "<temp root>/qx-gs-job-XXXXXX", so that a killed job leaves nothing behind: the engine
// removes the folder after the helper has ended. The temp root is $TMPDIR, else /tmp.
constexpr char kGsJobTempPrefix[] = "qx-gs-job-";
std::string GsJobTempRoot();
// Removes a folder that a helper named in its frame, but only a folder of that form.
void RemoveGsJobTempFolder(const std::string& folder);

// Collects bytes as they arrive and hands out whole frames.
class CGsJobFrameReader {
 public:
  void Feed(const char* data, size_t size) { buffer_.append(data, size); }
  // Takes the next whole frame; false when none is complete yet or the stream is broken.
  bool Next(char& kind, std::string& payload);
  bool Broken() const { return broken_; }

 private:
  std::string buffer_;
  size_t offset_ = 0;
  bool broken_ = false;
};
