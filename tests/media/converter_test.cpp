#include "media/converter.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <thread>

#include "core/safe_output.h"
#include "media/image_convert.h"
#include "media/media_util.h"
#include "media/muxer.h"
#include "media/output_file_target.h"
#include "media/stream_choice.h"
#include "tests/media/convert_fixtures.h"
#include "tests/support/scoped_env.h"

namespace {

using qxtest::TempDir;

// The job the video module runs: everything re-encoded, software encoders.
MCConvertParam ModuleJob() {
  MCConvertParam job;
  job.allowStreamCopy = false;
  job.hardwareFirst = false;
  return job;
}

MCConvertParam CopyJob() {
  MCConvertParam job;
  job.codecIds[AVMEDIA_TYPE_VIDEO] = AV_CODEC_ID_H264;
  job.codecIds[AVMEDIA_TYPE_AUDIO] = AV_CODEC_ID_AAC;
  return job;
}

testing::AssertionResult Converts(MCConverter& converter, const std::filesystem::path& input,
                                  const std::filesystem::path& output, const MCConvertParam& job) {
  if (input.empty()) return testing::AssertionFailure() << "no input";
  qxtest::QuietFfmpegLog quiet;
  const int ret = converter.Convert(input.string(), output.string(), job);
  if (ret != 0) {
    return testing::AssertionFailure() << ret << " " << converter.Error().function << " "
                                       << converter.Error().message;
  }
  return testing::AssertionSuccess();
}

testing::AssertionResult Converts(const std::filesystem::path& input, const std::filesystem::path& output,
                                  const MCConvertParam& job) {
  MCConverter converter;
  return Converts(converter, input, output, job);
}

double Number(const std::map<std::string, std::string>& probe, const std::string& key) {
  const auto found = probe.find(key);
  return found == probe.end() ? -1.0 : std::atof(found->second.c_str());
}

// The decoded pictures' levels (see MakeLevelClip) and their times in seconds.
struct Levels {
  std::vector<double> levels;
  std::vector<double> times;
};
Levels ReadLevels(const std::filesystem::path& file, int step) {
  qxtest::DecodedClip clip(file, AVMEDIA_TYPE_VIDEO);
  Levels l;
  for (const auto& f : clip.frames) {
    l.levels.push_back(qxtest::PlaneMean(f.get()) / step);
    l.times.push_back(static_cast<double>(f->pts) * av_q2d(clip.source->timeBase()));
  }
  return l;
}

// ---------------------------------------------------------------------------------------------
// Whole conversions

TEST(MCConverterTest, IntoOtherContainers) {
  TempDir dir;
  const auto mp4 = qxtest::MakeH264AacFile(dir, "a.mp4");
  struct Case {
    const char* output;
    const char* video;
    const char* pixelFormat;
    const char* audio;  // null: no sound
    std::map<std::string, std::string> videoOptions;
  };
  const Case cases[] = {
      {"out.mkv", "h264", "yuv420p", "aac", {}},
      {"out.avi", "h264", "yuv420p", "mp3", {}},
      {"out.gif", "gif", "pal8", nullptr, {}},
      // AMV wants heights in multiples of 16 unless told otherwise, and one video frame's
      // worth of sound per audio block.
      {"out.amv", "amv", "yuvj420p", "adpcm_ima_amv", {{"strict", "-1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    const auto out = dir / c.output;
    MCConverter converter;
    MCConvertParam job = ModuleJob();
    job.videoCodecOptions = c.videoOptions;
    ASSERT_TRUE(Converts(converter, mp4, out, job));
    // As encoded: a GIF decodes to BGRA whatever its frames hold.
    const AVCodecContext* encoder = converter.stateMachine->encoders[AVMEDIA_TYPE_VIDEO]->codecContext;
    EXPECT_STREQ(av_get_pix_fmt_name(encoder->pix_fmt), c.pixelFormat);
    const auto probe = qxtest::Probe(out);
    EXPECT_EQ(probe.at("streams.stream.0.codec_name"), c.video);
    EXPECT_EQ(probe.at("streams.stream.0.width"), "160");
    EXPECT_NEAR(Number(probe, "streams.stream.0.nb_read_frames"), 75, 1);
    if (c.audio) {
      EXPECT_EQ(probe.at("streams.stream.1.codec_name"), c.audio);
      EXPECT_GT(Number(probe, "streams.stream.1.nb_read_frames"), 70);  // 3 s of sound
    } else {
      EXPECT_EQ(probe.count("streams.stream.1.codec_name"), 0u);
    }
  }
}

// Sound alone: there is no video stream, and only the sound is drained.
TEST(MCConverterTest, SoundOnlyIntoM4a) {
  TempDir dir;
  const auto wav = dir / "tone.wav";
  ASSERT_TRUE(qxtest::RunFfmpeg(qxtest::Join({qxtest::kAudioSource, {wav.string()}})));
  const auto out = dir / "tone.m4a";
  MCConverter converter;
  ASSERT_TRUE(Converts(converter, wav, out, ModuleJob()));
  EXPECT_EQ(converter.stateMachine->outputStreams[AVMEDIA_TYPE_VIDEO], nullptr);
  const auto probe = qxtest::Probe(out);
  EXPECT_EQ(probe.at("streams.stream.0.codec_name"), "aac");
  EXPECT_EQ(probe.count("streams.stream.1.codec_name"), 0u);
  EXPECT_NEAR(Number(probe, "format.duration"), 3.0, 0.1);
}

TEST(MCConverterTest, AnMp3KeepsItsCoverOnce) {
  TempDir dir;
  const auto mp3 = qxtest::MakeMp3WithCover(dir, "song.mp3");
  const auto out = dir / "out.mp3";
  ASSERT_TRUE(Converts(mp3, out, MCConvertParam()));
  const auto probe = qxtest::Probe(out);
  EXPECT_EQ(probe.at("streams.stream.0.codec_name"), "mp3");
  EXPECT_NEAR(Number(probe, "format.duration"), 3.0, 0.1);
  EXPECT_EQ(probe.at("streams.stream.1.codec_name"), "png");
  EXPECT_EQ(probe.at("streams.stream.1.disposition.attached_pic"), "1");
  EXPECT_EQ(probe.at("streams.stream.1.nb_read_packets"), "1");
}

// The program's safe output: the engine writes the work file (MP4 goes back to its header
// through it), the path only names the container, the caller commits. A full disk behind the
// work file is the conversion's failure, and nothing is committed.
TEST(MCConverterTest, IntoASafeOutput) {
  TempDir dir;
  TempDir home;
  std::filesystem::create_directories(home.path() / "QXPDFCompressor");
  qxtest::ScopedEnv dataHome("QXPDF_DATA_HOME", home.path().string());
  const auto mp4 = qxtest::MakeH264AacFile(dir, "a.mp4");
  ASSERT_FALSE(mp4.empty());
  const auto outputs = dir / "outputs";
  auto batch = COutputBatch::Create();
  OutputFailure why = OutputFailure::kNone;
  auto folder = batch->OpenFolder(MCUtf8ToWide(outputs.string()), L"", &why);
  ASSERT_TRUE(folder);
  const auto named = dir / "no-such-folder" / "clip.mp4";
  {
    COutputJob job;
    auto file = job.CreateFile(folder, 0644, &why);
    ASSERT_TRUE(file);
    MCOutputFileTarget target(*file);
    MCConverter converter;
    ASSERT_EQ(converter.Convert(mp4.string(), named.string(), target, ModuleJob()), 0)
        << converter.Error().message;
    converter.stateMachine.reset();  // the muxer lets go of the file
    ASSERT_TRUE(file->Commit({L"clip", L"mp4"}));
    const auto probe = qxtest::Probe(outputs / "clip.mp4");
    EXPECT_EQ(probe.at("streams.stream.0.codec_name"), "h264");
    EXPECT_EQ(probe.at("streams.stream.0.nb_read_frames"), "75");
    EXPECT_EQ(probe.at("streams.stream.1.codec_name"), "aac");
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "no-such-folder"));

  SetOutputWriteFaultForTest([](std::size_t) { return ENOSPC; });
  {
    COutputJob job;
    auto file = job.CreateFile(folder, 0644, &why);
    ASSERT_TRUE(file);
    MCOutputFileTarget target(*file);
    MCConverter converter;
    qxtest::QuietFfmpegLog quiet;
    testing::internal::CaptureStdout();
    EXPECT_EQ(converter.Convert(mp4.string(), named.string(), target, ModuleJob()), AVERROR(ENOSPC));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(converter.Error().message, "硬件(磁盘)存储空间不足");
    converter.stateMachine.reset();
    EXPECT_FALSE(file->Commit({L"clip", L"mp4"}));
  }
  SetOutputWriteFaultForTest(nullptr);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(outputs)) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"clip.mp4"});
}

