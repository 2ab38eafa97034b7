// The controller over the real mission manager and real jobs: resets and queuing, the output
// folder check and its answers, stopping a queued and a running row, and a small batch.
#include "modules/pdf_compress/pdf_compress_controller.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>

#include "app/output_dir.h"
#include "platform/win32/message.h"
#include "platform/win32/window.h"
#include "tests/modules/pdf_compress/pdf_module_fixture.h"
#include "tests/support/message_pump.h"
#include "tests/support/output_checks.h"
#include "tests/support/proc_window.h"

namespace {

namespace fs = std::filesystem;
using pdffx::Wide;
using pdfmod::MakeRow;
using pdfmod::RowPtr;

// One mebibyte, for the free-space figures handed to the fake drives.
constexpr ULONGLONG MiB = 1024ull * 1024;

// The main window: records 1045 and 1232.
class MainWindow : public qxtest::ProcWindow {
 public:
  MainWindow() : ProcWindow(L"PdfControllerTestMain") {}
  // UM_ROW_FINISHED with lp 1 marks the end of a batch. Otherwise wp carries the finished row, and
  // its file name and result kind are recorded.
  LRESULT WindowProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg == UM_ROW_FINISHED) {
      if (lp == 1) events.push_back(L"batch end");
      else {
        auto* row = reinterpret_cast<CPDFFileItem*>(wp);
        events.push_back(row->fileName + L" kind " + std::to_wstring(row->resultKind.load()));
      }
      return 0;
    }
    if (msg == UM_OUTPUT_CHANGED) {
      // The wparam of UM_OUTPUT_CHANGED is recorded, so a test can see the sub-folder flag it
      // carries.
      events.push_back(L"output changed " + std::to_wstring(wp));
      return 0;
    }
    return DefWindowProcW(h, msg, wp, lp);
  }
  // Messages are dispatched until done holds or the timeout passes, 30 seconds by default.
  bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 30000) {
    return qxtest::DispatchUntil(done, timeoutMs);
  }
  // A batch has ended once the last recorded event is the batch end.
  bool PumpUntilBatchEnd() { return PumpUntil([&] { return !events.empty() && events.back() == L"batch end"; }); }
  // Dispatches every message already queued and returns without waiting.
  void Drain() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  }

  std::vector<std::wstring> events;
};

// Sets the global doneCreatDir flag for a scope. The destructor sets it to false, not to its
// earlier value, so one test's setting never leaks into the next.
struct DoneCreatDir {
  explicit DoneCreatDir(bool on) { GlobalSetting::Instance().doneCreatDir = on; }
  ~DoneCreatDir() { GlobalSetting::Instance().doneCreatDir = false; }
};

class PdfControllerTest : public ::testing::Test {
 protected:
  PdfControllerTest() {
    prompts_.lowSpaceAnswer = 1;  // a recommended folder is taken
    // Folder checks go through scripted prompts and fake drives, so they answer from the test's
    // tables.
    controller_.SetOutputChecks(&prompts_, &drives_);
    // With outputType 0 the output goes beside the source, so no folder check runs.
    controller_.Settings().outputType = 0;
  }
  // A row the worker does not take yet (its file information is "not loaded").
  RowPtr HeldBackRow(const fs::path& p) {
    RowPtr row = MakeRow(p);
    // The flag is cleared under the row's mutex, which the worker also takes to read it.
    std::lock_guard<std::mutex> lock(row->mutex);
    row->loaded = false;
    return row;
  }

  pdffx::FixtureDir dir_;
  MainWindow main_;
  qxtest::ScriptedPrompts prompts_;
  qxtest::FakeDrives drives_;
  // Declared last, the controller is built after the window whose hwnd it is given and is
  // destroyed before it.
  CPDFCompressController controller_{main_.hwnd};
};

