// The video module below its page, with real files: the settings file and its range table, the
// rows' probe and bit-rate estimates, the missions' jobs and output names, compressions, copies,
// failures and cancels, and the controller over the real job queue.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <thread>

#include "app/app_messages.h"
#include "core/file_util.h"
#include "core/global_setting.h"
#include "core/path_util.h"
#include "core/safe_output.h"
#include "media/ffmpeg.h"
#include "modules/video_compress/video_controller.h"
#include "modules/video_compress/video_mission.h"
#include "modules/video_compress/video_out_param.h"
#include "platform/win32/profile.h"
#include "tests/modules/video_compress/video_fixtures.h"
#include "tests/support/message_pump.h"
#include "tests/support/output_checks.h"
#include "tests/support/proc_window.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vidfx::MakeRow;
using vidfx::MakeVideo;
using vidfx::Probe;
using vidfx::Wide;

// Turns the module's wide strings into UTF-8, so they can go into gtest messages and into
// std::filesystem paths, which these tests build from narrow strings.
std::string Narrow(const std::wstring& w) { return WideToUtf8(w); }

// Returns the entry names of a folder, sorted so that comparisons with an expected vector do not
// depend on the order the directory lists them in. The error_code overload means a folder that was
// never made yields an empty list instead of throwing, which the failure tests rely on.
std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Waits for a condition another thread brings about (a minute at most, never a timing check).
bool WaitFor(const std::function<bool()>& done) {
  // At most 6000 checks 10 ms apart, about a minute. The condition is checked once more after the
  // loop, so a success that comes on the last sleep still counts.
  for (int i = 0; i < 6000 && !done(); ++i) std::this_thread::sleep_for(10ms);
  return done();
}

// ---- Settings

class VideoOutParamTest : public ::testing::Test {
 protected:
  // Deleting the module's folder means each settings test starts with no config file at all, so
  // the defaults seen come from the code and not from an earlier test.
  void SetUp() override { fs::remove_all(vidfx::DataHomeEnvironment::DataFolder() / "module-video"); }
  static std::wstring File() { return Wide(vidfx::DataHomeEnvironment::DataFolder() / "module-video" / "config.ini"); }
  // Writes one key into the PUBLIC section of the same file CVVideoOutParam reads. A failed write
  // stops only this helper; the test itself goes on.
  static void Store(const wchar_t* key, const wchar_t* value) {
    ASSERT_TRUE(WritePrivateProfileStringW(L"PUBLIC", key, value, File().c_str()));
  }
  // "<missing>" as the default tells a key that was never written apart from one stored with an
  // empty value.
  static std::wstring Stored(const wchar_t* key) {
    std::wstring v;
    GetPrivateProfileStringW(L"PUBLIC", key, L"<missing>", v, File().c_str());
    return v;
  }
};

// The first object ends with its block before the file is inspected, so the raw keys and the
// second Load can only see what Save put on disk.
TEST_F(VideoOutParamTest, DefaultsThenEverySettingRoundTripsThroughTheModulesOwnFile) {
  {
    CVVideoOutParam param;
    ASSERT_TRUE(fs::exists(Narrow(File())));
    EXPECT_EQ(qxtest::ReadFile(Narrow(File())).substr(0, 2), "\xff\xfe");  // UTF-16LE
    param.Load();
    // The default output folder is the desktop, with a trailing slash added.
    EXPECT_EQ(param.outputdir, GetDesktopFolder().ToStd() + L"/");
    EXPECT_EQ(param.outputType, 0);
    EXPECT_EQ(param.compresslevel, 1);
    EXPECT_EQ(param.compresspercent, 60);
    EXPECT_EQ(param.OutputFormat, 2);
    // A folder with non-ASCII characters and a space checks that the wide text survives the UTF-16
    // file unchanged.
    param.outputdir = L"/srv/视频 out/";
    param.outputType = 1;
    param.compresslevel = 2;
    param.compresspercent = 35;
    param.OutputFormat = 0;
    param.Save();
  }
  const std::pair<const wchar_t*, const wchar_t*> stored[] = {{L"outdir", L"/srv/视频 out/"},
                                                              {L"outputType", L"1"},
                                                              {L"compresslevel", L"2"},
                                                              {L"compresspercent", L"35"},
                                                              {L"OutputFormat", L"0"}};
  // Each value is read back raw under the key name the file uses, not through Load, so a key
  // written under the wrong name would fail here.
  for (const auto& [key, value] : stored) EXPECT_EQ(Stored(key), value) << Narrow(key);
  CVVideoOutParam again;
  again.Load();
  EXPECT_EQ(again.outputdir, L"/srv/视频 out/");
  EXPECT_EQ(again.outputType, 1);
  EXPECT_EQ(again.compresslevel, 2);
  EXPECT_EQ(again.compresspercent, 35);
  EXPECT_EQ(again.OutputFormat, 0);
}

