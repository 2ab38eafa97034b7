/*
 * Tests CPDFCompressMission end to end on real files. The cases cover how model, level and ratio
 * map to resolution and downsampling, where the output goes and how it is numbered, and how a run
 * fails or is stopped. Also checked are the fallback to a copy of the source, folders others could
 * redirect, a full disk, lost pages, file modes, batch cleanup of the product sub-folder, and a
 * row that outlives its list. Most cases check the row's state, phase, error code, error text and
 * output path, and that no stray file is left. doneCreatDir and the two test hooks are
 * process-wide, so each test resets what it set.
 */
#include "modules/pdf_compress/pdf_compress_mission.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <iostream>
#include <thread>

#include "core/file_util.h"
#include "core/global_setting.h"
#include "core/safe_output.h"
#include "core/text_util.h"
#include "modules/pdf_compress/pdf_out_param.h"
#include "tests/modules/pdf_compress/pdf_module_fixture.h"
#include "tests/support/other_user.h"

namespace {

namespace fs = std::filesystem;
using pdffx::Wide;
using pdfmod::FilesIn;
using pdfmod::MakeRow;

// Settings as the page would hand them over.
struct Settings : CPDFOutParam {
  // An empty folder gives an empty outputdir; any other folder gets a trailing slash. The defaults
  // are model 0, level 1 and ratio 50.
  explicit Settings(int type, const fs::path& dir = {}, int m = 0, int l = 1, int r = 50) {
    outputType = type;
    outputdir = dir.empty() ? L"" : Wide(dir) + L"/";
    model = m;
    level = l;
    ratio = r;
  }
};

struct DoneCreatDir {
  // Same scoped flag as in the controller tests: it is always set back to false.
  explicit DoneCreatDir(bool on) { GlobalSetting::Instance().doneCreatDir = on; }
  ~DoneCreatDir() { GlobalSetting::Instance().doneCreatDir = false; }
};

// Waits until the engine reported its first page (the interpreter has the source open).
void WaitForProgress(const CPDFFileItem& row) {
  // Polls every 5 ms, up to 3000 times, so it waits about 15 seconds at most.
  for (int i = 0; i < 3000 && row.progress.load() <= 0.0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // A failed ASSERT here returns only from this helper; the calling test carries on.
  ASSERT_GT(row.progress.load(), 0.0);
}

// The state a stopped row must end in: idle, with no error, output or progress.
void ExpectIdleWithoutOutput(const CPDFFileItem& row) {
  EXPECT_EQ(row.state, kRowIdle);
  EXPECT_EQ(row.phase, kPhaseIdle);
  EXPECT_EQ(row.errorCode.load(), 0);
  EXPECT_EQ(row.errorText.get(), L"");
  EXPECT_EQ(row.outputPath.get(), L"");
  EXPECT_EQ(row.progress, 0.0);
}

// In model 0 the level alone decides: 0 gives 40 with downsampling, 1 gives 72, and 2 or more
// gives 150. In model 1 the ratio decides in steps: 55 still gives 72 like 50, and only 90 and 100
// downsample. A ratio of 5 gives 72, not the 150 of ratio 10.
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
    // Level 0 gives 40 with downsampling, so the image PDF must shrink. The inner scope ends the
    // mission before the row is checked.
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
  // The size text must come from the same formatter applied to the output's real size.
  EXPECT_EQ(row->resultSizeText.get(), FormatFileSize(fs::file_size(out)).ToStd());
  EXPECT_EQ(qxtest::ReadFile(src), before);
  // No ".part" work file may be left after a successful run.
  for (const std::string& name : FilesIn(dir.path())) EXPECT_EQ(name.find(".part"), std::string::npos) << name;
}

TEST(PdfCompressMission, IntoTheChosenFolderAndItsProductSubFolder) {
  DoneCreatDir on(true);
  pdffx::FixtureDir dir;
  fs::create_directories(dir / "in");
  // The upper-case extension is kept in the output names.
  const fs::path src = dir.ImagePdf("in/Report.PDF", 1);
  auto row = MakeRow(src);
  const fs::path sub = dir / "out" / "Tamblevort PDF File Compressor";
  // The first run into the sub-folder keeps the source name; the second finds it taken and adds
  // "(1)".
  for (const char* expected : {"Report.PDF", "Report(1).PDF"}) {
    CPDFCompressMission mission(row.get(), Settings(1, dir / "out", 1, 0, 90));
    mission.Run();
    EXPECT_EQ(row->state, kRowDone);
    EXPECT_EQ(row->outputPath.get(), Wide(sub / expected));  // one slash between the parts
    EXPECT_TRUE(fs::exists(sub / expected));
  }
  // The listing is compared in sorted order.
  EXPECT_EQ(FilesIn(sub), (std::vector<std::string>{"Report(1).PDF", "Report.PDF"}));
}

TEST(PdfCompressMission, AResultThatIsNotSmallerIsReplacedByACopyOfTheSource) {
  pdffx::FixtureDir dir;
  // A single blank page cannot get smaller when rewritten, which forces the copy.
  const fs::path src = dir.Write("tiny.pdf", pdffx::BlankPagesPdf(1));
  auto row = MakeRow(src);
  CPDFCompressMission mission(row.get(), Settings(0));
  mission.Run();
  const fs::path out = dir / "tiny(1).pdf";
  EXPECT_EQ(row->state, kRowDone);
  EXPECT_EQ(qxtest::ReadFile(out), qxtest::ReadFile(src));
  // The copy is byte-equal to the source, so the result size text equals the source's.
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
    // The folder listing is unchanged, so neither an output nor a work file remains.
    EXPECT_EQ(FilesIn(dir.path()), before);
  }
}

