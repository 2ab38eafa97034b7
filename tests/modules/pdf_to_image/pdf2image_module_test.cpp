// The PDF to image module below its page, with real files: the settings file and its range
// table, the rows' page counts, the missions (output folders, the page choice that applies to
// all files, cancels, failures) and the controller over the real mission manager (a row removed
// while its mission runs, poppler's data folder).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <thread>

#include "app/app_messages.h"
#include "core/global_setting.h"
#include "core/safe_output.h"
#include "modules/pdf_to_image/pdf2image_controller.h"
#include "modules/pdf_to_image/pdf2image_mission.h"
#include "modules/pdf_to_image/pdf2image_out_param.h"
#include "platform/win32/message.h"
#include "platform/win32/profile.h"
#include "platform/win32/window.h"
#include "tests/modules/pdf_to_image/pdf2image_module_fixture.h"
#include "tests/support/message_pump.h"
#include "tests/support/proc_window.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using p2imod::MakeRow;
using p2imod::Names;
using p2imod::PageFiles;
using pdfmod::DataHomeEnvironment;
using pdffx::Wide;

// Converts a wide string to UTF-8 so it can feed gtest messages, SCOPED_TRACE and std::filesystem
// paths.
std::string Narrow(const std::wstring& w) { return WideToUtf8(w); }

// ---- Settings

class Pdf2ImageOutParamTest : public ::testing::Test {
 protected:
  // Removes the module's whole data folder, so each test starts with no config.ini; otherwise a
  // value saved by an earlier test would be what Load reads.
  void SetUp() override { fs::remove_all(DataHomeEnvironment::DataFolder() / "module-pdf2image"); }
  // config.ini inside module-pdf2image under the shared data home, returned as a wide string for
  // the profile calls.
  static std::wstring File() { return Wide(DataHomeEnvironment::DataFolder() / "module-pdf2image" / "config.ini"); }
  static void Store(const wchar_t* key, const wchar_t* value) {
    // Writes one key of the PDF2IMAGE section. A failed ASSERT here only leaves this helper, so
    // the test goes on and fails later at its own checks.
    ASSERT_TRUE(WritePrivateProfileStringW(L"PDF2IMAGE", key, value, File().c_str()));
  }
  static std::wstring Stored(const wchar_t* key) {
    std::wstring v;
    // "<missing>" is the fallback, so an unwritten key compares unequal to any real value instead
    // of reading as empty.
    GetPrivateProfileStringW(L"PDF2IMAGE", key, L"<missing>", v, File().c_str());
    return v;
  }
};

// Building the object is enough to create the file (checked before Load). The settings are changed
// and saved inside an inner scope, so that object is gone before the raw keys and a fresh Load are
// checked.
TEST_F(Pdf2ImageOutParamTest, DefaultsThenEverySettingRoundTripsThroughTheModulesOwnFile) {
  {
    CPDF2ImageOutParam param;
    ASSERT_TRUE(fs::exists(Narrow(File())));
    param.Load();
    // The default output folder is the desktop, with a trailing slash.
    EXPECT_EQ(param.outputdir, GetDesktopFolder().ToStd() + L"/");
    EXPECT_EQ(param.outputType, 0);
    EXPECT_EQ(param.picfmt, 0);
    EXPECT_EQ(param.outputdpi, 192);
    EXPECT_EQ(param.islongpic, 0);
    EXPECT_EQ(param.longpicdirection, 2);
    // A path with Chinese characters and a blank checks that wide text survives the profile file
    // unchanged.
    param.outputdir = L"/srv/图片 out/";
    param.outputType = 1;
    param.picfmt = 2;
    param.outputdpi = 288;
    param.islongpic = 1;
    param.longpicdirection = 1;
    param.Save();
  }
  // Expected raw text per key. These are read straight from the file, apart from Load, so a fault
  // in Save can't be hidden by a matching fault in Load.
  const std::pair<const wchar_t*, const wchar_t*> stored[] = {{L"outputdir", L"/srv/图片 out/"}, {L"outputType", L"1"},
                                                              {L"picfmt", L"2"},     {L"outputdpi", L"288"},
                                                              {L"islongpic", L"1"},  {L"longpicdirection", L"1"}};
  for (const auto& [key, value] : stored) EXPECT_EQ(Stored(key), value) << Narrow(key);
  // A second object proves the values come back from the file, not from memory.
  CPDF2ImageOutParam again;
  again.Load();
  EXPECT_EQ(again.outputdir, L"/srv/图片 out/");
  EXPECT_EQ(again.outputType, 1);
  EXPECT_EQ(again.picfmt, 2);
  EXPECT_EQ(again.outputdpi, 288);
  EXPECT_EQ(again.islongpic, 1);
  EXPECT_EQ(again.longpicdirection, 1);
}

