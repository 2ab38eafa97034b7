/*
 * Tests the framing of the channel that carries a Ghostscript job's output and result.
 * EncodeGsJobFrame and EncodeGsJobResult produce kind-tagged frames. CGsJobFrameReader is fed
 * arbitrary slices through Feed, hands out whole frames through Next and reports a malformed
 * stream through Broken.
 */
#include "modules/pdf_compress/gs_job_channel.h"

#include <gtest/gtest.h>


namespace {

// An empty frame and a 100000-byte frame sit between ordinary ones, to check that frame boundaries
// are found however the bytes arrive.
TEST(GsJobChannel, FramesComeOutWholeHoweverTheBytesArrive) {
  const std::string chunk1 = "Processing pages 1 through 3.\n";
  const std::string chunk2(100000, 'x');
  const std::string stream = EncodeGsJobFrame(kGsJobStdout, chunk1) + EncodeGsJobFrame(kGsJobStdout, "") +
                             EncodeGsJobFrame(kGsJobStderr, chunk2) + EncodeGsJobResult(-100);
  // Steps of 1 and 7 bytes split headers and payloads at every position; 4096 cuts the large
  // payload many times; the whole stream arrives in one piece.
  for (size_t step : {size_t{1}, size_t{7}, size_t{4096}, stream.size()}) {
    CGsJobFrameReader reader;
    std::vector<std::pair<char, std::string>> frames;
    for (size_t at = 0; at < stream.size(); at += step) {
      // std::min keeps the last slice inside the stream.
      reader.Feed(stream.data() + at, std::min(step, stream.size() - at));
      char kind;
      std::string payload;
      while (reader.Next(kind, payload)) frames.emplace_back(kind, payload);
    }
    ASSERT_FALSE(reader.Broken());
    ASSERT_EQ(frames.size(), 4u) << "step " << step;
    EXPECT_EQ(frames[0], std::make_pair(char(kGsJobStdout), chunk1));
    EXPECT_EQ(frames[1], std::make_pair(char(kGsJobStdout), std::string()));
    EXPECT_EQ(frames[2], std::make_pair(char(kGsJobStderr), chunk2));
    EXPECT_EQ(frames[3].first, kGsJobResult);
    // The result frame's payload decodes back to the -100 that was encoded.
    EXPECT_EQ(DecodeGsJobResult(frames[3].second), -100);
  }
}

// Each stream must make Next return false and Broken return true, so a reader never waits on a
// length it cannot trust.
TEST(GsJobChannel, GarbageIsRefused) {
  const std::string bad[] = {
      std::string("X\0\0\0\0", 5),                        // unknown kind
      EncodeGsJobFrame(kGsJobResult, "12"),               // a result must be 4 bytes
      std::string("O\xff\xff\xff\x7f", 5) + "payload",    // far too long
  };
  for (const std::string& bytes : bad) {
    CGsJobFrameReader reader;
    reader.Feed(bytes.data(), bytes.size());
    char kind;
    std::string payload;
    EXPECT_FALSE(reader.Next(kind, payload));
    EXPECT_TRUE(reader.Broken());
  }
}

}  // namespace
