// Whole outputs: streams laid out from a job, encoded and muxed into each container, then read
// back with ffprobe and with the engine's own demuxer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "media/decoder.h"
#include "media/demuxer.h"
#include "tests/media/encode_fixtures.h"

namespace {

using qxtest::EngineOutput;

// H.264/AAC with an SRT subtitle track in Matroska.
std::filesystem::path MakeMkvWithEverything(const qxtest::TempDir& dir) {
  // The SRT text becomes a third input, so the maps take video from input 0, audio from input 1
  // and subtitles from input 2.
  const auto srt = dir.Write("subs.srt", qxtest::kSrtText);
  const auto out = dir / "source.mkv";
  auto args = qxtest::Join({qxtest::kVideoSource, qxtest::kAudioSource,
                            {"-i", srt.string(), "-map", "0:v", "-map", "1:a", "-map", "2:s"},
                            qxtest::kH264Aac, {"-c:s", "srt", out.string()}});
  // An empty path means ffmpeg failed; the test's check on an empty source turns that into a
  // failed assertion.
  return qxtest::RunFfmpeg(args) ? out : std::filesystem::path();
}

enum class Source { Mp4, MkvWithSubtitles, Mp3WithCover };

struct Container {
  const char* output;
  Source source;
  int jobVideoCodec;  // 0: the container's default
  // What ffprobe names the streams ("" none) and the container.
  const char* video;
  const char* audio;
  const char* subtitle;
  // ffprobe reports a demuxer's full alias list, which is why mp4 and 3gp share one value and mkv
  // and webm share another.
  const char* formatName;
};

// gtest prints a failing parameter through this operator, so a failure names the output file.
std::ostream& operator<<(std::ostream& os, const Container& c) { return os << c.output; }

const Container kContainers[] = {
    {"out.mp4", Source::Mp4, 0, "h264", "aac", "", "mov,mp4,m4a,3gp,3g2,mj2"},
    {"out.mkv", Source::MkvWithSubtitles, 0, "h264", "aac", "ass", "matroska,webm"},
    {"out.avi", Source::Mp4, 0, "h264", "mp3", "", "avi"},
    {"out.flv", Source::Mp4, 0, "h264", "mp3", "", "flv"},
    {"out.webm", Source::Mp4, 0, "vp8", "vorbis", "", "matroska,webm"},
    {"out.ts", Source::Mp4, 0, "h264", "mp2", "", "mpegts"},
    {"out.gif", Source::Mp4, 0, "gif", "", "", "gif"},
    {"out.mp3", Source::Mp3WithCover, 0, "png", "mp3", "", "mp3"},
    {"out.3gp", Source::Mp4, AV_CODEC_ID_H264, "h264", "aac", "", "mov,mp4,m4a,3gp,3g2,mj2"},
    {"out.3gpp", Source::Mp4, AV_CODEC_ID_H264, "h264", "aac", "", "mov,mp4,m4a,3gp,3g2,mj2"},
};

// Decodes one input stream packet by packet, handing every frame or subtitle on.
struct StreamDecoder {
  MCDeCoderBase decoder;
  AVStream* stream = nullptr;

