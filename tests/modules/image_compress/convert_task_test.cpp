/*
 * Checks CConvertTask, which converts one image beside its source or into an output folder, picks
 * an output name no other file or concurrent task holds, and sends one heap-allocated
 * CImgTaskResult to its owner window. ResultSink plays that owner: it takes and frees each record
 * sent with WM_IMG_TASK_RESULT and logs it with the pool's WM_TASKPOOL_NO_RUNNING idle notice in
 * arrival order. Tasks from MakeTask run directly or on a qxtest::LimitedPool posting to the same
 * window, and the tests pump this thread's queue until results or the idle notice arrive.
 * Cancelling queued or running tasks and stopping the pool still give one result per task; a
 * destroyed owner receives none.
 */
#include "modules/image_compress/convert_task.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "modules/image_compress/img_task_result.h"
#include "platform/win32/message.h"
#include "platform/win32/window.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/limited_pool.h"
#include "tests/support/proc_window.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using qxtest::TempDir;

namespace {

std::wstring Wide(const fs::path& p) { return qxtest::WidePath(p); }
fs::path Path(const std::wstring& w) { return qxtest::PathFromWide(w); }

// The owner window: collects every result record (and frees it, as the page does) and the
// idle notices of the pool, in arrival order.
class ResultSink : public qxtest::ProcWindow {
 public:
  ResultSink() : ProcWindow(L"ImgResultSink") {}

  LRESULT WindowProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg == WM_IMG_TASK_RESULT) {
      // wParam carries a record the task allocated for this window; wrapping it frees it after the
      // copy, and returning 1 tells the sender it was taken.
      std::unique_ptr<CImgTaskResult> r(reinterpret_cast<CImgTaskResult*>(wp));
      results.push_back(*r);
      events.push_back("result");
      return 1;
    }
    if (msg == WM_TASKPOOL_NO_RUNNING) {
      events.push_back("idle");
      // lParam of the idle notice identifies the pool that went idle, later compared with the
      // pool's address.
      idleFrom = lp;
      return 0;
    }
    return DefWindowProcW(h, msg, wp, lp);
  }

  // Pumps until the predicate holds; false after ten seconds.
  bool PumpUntil(const std::function<bool()>& done) {
    // Each round drains every queued message of this thread, not just the sink's, then checks the
    // predicate, sleeping 1 ms between rounds.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      if (done()) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  void PumpFor(std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    // The predicate is pure time, so the result is ignored; spans must stay under the ten-second
    // limit.
    PumpUntil([&] { return std::chrono::steady_clock::now() > end; });
  }
  int Count(const std::string& event) const { return static_cast<int>(std::count(events.begin(), events.end(), event)); }
  int ResultsFor(const std::wstring& input) const {
    return static_cast<int>(std::count_if(results.begin(), results.end(), [&](const auto& r) { return r.inputPath == input; }));
  }
  const CImgTaskResult* ResultOf(const std::wstring& input) const {
    for (const auto& r : results)
      if (r.inputPath == input) return &r;
    return nullptr;
  }

  std::vector<CImgTaskResult> results;
  std::vector<std::string> events;
  LPARAM idleFrom = 0;
};

// Defaults: JPG at quality 35, output mode 1 (beside the source, as the output path cases show),
// no sub-folder, and a fresh progress counter at 0 that tests can poll.
std::shared_ptr<CConvertTask> MakeTask(const fs::path& in, HWND owner, const wchar_t* format = L"JPG") {
  auto task = std::make_shared<CConvertTask>();
  task->inputPath = Wide(in);
  task->ownerWindow = owner;
  task->options.formatText = format;
  task->options.quality = 35;
  task->options.outputMode = 1;
  task->options.subFolder = false;
  task->progress = std::make_shared<std::atomic<std::int32_t>>(0);
  return task;
}

// Pool key for a task; AddTask, CancelTask and Contains all take this same string.
std::wstring Key(const fs::path& p) { return L"convert|" + Wide(p); }

// umask can only be read by setting it, so it is set to 0 and at once restored to the old mask,
// which is returned.
mode_t CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

}  // namespace