// Each case stores one key, loads, and reads the field through a member pointer. Out-of-range
// values for outputType and compresslevel fall back to their defaults (2 becomes 0; 3 and -1
// become 1). compresspercent 500 and OutputFormat 7 are kept as stored.
TEST_F(VideoOutParamTest, TheRangeTableReplacesWhatItChecksAndLeavesTheRest) {
  const struct {
    const wchar_t* key;
    const wchar_t* stored;
    int32_t CVVideoOutParam::*field;
    int32_t expected;
  } cases[] = {
      {L"outputType", L"2", &CVVideoOutParam::outputType, 0},
      {L"outputType", L"1", &CVVideoOutParam::outputType, 1},
      {L"compresslevel", L"3", &CVVideoOutParam::compresslevel, 1},
      {L"compresslevel", L"-1", &CVVideoOutParam::compresslevel, 1},
      {L"compresslevel", L"2", &CVVideoOutParam::compresslevel, 2},
      {L"compresslevel", L"fast", &CVVideoOutParam::compresslevel, 0},  // text reads as 0, which is in range
      {L"compresspercent", L"500", &CVVideoOutParam::compresspercent, 500},
      {L"OutputFormat", L"7", &CVVideoOutParam::OutputFormat, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.key) + "=" + Narrow(c.stored));
    // The folder is removed before each case, so the other keys keep their defaults and a value
    // from the previous case cannot leak in.
    fs::remove_all(vidfx::DataHomeEnvironment::DataFolder() / "module-video");
    CVVideoOutParam param;
    Store(c.key, c.stored);
    param.Load();
    EXPECT_EQ(param.*c.field, c.expected);
  }
  // A format other than "keep the source's" writes MP4, whatever its value.
  EXPECT_EQ(VideoOutputExtension(7, true, L"mkv"), L"mp4");
  // An empty folder keeps the desktop.
  fs::remove_all(vidfx::DataHomeEnvironment::DataFolder() / "module-video");
  CVVideoOutParam param;
  // An empty stored value is present, unlike a missing key, and Load must still not take it as the
  // folder.
  Store(L"outdir", L"");
  param.Load();
  EXPECT_EQ(param.outputdir, GetDesktopFolder().ToStd() + L"/");
}

// ---- Rows

TEST(VideoRow, BitRatesAndTheSizesWorkedOutFromThem) {
  // In each case the bit rates come from the file size and duration. For example, 10,000,000 bytes
  // over 40 s is 80,000,000 bits / 40 = 2000 kbit/s in all. Less 64 for audio of unknown rate this
  // gives 1936 video; less a stated 96 it gives 1904. A stated video rate is kept as given.
  const struct {
    const char* what;
    uint64_t bytes;
    double seconds;
    int64_t videoKbps;
    bool hasAudio;
    double audioKbps;
    int64_t expectedVideo;
    double expectedAudio;
  } cases[] = {
      {"nothing stated, audio of unknown rate", 10000000, 40, 0, true, 0, 1936, 64},
      {"nothing stated, audio of 96", 10000000, 40, 0, true, 96, 1904, 96},
      {"video stated, audio unknown", 10000000, 40, 800, true, 0, 800, 128},
      {"no duration", 10000000, 0, 0, true, 0, 0, 128},
      {"no audio", 10000000, 40, 0, false, 0, 2000, 128},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const VideoBitRates rates = EstimateVideoBitRates(c.bytes, c.seconds, c.videoKbps, c.hasAudio, c.audioKbps);
    EXPECT_EQ(rates.videoKbps, c.expectedVideo);
    EXPECT_EQ(rates.audioKbps, c.expectedAudio);
  }

  // (2,000,000 + 128,000) bit/s × 60 s = 127,680,000 bits, or 15,960,000 bytes. Divided by
  // 1,048,576 that is 15.22, shown as "15.2 MB".
  EXPECT_EQ(EstimateVideoOutputBytes(2000000, 128000, 60), 15960000u);
  EXPECT_EQ(EstimatedSizeText(2000000, 128000, 60), L"15.2 MB");
  // Nothing to estimate (an unknown duration, a GIF without bit rates): no stale figure.
  EXPECT_EQ(EstimatedSizeText(2000000, 128000, 0), L"--");
  EXPECT_EQ(EstimatedSizeText(0, 0, 60), L"--");
  // Both expectations equal the smaller of width × height and 70 % of the source's kbit/s in
  // bit/s. For 1920 × 1080 that is min(2,073,600, 1,050,000); for 1280 × 720 it is min(921,600,
  // 2,100,000).
  EXPECT_EQ(SuggestedVideoBitRate(1920, 1080, 1500), 1050000);
  EXPECT_EQ(SuggestedVideoBitRate(1280, 720, 3000), 921600);
  // 60 % of 2500 kbit/s is 1500 kbit/s. For 2501 it is 1500.6, which is cut to 1500 before scaling
  // to bit/s.
  EXPECT_EQ(TargetVideoBitRate(60, 2500), 1500000);
  EXPECT_EQ(TargetVideoBitRate(60, 2501), 1500000);  // cut to whole kbit/s
  // 192 kbit/s of source audio is capped at 128 kbit/s. 96.5 lies under the cap and keeps its
  // fraction: 96,500 bit/s.
  EXPECT_EQ(StartAudioBitRate(192), 128000);
  EXPECT_EQ(StartAudioBitRate(96.5), 96500);
}

