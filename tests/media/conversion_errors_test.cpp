// Conversions that fail: each ends with the record of what failed (code, function, message),
// written to the standard output as message then function, and never with a crash.
#include <gtest/gtest.h>

#include "media/converter.h"
#include "media/error_info.h"
#include "tests/media/convert_fixtures.h"
#include "tests/support/http_server.h"

namespace {

using qxtest::TempDir;

struct Outcome {
  int result = 0;
  MCErrorInfo error;
  std::string printed;
};

Outcome Attempt(MCConverter& converter, const std::filesystem::path& input,
            const std::filesystem::path& output, const MCConvertParam& job = MCConvertParam()) {
  qxtest::QuietFfmpegLog quiet;
  testing::internal::CaptureStdout();
  Outcome o;
  o.result = converter.Convert(input.string(), output.string(), job);
  o.printed = testing::internal::GetCapturedStdout();
  o.error = converter.Error();
  return o;
}

Outcome Attempt(const std::filesystem::path& input, const std::filesystem::path& output,
            const MCConvertParam& job = MCConvertParam()) {
  MCConverter converter;
  return Attempt(converter, input, output, job);
}

void ExpectFailure(const Outcome& o, int code, const std::string& function) {
  EXPECT_EQ(o.result, code);
  EXPECT_EQ(o.error.code, code);
  EXPECT_EQ(o.error.function, function);
  MCErrorInfo expected;
  expected.Set(code, function);
  EXPECT_EQ(o.error.message, expected.message);
  EXPECT_EQ(o.printed, o.error.message + o.error.function);
}

// An AVI whose video is marked with a codec tag FFmpeg does not know.
std::filesystem::path MakeUnknownCodecAvi(const TempDir& dir) {
  const auto avi = qxtest::MakeH264AacFile(dir, "unknown.avi");
  if (avi.empty()) return avi;
  std::string bytes = qxtest::ReadFile(avi);
  for (std::size_t at = 0; (at = bytes.find("H264", at)) != std::string::npos; at += 4) {
    bytes.replace(at, 4, "QXZZ");
  }
  return dir.Write("unknown.avi", bytes);
}

// A demuxer that opens the file as usual and then fails every read.
class FailingReads : public MCDeMuxerBase {
 public:
  int GetStreamPacket(AVPacket* packet) override {
    av_packet_unref(packet);
    ++reads;
    error.Set(AVERROR(EIO), "MCDeMuxerBase::GetStreamPacket");
    return AVERROR(EIO);
  }
  int reads = 0;
};

TEST(ConversionErrorsTest, InputsThatCannotBeRead) {
  TempDir dir;
  const auto noise = qxtest::MakeRandomFile(dir, "noise.mp4");
  ExpectFailure(Attempt(noise, dir / "out.mkv"), AVERROR_INVALIDDATA, "MCDeMuxerBase::InitDeMuxer");
  ExpectFailure(Attempt(dir / "missing.mp4", dir / "out.mkv"), AVERROR(ENOENT), "MCDeMuxerBase::InitDeMuxer");
  EXPECT_FALSE(std::filesystem::exists(dir / "out.mkv"));

  const auto mp4 = qxtest::MakeH264AacFile(dir, "a.mp4");
  ASSERT_FALSE(mp4.empty());
  MCConverter converter;
  FailingReads* demuxer = nullptr;
  converter.makeDeMuxer = [&] {
    auto made = std::make_unique<FailingReads>();
    demuxer = made.get();
    return made;
  };
  ExpectFailure(Attempt(converter, mp4, dir / "out.mkv"), AVERROR(EIO), "MCDeMuxerBase::GetStreamPacket");
  ASSERT_NE(demuxer, nullptr);
  EXPECT_EQ(demuxer->reads, 1000);  // then the run gives up
}

TEST(ConversionErrorsTest, AnOutputFolderThatDoesNotExist) {
  TempDir dir;
  const auto mp4 = qxtest::MakeH264AacFile(dir, "a.mp4");
  ASSERT_FALSE(mp4.empty());
  ExpectFailure(Attempt(mp4, dir / "no-such-folder" / "out.mkv"), AVERROR(ENOENT), "MCMuxerBase::WriteHead");
}

// A kept stream that cannot be carried fails the run instead of leaving it out silently.
TEST(ConversionErrorsTest, StreamsThatCannotBeCarried) {
  TempDir dir;
  const auto avi = MakeUnknownCodecAvi(dir);
  ASSERT_FALSE(avi.empty());
  ExpectFailure(Attempt(avi, dir / "out.mkv"), AVERROR_DECODER_NOT_FOUND, "MCDeCoderBase::InitDeCoder");
  MCConvertParam noVideo;
  noVideo.keepVideo = false;
  noVideo.codecIds[AVMEDIA_TYPE_AUDIO] = AV_CODEC_ID_AAC;
  EXPECT_EQ(Attempt(avi, dir / "sound.m4a", noVideo).result, 0) << "the sound alone is fine";

  const auto mp4 = qxtest::MakeH264AacFile(dir, "a.mp4");
  ASSERT_FALSE(mp4.empty());
  MCConvertParam badPreset;
  badPreset.hardwareFirst = false;
  badPreset.allowStreamCopy = false;
  badPreset.videoCodecOptions = {{"preset", "no-such-preset"}};
  ExpectFailure(Attempt(mp4, dir / "out.mkv", badPreset), AVERROR(EINVAL), "MCEnCoderBase::InitEnCoder");

  // No encoder of the right kind: a failure of the set-up itself, recorded as such.
  MCConvertParam wrongKind;
  wrongKind.codecIds[AVMEDIA_TYPE_VIDEO] = AV_CODEC_ID_AAC;
  ExpectFailure(Attempt(mp4, dir / "out.mkv", wrongKind), AVERROR(EINVAL), "StateInit::StateHandle");
}

// Every packet of the video is damaged: nothing decodes, and that is no success.
TEST(ConversionErrorsTest, AVideoOfWhichNoFrameDecodes) {
  TempDir dir;
  const auto mp4 = qxtest::MakeH264AacFile(dir, "a.mp4", {"-an"});
  ASSERT_FALSE(mp4.empty());
  std::string bytes = qxtest::ReadFile(mp4);
  const auto mdat = bytes.find("mdat");
  ASSERT_NE(mdat, std::string::npos);
  const auto moov = bytes.find("moov");
  const std::size_t end = moov > mdat ? moov - 4 : bytes.size();
  std::mt19937 random(7);
  for (std::size_t i = mdat + 4; i < end; ++i) bytes[i] = static_cast<char>(random() & 0xFF);
  const auto damaged = dir.Write("damaged.mp4", bytes);
  MCConvertParam job;
  job.allowStreamCopy = false;
  ExpectFailure(Attempt(damaged, dir / "out.mkv", job), AVERROR_INVALIDDATA, "StateFlush::StateHandle");
}

// A playlist, under its own name or another, must not make the engine reach the network.
TEST(ConversionErrorsTest, APlaylistReachesNoServer) {
  TempDir dir;
  qxtest::HttpServer server([](const qxtest::HttpRequest&) { return qxtest::HttpResponse(404, ""); });
  ASSERT_GT(server.port(), 0);
  const std::string playlist = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:0\n"
                               "#EXTINF:2.0,\n" + server.Url("/seg0.ts") + "\n#EXTINF:2.0,\n" +
                               server.Url("/seg1.ts") + "\n#EXT-X-ENDLIST\n";
  for (const char* name : {"list.m3u8", "list.mp4"}) {
    SCOPED_TRACE(name);
    const Outcome o = Attempt(dir.Write(name, playlist), dir / "out.mkv");
    EXPECT_LT(o.result, 0);
    EXPECT_EQ(o.error.function, "MCDeMuxerBase::InitDeMuxer");
  }
  // A URL given as the input's path is refused the same way.
  const Outcome url = Attempt(server.Url("/clip.mp4"), dir / "out.mkv");
  EXPECT_LT(url.result, 0);
  EXPECT_EQ(server.Connections(), 0);
  EXPECT_TRUE(server.Requests().empty());
}

}  // namespace