// An out-of-range value is reset to its default, not clamped. For example, outputdpi 47 gives 192
// rather than the bound 48; 48 and 5000 are kept; picfmt 3 and -1 both give 0; longpicdirection 0
// gives 2, while 1 is kept.
TEST_F(Pdf2ImageOutParamTest, ValuesOutsideTheRangeTableFallBackToTheirDefaultsNotToABound) {
  const struct {
    const wchar_t* key;
    const wchar_t* stored;
    // A pointer to member lets one table check a different field in each row.
    int32_t CPDF2ImageOutParam::*field;
    int32_t expected;
  } cases[] = {
      {L"outputdpi", L"20", &CPDF2ImageOutParam::outputdpi, 192},
      {L"outputdpi", L"5000", &CPDF2ImageOutParam::outputdpi, 5000},
      {L"outputdpi", L"47", &CPDF2ImageOutParam::outputdpi, 192},
      {L"outputdpi", L"48", &CPDF2ImageOutParam::outputdpi, 48},
      {L"outputdpi", L"abc", &CPDF2ImageOutParam::outputdpi, 192},
      {L"picfmt", L"3", &CPDF2ImageOutParam::picfmt, 0},
      {L"picfmt", L"2", &CPDF2ImageOutParam::picfmt, 2},
      {L"picfmt", L"-1", &CPDF2ImageOutParam::picfmt, 0},
      {L"islongpic", L"2", &CPDF2ImageOutParam::islongpic, 0},
      {L"longpicdirection", L"0", &CPDF2ImageOutParam::longpicdirection, 2},
      {L"longpicdirection", L"1", &CPDF2ImageOutParam::longpicdirection, 1},
      {L"outputType", L"2", &CPDF2ImageOutParam::outputType, 0},
      {L"outputType", L"1", &CPDF2ImageOutParam::outputType, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.key) + "=" + Narrow(c.stored));
    // The folder is cleared for each case, so a key stored by an earlier case can't be read in
    // this one.
    fs::remove_all(DataHomeEnvironment::DataFolder() / "module-pdf2image");
    // The object is built before Store because building it creates the file; Store then sets only
    // the key under test.
    CPDF2ImageOutParam param;
    Store(c.key, c.stored);
    param.Load();
    EXPECT_EQ(param.*c.field, c.expected);
  }
}

// ---- Rows

TEST(Pdf2ImageRow, PagesAreCountedOnlyForARegularFileThatGhostscriptCanRead) {
  pdffx::FixtureDir dir;
  const fs::path five = dir.Write("five pages.pdf", pdffx::BlankPagesPdf(5));
  // 2048 bytes of 'x' are not a PDF, so that row must end with zero pages.
  const fs::path garbage = dir.Write("garbage.pdf", std::string(2048, 'x'));
  const fs::path fifo = dir / "pipe.pdf";
  // mkfifo returns 0 on success; the pipe has a .pdf name, so only its file type shows that it is
  // not a document.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  auto row = MakeRow(five);
  EXPECT_EQ(row->pageCount, 5);
  // baseName drops the extension and fileName keeps it.
  EXPECT_EQ(row->baseName, L"five pages");
  EXPECT_EQ(row->fileName, L"five pages.pdf");
  // A new row starts with the "all pages" choice.
  EXPECT_TRUE(row->pageRange.all);
  EXPECT_EQ(MakeRow(garbage)->pageCount, 0);
  // For a file that does not exist, both the page count and the size stay 0.
  auto missing = MakeRow(dir / "gone.pdf");
  EXPECT_EQ(missing->pageCount, 0);
  EXPECT_EQ(missing->fileSize, 0);
  // A named pipe is never opened: Ghostscript would wait for a writer for good.
  auto made = std::async(std::launch::async, [&] { return MakeRow(fifo); });
  if (made.wait_for(10s) != std::future_status::ready) {
    // If the row is stuck, opening the write end without blocking frees a reader waiting in
    // open(). Otherwise the std::async future's destructor would wait for good when FAIL leaves
    // the test.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
    FAIL() << "counting the pages of a named pipe waited for a writer";
  }
  auto pipe = made.get();
  EXPECT_EQ(pipe->pageCount, 0);
  // The row records that the path is not a regular file, and that is why its pages are never
  // counted.
  EXPECT_FALSE(pipe->regularFile);
}