TEST_F(PdfControllerTest, StartAllResetsAndQueuesEveryRowDoneOrNot) {
  // An empty list starts nothing and returns false.
  EXPECT_FALSE(controller_.StartAll({}));
  // The rows are held back so that no job changes them while their reset state is checked.
  RowPtr a = HeldBackRow(dir_ / "a.pdf"), b = HeldBackRow(dir_ / "b.pdf"), c = HeldBackRow(dir_ / "c.pdf");
  b->state = kRowDone;
  b->phase = kPhaseFinished;
  b->progress = 100.0;
  b->resultSizeText = L"1.0 KB";
  b->resultKind = kResultSucceeded;
  c->state = kRowFailed;
  c->SetError(-3, L"输出路径错误");

  ASSERT_TRUE(controller_.StartAll({a.get(), b.get(), c.get()}));
  for (CPDFFileItem* row : {a.get(), b.get(), c.get()}) {
    EXPECT_EQ(row->state, kRowRunning);
    EXPECT_EQ(row->phase, kPhaseActive);
    EXPECT_EQ(row->progress, 0.0);
    EXPECT_EQ(row->resultSizeText.get(), L"--");
    EXPECT_EQ(row->resultKind, kResultQueued);
    EXPECT_EQ(row->errorCode, 0);
    EXPECT_EQ(row->errorText.get(), L"");
  }
  // Three rows are queued, yet the manager counts one running mission.
  EXPECT_EQ(controller_.Manager().GetRunningCount(), 1);
  EXPECT_TRUE(drives_.space.empty() && prompts_.asked.empty());  // outputType 0: no folder check

  // Stopping a queued row drops its mission and leaves it idle.
  controller_.StartOrCancel(b.get(), kPhaseActive);
  EXPECT_EQ(b->state, kRowIdle);
  EXPECT_EQ(b->phase, kPhaseIdle);
  // CancelAll ends the batch, so the batch-end message is posted and the pump can stop.
  controller_.Manager().CancelAll();
  ASSERT_TRUE(main_.PumpUntilBatchEnd());
  EXPECT_EQ(main_.events, std::vector<std::wstring>{L"batch end"});  // nothing ever ran
}

TEST_F(PdfControllerTest, TheChosenFolderIsCheckedOnceAndAReplacementIsAdopted) {
  DoneCreatDir on(true);
  const fs::path chosen = dir_ / "chosen", other = dir_ / "other";
  fs::create_directories(chosen);
  fs::create_directories(other);
  controller_.Settings().outputType = 1;
  // The folder setting carries a trailing slash, and the test compares against that exact form.
  controller_.Settings().outputdir = Wide(chosen) + L"/";
  RowPtr row = HeldBackRow(dir_ / "a.pdf");

  // Room enough (600 MiB: what a PDF batch needs, though not a video batch): the setting stays,
  // nobody is asked, nothing is posted.
  drives_.space = {{Wide(dir_.path()), 600 * MiB}};
  ASSERT_TRUE(controller_.StartAll({row.get()}));
  controller_.Manager().CancelAll();
  ASSERT_TRUE(main_.PumpUntilBatchEnd());
  EXPECT_EQ(controller_.Settings().outputdir, Wide(chosen) + L"/");
  EXPECT_TRUE(prompts_.asked.empty());
  main_.events.clear();

  // Short of space: the user switches to the recommended folder, which becomes the setting
  // (without the product's sub-folder) and is announced with the sub-folder flag.
  drives_.space = {{Wide(chosen), 10 * MiB}, {Wide(other), 900 * MiB}};
  drives_.drives = {Wide(other) + L"/"};
  ASSERT_TRUE(controller_.StartAll({row.get()}));
  controller_.Manager().CancelAll();
  ASSERT_TRUE(main_.PumpUntilBatchEnd());
  // The new setting is the bare folder with its slash, not the product sub-folder inside it.
  EXPECT_EQ(controller_.Settings().outputdir, Wide(other) + L"/");
  // The output-changed message with flag 1 is posted before the batch ends.
  EXPECT_EQ(main_.events, (std::vector<std::wstring>{L"output changed 1", L"batch end"}));
}