TEST(CConvertTask, OutputPaths) {
  TempDir dir;
  // Brackets and %d have meaning in ImageMagick file names, and the CJK part needs wide-path
  // handling, so outputs from this folder show names pass through literally.
  const fs::path pics = dir / "pics [1] %d 图片";
  // Only the last extension is replaced and lowercased: a.b.JPG keeps "a.b" and becomes a.b.jpg,
  // or a.b.png for PNG24.
  const auto src = qxtest::MakePhoto(pics / "a.b.JPG", 16, 16);
  const std::wstring product = L"/Tamblevort PDF File Compressor/";
  struct Case {
    const char* name;
    int mode;
    bool sub;
    const wchar_t* format;
    std::wstring folder, expected;
  } cases[] = {
      {"beside, sub-folder", 1, true, L"JPG", L"", Wide(pics) + product + L"a.b.jpg"},
      {"beside, PNG24", 1, false, L"PNG24", L"", Wide(pics) + L"/a.b.png"},
      {"folder", 2, true, L"JPG", Wide(dir / "out"), Wide(dir / "out") + product + L"a.b.jpg"},
      // The same folder again: the name the case before took is taken.
      {"folder with slash", 2, true, L"JPG", Wide(dir / "out") + L"/", Wide(dir / "out") + product + L"a.b_0.jpg"},
      {"folder, no sub-folder", 2, false, L"WEBP", Wide(dir / "flat"), Wide(dir / "flat") + L"/a.b.webp"},
  };
  ::chmod(src.c_str(), 0640);
  ResultSink sink;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto task = MakeTask(src, sink.hwnd, c.format);
    task->options.outputMode = c.mode;
    task->options.subFolder = c.sub;
    task->options.outputFolder = c.folder;
    task->Run();
    ASSERT_EQ(sink.results.size(), 1u);
    // Copied before clearing, so each case sees exactly its own result.
    const CImgTaskResult r = sink.results.back();
    sink.results.clear();
    EXPECT_EQ(r.state, kImgConvertSucceeded);
    EXPECT_EQ(r.outputPath, c.expected);
    EXPECT_EQ(task->outputPath, c.expected);
    struct stat st {};
    ASSERT_EQ(::stat(Path(r.outputPath).c_str(), &st), 0);
    // The output gets the source's 0640 less the process umask; with umask 077, for example, 0640
    // & ~077 gives 0600.
    EXPECT_EQ(st.st_mode & 0777, 0640u & ~CurrentUmask()) << "the source's permissions";
  }
  // Nothing but outputs: no work file, nothing left of the library's scratch files.
  for (const auto& e : fs::recursive_directory_iterator(dir.path()))
    EXPECT_NE(e.path().filename().string().front(), '.') << e.path();

  // Converted to JPG beside itself, a.b.jpg finds its own name taken: a.b_0.jpg, source intact.
  const auto same = qxtest::MakePhoto(dir / "same" / "a.b.jpg", 64, 48);
  const std::string before = qxtest::ReadFile(same);
  // Mode 1 puts the output beside the source, where the source itself holds a.b.jpg.
  MakeTask(same, sink.hwnd)->Run();
  ASSERT_EQ(sink.results.size(), 1u);
  EXPECT_EQ(sink.results[0].state, kImgConvertSucceeded);
  EXPECT_EQ(sink.results[0].outputPath, Wide(dir / "same" / "a.b_0.jpg"));
  EXPECT_EQ(qxtest::ReadFile(same), before);
  // Width 64 shows the new file is a converted copy of this 64 by 48 photo.
  EXPECT_EQ(qxtest::LoadImage(dir / "same" / "a.b_0.jpg").columns(), 64u);
}