TEST(PdfCompressMission, ANamedPipeUnderAPdfNameFailsAsABadInputInsteadOfWaiting) {
  // The interpreter would wait for a writer of the pipe for good, and the batch with it.
  pdffx::FixtureDir dir;
  const fs::path fifo = dir / "pipe.pdf";
  // A named pipe has no writer, so opening it for reading would block.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto before = FilesIn(dir.path());
  auto row = MakeRow(fifo);
  CPDFCompressMission mission(row.get(), Settings(0));
  // The run is on its own thread so that a hang shows as a timeout instead of stalling the whole
  // suite.
  auto ran = std::async(std::launch::async, [&] { return mission.Run(); });
  if (ran.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // lets the job end
    if (writer >= 0) ::close(writer);
    ran.wait();
    FAIL() << "the job waited for a writer of the pipe";
  }
  // Run returns 0 even though the row failed with the input-file error.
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
  // Cancel before Run already succeeds and sets the stop text, while the state stays running.
  EXPECT_TRUE(mission.Cancel());
  EXPECT_EQ(row->state, kRowRunning);  // still busy until the mission has ended
  EXPECT_EQ(row->errorText.get(), L"用户停止");
  mission.Run();
  // The run that follows does no work and leaves the row idle with the stop text cleared.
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
  // Stopping mid-job removes every output and work file.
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
    // Cancel on an ended row still returns true, but the mission does not count as cancelled and
    // the row keeps its result.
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
  // Blank pages grow when rewritten, so the job falls back to copying the source after it has run.
  const fs::path src = dir.Write("blank.pdf", pdffx::BlankPagesPdf(2000));  // grows when rewritten
  auto row = MakeRow(src);
  CPDFCompressMission mission(row.get(), Settings(0));
  std::thread worker([&] { mission.Run(); });
  WaitForProgress(*row);
  // The interpreter keeps reading the file it opened; the copy afterwards finds a folder.
  fs::rename(src, dir / "moved away");
  // A folder now stands under the source's name, so opening it for the copy fails.
  fs::create_directory(src);
  worker.join();
  EXPECT_EQ(row->state, kRowFailed);
  EXPECT_EQ(row->errorCode.load(), -3);
  EXPECT_EQ(row->errorText.get(), L"复制源文件失败");
  EXPECT_EQ(row->outputPath.get(), L"");
  // Only the folder under the old name and the moved file remain; no output and no partial copy.
  EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{"blank.pdf", "moved away"}));
}