// ---- Missions

class Pdf2ImageMissionTest : public ::testing::Test {
 protected:
  // doneCreatDir, s_applyToAll and the default range are process-wide, so each test starts from
  // known values. 48 dpi is the lowest value the range table keeps.
  void SetUp() override {
    GlobalSetting::Instance().doneCreatDir = false;
    settings_.outputType = 0;
    settings_.outputdpi = 48;
    settings_.picfmt = kPictureJpg;
    CPDFPageRange::s_applyToAll = false;
    CPDFPageRange::SetDefault(CPDFPageRange());
  }
  // Restores the same process-wide state, so later tests in this program don't inherit a default
  // range or the product folder.
  void TearDown() override {
    GlobalSetting::Instance().doneCreatDir = false;
    CPDFPageRange::s_applyToAll = false;
    CPDFPageRange::SetDefault(CPDFPageRange());
  }
  // Builds the mission on the stack and runs it to the end on the calling thread; the row outlives
  // the mission.
  void Run(CPDF2ImageFileItem* row) {
    CPDF2ImageMission mission(row, settings_);
    mission.Run();
  }

  pdffx::FixtureDir dir_;
  CPDF2ImageOutParam settings_;
};

// 2 × 2 × 2 × 3 = 24 cases, each in its own caseN folder, so no case can find files that another
// case wrote.
TEST_F(Pdf2ImageMissionTest, OutputFoldersFollowTheChoiceTheProductFolderAndTheLongPicture) {
  int n = 0;
  for (int outputType : {0, 1}) {
    for (bool productFolder : {false, true}) {
      for (bool longImage : {false, true}) {
        // The trailing dot and blank check how the per-page folder is named.
        for (const std::string name : {"report", "report.", "report "}) {
          const std::string what = "outputType " + std::to_string(outputType) + (productFolder ? ", product folder" : "") +
                                   (longImage ? ", long picture" : "") + ", \"" + name + "\"";
          SCOPED_TRACE(what);
          const fs::path caseDir = dir_ / ("case" + std::to_string(n++));
          const fs::path source = caseDir / "src" / (name + ".pdf");
          fs::create_directories(source.parent_path());
          std::ofstream(source, std::ios::binary) << pdffx::BlankPagesPdf(2);
          // Not made in advance, so each outputType 1 case also checks that the mission creates
          // the chosen folder.
          const fs::path chosen = caseDir / "chosen";  // made by the mission
          settings_.outputType = outputType;
          settings_.outputdir = Wide(chosen) + L"/";
          settings_.islongpic = longImage ? 1 : 0;
          GlobalSetting::Instance().doneCreatDir = productFolder;

          auto row = MakeRow(source);
          Run(row.get());
          EXPECT_EQ(row->state, kRowDone) << Narrow(row->errorText.get());
          // outputType 1 writes under the chosen folder; 0 writes beside the PDF.
          fs::path base = outputType == 1 ? chosen : source.parent_path();
          // With doneCreatDir set, the output goes one level deeper, into the product-named
          // subfolder.
          if (productFolder) base /= "Tamblevort PDF File Compressor";
          if (longImage) {
            // The long picture keeps the name as it is: for "report." the file is "report..jpg",
            // and outputPath is that file.
            EXPECT_TRUE(fs::is_regular_file(base / (name + ".jpg")));
            EXPECT_EQ(row->outputPath.get(), Wide(base / (name + ".jpg")));
          } else {
            // A trailing blank or dot of the name becomes "_" in the folder's name.
            std::string folderName = name;
            if (folderName.back() == ' ' || folderName.back() == '.') folderName.back() = '_';
            EXPECT_EQ(Names(base / folderName), PageFiles({1, 2}, "jpg"));
            // For one image per page, outputPath is the folder with a trailing slash, not a single
            // file.
            EXPECT_EQ(row->outputPath.get(), Wide(base / folderName) + L"/");
          }
          // The source PDF is left in place in every combination.
          EXPECT_TRUE(fs::is_regular_file(source));
        }
      }
    }
  }
}

