/*
 * Tests MCDeMuxerBase on generated files: opening and picking the best streams, reading to end of
 * file, seeking, discarding streams, attached pictures, and forcing the mpegts demuxer by file
 * name. Further tests cover the error record left by failed opens and the stop flags that
 * interrupt an open. ProbeLog replaces FFmpeg's log callback with one that stores debug lines. A
 * test can then tell whether the format was probed or chosen up front. Each test builds its own
 * demuxers, and table-driven cases run under SCOPED_TRACE.
 */
#include "media/demuxer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

#include "media/ffmpeg.h"
#include "media/media_util.h"
#include "tests/media/media_fixtures.h"

namespace {

using qxtest::Packet;

// Name of the input format FFmpeg chose; the demuxer must be open, because formatContext is
// dereferenced.
std::string FormatName(const MCDeMuxerBase& d) { return d.formatContext->iformat->name; }

// Whether FFmpeg probed the input's format (as opposed to being told which demuxer to use):
// its probe reports itself in the debug log.
class ProbeLog {
 public:
  // All instances share one static store of lines, so the constructor clears lines left by any
  // earlier instance before capturing starts.
  ProbeLog() {
    Lines().clear();
    av_log_set_level(AV_LOG_DEBUG);
    av_log_set_callback(&Capture);
  }
  // Restores the default callback and sets the level to INFO, not to whatever level was set
  // before.
  ~ProbeLog() {
    av_log_set_callback(av_log_default_callback);
    av_log_set_level(AV_LOG_INFO);
  }
  bool Probed() const {
    // Takes the same mutex as Capture, so reading never races with lines being appended.
    std::lock_guard lock(Mutex());
    for (const auto& line : Lines()) {
      if (line.find(" probed with size=") != std::string::npos) return true;
    }
    return false;
  }