// The text of an output folder that is not safe to write into.
constexpr wchar_t kFolderRefused[] = L"当前路径下无法创建文件，请更换输出目录";

TEST(PdfCompressMission, AHostileNeighbourInASharedFolderCannotRedirectTheOutput) {
  // Sources in a shared sticky folder (like /tmp); another user plants the product sub-folder
  // beside them, or the work file is swapped for a link to a file of the user's while the job
  // runs. Each time the user's file stays as it was, no output appears and the row says why.
  pdffx::FixtureDir dir;
  // Sources live in a shared sticky folder, where other users may create entries.
  const fs::path shared = qxtest::MakeSharedStickyFolder(dir.path());
  const fs::path victimFolder = dir / "victim";
  fs::create_directory(victimFolder);
  const fs::path victim = dir.Write("victim/thesis.pdf", "the user's own thesis");
  const fs::path source = shared / "report.pdf";
  fs::copy_file(dir.TextPdf("report.pdf", 2), source);
  const fs::path sub = shared / "Tamblevort PDF File Compressor";
  const bool asOther = qxtest::CanActAsOtherUser();
  // Made by the other user where the test can act as one, else by the test itself.
  auto plant = [&](const std::function<bool()>& make) { return asOther ? qxtest::RunAsOtherUser(make) : make(); };
  const struct {
    const char* label;
    bool productSubFolder;
    bool needsOtherUser;
    std::function<bool()> prepare;
  } cases[] = {
      {"a product sub-folder of another user, open to all", true, true,
       [&] { return plant([&] { return ::mkdir(sub.c_str(), 0777) == 0 && ::chmod(sub.c_str(), 0777) == 0; }); }},
      {"a product sub-folder that links into the user's folder", true, false,
       [&] { return plant([&] { return ::symlink(victimFolder.c_str(), sub.c_str()) == 0; }); }},
      {"the work file swapped for a link when the job starts", false, false,
       [&] {
         // The hook runs right after the work file is created, with the folder's descriptor and
         // the work file's name. It puts a link to the victim file in the work file's place.
         SetWorkFileCreatedHookForTest([&](int folderFd, const std::string& work) {
           ::unlinkat(folderFd, work.c_str(), 0);
           ::symlinkat(victim.c_str(), folderFd, work.c_str());
         });
         return true;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.needsOtherUser && !asOther) {
      std::cout << "[  SKIPPED ] " << c.label << ": acting as another user needs root (setresuid)\n";
      continue;
    }
    std::error_code ec;
    // Each case starts without the sub-folder; the error code lets remove_all pass when nothing is
    // there, and any link left is removed by itself.
    fs::remove_all(sub, ec);
    if (fs::is_symlink(sub)) fs::remove(sub);
    DoneCreatDir productSubFolder(c.productSubFolder);
    ASSERT_TRUE(c.prepare());
    const auto before = FilesIn(shared);
    auto row = MakeRow(source);
    CPDFCompressMission mission(row.get(), Settings(0));
    mission.Run();
    // The hook is cleared right after Run, so it reaches only the case that set it.
    SetWorkFileCreatedHookForTest(nullptr);
    EXPECT_EQ(row->state, kRowFailed);
    EXPECT_EQ(row->errorCode.load(), -3);
    EXPECT_EQ(row->errorText.get(), kFolderRefused);
    EXPECT_EQ(row->outputPath.get(), L"");
    EXPECT_EQ(qxtest::ReadFile(victim), "the user's own thesis");
    EXPECT_EQ(FilesIn(victimFolder), std::vector<std::string>{"thesis.pdf"});
    // rfind with position 0 is a prefix test: no name in the shared folder may start with
    // "report(".
    for (const auto& name : FilesIn(shared)) EXPECT_NE(name.rfind("report(", 0), 0u) << "an output appeared: " << name;
    if (!c.productSubFolder) {
      // Only the planted link is left where the work file was.
      std::vector<std::string> after = FilesIn(shared);
      // Exactly one entry was added: the planted link where the work file was.
      EXPECT_EQ(after.size(), before.size() + 1);
    } else if (fs::is_directory(sub) && !fs::is_symlink(sub)) {
      EXPECT_EQ(FilesIn(sub), std::vector<std::string>{});
    }
  }
}

TEST(PdfCompressMission, AFullDiskFailsTheRowAndLeavesNoFile) {
  pdffx::FixtureDir dir;
  const fs::path src = dir.ImagePdf("photos.pdf", 2);
  const fs::path out = dir / "out";
  // A 16 KiB tmpfs is too small for the output; without one, every write is made to fail with
  // ENOSPC.
  qxtest::SmallTmpfs small(out, 16 * 1024);
  if (!small.Mounted()) {
    std::cout << "[  SKIPPED ] a small tmpfs cannot be mounted here (needs root); the disk fills up through the "
                 "writer's test seam instead\n";
    fs::create_directories(out);
    SetOutputWriteFaultForTest([](size_t) { return ENOSPC; });
  }
  auto row = MakeRow(src);
  // Level 2 gives 150, the least compression, so the output does not fit the small file system.
  CPDFCompressMission mission(row.get(), Settings(1, out, 0, 2));
  mission.Run();
  SetOutputWriteFaultForTest(nullptr);
  EXPECT_EQ(row->state, kRowFailed);
  EXPECT_EQ(row->errorCode.load(), -3);
  EXPECT_EQ(row->errorText.get(), L"硬件(磁盘)存储空间不足");
  EXPECT_EQ(row->outputPath.get(), L"");
  // Neither an output nor a work file may remain on the full disk.
  EXPECT_EQ(FilesIn(out), std::vector<std::string>{}) << "neither an output nor a work file";
}

TEST(PdfCompressMission, AnOutputThatLostPagesIsNeverKept) {
  pdffx::FixtureDir dir;
  const struct {
    const char* name;
    pdffx::PageDamage damage;
  } cases[] = {{"intact.pdf", pdffx::PageDamage::kNone},
               {"bad mediabox.pdf", pdffx::PageDamage::kMediaBox},
               {"bad resources.pdf", pdffx::PageDamage::kResources}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path src = dir.Write(c.name, pdffx::ThreePagePdf(c.damage));
    auto row = MakeRow(src);
    // Each case writes into the same "out" folder, so the final listing shows which outputs were
    // kept.
    CPDFCompressMission mission(row.get(), Settings(1, dir / "out"));
    mission.Run();
    if (c.damage == pdffx::PageDamage::kNone) {
      EXPECT_EQ(row->state, kRowDone);
      // The kept output must still have all three pages.
      EXPECT_EQ(pdffx::PopplerPages(WideToUtf8(row->outputPath.get())), 3);
    } else {
      EXPECT_EQ(row->state, kRowFailed);
      EXPECT_LT(row->errorCode.load(), 0);
      EXPECT_EQ(row->errorText.get(), L"业务失败");
      EXPECT_EQ(row->outputPath.get(), L"");
    }
  }
  // Only the intact file produced an output.
  EXPECT_EQ(FilesIn(dir / "out"), std::vector<std::string>{"intact.pdf"});
}

TEST(PdfCompressMission, TheOutputIsNoMoreOpenThanItsSource) {
  pdffx::FixtureDir dir;
  // Under umask 022 a file created with 0666 would be 0644, so a 0600 source checks that the
  // output takes the source's mode rather than the umask's.
  const mode_t old = ::umask(022);
  for (mode_t mode : {0600, 0644}) {
    SCOPED_TRACE(testing::Message() << std::oct << mode);
    // Both ways of producing an output are covered: the compressed result, and the copy of a
    // source that would grow.
    for (const bool copied : {false, true}) {  // the compressed result, or the source copied
      const fs::path src = copied ? dir.Write("tiny.pdf", pdffx::BlankPagesPdf(1)) : dir.ImagePdf("photo.pdf", 1);
      ::chmod(src.c_str(), mode);
      auto row = MakeRow(src);
      CPDFCompressMission mission(row.get(), Settings(0));
      mission.Run();
      ASSERT_EQ(row->state, kRowDone);
      struct stat st {};
      ASSERT_EQ(::stat(WideToUtf8(row->outputPath.get()).c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, mode);
      // The output is removed so the next run of the same source is named "(1)" again.
      fs::remove(WideToUtf8(row->outputPath.get()));
    }
  }
  ::umask(old);
}

// Mode 0044 lets only others read the source, and the owner cannot read it.
TEST(PdfCompressMission, ASourceThatOnlyOthersMayReadIsCompressedAndItsOutputKeepsThatMode) {
  // Another user's source of mode 0044, read through the bits for others: the work file gets
  // that mode too, which must not keep the job from reading its own result back.
  if (!qxtest::CanActAsOtherUser())
    GTEST_SKIP() << "a source of another user needs root to make and another user (setresuid) to read it as "
                    "others; the safe-output test of the work file's read-back covers the test's own user";
  pdffx::FixtureDir dir;
  const fs::path shared = qxtest::MakeSharedStickyFolder(dir.path());
  const fs::path src = shared / "photos.pdf";
  fs::copy_file(dir.ImagePdf("photos.pdf", 2), src);
  ::chmod(src.c_str(), 0044);
  const mode_t old = ::umask(022);
  auto row = MakeRow(src);
  EXPECT_TRUE(qxtest::RunAsOtherUser([&] {
    CPDFCompressMission mission(row.get(), Settings(0));
    mission.Run();
    return row->state == kRowDone;
  }));
  ::umask(old);
  const fs::path out = shared / "photos(1).pdf";
  struct stat st {};
  ASSERT_EQ(::stat(out.c_str(), &st), 0);
  // The output keeps mode 0044 and belongs to the user who ran the job.
  EXPECT_EQ(st.st_mode & 0777, 0044u);
  EXPECT_EQ(st.st_uid, qxtest::kOtherUid);
  EXPECT_EQ(pdffx::PopplerPages(out), 2);
  EXPECT_EQ(FilesIn(shared), (std::vector<std::string>{"photos(1).pdf", "photos.pdf"}));
}

TEST(PdfCompressMission, AProductSubFolderThatTheBatchMadeAndLeftEmptyGoesAtItsEnd) {
  DoneCreatDir on(true);
  pdffx::FixtureDir dir;
  const fs::path bad = dir.Write("letter.pdf", "not a PDF");
  const fs::path good = dir.TextPdf("good.pdf", 1);
  for (const bool withOutput : {false, true}) {
    SCOPED_TRACE(withOutput);
    const fs::path out = dir / (withOutput ? "out2" : "out1");
    // Both missions share one batch, which records the product sub-folder it made.
    auto batch = COutputBatch::Create();
    auto failing = MakeRow(bad);
    CPDFCompressMission(failing.get(), Settings(1, out), batch).Run();
    EXPECT_EQ(failing->state, kRowFailed);
    if (withOutput) {
      auto row = MakeRow(good);
      CPDFCompressMission(row.get(), Settings(1, out), batch).Run();
      EXPECT_EQ(row->state, kRowDone);
    }
    // The sub-folder exists before End in both cases, even when the batch produced only a failure.
    EXPECT_TRUE(fs::is_directory(out / kProductTitle));
    batch->End();
    // End removes the sub-folder only when the batch left it empty.
    EXPECT_EQ(fs::exists(out / kProductTitle), withOutput);
  }
}

TEST(PdfCompressMission, ARowReleasedDuringTheJobOutlivesIt) {
  pdffx::FixtureDir dir;
  CPDFFileItem* row = new CPDFFileItem(Wide(dir.TextPdf("text.pdf", 2)));
  auto* mission = new CPDFCompressMission(row, Settings(0));
  // After Release, the mission is the row's last holder, so the row stays valid through the checks
  // below.
  row->Release();  // the list lets go while the mission still refers to the row
  mission->Run();
  EXPECT_EQ(row->state, kRowDone);
  delete mission;  // the last holder: the row goes with it
}

}  // namespace