TEST(CConvertTask, PoolGivesOneResultPerImageThenOneIdle) {
  TempDir dir;
  // Names with spaces, brackets, %d and CJK, several formats, an animated GIF and an alpha PNG sit
  // beside a zero-byte file and a text file; only those last two must fail.
  const std::vector<fs::path> inputs = {
      qxtest::MakePhoto(dir / "in" / "with space.jpg", 320, 240, 1),
      qxtest::MakePhoto(dir / "in" / "photo[1].jpg", 320, 240, 2),
      qxtest::MakePhoto(dir / "in" / "frame%d.png", 320, 240, 3, "PNG"),
      qxtest::MakePhoto(dir / "in" / "照片.bmp", 320, 240, 4, "BMP"),
      qxtest::MakeAnimatedGif(dir / "in" / "anim.gif", 3, 40),
      qxtest::MakeAlphaPng(dir / "in" / "alpha.png"),
      dir.Write("in/zero.jpg", ""),
      dir.Write("in/text.png", "words, not pixels"),
  };
  ResultSink sink;
  // Three workers for eight tasks, so tasks queue and finish out of order.
  qxtest::LimitedPool pool(3, sink.hwnd);
  for (const auto& in : inputs) {
    auto task = MakeTask(in, sink.hwnd);
    task->options.outputMode = 2;
    task->options.outputFolder = Wide(dir / "out");
    pool.AddTask(Key(in), task);
  }
  ASSERT_TRUE(sink.PumpUntil([&] { return sink.Count("idle") > 0; }));
  // Pumping 50 ms past the idle notice would catch a late result or a second notice.
  sink.PumpFor(std::chrono::milliseconds(50));  // nothing may follow the idle notice

  EXPECT_EQ(sink.Count("result"), static_cast<int>(inputs.size()));
  EXPECT_EQ(sink.Count("idle"), 1);
  EXPECT_EQ(sink.events.back(), "idle");
  // The notice carries the pool as a CTaskPool pointer, so the LimitedPool is cast to that base
  // before comparing.
  EXPECT_EQ(sink.idleFrom, reinterpret_cast<LPARAM>(static_cast<CTaskPool*>(&pool)));
  for (const auto& in : inputs) {
    SCOPED_TRACE(in.filename().string());
    ASSERT_EQ(sink.ResultsFor(Wide(in)), 1);
    const CImgTaskResult& r = *sink.ResultOf(Wide(in));
    const bool broken = in.filename() == "zero.jpg" || in.filename() == "text.png";
    EXPECT_EQ(r.cancelled, 0);
    EXPECT_EQ(r.state, broken ? kImgConvertFailed : kImgConvertSucceeded);
    EXPECT_EQ(r.errorText.empty(), !broken);
    // A failed task reports an empty output path, so the exists check below is false for both
    // broken inputs.
    EXPECT_EQ(r.outputPath.empty(), broken) << "a failure has no output";
    EXPECT_EQ(fs::exists(Path(r.outputPath)), !broken);
  }
  // Sources and outputs only: a failure leaves nothing in the folder, not even a work file.
  for (const auto& e : fs::directory_iterator(inputs[0].parent_path()))
    EXPECT_NE(e.path().filename().string().front(), '.') << e.path();
  // A finished task is dropped from the pool's list.
  EXPECT_FALSE(pool.Tasks().Contains(Key(inputs[0])));
}

// Twelve tasks with one base name run eight at a time into one folder without sub-folder; twelve
// distinct paths and exactly twelve files there show no two tasks share or overwrite a name.
TEST(CConvertTask, TasksWantingOneNameAtOnceEachGetTheirOwn) {
  TempDir dir;
  ResultSink sink;
  qxtest::LimitedPool pool(8, sink.hwnd);
  const int n = 12;
  for (int i = 0; i < n; ++i) {
    // Same base name, different folders, one output folder.
    const auto in = qxtest::MakePhoto(dir / ("src" + std::to_string(i)) / "same.jpg", 64, 48, static_cast<unsigned>(i));
    auto task = MakeTask(in, sink.hwnd);
    task->options.outputMode = 2;
    task->options.subFolder = false;
    task->options.outputFolder = Wide(dir / "out");
    pool.AddTask(Key(in), task);
  }
  ASSERT_TRUE(sink.PumpUntil([&] { return sink.Count("idle") > 0; }));
  std::set<std::wstring> outputs;
  for (const auto& r : sink.results) {
    EXPECT_EQ(r.state, kImgConvertSucceeded);
    outputs.insert(r.outputPath);
  }
  EXPECT_EQ(static_cast<int>(outputs.size()), n);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), n);
}