 private:
  // Function-local statics let the static Capture callback, which has no object, reach the shared
  // store.
  static std::mutex& Mutex() {
    static std::mutex m;
    return m;
  }
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
  // Formats into a fixed 1024-byte buffer; vsnprintf truncates longer messages, so only a phrase
  // in the first 1023 characters can be found.
  static void Capture(void*, int level, const char* format, va_list args) {
    // Drops anything more verbose than DEBUG, such as trace output.
    if (level > AV_LOG_DEBUG) return;
    char line[1024];
    std::vsnprintf(line, sizeof line, format, args);
    std::lock_guard lock(Mutex());
    Lines().emplace_back(line);
  }
};

TEST(MCDeMuxerBaseTest, OpensAnMp4AndPicksItsStreams) {
  qxtest::TempDir dir;
  const auto file = qxtest::MakeH264AacFile(dir, "a.mp4");
  ASSERT_FALSE(file.empty());
  MCDeMuxerBase demuxer;
  ASSERT_EQ(demuxer.InitDeMuxer(file.c_str(), nullptr), 0);
  EXPECT_EQ(demuxer.path, file.string());
  EXPECT_NE(FormatName(demuxer).find("mp4"), std::string::npos);
  ASSERT_GE(demuxer.bestVideoIndex, 0);
  ASSERT_GE(demuxer.bestAudioIndex, 0);
  EXPECT_EQ(demuxer.bestSubtitleIndex, -1);
  const AVFormatContext* ctx = demuxer.formatContext;
  EXPECT_EQ(ctx->streams[demuxer.bestVideoIndex]->codecpar->codec_id, AV_CODEC_ID_H264);
  EXPECT_EQ(ctx->streams[demuxer.bestAudioIndex]->codecpar->codec_id, AV_CODEC_ID_AAC);
  EXPECT_EQ(ctx->probesize, 100000000);  // the engine's default

  // Every packet comes out with a pts, then the end of file sets only the code.
  Packet pkt;
  int packets = 0;
  int ret = 0;
  while ((ret = demuxer.GetStreamPacket(pkt.p)) == 0) {
    EXPECT_NE(pkt.p->pts, AV_NOPTS_VALUE);
    ++packets;
  }
  EXPECT_EQ(ret, AVERROR_EOF);
  EXPECT_GT(packets, 75);
  EXPECT_EQ(demuxer.error.code, AVERROR_EOF);
  EXPECT_TRUE(demuxer.error.message.empty());

  // Seeking back to the start reads the file again.
  ASSERT_EQ(demuxer.SeekStream(-1, 0, false), 0);
  EXPECT_EQ(demuxer.GetStreamPacket(pkt.p), 0);

  // A discarded stream gives no more packets; an index outside the streams is ignored.
  demuxer.DiscardStream(demuxer.bestAudioIndex);
  demuxer.DiscardStream(99);
  demuxer.DiscardStream(-1);
  // Seeks back so the loop reads the whole file again with audio discarded.
  ASSERT_EQ(demuxer.SeekStream(-1, 0, false), 0);
  while (demuxer.GetStreamPacket(pkt.p) == 0) {
    EXPECT_NE(pkt.p->stream_index, demuxer.bestAudioIndex);
  }
}

TEST(MCDeMuxerBaseTest, CallerOptionsAreKeptAndConsumed) {
  qxtest::TempDir dir;
  const auto file = qxtest::MakeH264AacFile(dir, "a.mp4");
  AVDictionary* options = nullptr;
  av_dict_set(&options, "probesize", "5000000", 0);
  MCDeMuxerBase demuxer;
  ASSERT_EQ(demuxer.InitDeMuxer(file.c_str(), options), 0);  // frees the dictionary
  // The caller's probesize replaces the default of 100000000.
  EXPECT_EQ(demuxer.formatContext->probesize, 5000000);
}

TEST(MCDeMuxerBaseTest, TransportStreamNamesForceTheMpegtsDemuxer) {
  qxtest::TempDir dir;
  const auto ts = qxtest::MakeTs(dir, "a.ts");
  ASSERT_FALSE(ts.empty());
  struct Case {
    const char* name;
    bool forced;
  };
  // .ts matches in either case, but only the lower-case .ykv is forced; upper-case .YKV and .mpg
  // go through probing, yet still end up as mpegts.
  const Case cases[] = {{"b.ts", true},   {"c.TS", true},    {"d.m2ts", true},
                        {"e.ykv", true},  {"f.YKV", false},  {"g.mpg", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case copies the same stream under a new name, so only the name differs.
    std::filesystem::copy_file(ts, dir / c.name);
    // Made per case, so its lines cover only this open.
    ProbeLog log;
    MCDeMuxerBase demuxer;
    ASSERT_EQ(demuxer.InitDeMuxer((dir / c.name).c_str(), nullptr), 0);
    EXPECT_EQ(FormatName(demuxer), "mpegts");
    // A forced demuxer opens without the probe line, so Probed must be true exactly for the names
    // that are not forced.
    EXPECT_EQ(log.Probed(), !c.forced);
    EXPECT_GE(demuxer.bestVideoIndex, 0);
    EXPECT_GE(demuxer.bestAudioIndex, 0);
  }
}

TEST(MCDeMuxerBaseTest, ForcedMpegtsWithoutStreamsFallsBackToDetection) {
  qxtest::TempDir dir;
  const auto mp4 = qxtest::MakeH264AacFile(dir, "a.mp4");
  // An mp4 under a .ts name: the forced mpegts finds no streams, and the demuxer then detects mp4.
  std::filesystem::copy_file(mp4, dir / "really-mp4.ts");
  MCDeMuxerBase demuxer;
  ASSERT_EQ(demuxer.InitDeMuxer((dir / "really-mp4.ts").c_str(), nullptr), 0);
  EXPECT_NE(FormatName(demuxer).find("mp4"), std::string::npos);
  EXPECT_GE(demuxer.bestVideoIndex, 0);
}

TEST(MCDeMuxerBaseTest, UnknownX265VideoTagsAreReportedAsHevc) {
  qxtest::TempDir dir;
  qxtest::QuietFfmpegLog quiet;  // the picture is no real HEVC
  for (const char* tag : {"x265", "X265"}) {
    SCOPED_TRACE(tag);
    const auto avi = dir / (std::string(tag) + ".avi");
    // Builds a 0.2 s, 64x64 AVI of MPEG-4 video labelled with the given tag.
    ASSERT_TRUE(qxtest::RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=duration=0.2:size=64x64",
                                   "-c:v", "mpeg4", "-vtag", tag, "-strict", "-1",
                                   avi.string()}));
    MCDeMuxerBase demuxer;
    ASSERT_EQ(demuxer.InitDeMuxer(avi.c_str(), nullptr), 0);
    // Both spellings of the tag come out as HEVC, whatever the picture really holds.
    EXPECT_EQ(demuxer.formatContext->streams[0]->codecpar->codec_id, AV_CODEC_ID_HEVC);
  }
}