TEST(VideoRow, LoadDescribesAVideoAndRefusesWhatIsNone) {
  qxtest::TempDir dir("vidrow");
  const fs::path video = MakeVideo(dir, "clip 视频.mp4", 800);
  ASSERT_FALSE(video.empty());
  // Level 2 and 60 % are passed on to ApplyStartChoice only when Load returns 0, so the checks on
  // level and percent also prove the load succeeded.
  auto row = MakeRow(video, 60, 2);
  ASSERT_TRUE(row->loaded);
  EXPECT_EQ(row->resolutionText, L"320\u00d7240");
  EXPECT_EQ(row->durationText, FormatDuration(2).ToStd());
  EXPECT_EQ(row->fileName, L"clip 视频.mp4");
  EXPECT_EQ(row->baseName, L"clip 视频");
  EXPECT_TRUE(row->sourceFormatWritable);
  EXPECT_GT(row->videoKbps, 0);
  // The AAC encoder does not hit 96 kbit/s exactly over two seconds, so the probed rate is allowed
  // 30 either way.
  EXPECT_NEAR(row->audioKbps, 96, 30);
  EXPECT_EQ(row->frameRateNum * 1.0 / row->frameRateDen, 25.0);
  EXPECT_EQ(row->level, 2);
  EXPECT_EQ(row->percent, 60);
  EXPECT_EQ(row->targetVideoBitRate, TargetVideoBitRate(60, row->videoKbps));
  EXPECT_EQ(row->audioBitRate, StartAudioBitRate(row->audioKbps));
  // A freshly loaded row shows no estimate until there is a result.
  EXPECT_EQ(row->resultSizeText.get(), L"--");

  // Three paths a row must refuse: random bytes with a video extension, a path that does not
  // exist, and a FIFO.
  const fs::path garbage = qxtest::MakeRandomFile(dir, "random.mp4");
  const fs::path fifo = dir / "x.mp4";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const fs::path& refused : {garbage, dir / "gone.mp4", fifo}) {
    SCOPED_TRACE(refused.string());
    // A named pipe is never opened: the probe would wait for a writer for good.
    auto made = std::async(std::launch::async, [&] {
      vidfx::RowPtr r(new CPInfoItem(Wide(refused), true));
      return r->Load();
    });
    if (made.wait_for(30s) != std::future_status::ready) {
      // Opening the FIFO's write end frees a probe stuck opening it for reading. Without that, the
      // std::async future's destructor would wait on that thread forever after FAIL returns.
      const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) ::close(writer);
      FAIL() << "loading waited";
    }
    // Each of the three refusals yields the same -22.
    EXPECT_EQ(made.get(), -22);
  }
}

// ---- Jobs and names