TEST_F(Pdf2ImageMissionTest, TheDefaultChoiceAppliedToAllFilesIsFittedToEachPdf) {
  // Choices as the page-range dialog makes them on a PDF of 40 pages.
  auto madeOn40 = [](auto set) {
    CPDFPageRange range;
    range.all = false;
    set(range);
    range.FitToPageCount(40);
    return range;
  };
  // The comma operator sets several fields in one expression.
  const CPDFPageRange custom = madeOn40([](CPDFPageRange& r) { r.custom = true, r.customText = L"2-5"; });
  const CPDFPageRange odd = madeOn40([](CPDFPageRange& r) { r.oddEven = true, r.odd = true, r.rangeText = L"odd"; });
  const CPDFPageRange first10 = madeOn40([](CPDFPageRange& r) { r.firstN = true, r.firstCount = 10, r.rangeText = L"1-10"; });
  const struct {
    const char* what;
    CPDFPageRange choice;
    int pages;
    std::vector<int> expected;
  } cases[] = {
      {"2-5 on 10 pages", custom, 10, {2, 3, 4, 5}},
      {"2-5 on 3 pages: nothing fits, every page", custom, 3, {1, 2, 3}},
      {"odd on 15 pages", odd, 15, {1, 3, 5, 7, 9, 11, 13, 15}},
      {"first 10 on 6 pages", first10, 6, {1, 2, 3, 4, 5, 6}},
  };
  // With apply-to-all on, the mission uses the default choice, not the row's own; the default is
  // then fitted to each PDF's page count.
  CPDFPageRange::s_applyToAll = true;
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CPDFPageRange::SetDefault(c.choice);
    // A distinct file per case (doc0 ... doc3), so the output folders don't overlap.
    const fs::path pdf = dir_.Write("doc" + std::to_string(n++) + ".pdf", pdffx::BlankPagesPdf(c.pages));
    auto row = MakeRow(pdf);  // its own choice stays "all pages"
    Run(row.get());
    // The images are read from the folder the row reports. Traced cases: 2-5 on 3 pages keeps no
    // page, so every page is rendered; first 10 on 6 pages becomes pages 1 to 6.
    EXPECT_EQ(Names(fs::path(Narrow(row->outputPath.get()))), PageFiles(c.expected, "jpg"));
  }

  // Without "apply to all" the row's own choice counts.
  CPDFPageRange::s_applyToAll = false;
  auto row = MakeRow(dir_.Write("own.pdf", pdffx::BlankPagesPdf(5)));
  // "Last 2" fitted to 40 pages, then applied to a 5-page PDF, gives pages 4 and 5.
  row->pageRange = madeOn40([](CPDFPageRange& r) { r.lastN = true, r.lastCount = 2, r.rangeText = L"-2-"; });
  Run(row.get());
  // The folder sits beside the PDF because SetUp chose outputType 0 with no product folder.
  EXPECT_EQ(Names(dir_ / "own"), PageFiles({4, 5}, "jpg"));
}