// A phone's turned video comes out upright, with its size turned and no turning left to do.
TEST(MCConverterTest, ATurnedVideoComesOutUpright) {
  TempDir dir;
  const auto turned = qxtest::MakeRotatedMp4(dir, "turned.mp4", 90);
  const auto out = dir / "upright.mp4";
  MCConverter converter;
  ASSERT_TRUE(Converts(converter, turned, out, MCConvertParam()));
  EXPECT_FALSE(converter.stateMachine->copyStream[AVMEDIA_TYPE_VIDEO]);
  const auto probe = qxtest::Probe(out);
  EXPECT_EQ(probe.at("streams.stream.0.width"), "120");
  EXPECT_EQ(probe.at("streams.stream.0.height"), "160");
  MCDeMuxerBase demuxer;
  ASSERT_EQ(demuxer.InitDeMuxer(out.c_str(), nullptr), 0);
  const AVStream* video = demuxer.formatContext->streams[demuxer.bestVideoIndex];
  EXPECT_EQ(av_stream_get_side_data(video, AV_PKT_DATA_DISPLAYMATRIX, nullptr), nullptr);
  EXPECT_EQ(GetStreamRotation(video), 0.0);
}

// AVI has no place for subtitles: they are burnt into the picture. Matroska carries them, all
// three.
TEST(MCConverterTest, SubtitlesAreCarriedOrBurntIn) {
  TempDir dir;
  const auto mkv = qxtest::MakeMkvWithSrt(dir, "clip.mkv");
  const auto burnt = dir / "burnt.avi";
  const auto plain = dir / "plain.avi";
  ASSERT_TRUE(Converts(mkv, burnt, ModuleJob()));
  MCConvertParam without = ModuleJob();
  without.keepSubtitles = false;
  ASSERT_TRUE(Converts(mkv, plain, without));
  EXPECT_EQ(qxtest::Probe(burnt).count("streams.stream.1.codec_name"), 0u);

  qxtest::DecodedClip a(burnt, AVMEDIA_TYPE_VIDEO);
  qxtest::DecodedClip b(plain, AVMEDIA_TYPE_VIDEO);
  ASSERT_EQ(a.frames.size(), 75u);
  ASSERT_EQ(b.frames.size(), 75u);
  // The largest change in the lower third of frame i.
  auto change = [&](std::size_t i) {
    const AVFrame* x = a.frames[i].get();
    const AVFrame* y = b.frames[i].get();
    int most = 0;
    for (int row = x->height * 2 / 3; row < x->height; ++row) {
      for (int col = 0; col < x->width; ++col) {
        most = std::max(most, std::abs(x->data[0][row * x->linesize[0] + col] - y->data[0][row * y->linesize[0] + col]));
      }
    }
    return most;
  };
  EXPECT_LT(change(5), 16);    // 0.2 s: nothing shown yet
  EXPECT_GT(change(19), 100);  // 0.76 s: "first"
  EXPECT_GT(change(44), 100);  // 1.76 s: "second"
  EXPECT_GT(change(62), 100);  // 2.48 s: "third"

  const auto carried = dir / "carried.mkv";
  ASSERT_TRUE(Converts(mkv, carried, ModuleJob()));
  const auto probe = qxtest::Probe(carried);
  EXPECT_EQ(probe.at("streams.stream.1.codec_type"), "subtitle");
  EXPECT_EQ(probe.at("streams.stream.1.nb_read_packets"), "3");

  // Played backwards they would run backwards too: neither carried nor burnt in.
  MCConvertParam backwards = ModuleJob();
  backwards.filterOptions.reverse = true;
  MCConverter converter;
  ASSERT_TRUE(Converts(converter, mkv, dir / "backwards.mkv", backwards));
  EXPECT_EQ(converter.stateMachine->outputStreams[AVMEDIA_TYPE_SUBTITLE], nullptr);
  EXPECT_TRUE(converter.stateMachine->videoConverter->options.embeddedSubtitlePath.empty());
  EXPECT_EQ(qxtest::Probe(dir / "backwards.mkv").count("streams.stream.1.codec_type"), 0u);
}