TEST(VideoJob, FrameRateAudioAndEncoderChoicesFollowTheRow) {
  // The expected factors fit a target rate of 15 + (rate − 15) × percent / 100 over the source
  // rate. For 30 fps at 60 %: 15 + 15 × 0.6 = 24, and 24 / 30 = 0.8. For 60 fps at 10 %: 19.5 / 60
  // = 0.325. Rates of 15 or below, and unknown rates (a zero numerator or denominator), keep 1.0.
  const struct {
    int num, den, percent;
    double factor;
  } rates[] = {{30, 1, 60, 0.8},    {25, 1, 100, 1.0}, {60, 1, 10, 0.325}, {15, 1, 50, 1.0},
               {10, 1, 10, 1.0},    {30, 0, 60, 1.0},  {0, 0, 60, 1.0},    {30000, 1001, 100, 1.0}};
  for (const auto& r : rates) {
    SCOPED_TRACE(std::to_string(r.num) + "/" + std::to_string(r.den) + " at " + std::to_string(r.percent));
    EXPECT_NEAR(VideoFrameRateFactor(r.num, r.den, r.percent), r.factor, 1e-9);
  }

  // Per level: encoder options, and audio capped at 128 kbit/s (320 becomes 128). The unknown
  // level 5 gets no options and keeps its 64.
  const struct {
    int level;
    double audioKbps;
    std::map<std::string, std::string> options;
    double audio;
  } jobs[] = {
      {0, 320, {{"preset", "veryfast"}, {"tune", "zerolatency"}}, 128},
      {1, 96, {{"preset", "medium"}}, 96},
      {2, 128, {{"preset", "veryslow"}, {"tune", "film"}}, 128},
      {5, 64, {}, 64},
  };
  for (const auto& j : jobs) {
    SCOPED_TRACE("level " + std::to_string(j.level));
    VideoJobChoice choice;
    choice.level = j.level;
    choice.audioKbps = j.audioKbps;
    choice.targetVideoBitRate = 1800000;
    // Only level 2 is given subtitles, so keepSubtitles is expected to mirror that flag. The other
    // fields are the same for every level.
    choice.hasSubtitles = j.level == 2;
    choice.frameRateNum = 30;
    choice.frameRateDen = 1;
    choice.percent = 60;
    const MCConvertParam job = BuildVideoCompressJob(choice);
    EXPECT_EQ(job.videoCodecOptions, j.options);
    EXPECT_EQ(job.audioBitRateKbps, j.audio);
    EXPECT_EQ(job.sampleRate, 44100);
    EXPECT_EQ(job.videoBitRate, 1800000);
    EXPECT_EQ(job.keepSubtitles, j.level == 2);
    EXPECT_FALSE(job.allowStreamCopy);
    EXPECT_EQ(job.crfStep, 0);
    EXPECT_EQ(job.width, -1);
    EXPECT_EQ(job.height, -1);
    EXPECT_EQ(job.progressInterval, 10);
    EXPECT_TRUE(job.outputFormat.empty());
    EXPECT_EQ(job.codecIds[AVMEDIA_TYPE_VIDEO], AV_CODEC_ID_H264);
    // The row's 30/1 at 60 % gives the same 0.8 as in the table above.
    EXPECT_NEAR(job.frameRateFactor, 0.8, 1e-9);
  }

  const struct {
    int32_t format;
    bool writable;
    const wchar_t* extension;
    const wchar_t* expected;
  } names[] = {{2, true, L"mkv", L"mkv"}, {2, true, L"3gpp", L"3gpp"}, {2, true, L"MOV", L"MOV"},
               {2, false, L"wmv", L"mp4"}, {0, true, L"mkv", L"mp4"},   {1, true, L"avi", L"mp4"}};
  for (const auto& n : names) {
    EXPECT_EQ(VideoOutputExtension(n.format, n.writable, n.extension), n.expected)
        << n.format << " " << Narrow(n.extension);
  }
  // Only 3gpp, in either case, gets an explicit muxer name. This matches the fixture's need for
  // "-f 3gp" when it makes such files.
  for (const auto& [extension, muxer] : std::map<std::wstring, std::string>{
           {L"mp4", ""}, {L"MKV", ""}, {L"m2ts", ""}, {L"3gpp", "3gp"}, {L"3GPP", "3gp"}}) {
    EXPECT_EQ(VideoMuxerName(extension), muxer) << Narrow(extension);
  }
}

// ---- Missions

class VideoMissionTest : public ::testing::Test {
 protected:
  // The flags live in a process-wide singleton, so each mission test sets them itself. TearDown
  // resets them so the controller tests after this class find them false.
  void SetUp() override {
    GlobalSetting::Instance().doneCreatDir = false;
    GlobalSetting::Instance().videoHw = false;
    settings_.outputType = 0;
    settings_.OutputFormat = kVideoKeepFormat;
  }
  void TearDown() override {
    GlobalSetting::Instance().doneCreatDir = false;
    GlobalSetting::Instance().videoHw = false;
  }
  // A new mission is built for each call, over the row and a copy of the current settings.
  int Run(CPInfoItem* row) {
    CVVideoCompressMission mission(row, settings_);
    return mission.Run();
  }

  // Each test gets its own temporary folder, so output names and folder listings do not see files
  // from other tests.
  qxtest::TempDir dir_{"vidmission"};
  CVVideoOutParam settings_;
};

TEST_F(VideoMissionTest, AHighRateVideoBecomesSmallerUnderANameOfItsOwnAndTheSourceStaysAsItWas) {
  const fs::path source = MakeVideo(dir_, "high rate 高.mp4", 4000, "640x360");
  ASSERT_FALSE(source.empty());
  // The source bytes are kept so the test can prove the run never wrote to its input.
  const std::string before = qxtest::ReadFile(source);
  settings_.outputType = 1;
  settings_.outputdir = Wide(dir_ / "out") + L"/";
  const fs::path out = dir_ / "out";
  // The same source runs twice into the same folder. The first output takes the plain name, so the
  // second gets the numbered one.
  for (const char* expected : {"high rate 高.mp4", "high rate 高(1).mp4"}) {
    SCOPED_TRACE(expected);
    // The second time the name is free only with a number.
    auto row = MakeRow(source, 50);
    ASSERT_EQ(Run(row.get()), 0) << Narrow(row->errorText.get());
    EXPECT_EQ(row->state, kVideoRowSucceeded);
    EXPECT_EQ(row->phase, kPhaseFinished);
    EXPECT_EQ(row->errorCode, 0);
    EXPECT_EQ(row->progress, 100.0);
    EXPECT_EQ(row->outputPath.get(), Wide(out / expected));
    const auto size = fs::file_size(out / expected);
    EXPECT_LT(size, fs::file_size(source));
    // The result text is the size actually on disk, formatted the same way as elsewhere.
    EXPECT_EQ(row->resultSizeText.get(), FormatFileSize(size).ToStd());
    EXPECT_EQ(Probe(out / expected, "stream", "codec_name"), "h264");
    EXPECT_EQ(qxtest::ReadFile(source), before);
  }
}

