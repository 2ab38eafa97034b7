/*
 * Checks the format fixers. ScanAdts must count the ADTS frames in a file and report the last
 * sampling rate, stopping at the first broken header. A real raw AAC file must come out of the
 * demuxer with a duration of frames × 23220 µs. The FmtBugfixers registry must hold the AAC and
 * SWF fixers under their own names, and neither may act without an open input.
 */
#include "media/format_fixers.h"

#include <gtest/gtest.h>

#include "media/demuxer.h"
#include "media/ffmpeg.h"
#include "tests/media/media_fixtures.h"

namespace {

// One ADTS header: sync, MPEG-4 AAC LC, the sampling index and the frame length.
std::string AdtsHeader(int rateIndex, int frameLength) {
  // The 13-bit frame length is split across bytes 3 to 5: its top 2 bits go in byte 3, the next 8
  // in byte 4, and the low 3 at the top of byte 5. For a length of 20, byte 4 is 2 and byte 5 is
  // (4<<5)|0x1F.
  std::string h(7, '\0');
  h[0] = static_cast<char>(0xFF);
  h[1] = static_cast<char>(0xF1);
  h[2] = static_cast<char>((1 << 6) | (rateIndex << 2));  // profile LC, index
  h[3] = static_cast<char>((2 << 6) | ((frameLength >> 11) & 0x03));
  h[4] = static_cast<char>((frameLength >> 3) & 0xFF);
  h[5] = static_cast<char>(((frameLength & 0x07) << 5) | 0x1F);
  h[6] = static_cast<char>(0xFC);
  return h;
}

std::string AdtsFrame(int rateIndex, int frameLength) {
  // The frame length includes the 7 header bytes, so the payload is frameLength-7 bytes of filler.
  return AdtsHeader(rateIndex, frameLength) + std::string(frameLength - 7, '\x11');
}

TEST(MCaacFmtBugfixerTest, CountsFramesAndStopsOnBrokenHeaders) {
  qxtest::TempDir dir;
  // The last of the three frames uses index 3. A full scan therefore ends at 48000, while scans
  // that stop after the first frame report index 4's 44100.
  const std::string three = AdtsFrame(4, 20) + AdtsFrame(4, 30) + AdtsFrame(3, 9);
  struct Case {
    const char* name;
    std::string bytes;
    std::int64_t frames;
    int rate;
  };
  // A reserved index still counts its frame but leaves the rate at 0. Bytes after the last full
  // frame that cannot form a header are ignored. The 1023 zero bytes push the sync across a block
  // boundary.
  const Case cases[] = {
      {"plain", three, 3, 48000},
      {"junk before the first sync", std::string("\xFF\x00\xFF\xE0", 4) + std::string(300, 'j') + three, 3, 48000},
      {"sync split across blocks", std::string(1023, '\x00') + three, 3, 48000},
      {"zero frame length", AdtsFrame(4, 20) + AdtsHeader(4, 0) + three, 1, 44100},
      {"frame length shorter than the header", AdtsFrame(4, 20) + AdtsHeader(4, 6), 1, 44100},
      {"sampling index past the table", AdtsFrame(4, 20) + AdtsFrame(15, 20) + three, 1, 44100},
      {"reserved sampling index", AdtsFrame(4, 20) + AdtsFrame(13, 20), 2, 0},
      {"lost sync", AdtsFrame(4, 20) + "garbage" + three, 1, 44100},
      {"truncated header", three + "\xFF\xF1\x50", 3, 48000},
      {"no sync at all", std::string(5000, '\x42'), 0, 0},
      {"empty", "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = dir.Write("x.aac", c.bytes);
    const auto scan = MCaacFmtBugfixer::ScanAdts(file.string());
    EXPECT_TRUE(scan.opened);
    EXPECT_EQ(scan.frames, c.frames);
    EXPECT_EQ(scan.lastSampleRate, c.rate);
  }
  // Only a file that cannot be opened clears opened; every case above opens, even when it is
  // empty.
  EXPECT_FALSE(MCaacFmtBugfixer::ScanAdts((dir / "missing.aac").string()).opened);
}

TEST(MCaacFmtBugfixerTest, RawAacGetsTheCountedDuration) {
  qxtest::TempDir dir;
  const auto file = qxtest::MakeAdts(dir, "tone.aac");
  ASSERT_FALSE(file.empty());
  MCDeMuxerBase demuxer;
  ASSERT_EQ(demuxer.InitDeMuxer(file.c_str(), nullptr), 0);
  ASSERT_EQ(std::string(demuxer.formatContext->iformat->name), "aac");

  // Every ADTS frame is one packet of the raw AAC demuxer.
  AVPacket* pkt = av_packet_alloc();
  std::int64_t frames = 0;
  while (demuxer.GetStreamPacket(pkt) == 0) ++frames;
  av_packet_free(&pkt);
  ASSERT_GT(frames, 100);
  // Each frame is rounded to whole microseconds before multiplying, so the total is an exact
  // multiple of 23220.
  const std::int64_t expected = frames * 23220;  // ceil(1024 s / 44100) in microseconds
  EXPECT_EQ(demuxer.formatContext->duration, expected);
  const AVStream* audio = demuxer.formatContext->streams[0];
  // The stream reports the same total, rescaled into its own time base.
  EXPECT_EQ(audio->duration, av_rescale_q(expected, AV_TIME_BASE_Q, audio->time_base));
}

TEST(FmtBugfixersTest, ServeSwfAndAac) {
  const auto& fixers = FmtBugfixers();
  ASSERT_EQ(fixers.size(), 2u);
  // Each registry key must equal the Name() of the fixer it creates.
  for (const auto& [key, make] : fixers) EXPECT_EQ(make()->Name(), key);
  // Without an open input neither fixer touches anything.
  AVFormatContext* empty = avformat_alloc_context();
  // A freshly allocated context has no input, so Fix returns false; the SWF fixer also returns
  // false for a null context.
  EXPECT_FALSE(MCaacFmtBugfixer().Fix(empty));
  EXPECT_FALSE(MCswfFmtBugfixer().Fix(empty));
  EXPECT_FALSE(MCswfFmtBugfixer().Fix(nullptr));
  avformat_free_context(empty);
}

}  // namespace