// An interlaced picture goes through a deinterlacer, which holds a frame back: draining the
// converter at the end brings out the last one.
TEST(MCConverterTest, AnInterlacedVideoKeepsItsLastFrame) {
  TempDir dir;
  const auto interlaced = qxtest::MakeH264AacFile(dir, "interlaced.mp4", {"-flags", "+ildct+ilme", "-x264-params", "tff=1"});
  const auto out = dir / "out.mp4";
  MCConverter converter;
  ASSERT_TRUE(Converts(converter, interlaced, out, ModuleJob()));
  EXPECT_TRUE(converter.stateMachine->videoConverter->interlaced);
  EXPECT_EQ(qxtest::Probe(out).at("streams.stream.0.nb_read_frames"), "75");
}

TEST(MCConverterTest, DoubleSpeedHalvesTheDurationWithReEncodedSound) {
  TempDir dir;
  const auto mp4 = qxtest::MakeH264AacFile(dir, "a.mp4");
  const auto out = dir / "fast.mkv";
  MCConvertParam job;  // copying allowed, but speed forbids it
  job.filterOptions.speed = 2.0;
  MCConverter converter;
  ASSERT_TRUE(Converts(converter, mp4, out, job));
  EXPECT_FALSE(converter.stateMachine->copyStream[AVMEDIA_TYPE_VIDEO]);
  EXPECT_FALSE(converter.stateMachine->copyStream[AVMEDIA_TYPE_AUDIO]);
  const auto probe = qxtest::Probe(out);
  EXPECT_NEAR(Number(probe, "format.duration"), 1.5, 0.1);
  EXPECT_EQ(probe.at("streams.stream.1.codec_name"), "aac");
  qxtest::DecodedClip sound(out, AVMEDIA_TYPE_AUDIO);
  ASSERT_FALSE(sound.frames.empty());
  std::int64_t samples = 0;
  for (const auto& f : sound.frames) samples += f->nb_samples;
  EXPECT_NEAR(static_cast<double>(samples) / sound.frames[0]->sample_rate, 1.5, 0.1);
}

