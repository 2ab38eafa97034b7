// The module over the real runner, script and images: settings, rows, missions (one PDF per
// image and one for the list), the controller's starts and stops, and a list that changes
// while a merge runs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <future>
#include <thread>

#include "core/global_setting.h"
#include "core/path_util.h"
#include "core/text_util.h"
#include "modules/image_to_pdf/image2pdf_controller.h"
#include "modules/image_to_pdf/image2pdf_file_item.h"
#include "modules/image_to_pdf/image2pdf_mission.h"
#include "modules/image_to_pdf/image2pdf_out_param.h"
#include "platform/win32/profile.h"
#include "tests/modules/image_to_pdf/image2pdf_fixture.h"

namespace {

namespace fs = std::filesystem;
using i2pfx::DataHomeEnvironment;
using i2pfx::EntriesOf;
using i2pfx::PdfPages;
using i2pfx::StandInScript;
using qxtest::PathFromWide;
using qxtest::WidePath;

// ---- settings

std::wstring Desktop() { return GetDesktopFolder().ToStd() + L"/"; }

TEST(Image2PdfSettings, AFreshDataFolderGetsTheFileAndTheDefaults) {
  const fs::path folder = DataHomeEnvironment::DataFolder() / "module-image2pdf";
  fs::remove_all(folder);
  CImage2PDFOutParam settings;
  EXPECT_TRUE(fs::is_regular_file(folder / "config.ini"));
  EXPECT_EQ(qxtest::ReadFile(folder / "config.ini").substr(0, 2), "\xFF\xFE");
  settings.Load();
  EXPECT_EQ(settings.outputdir, Desktop());
  EXPECT_EQ(settings.outputType, 0);
  EXPECT_EQ(settings.iscompressimage, 0);
  EXPECT_EQ(settings.isuniformwidth, 0);
  EXPECT_EQ(settings.isoutputsinglepdf, 0);
  EXPECT_FALSE(settings.rowTable);
}

TEST(Image2PdfSettings, StoredValuesOutsideTheirRangeLoadAsTheDefaults) {
  const struct {
    const wchar_t* outputType;
    const wchar_t* compress;
    const wchar_t* uniform;
    const wchar_t* single;
    const wchar_t* outputdir;  // null: not stored
    int32_t wantType, wantCompress, wantUniform, wantSingle;
    std::wstring wantDir;
  } cases[] = {
      {L"2", L"1", L"-1", L"1", nullptr, 0, 1, 0, 1, Desktop()},
      {L"1", L"7", L"1", L"x", L"", 1, 0, 1, 0, Desktop()},
      {L"-3", L"0", L"0", L"0", L"/srv/pdf/", 0, 0, 0, 0, L"/srv/pdf/"},
  };
  for (const auto& c : cases) {
    const fs::path folder = DataHomeEnvironment::DataFolder() / "module-image2pdf";
    fs::remove_all(folder);
    CImage2PDFOutParam settings;
    const std::wstring file = settings.filePath;
    WritePrivateProfileStringW(L"IMAGE2PDF", L"outputType", c.outputType, file.c_str());
    WritePrivateProfileStringW(L"IMAGE2PDF", L"iscompressimage", c.compress, file.c_str());
    WritePrivateProfileStringW(L"IMAGE2PDF", L"isuniformwidth", c.uniform, file.c_str());
    WritePrivateProfileStringW(L"IMAGE2PDF", L"isoutputsinglepdf", c.single, file.c_str());
    if (c.outputdir) WritePrivateProfileStringW(L"IMAGE2PDF", L"outputdir", c.outputdir, file.c_str());
    settings.Load();
    SCOPED_TRACE(WideToUtf8(c.outputType));
    EXPECT_EQ(settings.outputType, c.wantType);
    EXPECT_EQ(settings.iscompressimage, c.wantCompress);
    EXPECT_EQ(settings.isuniformwidth, c.wantUniform);
    EXPECT_EQ(settings.isoutputsinglepdf, c.wantSingle);
    EXPECT_EQ(settings.outputdir, c.wantDir);
  }
}

TEST(Image2PdfSettings, SaveAndLoadRoundTrip) {
  {
    CImage2PDFOutParam settings;
    settings.outputdir = L"/home/someone/PDF 文件/";
    settings.outputType = 1;
    settings.iscompressimage = 1;
    settings.isuniformwidth = 1;
    settings.isoutputsinglepdf = 1;
    settings.Save();
  }
  CImage2PDFOutParam loaded;
  loaded.Load();
  EXPECT_EQ(loaded.outputdir, L"/home/someone/PDF 文件/");
  EXPECT_EQ(loaded.outputType, 1);
  EXPECT_EQ(loaded.iscompressimage, 1);
  EXPECT_EQ(loaded.isuniformwidth, 1);
  EXPECT_EQ(loaded.isoutputsinglepdf, 1);
  fs::remove_all(DataHomeEnvironment::DataFolder() / "module-image2pdf");
}

// ---- rows

// A row owned as the list owns it: released, not deleted.
struct RowReleaser {
  void operator()(CImage2PDFFileItem* row) const {
    if (row) row->Release();
  }
};
using RowPtr = std::unique_ptr<CImage2PDFFileItem, RowReleaser>;
RowPtr MakeRow(const fs::path& p) { return RowPtr(new CImage2PDFFileItem(WidePath(p))); }

TEST(Image2PdfRow, ImagesAreMeasuredAndWhatCannotBeMeasuredIsZero) {
  qxtest::TempDir dir("i2p-row");
  RowPtr photo = MakeRow(qxtest::MakePhoto(dir / "照片 1.jpg", 64, 48));
  EXPECT_EQ(photo->width, 64);
  EXPECT_EQ(photo->height, 48);
  EXPECT_EQ(photo->baseName, L"照片 1");
  EXPECT_EQ(photo->fileName, L"照片 1.jpg");
  EXPECT_GT(photo->fileSize, 0);
  for (const fs::path& bad : {qxtest::MakeHugeHeaderPng(dir / "zero.png", 0, 100), dir.Write("text.png", "hello"),
                              dir / "missing.jpg"}) {
    RowPtr row = MakeRow(bad);
    EXPECT_EQ(row->width, 0) << bad;
    EXPECT_EQ(row->height, 0) << bad;
  }
}

TEST(Image2PdfRow, ANamedPipeGivesItsRowAtOnce) {
  qxtest::TempDir dir("i2p-row");
  const fs::path pipe = dir / "x.jpg";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  auto made = std::async(std::launch::async, [&] { return MakeRow(pipe); });
  if (made.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    // Let the reader go before failing: open the pipe for writing once.
    std::ofstream(pipe) << "";
    FAIL() << "the row waited for a writer";
  }
  RowPtr row = made.get();
  EXPECT_EQ(row->width, 0);
  EXPECT_EQ(row->height, 0);
  EXPECT_EQ(row->fileSize, 0);
}

// ---- missions

struct DoneCreatDir {
  explicit DoneCreatDir(bool on) { GlobalSetting::Instance().doneCreatDir = on; }
  ~DoneCreatDir() { GlobalSetting::Instance().doneCreatDir = false; }
};

// The page's list as the missions see it: rows in order behind a lock, handed out held.
class RowList {
 public:
  void Add(RowPtr row) {
    std::lock_guard<std::mutex> lock(mutex_);
    rows_.push_back(std::move(row));
  }
  CImage2PDFRowTable Table() {
    return [this] {
      std::lock_guard<std::mutex> lock(mutex_);
      std::vector<CImage2PDFFileItem*> held;
      for (const auto& row : rows_) {
        row->Hold();
        held.push_back(row.get());
      }
      return held;
    };
  }
  std::vector<CImage2PDFFileItem*> Rows() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<CImage2PDFFileItem*> out;
    for (const auto& row : rows_) out.push_back(row.get());
    return out;
  }
  // Removes (releases) the row at the index.
  void RemoveAt(size_t index) {
    std::lock_guard<std::mutex> lock(mutex_);
    rows_.erase(rows_.begin() + static_cast<long>(index));
  }
  void MoveToFront(size_t index) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::rotate(rows_.begin(), rows_.begin() + static_cast<long>(index), rows_.begin() + static_cast<long>(index) + 1);
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    rows_.clear();
  }

 private:
  std::mutex mutex_;
  std::vector<RowPtr> rows_;
};