TEST(MCDeMuxerBaseTest, AttachedPictureOfAnMp3AndNoneInAnMp4) {
  qxtest::TempDir dir;
  const auto mp3 = qxtest::MakeMp3WithCover(dir, "song.mp3");
  ASSERT_FALSE(mp3.empty());
  Packet pkt;
  {
    MCDeMuxerBase demuxer;
    ASSERT_EQ(demuxer.InitDeMuxer(mp3.c_str(), nullptr), 0);
    // The cover's packet is returned, and its first eight bytes must be the PNG signature.
    ASSERT_EQ(demuxer.GetAttachedPic(pkt.p), 0);
    ASSERT_GT(pkt.p->size, 8);
    EXPECT_EQ(std::memcmp(pkt.p->data, "\x89PNG\r\n\x1a\n", 8), 0);
  }
  const auto mp4 = qxtest::MakeH264AacFile(dir, "a.mp4");
  MCDeMuxerBase demuxer;
  ASSERT_EQ(demuxer.InitDeMuxer(mp4.c_str(), nullptr), 0);
  // A file with no cover still returns 0 but leaves the packet empty.
  EXPECT_EQ(demuxer.GetAttachedPic(pkt.p), 0);
  EXPECT_EQ(pkt.p->size, 0);
  EXPECT_EQ(pkt.p->data, nullptr);
}

TEST(MCDeMuxerBaseTest, SubtitleStreamOfAnMkvIsChosen) {
  qxtest::TempDir dir;
  const auto mkv = qxtest::MakeMkvWithSrt(dir, "a.mkv");
  ASSERT_FALSE(mkv.empty());
  MCDeMuxerBase demuxer;
  ASSERT_EQ(demuxer.InitDeMuxer(mkv.c_str(), nullptr), 0);
  ASSERT_GE(demuxer.bestSubtitleIndex, 0);
  EXPECT_EQ(demuxer.formatContext->streams[demuxer.bestSubtitleIndex]->codecpar->codec_id,
            AV_CODEC_ID_SUBRIP);
  // The mkv fixture has no audio stream, so bestAudioIndex stays -1.
  EXPECT_EQ(demuxer.bestAudioIndex, -1);
}