// 30 frames a second at 0.8 give 24, each a different source frame, in order.
TEST(MCConverterTest, AFrameRateFactorDropsFramesWithoutRepeating) {
  TempDir dir;
  const auto clip = qxtest::MakeLevelClip(dir, "levels.mp4", 30, 3, 2);
  const auto out = dir / "slower.mp4";
  MCConvertParam job = ModuleJob();
  job.frameRateFactor = 0.8;
  ASSERT_TRUE(Converts(clip, out, job));
  const auto probe = qxtest::Probe(out);
  EXPECT_EQ(probe.at("streams.stream.0.nb_read_frames"), "72");
  MCDeMuxerBase demuxer;
  ASSERT_EQ(demuxer.InitDeMuxer(out.c_str(), nullptr), 0);
  const AVStream* video = demuxer.formatContext->streams[demuxer.bestVideoIndex];
  EXPECT_EQ(av_cmp_q(video->avg_frame_rate, AVRational{24, 1}), 0);
  const Levels l = ReadLevels(out, 2);
  ASSERT_EQ(l.levels.size(), 72u);
  for (std::size_t i = 1; i < l.levels.size(); ++i) {
    EXPECT_GT(l.levels[i], l.levels[i - 1] + 0.5) << "frame " << i << " repeats";
  }
}