// Settings as the page hands them over.
struct Settings : CImage2PDFOutParam {
  Settings(int type, const fs::path& dir, int compress, int uniform, int single, CImage2PDFRowTable table = {}) {
    outputType = type;
    outputdir = dir.empty() ? L"" : WidePath(dir) + L"/";
    iscompressimage = compress;
    isuniformwidth = uniform;
    isoutputsinglepdf = single;
    rowTable = std::move(table);
  }
};

class Image2PdfMissionTest : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(EntriesOf(DataHomeEnvironment::TempFolder()), std::vector<std::string>{});
    EXPECT_EQ(EntriesOf(DataHomeEnvironment::DataFolder() / "jobs"), std::vector<std::string>{});
  }
  // Three images of different sizes and kinds in the source folder.
  std::vector<fs::path> ThreeImages() {
    return {qxtest::MakePhoto(src / "a.jpg", 800, 600, 1), qxtest::MakePhoto(src / "b.png", 1200, 400, 2, "PNG"),
            qxtest::MakePhoto(src / "c.gif", 500, 1000, 3, "GIF")};
  }
  static void ExpectDone(const CImage2PDFFileItem& row, const fs::path& output) {
    EXPECT_EQ(row.state, kRowDone) << WideToUtf8(row.errorText.get());
    EXPECT_EQ(row.phase, kPhaseFinished);
    EXPECT_EQ(row.progress, 100.0);
    EXPECT_EQ(row.errorCode, 0);
    EXPECT_EQ(PathFromWide(row.outputPath.get()), output);
  }
  static void ExpectIdle(const CImage2PDFFileItem& row) {
    EXPECT_EQ(row.state, kRowIdle);
    EXPECT_EQ(row.phase, kPhaseIdle);
    EXPECT_EQ(row.errorCode, 0);
    EXPECT_EQ(row.errorText.get(), L"");
    EXPECT_EQ(row.outputPath.get(), L"");
    EXPECT_EQ(row.progress, 0.0);
  }

  qxtest::TempDir src{"i2p-src"};
  qxtest::TempDir out{"i2p-out"};
};