// Failures leave the demuxer's error record: code, "Class::Method" and the table's message.
TEST(MCDeMuxerBaseTest, FailuresAreRecorded) {
  qxtest::TempDir dir;
  qxtest::QuietFfmpegLog quiet;
  struct Case {
    std::string path;
    int code;
    const char* message;
  };
  // Covers random bytes, a missing path and an empty file. The random file named .ts forces mpegts
  // and still gives the same invalid-data result as noise.mp4.
  const Case cases[] = {
      {qxtest::MakeRandomFile(dir, "noise.mp4").string(), AVERROR_INVALIDDATA,
       "检测到无效数据输入(检测输入文件)"},
      {(dir / "missing.mp4").string(), AVERROR(ENOENT), "未找到对应文件或文件夹"},
      {qxtest::MakeRandomFile(dir, "noise.ts").string(), AVERROR_INVALIDDATA,
       "检测到无效数据输入(检测输入文件)"},
      {dir.Write("empty.mp4", "").string(), AVERROR_INVALIDDATA,
       "检测到无效数据输入(检测输入文件)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    MCDeMuxerBase demuxer;
    EXPECT_EQ(demuxer.InitDeMuxer(c.path.c_str(), nullptr), c.code);
    // A failed open leaves no format context behind.
    EXPECT_EQ(demuxer.formatContext, nullptr);
    EXPECT_EQ(demuxer.error.code, c.code);
    EXPECT_EQ(demuxer.error.function, "MCDeMuxerBase::InitDeMuxer");
    EXPECT_EQ(demuxer.error.message, c.message);
  }

  MCDeMuxerBase unopened;
  // A null path is rejected as an invalid argument.
  EXPECT_EQ(unopened.InitDeMuxer(nullptr, nullptr), AVERROR(EINVAL));
  EXPECT_EQ(unopened.error.message, "无效参数");
  // Nothing open: reading ends at once, the other calls do nothing harmful.
  Packet pkt;
  EXPECT_EQ(unopened.GetStreamPacket(pkt.p), AVERROR_EOF);
  EXPECT_EQ(unopened.GetAttachedPic(pkt.p), 0);
  unopened.DiscardStream(0);
  // SeekStream with nothing open fails and overwrites the error record with its own function name.
  EXPECT_EQ(unopened.SeekStream(-1, 0, false), AVERROR(EINVAL));
  EXPECT_EQ(unopened.error.function, "MCDeMuxerBase::SeekStream");
}

TEST(MCDeMuxerBaseTest, StopFlagsInterruptTheOpen) {
  qxtest::TempDir dir;
  const auto file = qxtest::MakeH264AacFile(dir, "a.mp4");
  {
    MCDeMuxerBase demuxer;
    // An Abort before the open makes the open stop with AVERROR_EXIT.
    demuxer.Abort();
    EXPECT_EQ(demuxer.InitDeMuxer(file.c_str(), nullptr), AVERROR_EXIT);
    EXPECT_EQ(demuxer.error.message, "接收到退出请求");
  }
  std::atomic<bool> running{false};
  MCDeMuxerBase demuxer;
  // keepRunning points to a caller's flag: while it is false the open stops, and once it is true
  // the same demuxer opens normally.
  demuxer.keepRunning = &running;
  EXPECT_EQ(demuxer.InitDeMuxer(file.c_str(), nullptr), AVERROR_EXIT);
  running = true;
  EXPECT_EQ(demuxer.InitDeMuxer(file.c_str(), nullptr), 0);
}

// A corrupted middle of a file costs packets or frames, never the process.
TEST(MCDeMuxerBaseTest, DamagedFileIsReadToTheEnd) {
  qxtest::TempDir dir;
  for (const char* name : {"a.mp4", "a.ts"}) {
    SCOPED_TRACE(name);
    const auto file = std::string(name) == "a.ts" ? qxtest::MakeTs(dir, name)
                                                  : qxtest::MakeH264AacFile(dir, name);
    std::string bytes = qxtest::ReadFile(file);
    std::mt19937 random(7);
    // Replaces every 97th byte of the middle third with values from a fixed seed.
    for (std::size_t i = bytes.size() / 3; i < bytes.size() * 2 / 3; i += 97) {
      bytes[i] = static_cast<char>(random());
    }
    const auto damaged = dir.Write(std::string("damaged-") + name, bytes);
    qxtest::QuietFfmpegLog quiet;
    MCDeMuxerBase demuxer;
    // The damage may break the open itself; then only the error record is checked.
    if (demuxer.InitDeMuxer(damaged.c_str(), nullptr) != 0) {
      EXPECT_TRUE(demuxer.error.IsSet());
      continue;
    }
    Packet pkt;
    int ret = 0;
    int reads = 0;
    while ((ret = demuxer.GetStreamPacket(pkt.p)) != AVERROR_EOF && reads < 100000) ++reads;
    EXPECT_EQ(ret, AVERROR_EOF);
  }
}

}  // namespace