// Played backwards: the last picture first, timestamps still climbing, the sound as long as
// the picture.
TEST(MCConverterTest, ReversePlayback) {
  TempDir dir;
  const auto clip = qxtest::MakeLevelClip(dir, "levels.mp4", 25, 2, 4, true);
  const auto out = dir / "backwards.mkv";
  MCConvertParam job;
  job.hardwareFirst = false;
  job.filterOptions.reverse = true;
  MCConverter converter;
  ASSERT_TRUE(Converts(converter, clip, out, job));
  const Levels l = ReadLevels(out, 4);
  ASSERT_EQ(l.levels.size(), 50u);
  for (std::size_t i = 0; i < l.levels.size(); ++i) {
    EXPECT_NEAR(l.levels[i], 49.0 - static_cast<double>(i), 0.5) << "frame " << i;
    if (i > 0) {
      EXPECT_GT(l.times[i], l.times[i - 1]);
    }
  }
  const auto probe = qxtest::Probe(out);
  EXPECT_EQ(probe.at("streams.stream.1.codec_type"), "audio");
  EXPECT_NEAR(Number(probe, "format.duration"), 2.0, 0.15);
}

// A demuxer that moves one packet of the video 31 hours ahead.
class JumpingTimestamps : public MCDeMuxerBase {
 public:
  int GetStreamPacket(AVPacket* packet) override {
    const int ret = MCDeMuxerBase::GetStreamPacket(packet);
    if (ret == 0 && packet->stream_index == bestVideoIndex && ++videoPackets == 10) {
      const std::int64_t jump = av_rescale_q(31LL * 3600 * 1000000, AVRational{1, 1000000},
                                             formatContext->streams[bestVideoIndex]->time_base);
      packet->pts += jump;
      packet->dts += jump;
    }
    return ret;
  }
  int videoPackets = 0;
};