TEST_F(Image2PdfMissionTest, OnePdfPerImageBesideItsSourceAndTheSourcesUnchanged) {
  const auto images = ThreeImages();
  std::vector<std::string> before;
  for (const auto& p : images) before.push_back(qxtest::ReadFile(p));
  const double sizes[3][2] = {{800, 600}, {1200, 400}, {500, 1000}};
  for (size_t i = 0; i < images.size(); ++i) {
    RowPtr row = MakeRow(images[i]);
    CImage2PDFMission mission(row.get(), Settings(0, {}, 0, 0, 0));
    EXPECT_EQ(mission.Run(), 0);
    const fs::path pdf = images[i].parent_path() / (images[i].stem().string() + ".pdf");
    ExpectDone(*row, pdf);
    const auto pages = PdfPages(pdf);
    ASSERT_EQ(pages.size(), 1u);
    i2pfx::ExpectProportions(pages[0], sizes[i][0], sizes[i][1]);
  }
  for (size_t i = 0; i < images.size(); ++i) EXPECT_EQ(qxtest::ReadFile(images[i]), before[i]);
}

TEST_F(Image2PdfMissionTest, OutputNamesTakeTheNextFreeNumber) {
  // photo.jpg and photo.png in one folder.
  RowPtr jpg = MakeRow(qxtest::MakePhoto(src / "photo.jpg", 40, 30, 1));
  RowPtr png = MakeRow(qxtest::MakePhoto(src / "photo.png", 40, 30, 2, "PNG"));
  CImage2PDFMission(jpg.get(), Settings(0, {}, 0, 0, 0)).Run();
  CImage2PDFMission(png.get(), Settings(0, {}, 0, 0, 0)).Run();
  ExpectDone(*jpg, src / "photo.pdf");
  ExpectDone(*png, src / "photo(1).pdf");

  // a.jpg, b.png, c.gif merged, twice.
  RowList list;
  for (const auto& p : ThreeImages()) list.Add(MakeRow(p));
  for (const char* name : {"a_Merge.pdf", "a_Merge(1).pdf"}) {
    CImage2PDFMission merge(list.Rows()[0], Settings(0, {}, 0, 0, 1, list.Table()));
    merge.Run();
    for (CImage2PDFFileItem* row : list.Rows()) ExpectDone(*row, src / name);
    EXPECT_EQ(PdfPages(src / name).size(), 3u);
  }
}