TEST_F(PdfControllerTest, AnUnwritableFolderIsRefusedBeforeAnythingIsQueued) {
  // A plain file stands where the output folder's parent should be, so the folder below it cannot
  // be made.
  const fs::path blocker = dir_.Write("a file", "not a folder");
  controller_.Settings().outputType = 1;
  controller_.Settings().outputdir = Wide(blocker / "out") + L"/";
  drives_.space = {{Wide(dir_.path()), 500 * MiB}};
  RowPtr row = MakeRow(dir_.TextPdf("text.pdf", 1));
  row->state = kRowDone;
  row->phase = kPhaseFinished;

  EXPECT_FALSE(controller_.StartAll({row.get()}));
  // StartOrCancel on a finished row restarts it, so it runs the same folder check and is refused
  // too; each refusal asks once, hence two identical prompts.
  EXPECT_FALSE(controller_.StartOrCancel(row.get(), kPhaseFinished));
  EXPECT_EQ(prompts_.asked, (std::vector<std::wstring>(2, L"cannot write " + Wide(blocker / "out"))));
  EXPECT_EQ(row->state, kRowDone);  // untouched
  EXPECT_EQ(controller_.Manager().GetRunningCount(), 0);
  // Neither an output folder nor any output was created.
  EXPECT_EQ(pdfmod::FilesIn(dir_.path()), (std::vector<std::string>{"a file", "text.pdf"}));
}

TEST_F(PdfControllerTest, ABatchReportsEveryRowThenItsEnd) {
  RowPtr good = MakeRow(dir_.ImagePdf("photos.pdf", 1)), bad = MakeRow(dir_.Write("letter.pdf", "not a PDF"));
  ASSERT_TRUE(controller_.StartAll({good.get(), bad.get()}));
  ASSERT_TRUE(main_.PumpUntilBatchEnd());
  // Rows report in queue order: kind 0 for the compressed file, kind 1 for the failed one, then
  // the batch end.
  EXPECT_EQ(main_.events, (std::vector<std::wstring>{L"photos.pdf kind 0", L"letter.pdf kind 1", L"batch end"}));
  EXPECT_EQ(good->state, kRowDone);
  // The output beside its source gets "(1)" before the extension.
  EXPECT_TRUE(fs::exists(dir_ / "photos(1).pdf"));
  EXPECT_EQ(bad->state, kRowFailed);
  EXPECT_EQ(bad->errorText.get(), L"业务失败");
}

TEST_F(PdfControllerTest, StoppingARunningRowCancelsItsJob) {
  // Three thousand blank pages make a job long enough to be stopped midway.
  RowPtr row = MakeRow(dir_.Write("long.pdf", pdffx::BlankPagesPdf(3000)));
  // A row in the idle phase is started by StartOrCancel.
  controller_.StartOrCancel(row.get(), kPhaseIdle);
  ASSERT_TRUE(main_.PumpUntil([&] { return row->progress > 0.0; }));
  // Passing the row's current, active phase makes the same call stop the row.
  controller_.StartOrCancel(row.get(), row->phase);
  EXPECT_EQ(row->phase, kPhaseActive);  // busy until the job has ended
  ASSERT_TRUE(main_.PumpUntilBatchEnd());
  // A stopped row reports kind 2.
  EXPECT_EQ(main_.events, (std::vector<std::wstring>{L"long.pdf kind 2", L"batch end"}));
  EXPECT_EQ(row->state, kRowIdle);
  EXPECT_EQ(row->phase, kPhaseIdle);
  // Only the source remains: no output and no work file.
  EXPECT_EQ(pdfmod::FilesIn(dir_.path()), std::vector<std::string>{"long.pdf"});
}

}  // namespace