// A transport stream that restarts 20 s later is joined up; an MP4 packet 31 hours off loses
// its timestamps, which follow from the packets before.
TEST(MCConverterTest, TimestampJumpsAreRepaired) {
  TempDir dir;
  const auto first = qxtest::MakeTs(dir, "first.ts");
  const auto later = dir / "later.ts";
  ASSERT_TRUE(qxtest::RunFfmpeg(qxtest::Join({qxtest::kVideoSource, qxtest::kAudioSource, qxtest::kH264Aac,
                                              {"-output_ts_offset", "20", "-f", "mpegts", later.string()}})));
  const auto joined = dir.Write("joined.ts", qxtest::ReadFile(first) + qxtest::ReadFile(later));
  const auto out = dir / "joined.mkv";
  ASSERT_TRUE(Converts(joined, out, ModuleJob()));
  EXPECT_NEAR(Number(qxtest::Probe(out), "format.duration"), 6.0, 0.3);

  const auto mp4 = qxtest::MakeH264AacFile(dir, "a.mp4");
  MCConverter converter;
  converter.makeDeMuxer = [] { return std::make_unique<JumpingTimestamps>(); };
  const auto repaired = dir / "repaired.mkv";
  ASSERT_TRUE(Converts(converter, mp4, repaired, ModuleJob()));
  EXPECT_NEAR(Number(qxtest::Probe(repaired), "format.duration"), 3.0, 0.2);
  EXPECT_EQ(qxtest::Probe(repaired).at("streams.stream.0.nb_read_frames"), "75");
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
    ASSERT_TRUE(Converts(converter, c.input, out, CopyJob()));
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

// ---------------------------------------------------------------------------------------------
// Progress

// Counts the reads, so that a sink can tell after which packet it is called.
class CountingReads : public MCDeMuxerBase {
 public:
  int GetStreamPacket(AVPacket* packet) override {
    ++reads;
    return MCDeMuxerBase::GetStreamPacket(packet);
  }
  std::atomic<int> reads{0};
};

bool NeverBack(const std::vector<qxtest::RecordingSink::Report>& reports) {
  for (std::size_t i = 1; i < reports.size(); ++i) {
    const auto& a = reports[i - 1];
    const auto& b = reports[i];
    if (double(a.current) / double(a.total) > double(b.current) / double(b.total)) return false;
  }
  return true;
}

TEST(MCConverterTest, ProgressOnTheFirstAndEveryOtherPacket) {
  TempDir dir;
  const auto mp4 = qxtest::MakeH264AacFile(dir, "a.mp4");
  qxtest::RecordingSink sink;
  MCConverter converter(&sink);
  CountingReads* demuxer = nullptr;
  converter.makeDeMuxer = [&] {
    auto made = std::make_unique<CountingReads>();
    demuxer = made.get();
    return made;
  };
  std::vector<int> readsAtReport;
  sink.onReport = [&](const qxtest::RecordingSink::Report& r) {
    if (r.read) readsAtReport.push_back(demuxer->reads);
  };
  MCConvertParam job = ModuleJob();
  job.progressInterval = 1;
  ASSERT_TRUE(Converts(converter, mp4, dir / "out.mkv", job));
  ASSERT_GT(readsAtReport.size(), 10u);
  for (std::size_t i = 0; i < readsAtReport.size(); ++i) {
    ASSERT_EQ(readsAtReport[i], static_cast<int>(2 * i + 1)) << i;
  }
  const auto output = sink.Reports(false);
  ASSERT_GT(output.size(), 10u);
  EXPECT_EQ(output.back().current, 100);  // the end
  EXPECT_EQ(output.back().total, 100);
  for (bool read : {true, false}) {
    auto reports = sink.Reports(read);
    EXPECT_TRUE(NeverBack(reports));
    if (!read) reports.pop_back();
    for (const auto& r : reports) {
      EXPECT_EQ(r.name, MCUtf8ToWide(mp4.string()));
      EXPECT_EQ(r.total, demuxer->formatContext->duration);  // microseconds of the input
    }
  }
}

// A sink that answers false gets exactly the same reports; a name set on the converter
// replaces the input's.
TEST(MCConverterTest, TheSinksAnswerChangesNothing) {
  TempDir dir;
  const auto mp4 = qxtest::MakeH264AacFile(dir, "a.mp4");
  std::vector<qxtest::RecordingSink::Report> seen[2];
  for (bool answer : {true, false}) {
    qxtest::RecordingSink sink;
    sink.answer = answer;
    MCConverter converter(&sink);
    converter.progressName = L"行 7";
    MCConvertParam job = ModuleJob();
    job.progressInterval = 3;
    ASSERT_TRUE(Converts(converter, mp4, dir / "out.mkv", job));
    seen[answer] = sink.Reports(true);
    const auto output = sink.Reports(false);
    seen[answer].insert(seen[answer].end(), output.begin(), output.end());
  }
  ASSERT_EQ(seen[0].size(), seen[1].size());
  for (std::size_t i = 0; i < seen[0].size(); ++i) {
    EXPECT_EQ(seen[0][i].read, seen[1][i].read);
    EXPECT_EQ(seen[0][i].current, seen[1][i].current);
    EXPECT_EQ(seen[0][i].total, seen[1][i].total);
    EXPECT_EQ(seen[0][i].name, L"行 7");
  }
}

// Raw H.264 has no duration: progress is the bytes read of the file's size.
TEST(MCConverterTest, ProgressOfAnInputWithoutDurationCountsBytes) {
  TempDir dir;
  const auto raw = dir / "raw.h264";
  ASSERT_TRUE(qxtest::RunFfmpeg(qxtest::Join(
      {qxtest::kVideoSource, {"-c:v", "libx264", "-preset", "ultrafast", "-f", "h264", raw.string()}})));
  qxtest::RecordingSink sink;
  MCConverter converter(&sink);
  ASSERT_TRUE(Converts(converter, raw, dir / "out.mp4", ModuleJob()));
  const auto size = static_cast<std::int64_t>(std::filesystem::file_size(raw));
  for (bool read : {true, false}) {
    auto reports = sink.Reports(read);
    if (!read) reports.pop_back();  // the closing 100 of 100
    ASSERT_GT(reports.size(), 3u);
    EXPECT_TRUE(NeverBack(reports));
    for (const auto& r : reports) {
      EXPECT_EQ(r.total, size);
      EXPECT_LE(r.current, size);
    }
  }
  EXPECT_EQ(sink.Reports(true).back().current, size);
}

// Cancelled from another thread while encoding: Convert returns at once, reports nothing more
// (no 100 %), and nothing more reaches the output.
TEST(MCConverterTest, ACancelFromAnotherThreadStopsAtOnce) {
  TempDir dir;
  const auto clip = dir / "long.mp4";
  ASSERT_TRUE(qxtest::RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=duration=20:size=640x360:rate=25", "-c:v",
                                 "libx264", "-preset", "ultrafast", clip.string()}));
  qxtest::RecordingSink sink;
  qxtest::MemoryOutput output;
  MCConverter converter(&sink);
  std::mutex mutex;
  std::condition_variable changed;
  bool asked = false, cancelled = false;
  int writesAtCancel = -1;
  std::size_t reportsAtCancel = 0;
  std::chrono::steady_clock::time_point cancelTime;
  std::thread canceller([&] {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return asked; });
    converter.running = false;
    cancelTime = std::chrono::steady_clock::now();
    writesAtCancel = output.writes;
    cancelled = true;
    changed.notify_all();
  });
  sink.onReport = [&](const qxtest::RecordingSink::Report& r) {
    // While encoding: the converting thread waits here until the other one has cancelled.
    if (r.read || r.current <= 2000000) return;
    std::unique_lock lock(mutex);
    if (asked) return;
    reportsAtCancel = sink.Reports(true).size() + sink.Reports(false).size();
    asked = true;
    changed.notify_all();
    changed.wait(lock, [&] { return cancelled; });
  };
  MCConvertParam job = ModuleJob();
  job.progressInterval = 0;
  qxtest::QuietFfmpegLog quiet;
  testing::internal::CaptureStdout();
  const int result = converter.Convert(clip.string(), (dir / "out.mp4").string(), output, job);
  const auto returned = std::chrono::steady_clock::now();
  testing::internal::GetCapturedStdout();
  canceller.join();
  ASSERT_TRUE(cancelled);
  EXPECT_EQ(result, 0);  // nothing failed: the run was stopped
  EXPECT_LT(returned - cancelTime, std::chrono::seconds(1));
  EXPECT_EQ(sink.Reports(true).size() + sink.Reports(false).size(), reportsAtCancel);
  for (const auto& r : sink.Reports(false)) EXPECT_NE(r.current, 100);
  converter.stateMachine.reset();  // closes the output
  EXPECT_EQ(output.writes, writesAtCancel);
}