TEST_F(Image2PdfMissionTest, AMergeHasThePagesInListOrderAndUniformWidthMakesThemEquallyWide) {
  RowList list;
  for (const auto& p : ThreeImages()) list.Add(MakeRow(p));
  list.MoveToFront(2);  // c.gif, a.jpg, b.png
  CImage2PDFMission merge(list.Rows()[0], Settings(1, out.path(), 0, 1, 1, list.Table()));
  EXPECT_EQ(merge.Run(), 0);
  const fs::path pdf = out / "c_Merge.pdf";
  for (CImage2PDFFileItem* row : list.Rows()) ExpectDone(*row, pdf);
  const auto pages = PdfPages(pdf);
  ASSERT_EQ(pages.size(), 3u);
  // All 1200 pixels wide: 500x1000 -> 1200x2400, 800x600 -> 1200x900, 1200x400 stays.
  for (const auto& page : pages) EXPECT_NEAR(page.width, pages[0].width, 1e-6);
  i2pfx::ExpectProportions(pages[0], 1200, 2400);
  i2pfx::ExpectProportions(pages[1], 1200, 900);
  i2pfx::ExpectProportions(pages[2], 1200, 400);
}

TEST_F(Image2PdfMissionTest, TheProductSubFolderIsMadeInTheChosenFolder) {
  DoneCreatDir on(true);
  RowPtr row = MakeRow(qxtest::MakePhoto(src / "scan.png", 50, 70, 1, "PNG"));
  const fs::path chosen = out / "new" / "folder";
  CImage2PDFMission mission(row.get(), Settings(1, chosen, 1, 0, 0));
  EXPECT_EQ(mission.Run(), 0);
  ExpectDone(*row, chosen / "Tamblevort PDF File Compressor" / "scan.pdf");
  EXPECT_EQ(PdfPages(chosen / "Tamblevort PDF File Compressor" / "scan.pdf").size(), 1u);
}

TEST_F(Image2PdfMissionTest, AnOutputFolderThatCannotBeMadeFailsTheRowAtOnce) {
  StandInScript script("open(os.path.join(os.path.dirname(sys.argv[0]), 'started'), 'w').close()\n");
  RowList list;
  for (const auto& p : ThreeImages()) list.Add(MakeRow(p));
  for (const int single : {0, 1}) {
    CImage2PDFMission mission(list.Rows()[0], Settings(1, "/proc/no/such/folder", 0, 0, single, list.Table()));
    EXPECT_EQ(mission.Run(), -22);
    const CImage2PDFFileItem& row = *list.Rows()[0];
    EXPECT_EQ(row.state, kRowFailed);
    EXPECT_EQ(row.phase, kPhaseFinished);
    EXPECT_EQ(row.errorCode, -3);
    EXPECT_EQ(row.errorText.get(), L"输出路径错误");
    // Only the mission's own row is marked.
    EXPECT_EQ(list.Rows()[1]->state, kRowIdle);
  }
  EXPECT_FALSE(fs::exists(script.dir() / "started"));
  EXPECT_EQ(EntriesOf(src.path()), (std::vector<std::string>{"a.jpg", "b.png", "c.gif"}));
}