  // A negative index means the demuxer found no such stream, and false lets the caller's
  // ASSERT_TRUE stop the test.
  bool Open(MCDeMuxerBase& demuxer, int index) {
    if (index < 0) return false;
    stream = demuxer.formatContext->streams[index];
    return decoder.InitDeCoder(stream->codecpar, stream->time_base, nullptr) == 0;
  }
  template <typename Sink>
  void Feed(AVPacket* packet, Sink&& sink) {
    // The test also calls this with a null packet after the last read, and the receive loop then
    // collects whatever the decoder still holds.
    decoder.SendPacket(packet);
    qxtest::Frame frame;
    AVSubtitle subtitle{};
    while (decoder.ReceiveFrame(frame.f, &subtitle) == 0) {
      sink(frame.f, &subtitle);
      // Both the frame and the subtitle are released on every pass, so the next receive starts
      // empty and subtitle rectangles are not leaked.
      av_frame_unref(frame.f);
      avsubtitle_free(&subtitle);
    }
  }
};

class EncodeMuxTest : public ::testing::TestWithParam<Container> {};

TEST_P(EncodeMuxTest, WritesWhatIsReadBack) {
  const Container& c = GetParam();
  qxtest::QuietFfmpegLog quiet;
  qxtest::TempDir dir;
  std::filesystem::path source;
  switch (c.source) {
    case Source::Mp4: source = qxtest::MakeH264AacFile(dir, "source.mp4"); break;
    case Source::MkvWithSubtitles: source = MakeMkvWithEverything(dir); break;
    case Source::Mp3WithCover: source = qxtest::MakeMp3WithCover(dir, "source.mp3"); break;
  }
  ASSERT_FALSE(source.empty());
  const auto output = dir / c.output;

  MCDeMuxerBase demuxer;
  ASSERT_EQ(demuxer.InitDeMuxer(source.c_str(), nullptr), 0);
  MCConvertParam job;
  // With hardwareFirst off, AddStream builds a software MCEnCoderBase, so every container row gets
  // the same encoder path.
  job.hardwareFirst = false;
  job.codecIds[AVMEDIA_TYPE_VIDEO] = c.jobVideoCodec;

  EngineOutput out;
  ASSERT_EQ(out.Open(output.string()), 0);
  StreamDecoder video, subtitles;
  ASSERT_TRUE(video.Open(demuxer, demuxer.bestVideoIndex));
  ASSERT_EQ(out.AddStream(job, video.stream, video.decoder.codecContext), 0);
  AVStream* audioInput = demuxer.formatContext->streams[demuxer.bestAudioIndex];
  if (*c.audio) {
    ASSERT_EQ(out.AddStream(job, audioInput), 0);
  }
  if (*c.subtitle) {
    ASSERT_TRUE(subtitles.Open(demuxer, demuxer.bestSubtitleIndex));
    ASSERT_EQ(out.AddStream(job, subtitles.stream, subtitles.decoder.codecContext), 0);
  }
  // Start writes the tags from the source and then the header; on failure the muxer's error
  // message is printed.
  ASSERT_EQ(out.Start(job, demuxer), 0) << out.muxer.error.message;

  const AVCodecContext* videoEncoder = out.Encoder(AVMEDIA_TYPE_VIDEO);
  const AVCodecContext* audioEncoder = out.Encoder(AVMEDIA_TYPE_AUDIO);
  // The GIF encoder opens in PAL8 while the decoded frames are not PAL8, which is why the video
  // callback redraws such frames.
  if (std::string(c.video) == "gif") {
    EXPECT_EQ(videoEncoder->pix_fmt, AV_PIX_FMT_PAL8);
  }

  // Audio is drawn in the encoder's own format and kept level with the video.
  qxtest::Frame tone;
  std::int64_t audioSamples = 0;
  // Each tone frame has the encoder's frame size, or 1024 samples when that is 0, so the count can
  // pass the target by up to one frame. For example, at 44100 Hz with 1024-sample frames, 0.04 s
  // needs 1764 samples and takes two frames, 2048.
  auto audioUpTo = [&](double seconds) {
    while (audioEncoder && audioSamples < seconds * audioEncoder->sample_rate) {
      ASSERT_EQ(qxtest::DrawTone(audioEncoder, audioSamples, 0, tone.f), 0);
      audioSamples += tone.f->nb_samples;
      ASSERT_EQ(out.Encode(AVMEDIA_TYPE_AUDIO, tone.f), 0);
    }
  };
  int videoFrames = 0;
  qxtest::Frame drawn;
  auto onVideo = [&](AVFrame* frame, AVSubtitle*) {
    // A cover picture carries no time: it stands at the start.
    const std::int64_t sourcePts = frame->pts == AV_NOPTS_VALUE ? 0 : frame->pts;
    // This moves the decoded pts into the encoder's time base; with a source of 1/12800 and an
    // encoder of 1/25, pts 512 becomes 1.
    const std::int64_t pts = av_rescale_q(sourcePts, video.stream->time_base, videoEncoder->time_base);
    AVFrame* toEncode = frame;
    // The only mismatch accepted is PAL8. Such frames are replaced with a drawn pattern rather
    // than converted.
    if (videoEncoder->pix_fmt != frame->format) {
      ASSERT_EQ(videoEncoder->pix_fmt, AV_PIX_FMT_PAL8);
      ASSERT_EQ(qxtest::DrawPicture(videoEncoder, videoFrames, drawn.f), 0);
      toEncode = drawn.f;
    }
    // This is set after drawing because DrawPicture gives its frame the frame number as pts, not
    // the rescaled time.
    toEncode->pts = pts;
    ASSERT_EQ(out.Encode(AVMEDIA_TYPE_VIDEO, toEncode), 0);
    ++videoFrames;
    // Audio is brought up to the end of this video frame, pts + 1 ticks; at 1/25, pts 0 gives 0.04
    // s.
    audioUpTo(av_q2d(videoEncoder->time_base) * (pts + 1));
  };
  auto onSubtitle = [&](AVFrame*, AVSubtitle* subtitle) {
    ASSERT_EQ(out.Encode(AVMEDIA_TYPE_SUBTITLE, nullptr, subtitle), 0);
  };

  qxtest::Packet packet;
  // Source audio packets are skipped because the audio is drawn; only the best video stream and,
  // when the row wants them, subtitles are decoded.
  while (demuxer.GetStreamPacket(packet.p) == 0) {
    if (packet.p->stream_index == demuxer.bestVideoIndex) {
      video.Feed(packet.p, onVideo);
    } else if (*c.subtitle && packet.p->stream_index == demuxer.bestSubtitleIndex) {
      subtitles.Feed(packet.p, onSubtitle);
    }
    av_packet_unref(packet.p);
  }
  // A null packet drains the decoders, so frames still held after the last packet are encoded too.
  video.Feed(nullptr, onVideo);
  if (*c.subtitle) subtitles.Feed(nullptr, onSubtitle);
  // Audio is topped up to 3 s, the duration the checks below expect.
  audioUpTo(3.0);
  // Finish drains every encoder and writes the trailer; on failure it prints the muxer's recorded
  // function and message.
  ASSERT_EQ(out.Finish(), 0) << out.muxer.error.function << " " << out.muxer.error.message;

  const int videoPackets = out.streams[AVMEDIA_TYPE_VIDEO].packets;
  const int audioPackets = out.streams[AVMEDIA_TYPE_AUDIO].packets;
  const int subtitlePackets = out.streams[AVMEDIA_TYPE_SUBTITLE].packets;
  const bool cover = c.source == Source::Mp3WithCover;
  // The source gives 75 video frames; the mp3's cover is a single picture.
  EXPECT_EQ(videoPackets, cover ? 1 : 75);
  if (*c.subtitle) {
    EXPECT_EQ(subtitlePackets, 3);
  }

  // ffprobe's reading.
  auto probe = qxtest::Probe(output);
  ASSERT_FALSE(probe.empty());
  EXPECT_EQ(probe["format.format_name"], c.formatName);
  // Only the first three stream indexes are looked at, which covers the most streams any row adds.
  std::map<std::string, std::string> byType;  // codec_type -> stream prefix
  for (int i = 0; i < 3; ++i) {
    const std::string prefix = "streams.stream." + std::to_string(i) + ".";
    if (probe.count(prefix + "codec_type")) byType[probe[prefix + "codec_type"]] = prefix;
  }
  ASSERT_TRUE(byType.count("video"));
  const std::string v = byType["video"];
  EXPECT_EQ(probe[v + "codec_name"], c.video);
  EXPECT_EQ(probe[v + "width"], cover ? "64" : "160");
  EXPECT_EQ(probe[v + "height"], cover ? "64" : "120");
  // Each frame ffprobe reads must match one packet the test wrote.
  EXPECT_EQ(probe[v + "nb_read_frames"], std::to_string(videoPackets));
  if (cover) {
    EXPECT_EQ(probe[v + "disposition.attached_pic"], "1");
    const std::string head = qxtest::ReadFile(output).substr(0, 4);
    EXPECT_EQ(head, std::string("ID3\x03", 4));  // an ID3v2.3 tag
  } else {
    EXPECT_NEAR(std::atof(probe["format.duration"].c_str()), 3.0, 0.25);
  }
  if (*c.audio) {
    ASSERT_TRUE(byType.count("audio"));
    EXPECT_EQ(probe[byType["audio"] + "codec_name"], c.audio);
    EXPECT_EQ(probe[byType["audio"] + "sample_rate"], std::to_string(audioEncoder->sample_rate));
    EXPECT_EQ(probe[byType["audio"] + "nb_read_packets"], std::to_string(audioPackets));
    // The drawn audio may run past 3 s by under one frame, hence the 0.05 s tolerance.
    EXPECT_NEAR(double(audioSamples) / audioEncoder->sample_rate, 3.0, 0.05);
  } else {
    EXPECT_FALSE(byType.count("audio"));
  }
  if (*c.subtitle) {
    ASSERT_TRUE(byType.count("subtitle"));
    EXPECT_EQ(probe[byType["subtitle"] + "codec_name"], c.subtitle);
    EXPECT_EQ(probe[byType["subtitle"] + "nb_read_packets"], "3");
  }
  if (c.jobVideoCodec == AV_CODEC_ID_H264) {
    // Only the 3gp rows set H.264 in the job, and for them ffprobe's major_brand must start with
    // "3gp".
    EXPECT_EQ(probe["format.tags.major_brand"].substr(0, 3), "3gp");
  }

  // The engine's own demuxer reads the same streams and every packet written.
  MCDeMuxerBase reader;
  ASSERT_EQ(reader.InitDeMuxer(output.c_str(), nullptr), 0);
  ASSERT_GE(reader.bestVideoIndex, 0);
  const AVCodecParameters* readVideo = reader.formatContext->streams[reader.bestVideoIndex]->codecpar;
  EXPECT_EQ(readVideo->codec_id, videoEncoder->codec_id);
  EXPECT_EQ(readVideo->width, videoEncoder->width);
  EXPECT_EQ(readVideo->height, videoEncoder->height);
  if (*c.audio) {
    ASSERT_GE(reader.bestAudioIndex, 0);
    EXPECT_EQ(reader.formatContext->streams[reader.bestAudioIndex]->codecpar->codec_id,
              audioEncoder->codec_id);
  }
  std::map<int, int> readPackets;
  std::vector<double> subtitleTimes;
  // Every packet is counted per stream; subtitle pts are kept in seconds to check their timing.
  while (reader.GetStreamPacket(packet.p) == 0) {
    ++readPackets[packet.p->stream_index];
    if (packet.p->stream_index == reader.bestSubtitleIndex) {
      subtitleTimes.push_back(packet.p->pts *
                              av_q2d(reader.formatContext->streams[packet.p->stream_index]->time_base));
    }
    av_packet_unref(packet.p);
  }
  EXPECT_EQ(readPackets[reader.bestVideoIndex], videoPackets);
  if (*c.audio) {
    EXPECT_EQ(readPackets[reader.bestAudioIndex], audioPackets);
  }
  if (*c.subtitle) {
    // The subtitles keep their times against the video: 0.5 s, 1.5 s and 2.2 s.
    const AVStream* written = reader.formatContext->streams[reader.bestVideoIndex];
    // Both starts are subtracted, so an offset the container adds to the first timestamp cancels
    // out, leaving each subtitle's distance from the start of the video.
    const double videoStart = written->start_time * av_q2d(written->time_base);
    const double sourceStart = video.stream->start_time * av_q2d(video.stream->time_base);
    const std::vector<double> expected = {0.5, 1.5, 2.2};
    ASSERT_EQ(subtitleTimes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_NEAR(subtitleTimes[i] - videoStart, expected[i] - sourceStart, 0.01);
    }
  }
}

// gtest names may hold only letters, digits and underscores, so "out.mp4" becomes "out_mp4".
INSTANTIATE_TEST_SUITE_P(Containers, EncodeMuxTest, ::testing::ValuesIn(kContainers),
                         [](const auto& info) {
                           std::string name = info.param.output;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

}  // namespace