// The sources are made under src/, so "chosen" holds only outputs. The 3gpp and mkv containers are
// kept because format 2 keeps writable ones. The avi case asks for MP4, and the probe confirms its
// container.
TEST_F(VideoMissionTest, TheContainerIsKeptWhenItCanBeWrittenElseMp4) {
  const struct {
    const char* name;
    int32_t format;
    const char* output;
    const char* formatName;
  } cases[] = {
      {"phone.3gpp", kVideoKeepFormat, "phone.3gpp", "mov,mp4,m4a,3gp,3g2,mj2"},
      {"old.avi", kVideoFormatMp4, "old.mp4", "mov,mp4,m4a,3gp,3g2,mj2"},
      {"film.mkv", kVideoKeepFormat, "film.mkv", "matroska,webm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path source = MakeVideo(dir_, std::string("src/") + c.name, 4000, "640x360");
    ASSERT_FALSE(source.empty());
    settings_.OutputFormat = c.format;
    settings_.outputType = 1;
    settings_.outputdir = Wide(dir_ / "chosen") + L"/";
    auto row = MakeRow(source, 50);
    ASSERT_EQ(Run(row.get()), 0) << Narrow(row->errorText.get());
    EXPECT_EQ(row->outputPath.get(), Wide(dir_ / "chosen" / c.output));
    EXPECT_EQ(Probe(dir_ / "chosen" / c.output, "format", "format_name"), c.formatName);
  }
}

TEST_F(VideoMissionTest, AResultThatIsNotSmallerIsACopyOfTheSourceUnderItsOwnExtension) {
  // A still picture at the lowest quality: any compression at 100 % is larger.
  const fs::path source = vidfx::MakeLowRateVideo(dir_, "still.mkv");
  ASSERT_FALSE(source.empty());
  settings_.OutputFormat = kVideoFormatMp4;  // even so, no MKV bytes under an ".mp4" name
  settings_.outputType = 1;
  // The folder is given here without a trailing slash.
  settings_.outputdir = Wide(dir_ / "out");
  auto row = MakeRow(source, 100);
  ASSERT_EQ(Run(row.get()), 0) << Narrow(row->errorText.get());
  EXPECT_EQ(row->state, kVideoRowSucceeded);
  EXPECT_EQ(row->progress, 100.0);
  // The file is named still.mkv even though MP4 was chosen, and its bytes equal the source's. The
  // result size text matches the source's size text.
  EXPECT_EQ(FilesIn(dir_ / "out"), std::vector<std::string>{"still.mkv"});
  EXPECT_EQ(qxtest::ReadFile(dir_ / "out" / "still.mkv"), qxtest::ReadFile(source));
  EXPECT_EQ(row->resultSizeText.get(), row->sizeText);
}

TEST_F(VideoMissionTest, AFailedCopyOfTheSourceFailsTheRowAndRemovesThePartialFile) {
  // The result of a still picture is larger, so the source is copied instead. Each case breaks
  // the copy: the writes are watched through the work file, whose size is 0 once the engine's
  // result was taken back for the copy.
  const struct {
    const char* label;
    int error;  // the errno the copy's first write fails with; 0: the source is moved away
    const wchar_t* text;
  } cases[] = {{"the source replaced by a folder while it is encoded", 0, L"复制源文件失败"},
               {"the disk full while copying", ENOSPC, L"硬件(磁盘)存储空间不足"},
               {"a failed write while copying", EIO, L"写入文件失败"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::create_directories(dir_ / "src" / c.label);
    const fs::path source = vidfx::MakeLowRateVideo(dir_, std::string("src/") + c.label + "/still.mkv");
    ASSERT_FALSE(source.empty());
    const std::string before = qxtest::ReadFile(source);
    const fs::path out = dir_ / "out" / c.label;
    settings_.outputType = 1;
    settings_.outputdir = Wide(out);
    auto row = MakeRow(source, 100);
    int folderFd = -1;
    std::string work;
    // The hook hands over the work file's folder descriptor and name. The descriptor is duplicated
    // because it is needed after the hook returns.
    SetWorkFileCreatedHookForTest([&](int fd, const std::string& name) {
      folderFd = ::dup(fd);
      work = name;
    });
    bool encoded = false, copyFailed = false;
    // Called before each output write; a nonzero return is the errno that write fails with. A work
    // file that cannot be stat'ed injects nothing.
    SetOutputWriteFaultForTest([&](size_t) {
      struct stat st {};
      if (::fstatat(folderFd, work.c_str(), &st, 0) != 0) return 0;
      // Any nonzero size means encoded data has been written. Size 0 after that means the work
      // file was emptied for the copy of the source.
      if (st.st_size > 0) {
        encoded = true;
      } else if (c.error == 0 && !encoded && !copyFailed) {
        // The engine's first write: it has its source open and reads on.
        fs::rename(source, source.parent_path() / "moved away");
        fs::create_directory(source);
        copyFailed = true;
      } else if (c.error != 0 && encoded) {
        copyFailed = true;
        return c.error;
      }
      return 0;
    });
    const int result = Run(row.get());
    // The lambdas capture this iteration's locals by reference, so both hooks are cleared before
    // the next case or an early return can leave them pointing at dead variables.
    SetOutputWriteFaultForTest(nullptr);
    SetWorkFileCreatedHookForTest(nullptr);
    ::close(folderFd);
    ASSERT_TRUE(copyFailed);
    EXPECT_EQ(result, -3);
    EXPECT_EQ(row->state, kVideoRowFailed);
    EXPECT_EQ(row->phase, kPhaseFinished);
    EXPECT_EQ(row->errorCode, -3);
    EXPECT_EQ(row->errorText.get(), c.text);
    EXPECT_TRUE(row->outputPath.empty());
    // FilesIn returns an empty list for a missing folder too, so this holds whether or not the
    // output folder was made.
    EXPECT_EQ(FilesIn(out), std::vector<std::string>{});
    // In the first case the source bytes are read from where they were moved.
    EXPECT_EQ(qxtest::ReadFile(c.error == 0 ? source.parent_path() / "moved away" : source), before);
  }
}

TEST_F(VideoMissionTest, FramesAboveFifteenPerSecondSurviveInProportionAndHardwareFirstStillEncodes) {
  // doneCreatDir being true makes the output go into a named subfolder of the chosen folder.
  GlobalSetting::Instance().videoHw = true;  // no encoder hardware here: the software encoder
  const fs::path source = MakeVideo(dir_, "thirty.mp4", 4000, "320x240", 30, 2);
  ASSERT_FALSE(source.empty());
  settings_.outputType = 1;
  settings_.outputdir = Wide(dir_ / "chosen");
  GlobalSetting::Instance().doneCreatDir = true;
  auto row = MakeRow(source, 60);
  ASSERT_EQ(Run(row.get()), 0) << Narrow(row->errorText.get());
  const fs::path out = dir_ / "chosen" / "Tamblevort PDF File Compressor" / "thirty.mp4";
  ASSERT_TRUE(fs::exists(out));
  // 30 fps at 60 % gives 24 fps, as in the factor table. The x264 banner in the file shows the
  // software encoder did the work.
  EXPECT_EQ(Probe(out, "stream", "avg_frame_rate"), "24/1");
  EXPECT_NE(qxtest::ReadFile(out).find("x264 - core"), std::string::npos);
}

TEST_F(VideoMissionTest, FailuresLeaveNoFileAndSayWhy) {
  const fs::path source = MakeVideo(dir_, "src/broken.mp4", 1000);
  ASSERT_FALSE(source.empty());
  // Overwritten with garbage after the import: the engine's own report.
  auto broken = MakeRow(source);
  ASSERT_TRUE(broken->loaded);
  // The same size is kept, and the row was loaded from the valid file, so the run fails only in
  // the engine.
  qxtest::MakeRandomFile(dir_, "src/broken.mp4", fs::file_size(source));
  EXPECT_LT(Run(broken.get()), 0);
  EXPECT_EQ(broken->state, kVideoRowFailed);
  EXPECT_EQ(broken->phase, kPhaseFinished);
  EXPECT_LT(broken->errorCode, 0);
  // An engine failure has its own negative code, distinct from -3. Its text carries the two
  // labelled parts checked below.
  EXPECT_NE(broken->errorCode, -3);
  const std::wstring text = broken->errorText.get();
  EXPECT_EQ(text.rfind(L"错误模块:", 0), 0u) << Narrow(text);
  EXPECT_NE(text.find(L" 错误信息:"), std::wstring::npos) << Narrow(text);
  EXPECT_TRUE(broken->outputPath.empty());
  // With outputType 0 the output would sit beside the source, so a source folder holding only the
  // source proves no partial file stayed.
  EXPECT_EQ(FilesIn(dir_ / "src"), std::vector<std::string>{"broken.mp4"});

  // A folder that cannot be made (under a file): the output path error, the engine untouched.
  const fs::path good = MakeVideo(dir_, "good.mp4", 1000);
  // A plain file named "plain" makes plain/sub impossible to create.
  dir_.Write("plain", "x");
  settings_.outputType = 1;
  settings_.outputdir = Wide(dir_ / "plain" / "sub") + L"/";
  auto row = MakeRow(good);
  // Here Run returns -22 while the row records -3 with the output path text.
  EXPECT_EQ(Run(row.get()), -22);
  EXPECT_EQ(row->state, kVideoRowFailed);
  EXPECT_EQ(row->errorCode, -3);
  EXPECT_EQ(row->errorText.get(), L"输出路径错误");
}

TEST_F(VideoMissionTest, ACancelWhileEncodingLeavesTheRowIdleAndNothingWrittenOneAfterTheRunChangesNothing) {
  // A 20-second, 640 × 360 source is still encoding when the cancel arrives.
  const fs::path source = MakeVideo(dir_, "long.mp4", 4000, "640x360", 25, 20);
  ASSERT_FALSE(source.empty());
  auto row = MakeRow(source, 50, kVideoLevelQuality);
  {
    CVVideoCompressMission mission(row.get(), settings_);
    EXPECT_EQ(row->phase, kPhaseActive);
    auto run = std::async(std::launch::async, [&] { return mission.Run(); });
    // Cancelling only after the first progress makes sure the encoder is really running.
    ASSERT_TRUE(WaitFor([&] { return row->progress > 0.0; }));
    mission.Cancel();
    EXPECT_EQ(run.get(), -1);
  }
  EXPECT_EQ(row->phase, kPhaseIdle);
  EXPECT_EQ(row->state, kVideoRowIdle);
  EXPECT_EQ(row->errorCode, -1);
  EXPECT_EQ(row->errorText.get(), L"用户停止");
  EXPECT_TRUE(row->outputPath.empty());
  // This listing runs before small.mp4 exists, so the only file present must be the source itself.
  EXPECT_EQ(FilesIn(dir_.path()), std::vector<std::string>{"long.mp4"});

  const fs::path small = MakeVideo(dir_, "small.mp4", 2000);
  auto done = MakeRow(small, 50);
  CVVideoCompressMission mission(done.get(), settings_);
  ASSERT_EQ(mission.Run(), 0);
  const std::wstring output = done->outputPath.get();
  // A cancel after Run has returned must leave the finished row's state, code and output as they
  // were.
  mission.Cancel();
  EXPECT_EQ(done->state, kVideoRowSucceeded);
  EXPECT_EQ(done->phase, kPhaseFinished);
  EXPECT_EQ(done->errorCode, 0);
  EXPECT_EQ(done->outputPath.get(), output);
  EXPECT_TRUE(fs::exists(Narrow(output)));
}

// ---- Controller and job queue

// The main window: records 1045 and reads the finished row, as the page does; it may let go of
// a row while the worker waits on it.
class MainWindow : public qxtest::ProcWindow {
 public:
  MainWindow() : ProcWindow(L"VideoTestMain") {}
  LRESULT WindowProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) override {
    // lp == 1 marks the end of a batch; otherwise wp is the finished row. The row is read before
    // it may be released.
    if (msg == UM_ROW_FINISHED) {
      if (lp == 1) {
        events.push_back("batch end");
      } else {
        auto* row = reinterpret_cast<CPInfoItem*>(wp);
        events.push_back(Narrow(row->fileName) + " kind " + std::to_string(row->resultKind.load()));
        // Releasing inside the handler drops the list's reference while the worker is still
        // waiting on this report.
        if (releaseOnFinish) row->Release();
      }
      return 0;
    }
    return DefWindowProcW(h, msg, wp, lp);
  }
  bool PumpUntilBatchEnd() {
    // Messages are pumped for up to 120000 ms until the last event is the batch end.
    return qxtest::DispatchUntil([&] { return !events.empty() && events.back() == "batch end"; }, 120000);
  }
  std::vector<std::string> events;
  bool releaseOnFinish = false;
};

TEST(VideoController, RowsEndWithTheirKindAndQueuedRowsGoBackToIdleOnACancel) {
  GlobalSetting::Instance().doneCreatDir = false;
  qxtest::TempDir dir("vidctl");
  MainWindow window;
  CVVideoCompressController controller(window.hwnd);
  controller.Settings().outputType = 0;
  auto good = MakeRow(MakeVideo(dir, "good.mp4", 2000), 50);
  auto bad = MakeRow(MakeVideo(dir, "bad.mp4", 2000), 50);
  auto queued = MakeRow(MakeVideo(dir, "queued.mp4", 2000), 50);
  // bad.mp4 is overwritten after its row was loaded, so the row starts but the engine fails.
  qxtest::MakeRandomFile(dir, "bad.mp4", 4096);
  queued->resultSizeText = L"1.0 MB";
  ASSERT_TRUE(controller.StartAll({good.get(), bad.get(), queued.get()}));
  EXPECT_EQ(queued->phase, kPhaseActive);
  // StartAll clears the stale estimate on every row it queues.
  EXPECT_EQ(queued->resultSizeText.get(), L"--");
  // A queued row that has not started yet is taken back to idle and sends no report. So only good
  // and bad show up, with kind 0 and 1.
  controller.StartOrCancel(queued.get(), kPhaseActive);
  EXPECT_EQ(queued->phase, kPhaseIdle);
  EXPECT_EQ(queued->state, kVideoRowIdle);
  ASSERT_TRUE(window.PumpUntilBatchEnd());
  EXPECT_EQ(window.events, (std::vector<std::string>{"good.mp4 kind 0", "bad.mp4 kind 1", "batch end"}));
  // An empty list starts nothing.
  EXPECT_FALSE(controller.StartAll({}));
}

TEST(VideoController, RowsLetGoWhileTheWorkerStillHoldsThemAreFreedAfterIt) {
  GlobalSetting::Instance().doneCreatDir = false;
  qxtest::TempDir dir("vidctl");
  MainWindow window;
  CVVideoCompressController controller(window.hwnd);
  controller.Settings().outputType = 0;
  // A running row removed from the list: stopped, then let go; the worker still reports it.
  auto* running = MakeRow(MakeVideo(dir, "running.mp4", 4000, "640x360", 25, 20), 50).release();
  // A finished row removed while the worker waits on its report.
  auto* finished = MakeRow(MakeVideo(dir, "finished.mp4", 2000), 50).release();
  ASSERT_TRUE(controller.StartAll({running}));
  ASSERT_TRUE(qxtest::DispatchUntil([&] { return running->progress > 0.0; }, 120000));
  controller.StartOrCancel(running, kPhaseActive);
  // The test's reference goes while the worker still holds the row.
  running->Release();
  ASSERT_TRUE(window.PumpUntilBatchEnd());
  window.events.clear();
  window.releaseOnFinish = true;
  ASSERT_TRUE(controller.StartAll({finished}));
  ASSERT_TRUE(window.PumpUntilBatchEnd());
  // The events show only the finished row: the running row's report was cleared with the first
  // batch.
  EXPECT_EQ(window.events, (std::vector<std::string>{"finished.mp4 kind 0", "batch end"}));
  // finished(1).mp4 is the output beside its source. The cancelled row left no file.
  EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{"finished(1).mp4", "finished.mp4", "running.mp4"}));
}