TEST_F(Image2PdfMissionTest, AFailingMergeFailsEveryRowAndLeavesNoPdf) {
  StandInScript script("open(sys.argv[3], 'wb').write(b'%PDF-1.4 partial')\nsys.exit(3)\n");
  RowList list;
  for (const auto& p : ThreeImages()) list.Add(MakeRow(p));
  CImage2PDFMission merge(list.Rows()[0], Settings(1, out.path(), 0, 0, 1, list.Table()));
  EXPECT_EQ(merge.Run(), 0);
  for (CImage2PDFFileItem* row : list.Rows()) {
    EXPECT_EQ(row->state, kRowFailed);
    EXPECT_EQ(row->phase, kPhaseFinished);
    EXPECT_EQ(row->errorCode, -1);  // whatever the script's code
    EXPECT_EQ(row->errorText.get(), L"转换进程错误");
    EXPECT_EQ(row->outputPath.get(), L"");
  }
  EXPECT_EQ(EntriesOf(out.path()), std::vector<std::string>{});
  // A single row keeps the script's own code.
  CImage2PDFMission single(list.Rows()[1], Settings(1, out.path(), 0, 0, 0));
  single.Run();
  EXPECT_EQ(list.Rows()[1]->errorCode, 3);
  EXPECT_EQ(EntriesOf(out.path()), std::vector<std::string>{});
}

TEST_F(Image2PdfMissionTest, ALineFeedInASourceNameStillGivesItsPdf) {
  RowPtr row = MakeRow(qxtest::MakePhoto(src / "two\nlines.jpg", 60, 40));
  CImage2PDFMission mission(row.get(), Settings(0, {}, 0, 0, 0));
  mission.Run();
  ExpectDone(*row, src / "two\nlines.pdf");
  const auto pages = PdfPages(src / "two\nlines.pdf");
  ASSERT_EQ(pages.size(), 1u);
  i2pfx::ExpectProportions(pages[0], 60, 40);
}