TEST_F(Pdf2ImageMissionTest, ACancelBeforeTheRendererRunsLeavesTheRowIdleWithNoFiles) {
  auto row = MakeRow(dir_.Write("doc.pdf", pdffx::BlankPagesPdf(3)));
  CPDF2ImageMission mission(row.get(), settings_);
  // Marks the row as queued, so Cancel has a running row to stop and returns true.
  row->state = kRowRunning;  // queued, as the manager leaves it
  row->phase = kPhaseActive;
  EXPECT_TRUE(mission.Cancel());
  // Run after a cancel renders nothing: the row goes back to idle with no error and no output
  // path, and no folder is made.
  mission.Run();
  EXPECT_EQ(row->state, kRowIdle);
  EXPECT_EQ(row->phase, kPhaseIdle);
  EXPECT_EQ(row->errorCode, 0);
  EXPECT_EQ(row->errorText.get(), L"");
  EXPECT_EQ(row->outputPath.get(), L"");
  EXPECT_EQ(Names(dir_.path()), std::vector<std::string>{"doc.pdf"});

  // The renderer keeps a stop made before its run instead of clearing it.
  CPDF2ImageRenderer renderer;
  std::vector<std::pair<int32_t, std::wstring>> errors;
  // Collects each error the renderer reports, as code and message.
  renderer.onError = [&](int32_t code, const std::wstring& message) { errors.push_back({code, message}); };
  // The stop is set before Run, so this checks that Run keeps the flag instead of resetting it.
  renderer.cancelled = true;
  CPDF2ImageRunArgs args;
  args.sourcePath = Wide(dir_ / "doc.pdf");
  args.outputDir = Wide(dir_.path()) + L"/";
  args.extension = L"png";
  args.dpi = 48;
  args.pageRangeText = L"1-";
  // A cancelled run returns no images and reports code -1 once, with that message.
  EXPECT_TRUE(renderer.Run(args).empty());
  EXPECT_EQ(errors, (std::vector<std::pair<int32_t, std::wstring>>{{-1, L"用户退出"}}));
  EXPECT_EQ(Names(dir_.path()), std::vector<std::string>{"doc.pdf"});
}