// The cancel reaches FFmpeg's own blocking calls: an open (with its stream-information read
// of up to 100 MB) that starts after the flag cleared stops at once.
class CancelledWhileOpening : public MCDeMuxerBase {
 public:
  explicit CancelledWhileOpening(MCConverter& converter) : converter_(converter) {}
  int InitDeMuxer(const char* path, AVDictionary* options) override {
    converter_.running = false;  // as if the user pressed stop now
    return MCDeMuxerBase::InitDeMuxer(path, options);
  }

 private:
  MCConverter& converter_;
};

TEST(MCConverterTest, ACancelEndsTheOpen) {
  TempDir dir;
  const auto mp4 = qxtest::MakeH264AacFile(dir, "a.mp4");
  ASSERT_FALSE(mp4.empty());
  qxtest::RecordingSink sink;
  MCConverter converter(&sink);
  converter.makeDeMuxer = [&] { return std::make_unique<CancelledWhileOpening>(converter); };
  qxtest::QuietFfmpegLog quiet;
  EXPECT_EQ(converter.Convert(mp4.string(), (dir / "out.mkv").string(), ModuleJob()), 0);
  EXPECT_EQ(converter.stateMachine->demuxer->error.code, AVERROR_EXIT);
  EXPECT_EQ(converter.stateMachine->demuxer->formatContext, nullptr);
  EXPECT_TRUE(sink.Reports(false).empty());  // no 100 %
  EXPECT_FALSE(std::filesystem::exists(dir / "out.mkv"));
}

