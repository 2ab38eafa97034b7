#include "media/converter.h"

#include <gtest/gtest.h>

#include "media/muxer.h"
#include "tests/media/convert_fixtures.h"

namespace {

using qxtest::TempDir;

MCConvertParam CopyJob() {
  MCConvertParam job;
  job.codecIds[AVMEDIA_TYPE_VIDEO] = AV_CODEC_ID_H264;
  job.codecIds[AVMEDIA_TYPE_AUDIO] = AV_CODEC_ID_AAC;
  return job;
}

// H.264 from an MP4 copied into a transport stream gets start codes; a stream that already has
// them leaves the filter idle. Either way every frame decodes from the copy.
TEST(MCConverterTest, StreamCopyIntoATransportStream) {
  TempDir dir;
  const auto mp4 = qxtest::MakeH264AacFile(dir, "a.mp4");
  const auto ts = qxtest::MakeTs(dir, "b.ts");
  ASSERT_FALSE(mp4.empty());
  ASSERT_FALSE(ts.empty());
  struct Case {
    std::filesystem::path input;
    bool filtered;
  };
  for (const Case& c : {Case{mp4, true}, Case{ts, false}}) {
    SCOPED_TRACE(c.input.filename().string());
    const auto out = dir / ("copy-of-" + c.input.stem().string() + ".ts");
    MCConverter converter;
    ASSERT_EQ(converter.Convert(c.input.string(), out.string(), CopyJob()), 0) << converter.Error().message;
    const MCStateMachine& m = *converter.stateMachine;
    EXPECT_TRUE(m.copyStream[AVMEDIA_TYPE_VIDEO]);
    EXPECT_TRUE(m.copyStream[AVMEDIA_TYPE_AUDIO]);
    EXPECT_NE(m.bitstreamFilters[AVMEDIA_TYPE_VIDEO], nullptr);
    EXPECT_EQ(m.bitstreamFilterActive[AVMEDIA_TYPE_VIDEO], c.filtered);
    const auto probe = qxtest::Probe(out);
    EXPECT_EQ(probe.at("format.format_name"), "mpegts");
    EXPECT_EQ(probe.at("streams.stream.0.codec_name"), "h264");
    EXPECT_EQ(probe.at("streams.stream.0.nb_read_frames"), "75");
    EXPECT_EQ(probe.at("streams.stream.1.codec_name"), "aac");
  }
}

}  // namespace
