#include "modules/pdf_compress/pdf_compress_mission.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

#include "core/file_util.h"
#include "core/global_setting.h"
#include "modules/pdf_compress/pdf_out_param.h"
#include "tests/modules/pdf_compress/pdf_module_fixture.h"

namespace {

namespace fs = std::filesystem;
using pdffx::Wide;
using pdfmod::FilesIn;
using pdfmod::MakeRow;

// Settings as the page would hand them over.
struct Settings : CPDFOutParam {
  explicit Settings(int type, const fs::path& dir = {}, int m = 0, int l = 1, int r = 50) {
    outputType = type;
    outputdir = dir.empty() ? L"" : Wide(dir) + L"/";
    model = m;
    level = l;
    ratio = r;
  }
};

struct DoneCreatDir {
  explicit DoneCreatDir(bool on) { GlobalSetting::Instance().doneCreatDir = on; }
  ~DoneCreatDir() { GlobalSetting::Instance().doneCreatDir = false; }
};

// Waits until the engine reported its first page (the interpreter has the source open).
void WaitForProgress(const CPDFFileItem& row) {
  for (int i = 0; i < 3000 && row.progress.load() <= 0.0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_GT(row.progress.load(), 0.0);
}

void ExpectIdleWithoutOutput(const CPDFFileItem& row) {
  EXPECT_EQ(row.state, kRowIdle);
  EXPECT_EQ(row.phase, kPhaseIdle);
  EXPECT_EQ(row.errorCode.load(), 0);
  EXPECT_EQ(row.errorText.get(), L"");
  EXPECT_EQ(row.outputPath.get(), L"");
  EXPECT_EQ(row.progress, 0.0);
}

TEST(PdfCompressChoice, ModelLevelAndRatioMapToResolutionAndDownsampling) {
  const struct {
    int model, level, ratio, resolution;
    bool downsample;
  } cases[] = {
      {0, 0, 50, 40, true},   {0, 1, 50, 72, false},  {0, 2, 50, 150, false}, {0, 7, 50, 150, false},
      {1, 0, 10, 150, false}, {1, 0, 20, 130, false}, {1, 0, 30, 110, false}, {1, 0, 40, 90, false},
      {1, 0, 50, 72, false},  {1, 0, 55, 72, false},  {1, 0, 60, 60, false},  {1, 0, 70, 50, false},
      {1, 0, 80, 45, false},  {1, 0, 90, 40, true},   {1, 2, 100, 30, true},  {1, 1, 5, 72, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "model " << c.model << " level " << c.level << " ratio " << c.ratio);
    const PdfCompressChoice got = PdfCompressChoiceFor(c.model, c.level, c.ratio);
    EXPECT_EQ(got.resolution, c.resolution);
    EXPECT_EQ(got.downsample, c.downsample);
  }
}

TEST(PdfCompressMission, BesideTheSourceTheOutputGetsANumberAndTheSourceStaysAsItWas) {
  pdffx::FixtureDir dir;
  const fs::path src = dir.ImagePdf("photos.pdf", 2);
  const std::string before = qxtest::ReadFile(src);
  auto row = MakeRow(src);
  {
    CPDFCompressMission mission(row.get(), Settings(0, {}, 0, 0));
    EXPECT_EQ(mission.Run(), 0);
  }
  const fs::path out = dir / "photos(1).pdf";
  EXPECT_EQ(row->state, kRowDone);
  EXPECT_EQ(row->phase, kPhaseFinished);
  EXPECT_EQ(row->progress, 100.0);
  EXPECT_EQ(row->errorCode.load(), 0);
  EXPECT_EQ(row->outputPath.get(), Wide(out));
  ASSERT_TRUE(fs::exists(out));
  EXPECT_LT(fs::file_size(out), fs::file_size(src));
  EXPECT_EQ(pdffx::PopplerPages(out), 2);
  EXPECT_EQ(row->resultSizeText.get(), FormatFileSize(fs::file_size(out)).ToStd());
  EXPECT_EQ(qxtest::ReadFile(src), before);
  for (const std::string& name : FilesIn(dir.path())) EXPECT_EQ(name.find(".part"), std::string::npos) << name;
}

TEST(PdfCompressMission, IntoTheChosenFolderAndItsProductSubFolder) {
  DoneCreatDir on(true);
  pdffx::FixtureDir dir;
  fs::create_directories(dir / "in");
  const fs::path src = dir.ImagePdf("in/Report.PDF", 1);
  auto row = MakeRow(src);
  const fs::path sub = dir / "out" / "Tamblevort PDF File Compressor";
  for (const char* expected : {"Report.PDF", "Report(1).PDF"}) {
    CPDFCompressMission mission(row.get(), Settings(1, dir / "out", 1, 0, 90));
    mission.Run();
    EXPECT_EQ(row->state, kRowDone);
    EXPECT_EQ(row->outputPath.get(), Wide(sub / expected));  // one slash between the parts
    EXPECT_TRUE(fs::exists(sub / expected));
  }
  EXPECT_EQ(FilesIn(sub), (std::vector<std::string>{"Report(1).PDF", "Report.PDF"}));
}

TEST(PdfCompressMission, AResultThatIsNotSmallerIsReplacedByACopyOfTheSource) {
  pdffx::FixtureDir dir;
  const fs::path src = dir.Write("tiny.pdf", pdffx::BlankPagesPdf(1));
  auto row = MakeRow(src);
  CPDFCompressMission mission(row.get(), Settings(0));
  mission.Run();
  const fs::path out = dir / "tiny(1).pdf";
  EXPECT_EQ(row->state, kRowDone);
  EXPECT_EQ(qxtest::ReadFile(out), qxtest::ReadFile(src));
  EXPECT_EQ(row->resultSizeText.get(), row->sizeText);
}

TEST(PdfCompressMission, FailuresMarkTheRowAndLeaveNoFileBehind) {
  pdffx::FixtureDir dir;
  const fs::path blocker = dir.Write("a file", "not a folder");
  const struct {
    const char* label;
    fs::path source;
    int outputType;
    fs::path outputdir;
    int run;
    int code;  // 1: any Ghostscript error code
    std::wstring message;
  } cases[] = {
      {"not a PDF", dir.Write("letter.pdf", "Dear reader, this is a letter.\n"), 0, {}, 0, 1, L"业务失败"},
      {"truncated", dir.Truncated(dir.TextPdf("text.pdf", 3), "cut.pdf"), 0, {}, 0, 1, L"业务失败"},
      {"missing", dir / "gone.pdf", 0, {}, 0, -1, L"输入文件错误"},
      {"folder below a file", dir.TextPdf("ok.pdf", 1), 1, blocker / "sub", -22, -3, L"输出路径错误"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto before = FilesIn(dir.path());
    auto row = MakeRow(c.source);
    CPDFCompressMission mission(row.get(), Settings(c.outputType, c.outputdir));
    EXPECT_EQ(mission.Run(), c.run);
    EXPECT_EQ(row->state, kRowFailed);
    EXPECT_EQ(row->phase, kPhaseFinished);
    if (c.code == 1) EXPECT_LT(row->errorCode.load(), 0);
    else EXPECT_EQ(row->errorCode.load(), c.code);
    EXPECT_EQ(row->errorText.get(), c.message);
    EXPECT_EQ(row->outputPath.get(), L"");
    EXPECT_EQ(FilesIn(dir.path()), before);
  }
}

TEST(PdfCompressMission, ANamedPipeUnderAPdfNameFailsAsABadInputInsteadOfWaiting) {
  // The interpreter would wait for a writer of the pipe for good, and the batch with it.
  pdffx::FixtureDir dir;
  const fs::path fifo = dir / "pipe.pdf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto before = FilesIn(dir.path());
  auto row = MakeRow(fifo);
  CPDFCompressMission mission(row.get(), Settings(0));
  auto ran = std::async(std::launch::async, [&] { return mission.Run(); });
  if (ran.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // lets the job end
    if (writer >= 0) ::close(writer);
    ran.wait();
    FAIL() << "the job waited for a writer of the pipe";
  }
  EXPECT_EQ(ran.get(), 0);
  EXPECT_EQ(row->state, kRowFailed);
  EXPECT_EQ(row->errorCode.load(), -1);
  EXPECT_EQ(row->errorText.get(), L"输入文件错误");
  EXPECT_EQ(FilesIn(dir.path()), before);
}

TEST(PdfCompressMission, ACancelBeforeTheRunIsNotLost) {
  pdffx::FixtureDir dir;
  const fs::path src = dir.ImagePdf("photos.pdf", 1);
  const auto before = FilesIn(dir.path());
  auto row = MakeRow(src);
  row->state = kRowRunning;  // as the manager leaves a queued row
  row->phase = kPhaseActive;
  CPDFCompressMission mission(row.get(), Settings(0));
  EXPECT_TRUE(mission.Cancel());
  EXPECT_EQ(row->state, kRowRunning);  // still busy until the mission has ended
  EXPECT_EQ(row->errorText.get(), L"用户停止");
  mission.Run();
  ExpectIdleWithoutOutput(*row);
  EXPECT_EQ(FilesIn(dir.path()), before);
}

TEST(PdfCompressMission, ACancelDuringTheJobStopsItAndRemovesEveryOutput) {
  pdffx::FixtureDir dir;
  const fs::path src = dir.Write("long.pdf", pdffx::BlankPagesPdf(3000));
  auto row = MakeRow(src);
  CPDFCompressMission mission(row.get(), Settings(0));
  std::thread worker([&] { mission.Run(); });
  WaitForProgress(*row);
  mission.Cancel();
  worker.join();
  ExpectIdleWithoutOutput(*row);
  EXPECT_LT(pdffx::PopplerPages(src), 3001);  // the source itself was not touched
  EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"long.pdf"});
}

TEST(PdfCompressMission, ACancelSparesARowThatAlreadyEnded) {
  pdffx::FixtureDir dir;
  auto done = MakeRow(dir.TextPdf("text.pdf", 1));
  auto failed = MakeRow(dir.Write("letter.pdf", "not a PDF"));
  for (CPDFFileItem* row : {done.get(), failed.get()}) {
    CPDFCompressMission mission(row, Settings(0));
    mission.Run();
    const int32_t state = row->state;
    const std::wstring out = row->outputPath.get(), message = row->errorText.get();
    EXPECT_TRUE(mission.Cancel());
    EXPECT_FALSE(mission.IsCancelled());
    EXPECT_EQ(row->state, state);
    EXPECT_EQ(row->outputPath.get(), out);
    EXPECT_EQ(row->errorText.get(), message);
  }
  EXPECT_EQ(done->state, kRowDone);
  EXPECT_EQ(failed->state, kRowFailed);
  EXPECT_EQ(failed->errorText.get(), L"业务失败");
}

TEST(PdfCompressMission, AFailedCopyOfTheSourceFailsTheRowAndRemovesThePartialFile) {
  pdffx::FixtureDir dir;
  const fs::path src = dir.Write("blank.pdf", pdffx::BlankPagesPdf(2000));  // grows when rewritten
  auto row = MakeRow(src);
  CPDFCompressMission mission(row.get(), Settings(0));
  std::thread worker([&] { mission.Run(); });
  WaitForProgress(*row);
  // The interpreter keeps reading the file it opened; the copy afterwards finds a folder.
  fs::rename(src, dir / "moved away");
  fs::create_directory(src);
  worker.join();
  EXPECT_EQ(row->state, kRowFailed);
  EXPECT_EQ(row->errorCode.load(), -3);
  EXPECT_EQ(row->errorText.get(), L"复制源文件失败");
  EXPECT_EQ(row->outputPath.get(), L"");
  EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{"blank.pdf", "moved away"}));
}

TEST(PdfCompressMission, ARowReleasedDuringTheJobOutlivesIt) {
  pdffx::FixtureDir dir;
  CPDFFileItem* row = new CPDFFileItem(Wide(dir.TextPdf("text.pdf", 2)));
  auto* mission = new CPDFCompressMission(row, Settings(0));
  row->Release();  // the list lets go while the mission still refers to the row
  mission->Run();
  EXPECT_EQ(row->state, kRowDone);
  delete mission;  // the last holder: the row goes with it
}

}  // namespace