TEST_F(Pdf2ImageMissionTest, ACancelDuringRenderingRemovesEveryFileAndTheFolderMadeForThem) {
  // 96 dpi and 400 pages make the render last long enough for the cancel to land in the middle of
  // it.
  settings_.outputdpi = 96;
  auto row = MakeRow(dir_.Write("long.pdf", pdffx::BlankPagesPdf(400)));
  // The batch is shared the way the controller shares it; the folder made for the pages is removed
  // only when the batch ends.
  const auto batch = COutputBatch::Create();  // the controller's batch
  CPDF2ImageMission mission(row.get(), settings_, batch);
  // Run goes on another thread while this thread polls progress and then cancels.
  auto run = std::async(std::launch::async, [&] { return mission.Run(); });
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (row->progress < 3.0 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
  // Progress of at least 3.0 means some pages were already written when the cancel came.
  ASSERT_GE(row->progress, 3.0);
  mission.Cancel();
  // Waits for the mission to end before the row is checked.
  run.get();
  EXPECT_EQ(row->state, kRowIdle);
  EXPECT_EQ(row->phase, kPhaseIdle);
  EXPECT_EQ(row->progress, 0.0);
  EXPECT_EQ(row->errorText.get(), L"");
  EXPECT_EQ(row->outputPath.get(), L"");
  // Pages already written are removed, but the empty folder stays until the batch ends.
  EXPECT_EQ(Names(dir_ / "long"), std::vector<std::string>{});
  batch->End();  // the queue has run empty: the folder made for the pages goes
  EXPECT_EQ(Names(dir_.path()), std::vector<std::string>{"long.pdf"});

  // A cancel that comes after the row is done changes nothing.
  auto done = MakeRow(dir_.Write("short.pdf", pdffx::BlankPagesPdf(1)));
  CPDF2ImageMission finished(done.get(), settings_);
  // A mission that has finished: a cancel now must leave its state, error code and page file
  // unchanged.
  finished.Run();
  ASSERT_EQ(done->state, kRowDone);
  finished.Cancel();
  EXPECT_EQ(done->state, kRowDone);
  EXPECT_EQ(done->errorCode, 0);
  EXPECT_EQ(Names(dir_ / "short"), PageFiles({1}, "jpg"));
}

TEST_F(Pdf2ImageMissionTest, FailuresMarkTheRowAndLeaveNothingBehind) {
  // The PDF was overwritten with garbage after it was listed.
  const fs::path pdf = dir_.Write("changed.pdf", pdffx::BlankPagesPdf(2));
  auto row = MakeRow(pdf);
  ASSERT_EQ(row->pageCount, 2);
  // The page count was taken when the row was listed (2), so only the mission's own parse can find
  // the change.
  dir_.Write("changed.pdf", std::string(4096, 'z'));
  Run(row.get());
  EXPECT_EQ(row->state, kRowFailed);
  EXPECT_EQ(row->phase, kPhaseFinished);
  EXPECT_EQ(row->errorCode, -1);
  EXPECT_EQ(row->errorText.get(), L"解析PDF失败");
  EXPECT_EQ(row->outputPath.get(), L"");
  // The failed parse leaves no output folder behind.
  EXPECT_FALSE(fs::exists(dir_ / "changed"));

  // A chosen folder that cannot be made.
  const fs::path blocker = dir_.Write("a file", "not a folder");
  settings_.outputType = 1;
  // The path goes through a regular file, so the chosen folder can't be created.
  settings_.outputdir = Wide(blocker / "out") + L"/";
  auto second = MakeRow(dir_.Write("ok.pdf", pdffx::BlankPagesPdf(1)));
  CPDF2ImageMission mission(second.get(), settings_);
  // Run's return value and the row's error code differ (-22 against -3).
  EXPECT_EQ(mission.Run(), -22);
  EXPECT_EQ(second->state, kRowFailed);
  EXPECT_EQ(second->errorCode, -3);
  EXPECT_EQ(second->errorText.get(), L"输出路径错误");
}

TEST_F(Pdf2ImageMissionTest, ImagesGoThroughTheSafeOutputs) {
  // A folder under the PDF's name that is a link into another folder is not written through.
  const fs::path victim = dir_ / "victim";
  fs::create_directories(victim);
  // The PDF's output folder name, dir_/linked, already exists as a link to victim.
  fs::create_directory_symlink(victim, dir_ / "linked");
  auto linked = MakeRow(dir_.Write("linked.pdf", pdffx::BlankPagesPdf(1)));
  Run(linked.get());
  EXPECT_EQ(linked->state, kRowFailed);
  EXPECT_EQ(linked->errorCode, -3);
  EXPECT_EQ(linked->errorText.get(), L"当前路径下无法创建文件，请更换输出目录");
  // Nothing reaches the link's target.
  EXPECT_EQ(Names(victim), std::vector<std::string>{});

  // A full disk fails the row with its reason and leaves neither an image nor a work file, in
  // both forms.
  for (int longImage : {0, 1}) {
    SCOPED_TRACE(longImage ? "long picture" : "one image per page");
    settings_.islongpic = longImage;
    const fs::path sub = dir_ / ("full" + std::to_string(longImage));
    fs::create_directories(sub);
    auto row = MakeRow(dir_.Write("full" + std::to_string(longImage) + "/full.pdf", pdffx::BlankPagesPdf(3)));
    // Every write fails with ENOSPC, whatever its size. The hook is cleared before the checks, so
    // a failing EXPECT can't leave it in place for later writes.
    SetOutputWriteFaultForTest([](size_t) { return ENOSPC; });
    Run(row.get());
    SetOutputWriteFaultForTest(nullptr);
    EXPECT_EQ(row->state, kRowFailed);
    EXPECT_EQ(row->errorText.get(), L"硬件(磁盘)存储空间不足");
    // Only the source remains: no image and no partial work file, in both output forms.
    EXPECT_EQ(Names(sub), std::vector<std::string>{"full.pdf"});
  }
  // Back to one image per page for the permission check below.
  settings_.islongpic = 0;

  // The images are no more open than their source.
  const mode_t old = ::umask(022);
  const fs::path secret = dir_.Write("secret.pdf", pdffx::BlankPagesPdf(1));
  ::chmod(secret.c_str(), 0600);
  auto row = MakeRow(secret);
  Run(row.get());
  ::umask(old);
  struct stat st {};
  ASSERT_EQ(::stat((dir_ / "secret" / "1.jpg").c_str(), &st), 0);
  // Only the permission bits are compared.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// ---- Controller and mission manager

// The main window: records 1045 and reads the finished row, as the page does.
class MainWindow : public qxtest::ProcWindow {
 public:
  MainWindow() : ProcWindow(L"Pdf2ImageTestMain") {}
  // lp 1 marks the end of the batch. Otherwise wp is the finished row, read at once while it must
  // still be alive, recording its file name and result kind.
  LRESULT WindowProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg == UM_ROW_FINISHED) {
      if (lp == 1) {
        events.push_back("batch end");
      } else {
        auto* row = reinterpret_cast<CPDF2ImageFileItem*>(wp);
        events.push_back(Narrow(row->fileName) + " kind " + std::to_string(row->resultKind.load()));
      }
      return 0;
    }
    return DefWindowProcW(h, msg, wp, lp);
  }
  // Dispatches window messages until the predicate holds, giving up after 60000 ms.
  bool PumpUntil(const std::function<bool()>& done) { return qxtest::DispatchUntil(done, 60000); }
  std::vector<std::string> events;
};