TEST(CConvertTask, CancelWhileQueuedAndWhileRunningEachGiveOneResult) {
  TempDir dir;
  // A 3001 by 2001 photo written as PNG keeps the pool's only worker busy while the other two
  // tasks wait.
  const auto slow = qxtest::MakePhoto(dir / "slow.jpg", 3001, 2001, 1);
  const auto queued = qxtest::MakePhoto(dir / "queued.jpg", 64, 48, 2);
  const auto last = qxtest::MakePhoto(dir / "last.jpg", 64, 48, 3);
  ResultSink sink;
  qxtest::LimitedPool pool(1, sink.hwnd);
  auto running = MakeTask(slow, sink.hwnd, L"PNG");
  pool.AddTask(Key(slow), running);
  pool.AddTask(Key(queued), MakeTask(queued, sink.hwnd));
  pool.AddTask(Key(last), MakeTask(last, sink.hwnd));
  // Progress above 0 means the slow task is running, no longer queued.
  ASSERT_TRUE(sink.PumpUntil([&] { return running->progress->load() > 0; }));

  // Queued: the cancel reports at once, on this thread; the task never runs.
  ASSERT_TRUE(pool.CancelTask(Key(queued)));
  // Counted without pumping: the queued task's result is in the sink by the time CancelTask
  // returns.
  ASSERT_EQ(sink.ResultsFor(Wide(queued)), 1);
  const CImgTaskResult* q = sink.ResultOf(Wide(queued));
  EXPECT_EQ(q->cancelled, 1);
  EXPECT_EQ(q->state, kImgConvertFailed);
  EXPECT_TRUE(q->outputPath.empty());

  // Running: the run reports, once, as cancelled, without an output.
  ASSERT_TRUE(pool.CancelTask(Key(slow)));
  // Cancel returns true again on a task already cancelled.
  EXPECT_TRUE(running->Cancel());  // a second cancel changes nothing
  ASSERT_TRUE(sink.PumpUntil([&] { return sink.Count("idle") > 0; }));
  sink.PumpFor(std::chrono::milliseconds(50));
  EXPECT_EQ(sink.ResultsFor(Wide(queued)), 1);
  ASSERT_EQ(sink.ResultsFor(Wide(slow)), 1);
  const CImgTaskResult* s = sink.ResultOf(Wide(slow));
  EXPECT_EQ(s->cancelled, 1);
  EXPECT_TRUE(s->outputPath.empty());
  // The third task is untouched by both cancels, still runs and succeeds, and the pool goes idle
  // once.
  ASSERT_EQ(sink.ResultsFor(Wide(last)), 1);
  EXPECT_EQ(sink.ResultOf(Wide(last))->state, kImgConvertSucceeded);
  EXPECT_EQ(sink.Count("idle"), 1);
  EXPECT_FALSE(fs::exists(dir / "queued.jpg.jpg"));
}

// Two hundred rounds race Run on a fresh thread against Cancel on this one; whichever wins, each
// round adds exactly one result, checked against the running total i + 1.
TEST(CConvertTask, RunAndCancelMeetingAtTheStartSendExactlyOneResult) {
  TempDir dir;
  const auto src = qxtest::MakePhoto(dir / "tiny.jpg", 8, 8);
  ResultSink sink;
  int cancelledReports = 0;
  for (int i = 0; i < 200; ++i) {
    auto task = MakeTask(src, sink.hwnd);
    task->options.outputMode = 2;
    task->options.outputFolder = Wide(dir / "out");
    std::atomic<bool> go{false}, done{false};
    std::thread worker([&] {
      // Busy-waits so Run and Cancel start as close together as possible.
      while (!go) {
      }
      task->Run();
      done = true;
    });
    go = true;
    task->Cancel();
    ASSERT_TRUE(sink.PumpUntil([&] { return done.load(); }));
    worker.join();
    ASSERT_EQ(sink.results.size(), static_cast<size_t>(i + 1)) << "iteration " << i;
    const CImgTaskResult& r = sink.results.back();
    // Whoever reported, a cancelled conversion leaves no file behind.
    if (r.cancelled) {
      EXPECT_FALSE(!r.outputPath.empty() && fs::exists(Path(r.outputPath)));
    }
    // Rounds reporting no output are counted and only recorded as a property, since either outcome
    // is allowed.
    cancelledReports += r.outputPath.empty() ? 1 : 0;
  }
  RecordProperty("reportedByCancel", cancelledReports);
}

TEST(CConvertTask, StopAllAndAGoneOwnerWindow) {
  TempDir dir;
  std::vector<fs::path> inputs;
  for (int i = 0; i < 6; ++i) inputs.push_back(qxtest::MakePhoto(dir / ("p" + std::to_string(i) + ".jpg"), 1200, 900, static_cast<unsigned>(i)));
  ResultSink sink;
  {
    qxtest::LimitedPool pool(2, sink.hwnd);
    for (const auto& in : inputs) pool.AddTask(Key(in), MakeTask(in, sink.hwnd, L"PNG"));
    // Waiting until a task is running makes StopAll meet both running and queued tasks.
    ASSERT_TRUE(sink.PumpUntil([&] { return pool.FindTaskByState(ITask::kRunning) != nullptr; }));
    pool.StopAll(false);
    ASSERT_TRUE(sink.PumpUntil([&] { return sink.Count("idle") > 0; }));
  }
  // After StopAll each of the six inputs still has exactly one result.
  for (const auto& in : inputs) EXPECT_EQ(sink.ResultsFor(Wide(in)), 1) << in.filename();

  // An owner that is gone: the task keeps (and frees) its record instead of sending it.
  ResultSink gone;
  DestroyWindow(gone.hwnd);
  auto task = MakeTask(inputs[0], gone.hwnd);
  // Run still returns true when the owner window is gone, and the destroyed sink receives nothing.
  EXPECT_TRUE(task->Run());
  EXPECT_TRUE(gone.results.empty());
}