// ---------------------------------------------------------------------------------------------
// Frames kept for playing backwards

TEST(MCFrameStackTest, FramesComeOutLastFirstWithMirroredTimes) {
  MCFrameStack stack;
  for (int pts : {0, 40, 80}) {
    qxtest::Frame f;
    f.f->format = AV_PIX_FMT_GRAY8;
    f.f->width = f.f->height = 2;
    ASSERT_EQ(av_frame_get_buffer(f.f, 0), 0);
    f.f->data[0][0] = static_cast<std::uint8_t>(pts);
    f.f->pts = pts;
    ASSERT_EQ(stack.Push(f.f), 0);
    EXPECT_EQ(f.f->buf[0], nullptr);  // taken over
  }
  EXPECT_EQ(stack.maxPts, 80);
  qxtest::Frame out;
  for (int expected : {80, 40, 0}) {
    ASSERT_EQ(stack.Pop(out.f), 0);
    EXPECT_EQ(out.f->data[0][0], expected);
    EXPECT_EQ(out.f->pts, 80 - expected);
  }
  EXPECT_EQ(stack.Pop(out.f), AVERROR_EOF);
}

// Sound frames are reversed as they are stacked: sample i of every channel trades places with
// sample n-1-i, planar or interleaved; formats the reversal does not know stay as they are.
TEST(MCFrameStackTest, SoundIsReversedInEveryFormat) {
  const AVSampleFormat formats[] = {AV_SAMPLE_FMT_U8,  AV_SAMPLE_FMT_S16,  AV_SAMPLE_FMT_S32,  AV_SAMPLE_FMT_FLT,
                                    AV_SAMPLE_FMT_DBL, AV_SAMPLE_FMT_U8P, AV_SAMPLE_FMT_S16P, AV_SAMPLE_FMT_S32P,
                                    AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_DBLP, AV_SAMPLE_FMT_S64};
  for (const AVSampleFormat format : formats) {
    SCOPED_TRACE(av_get_sample_fmt_name(format));
    constexpr int kSamples = 5, kChannels = 2;
    qxtest::Frame f;
    f.f->format = format;
    f.f->nb_samples = kSamples;
    f.f->sample_rate = 8000;
    av_channel_layout_default(&f.f->ch_layout, kChannels);
    ASSERT_EQ(av_frame_get_buffer(f.f, 0), 0);
    const bool planar = av_sample_fmt_is_planar(format);
    const int bytes = av_get_bytes_per_sample(format);
    // Every sample's first byte tells channel and position: 16 x channel + position.
    auto at = [&](AVFrame* frame, int channel, int i) {
      return planar ? frame->extended_data[channel] + i * bytes
                    : frame->extended_data[0] + (i * kChannels + channel) * bytes;
    };
    for (int c = 0; c < kChannels; ++c) {
      for (int i = 0; i < kSamples; ++i) {
        std::memset(at(f.f, c, i), 0, bytes);
        *at(f.f, c, i) = static_cast<std::uint8_t>(16 * c + i);
      }
    }
    MCFrameStack stack;
    ASSERT_EQ(stack.Push(f.f), 0);
    qxtest::Frame out;
    ASSERT_EQ(stack.Pop(out.f), 0);
    const bool known = format != AV_SAMPLE_FMT_S64;
    for (int c = 0; c < kChannels; ++c) {
      for (int i = 0; i < kSamples; ++i) {
        EXPECT_EQ(*at(out.f, c, i), 16 * c + (known ? kSamples - 1 - i : i)) << c << " " << i;
      }
    }
  }
}

}  // namespace