TEST(Pdf2ImageController, ARowRemovedWhileItsMissionRunsIsFreedOnlyAfterTheMissionEnded) {
  GlobalSetting::Instance().doneCreatDir = false;
  pdffx::FixtureDir dir;
  MainWindow window;
  CPDF2ImageController controller(window.hwnd);
  controller.Settings().outputType = 0;
  controller.Settings().outputdpi = 96;
  // Created with new and handed to the controller; the test drops its own reference below.
  auto* row = new CPDF2ImageFileItem(Wide(dir.Write("long.pdf", pdffx::BlankPagesPdf(400))));
  ASSERT_TRUE(controller.StartAll({row}));
  // Waits until rendering is under way, so the cancel stops a running mission.
  ASSERT_TRUE(window.PumpUntil([&] { return row->progress > 1.0; }));
  // What the list does when the row is removed: stop it, then let go of it. The worker still
  // reports the row (the window reads it) and frees it after its mission.
  controller.StartOrCancel(row, kPhaseActive);
  row->Release();
  ASSERT_TRUE(window.PumpUntil([&] { return !window.events.empty() && window.events.back() == "batch end"; }));
  // The removed row is still reported, with result kind 2, and only then does the batch end. The
  // window reads the row at that point, so it must not have been freed yet.
  EXPECT_EQ(window.events, (std::vector<std::string>{"long.pdf kind 2", "batch end"}));
  // The cancelled output is gone, and so is the folder, once the batch has ended.
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"long.pdf"});
}

// The choice is made once per process, so the test runs in a process of its own (another test
// of this program may have built a controller before).
TEST(Pdf2ImageController, PopplersDataFolderIsChosenOnceWhenTheModuleIsBuilt) {
  // The threadsafe style runs the child in a freshly started copy of the program, so no earlier
  // controller has made the choice there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child creates popplerdata before the first controller, then deletes it and builds a second
  // controller; the choice must stay the first folder. Both flags are printed to stderr for the
  // matcher, and _Exit(0) leaves without running destructors or exit handlers.
  EXPECT_EXIT(
      {
        const fs::path first = DataHomeEnvironment::DataFolder() / "popplerdata";
        fs::create_directories(first);
        bool chosen = false;
        {
          CPDF2ImageController controller;
          chosen = CPDF2ImageController::PopplerDataFolder() == Wide(first);
        }
        fs::remove_all(first);
        CPDF2ImageController again;  // the choice is not made again
        const bool kept = CPDF2ImageController::PopplerDataFolder() == Wide(first);
        std::fprintf(stderr, "chosen %d kept %d\n", chosen, kept);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "chosen 1 kept 1");
}

}  // namespace