TEST_F(Image2PdfMissionTest, ACancelBeforeOrDuringTheJobLeavesTheRowsIdleAndNothingWritten) {
  RowList list;
  for (const auto& p : ThreeImages()) list.Add(MakeRow(p));
  // Before the run: nothing starts.
  {
    CImage2PDFMission mission(list.Rows()[0], Settings(1, out.path(), 0, 0, 1, list.Table()));
    EXPECT_TRUE(mission.Cancel());
    EXPECT_EQ(list.Rows()[0]->errorText.get(), L"用户停止");
    EXPECT_EQ(mission.Run(), 0);
    for (CImage2PDFFileItem* row : list.Rows()) ExpectIdle(*row);
  }
  // While the script runs.
  StandInScript script(
      "open(os.path.join(os.path.dirname(sys.argv[0]), 'started'), 'w').close()\n"
      "open(sys.argv[3], 'wb').write(b'%PDF-1.4')\ntime.sleep(600)\n");
  CImage2PDFMission mission(list.Rows()[0], Settings(1, out.path(), 0, 0, 1, list.Table()));
  auto run = std::async(std::launch::async, [&] { return mission.Run(); });
  ASSERT_TRUE(script.WaitStarted());
  mission.Cancel();
  ASSERT_EQ(run.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  for (CImage2PDFFileItem* row : list.Rows()) ExpectIdle(*row);
  EXPECT_EQ(EntriesOf(out.path()), std::vector<std::string>{});
}

TEST_F(Image2PdfMissionTest, ACancelAfterTheJobChangesNothing) {
  RowPtr row = MakeRow(qxtest::MakePhoto(src / "done.jpg", 40, 30));
  CImage2PDFMission mission(row.get(), Settings(0, {}, 0, 0, 0));
  mission.Run();
  mission.Cancel();
  ExpectDone(*row, src / "done.pdf");
  EXPECT_TRUE(fs::exists(src / "done.pdf"));
}

// The list changes under a running merge: rows moved to the front, removed, the list cleared.
// The job keeps the rows it started with; a removed row lives until the mission lets it go.
TEST_F(Image2PdfMissionTest, RowsMovedOrRemovedDuringAMergeChangeNothingInTheJob) {
  RowList list;
  std::vector<fs::path> images;
  for (int i = 0; i < 5; ++i)
    images.push_back(qxtest::MakePhoto(src / ("p" + std::to_string(i) + ".jpg"), 200 + 40 * i, 150, 10 + i));
  for (const auto& p : images) list.Add(MakeRow(p));
  std::vector<CImage2PDFFileItem*> rows = list.Rows();
  auto* mission = new CImage2PDFMission(rows[0], Settings(1, out.path(), 0, 0, 1, list.Table()));
  auto run = std::async(std::launch::async, [&] { return mission->Run(); });
  // Once the job has started on the first image, the list is shuffled and emptied.
  for (int i = 0; i < 3000 && rows[0]->progress.load() <= 0.0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  list.MoveToFront(4);
  list.RemoveAt(2);
  list.Add(MakeRow(qxtest::MakePhoto(src / "late.jpg", 90, 90, 99)));
  list.Clear();  // every row released; the job's rows live on, held
  ASSERT_EQ(run.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(run.get(), 0);
  const auto pages = PdfPages(out / "p0_Merge.pdf");
  ASSERT_EQ(pages.size(), 5u);
  for (int i = 0; i < 5; ++i) i2pfx::ExpectProportions(pages[static_cast<size_t>(i)], 200 + 40 * i, 150);
  delete mission;  // the last holder: the rows go now
}

// ---- controller

// A stand-in script whose job starts (it leaves "started" beside itself) and runs until stopped.
constexpr const char* kStartsThenRunsOn =
    "open(os.path.join(os.path.dirname(sys.argv[0]), 'started'), 'w').close()\n"
    "time.sleep(600)\n";

class Image2PdfControllerTest : public Image2PdfMissionTest {
 protected:
  // Starts a row whose job runs on and a row queued behind it; returns once the job started.
  void StartRunningAndQueued(StandInScript& script, RowPtr& running, RowPtr& queued) {
    running = MakeRow(qxtest::MakePhoto(src / "running.jpg", 40, 30, 1));
    queued = MakeRow(qxtest::MakePhoto(src / "queued.jpg", 40, 30, 2));
    ASSERT_TRUE(controller.StartAll({running.get(), queued.get()}));
    ASSERT_TRUE(script.WaitStarted());
  }
  void WaitIdle() {
    for (int i = 0; i < 6000 && controller.Manager().GetRunningCount() != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(controller.Manager().GetRunningCount(), 0);
  }
  CImage2PDFController controller;
};

TEST_F(Image2PdfControllerTest, StartAllMergingQueuesTheFirstRowForTheWholeList) {
  RowList list;
  for (const auto& p : ThreeImages()) list.Add(MakeRow(p));
  controller.Settings().isoutputsinglepdf = 1;
  controller.Settings().rowTable = list.Table();
  EXPECT_FALSE(controller.StartAll({}));
  ASSERT_TRUE(controller.StartAll(list.Rows()));
  WaitIdle();
  for (CImage2PDFFileItem* row : list.Rows()) ExpectDone(*row, src / "a_Merge.pdf");
  EXPECT_EQ(list.Rows()[0]->resultKind, kResultSucceeded);
  EXPECT_EQ(list.Rows()[1]->resultKind, kResultQueued);  // no mission of its own
  EXPECT_EQ(PdfPages(src / "a_Merge.pdf").size(), 3u);

  // Merging off: a PDF per row.
  controller.Settings().isoutputsinglepdf = 0;
  ASSERT_TRUE(controller.StartAll(list.Rows()));
  WaitIdle();
  for (const char* name : {"a.pdf", "b.pdf", "c.pdf"}) EXPECT_EQ(PdfPages(src / name).size(), 1u) << name;
}

TEST_F(Image2PdfControllerTest, StopAQueuedARunningAndADoneRow) {
  StandInScript script(kStartsThenRunsOn);
  RowPtr running, queued;
  ASSERT_NO_FATAL_FAILURE(StartRunningAndQueued(script, running, queued));
  EXPECT_EQ(queued->phase, kPhaseActive);
  // The whole list as one PDF cannot start while a job runs: refused, nothing changed.
  controller.Settings().isoutputsinglepdf = 1;
  EXPECT_FALSE(controller.StartAll({running.get(), queued.get()}));
  controller.Settings().isoutputsinglepdf = 0;
  EXPECT_EQ(running->state, kRowRunning);
  EXPECT_TRUE(controller.Manager().HasQueued());
  controller.StartOrCancel(queued.get(), queued->phase);  // dropped from the queue
  ExpectIdle(*queued);
  controller.StartOrCancel(running.get(), running->phase);
  WaitIdle();
  ExpectIdle(*running);
  EXPECT_EQ(running->resultKind, kResultCancelled);
  EXPECT_EQ(EntriesOf(src.path()), (std::vector<std::string>{"queued.jpg", "running.jpg"}));

  // A done row: stopping it changes nothing.
  SetImage2PdfRuntimeForTest(i2pfx::ProgramPython(), i2pfx::ProgramScripts());
  controller.StartOrCancel(queued.get(), queued->phase);
  WaitIdle();
  ExpectDone(*queued, src / "queued.pdf");
  controller.Manager().CancelMission(queued.get());
  ExpectDone(*queued, src / "queued.pdf");
}


// A queued row the list has let go of lives on in its mission only: stopping everything resets
// the row before the mission (and with it the row) goes (run under AddressSanitizer too).
TEST_F(Image2PdfControllerTest, StopAllResetsAQueuedRowTheListLetGoBeforeItGoes) {
  StandInScript script(kStartsThenRunsOn);
  RowPtr running, queued;
  ASSERT_NO_FATAL_FAILURE(StartRunningAndQueued(script, running, queued));
  queued.reset();  // released by the list; its queued mission holds it
  controller.Manager().CancelAll();
  WaitIdle();
  ExpectIdle(*running);
  EXPECT_EQ(running->resultKind, kResultCancelled);
}

// A controller destroyed while its worker runs a job: the job is cancelled, the worker ends the
// batch of outputs on its last turn and the controller's batch is still there for it (run under
// AddressSanitizer too: the batch is ended once, never after it went).
TEST_F(Image2PdfMissionTest, AControllerDestroyedWhileItsJobRunsEndsItsBatchOnce) {
  StandInScript script(kStartsThenRunsOn);
  RowPtr row = MakeRow(qxtest::MakePhoto(src / "row.jpg", 40, 30, 1));
  auto controller = std::make_unique<CImage2PDFController>();
  {
    DoneCreatDir productFolder(true);
    ASSERT_TRUE(controller->StartAll({row.get()}));
    ASSERT_TRUE(script.WaitStarted());
    controller.reset();
  }
  ExpectIdle(*row);
  EXPECT_EQ(row->resultKind, kResultCancelled);
  // The product sub-folder the batch made and left empty went with the batch's end.
  EXPECT_EQ(EntriesOf(src.path()), std::vector<std::string>{"row.jpg"});
}

}  // namespace
