// What the job helper program sends back to the engine over its output pipe: frames of one
// kind byte, a 32-bit length and the payload. Frames keep the interpreter's chunks whole, so
// the progress parser sees exactly the pieces it would see in-process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

enum GsJobFrameKind : char {
  kGsJobStdout = 'O',  // one chunk of the interpreter's standard output
  kGsJobStderr = 'E',  // one chunk of its standard error
  kGsJobResult = 'R',  // the job's result code, 4 bytes; always the last frame
};

// Frames larger than this are refused as garbage.
constexpr uint32_t kGsJobMaxFrame = 16u << 20;

std::string EncodeGsJobFrame(char kind, std::string_view payload);
std::string EncodeGsJobResult(int code);
int DecodeGsJobResult(std::string_view payload);

// The helper is started as "qx-gs-job --scratch=FOLDER ARGS...": FOLDER is the job's private
// scratch folder, which the engine made and removes after the helper has ended (so a killed
// job leaves nothing behind). Ghostscript's temporary files go there, and the job writes its
// output into FOLDER/kGsJobOutputName, which the engine copies into the output's work file once
// the helper has ended. The helper writes nothing anywhere else.
constexpr char kGsJobScratchOption[] = "--scratch=";
constexpr char kGsJobOutputName[] = "output.pdf";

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