TEST(VideoController, AChosenFolderWithoutAGibibyteFreeAsksBeforeTheStart) {
  // A video output needs far more room than a PDF: a folder with 600 MiB free that a PDF batch
  // takes without a word gets the low-space question here, before a single video fails for
  // want of space.
  constexpr ULONGLONG MiB = 1024ull * 1024;
  GlobalSetting::Instance().doneCreatDir = false;
  qxtest::TempDir dir("vidctl");
  fs::create_directories(dir / "chosen");
  fs::create_directories(dir / "roomy");
  MainWindow window;
  CVVideoCompressController controller(window.hwnd);
  qxtest::ScriptedPrompts prompts;
  qxtest::FakeDrives drives;
  // The only drive offered is "roomy", which becomes the recommended place for the output.
  drives.drives = {Wide(dir / "roomy") + L"/"};
  controller.SetOutputChecks(&prompts, &drives);
  controller.Settings().outputType = 1;
  controller.Settings().outputdir = Wide(dir / "chosen") + L"/";
  auto row = MakeRow(MakeVideo(dir, "clip.mp4", 2000), 50);

  // 600 MiB: asked, and "继续处理" keeps the chosen folder.
  drives.space = {{Wide(dir / "chosen"), 600 * MiB}, {Wide(dir / "roomy"), 4096 * MiB}};
  prompts.lowSpaceAnswer = 0;
  // At 600 MiB the question names the roomy drive's own subfolder, and answer 0 keeps the chosen
  // folder in the settings.
  ASSERT_TRUE(controller.StartAll({row.get()}));
  const std::wstring recommended = Wide(dir / "roomy/Tamblevort PDF File Compressor");
  EXPECT_EQ(prompts.asked, std::vector<std::wstring>{L"low space " + recommended});
  EXPECT_EQ(controller.Settings().outputdir, Wide(dir / "chosen") + L"/");
  // The job is cancelled and its batch pumped to the end, so the second StartAll begins with
  // nothing running.
  controller.Manager().CancelAll();
  ASSERT_TRUE(window.PumpUntilBatchEnd());

  // A whole gibibyte: no question.
  window.events.clear();
  prompts.asked.clear();
  // At exactly 1024 MiB no question is asked.
  drives.space[Wide(dir / "chosen")] = 1024 * MiB;
  ASSERT_TRUE(controller.StartAll({row.get()}));
  EXPECT_TRUE(prompts.asked.empty());
  controller.Manager().CancelAll();
  ASSERT_TRUE(window.PumpUntilBatchEnd());
}

}  // namespace
