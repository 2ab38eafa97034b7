// The mission manager with scripted missions: order and the single worker, rows that are not
// ready, cancelling queued and running missions, exactly one final 1045, calls into the
// manager while the page handles 1045, the success rule, and the destructor.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "app/batch_result.h"
#include "app/mission_manager.h"
#include "platform/win32/message.h"
#include "platform/win32/window.h"
#include "tests/support/message_pump.h"
#include "tests/support/proc_window.h"

namespace {

// The row fields the manager and the missions read and write. state and phase are atomic because
// the worker writes them while the test thread checks them. Traced through the tests, state is 1
// once a mission is added and running, 2 when done, 3 when failed and 0 after a cancel.
struct TestRow {
  explicit TestRow(std::string n) : name(std::move(n)) {}
  std::string name;
  std::atomic<int32_t> state{0};
  std::atomic<int32_t> phase{0};
  // A progress of 50 and a size text of "1.0 MB" make the reset visible when a queued row is
  // cancelled: they become 0 and "--".
  double progress = 50;
  int32_t errorCode = 0;
  std::wstring errorText;
  // resultKind starts at 3, a value none of the traced outcomes (0, 1, 2) gives, so an untouched
  // row would show.
  int32_t resultKind = 3;
  std::mutex mutex;
  // Written under mutex by the test. While it is false the row waits and later rows run first.
  bool loaded = true;
  bool deleteOnRelease = true;
  std::wstring resultSizeText = L"1.0 MB";
};

// What every mission shares with the test: a log, and the rows whose missions may end.
struct Stage {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::string> log;
  std::set<std::string> blocked;  // missions of these rows wait until released or cancelled
  // running goes up before a mission waits and down after, so two overlapping Runs would raise
  // maxRunning to 2.
  int running = 0;
  int maxRunning = 0;
  // Counts destroyed missions. The manager deletes cancelled queued missions as well as finished
  // ones.
  int deleted = 0;
  std::function<void(TestRow&)> afterRun;  // called on the worker once a mission has done its work

  void Log(std::string line) {
    std::lock_guard<std::mutex> lk(mu);
    log.push_back(std::move(line));
  }
  void Release(const std::string& name) {
    std::lock_guard<std::mutex> lk(mu);
    blocked.erase(name);
    cv.notify_all();
  }
  // Stays true after the run has finished, since the log is never trimmed. Tests use it to wait
  // until a's mission has started.
  bool IsRunning(const std::string& name) {
    std::lock_guard<std::mutex> lk(mu);
    return std::find(log.begin(), log.end(), "run " + name) != log.end();
  }
};

class TestMission {
 public:
  TestMission(TestRow* row, Stage& stage) : row_(row), stage_(stage) {}
  virtual ~TestMission() {
    std::lock_guard<std::mutex> lk(stage_.mu);
    ++stage_.deleted;
  }
  virtual void Run() {
    {
      std::unique_lock<std::mutex> lk(stage_.mu);
      stage_.log.push_back("run " + row_->name);
      stage_.maxRunning = std::max(stage_.maxRunning, ++stage_.running);
      // cancelled_ is written in Cancel under the same mutex the predicate is checked under, so
      // Cancel's notify cannot slip in between the check and the wait.
      stage_.cv.wait(lk, [&] { return cancelled_ || !stage_.blocked.count(row_->name); });
      --stage_.running;
    }
    if (cancelled_) return;
    // Rows named "fail..." fail with a code but no text; others succeed.
    if (row_->name.rfind("fail", 0) == 0) {
      row_->errorCode = -3;
      row_->state = 3;
    } else {
      row_->state = 2;
    }
    row_->phase = 2;
    // Runs on the worker after the outcome is set, so a test can stop the batch right when the
    // work has finished.
    if (stage_.afterRun) stage_.afterRun(*row_);
  }
  // A done row (state 2) is left alone, so a late stop keeps its success. Any other row is reset
  // with code -1 and the stop text; this includes a failed row at state 3, which is why "failLate"
  // ends as kind 2.
  virtual void Cancel() {
    std::lock_guard<std::mutex> lk(stage_.mu);
    cancelled_ = true;
    if (row_->state != 2) {
      row_->phase = 0;
      row_->state = 0;
      row_->errorCode = -1;
      row_->errorText = L"用户停止";
    }
    stage_.cv.notify_all();
  }
  TestRow* GetRow() const { return row_; }

 private:
  TestRow* row_;
  Stage& stage_;
  bool cancelled_ = false;
};

class TestFactory {
 public:
  explicit TestFactory(Stage& stage) : stage_(stage) {}
  TestMission* CreateMission(TestRow* row) { return new TestMission(row, stage_); }

 private:
  Stage& stage_;
};

// With kClearResultSize set, cancelling a queued row sets its resultSizeText to "--", as 622 and
// 638 check.
struct PdfLikeTraits : CMissionTraitsBase {
  static constexpr bool kClearResultSize = true;
};

using Manager = CMissionManager<TestRow, TestMission, TestFactory, PdfLikeTraits>;

// The main window: records 1045 and lets a test act while the page handles the sent one.
class MainWindow : public qxtest::ProcWindow {
 public:
  MainWindow() : ProcWindow(L"MissionTestMain") {}
  // lp == 1 marks the end of the batch; otherwise wp carries the finished row. onRow runs while
  // the worker's message is being handled, so tests can call into the manager from there.
  LRESULT WindowProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg == UM_ROW_FINISHED) {
      if (lp == 1) {
        events.push_back("batch end");
      } else {
        auto* row = reinterpret_cast<TestRow*>(wp);
        events.push_back("done " + row->name + " kind " + std::to_string(row->resultKind));
        if (onRow) onRow(*row);
      }
      return 0;
    }
    return DefWindowProcW(h, msg, wp, lp);
  }
  // Handles messages until the batch has ended (or the time is up).
  bool PumpUntilBatchEnd(int timeoutMs = 10000) { return PumpUntil([&] { return Ended(); }, timeoutMs); }
  bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
    return qxtest::DispatchUntil(done, timeoutMs);
  }
  // The batch end must be the last event, so any later event would turn this false again.
  bool Ended() const { return !events.empty() && events.back() == "batch end"; }

  std::vector<std::string> events;
  std::function<void(TestRow&)> onRow;
};

class MissionManagerTest : public ::testing::Test {
 protected:
  Stage stage_;
  TestFactory factory_{stage_};
  MainWindow main_;
  // Declared last, so it is destroyed first, before the window and factory it points to.
  std::unique_ptr<Manager> manager_ = std::make_unique<Manager>(&factory_, main_.hwnd);
};

}  // namespace

// With "a" held, "b" and "c" wait in the queue, and adding "b" again leaves the queue unchanged.
// Each row is reported once, in order, on one worker (maxRunning 1), and all three missions are
// deleted.
TEST_F(MissionManagerTest, RunsRowsInOrderOnOneWorkerAndEndsTheBatchOnce) {
  TestRow a("a"), b("b"), c("c");
  stage_.blocked = {"a"};
  for (TestRow* r : {&a, &b, &c}) manager_->AddMission(r);
  EXPECT_EQ(manager_->GetRunningCount(), 1);
  EXPECT_EQ(a.state, 1);
  EXPECT_EQ(a.phase, 1);
  manager_->AddMission(&b);  // already queued: nothing changes
  stage_.Release("a");
  ASSERT_TRUE(main_.PumpUntilBatchEnd());
  EXPECT_EQ(main_.events, (std::vector<std::string>{"done a kind 0", "done b kind 0", "done c kind 0", "batch end"}));
  EXPECT_EQ(stage_.log, (std::vector<std::string>{"run a", "run b", "run c"}));
  EXPECT_EQ(stage_.maxRunning, 1);
  EXPECT_EQ(stage_.deleted, 3);
  EXPECT_EQ(manager_->GetRunningCount(), 0);

  // A later batch starts a new worker.
  TestRow d("d");
  manager_->AddMission(&d);
  main_.events.clear();
  ASSERT_TRUE(main_.PumpUntilBatchEnd());
  EXPECT_EQ(main_.events, (std::vector<std::string>{"done d kind 0", "batch end"}));
}

// "slow" is added first but is not loaded, so "ready" finishes first. The batch stays open until
// "slow" is loaded and has run.
TEST_F(MissionManagerTest, ARowThatIsNotReadyWaitsForItsTurn) {
  TestRow slow("slow"), ready("ready");
  {
    std::lock_guard<std::mutex> lk(slow.mutex);
    slow.loaded = false;
  }
  manager_->AddMission(&slow);
  manager_->AddMission(&ready);
  ASSERT_TRUE(main_.PumpUntil([&] { return main_.events.size() == 1; }));
  EXPECT_EQ(main_.events[0], "done ready kind 0");
  {
    std::lock_guard<std::mutex> lk(slow.mutex);
    slow.loaded = true;
  }
  ASSERT_TRUE(main_.PumpUntilBatchEnd());
  EXPECT_EQ(main_.events, (std::vector<std::string>{"done ready kind 0", "done slow kind 0", "batch end"}));
}

// Cancelling queued "b" resets it at once: it never runs and gets no message of its own.
// Cancelling running "a" lets its Run return early, so it is reported as kind 2 with the stop
// text. Then "c" runs.
TEST_F(MissionManagerTest, CancellingQueuedAndRunningRows) {
  TestRow a("a"), b("b"), c("c");
  stage_.blocked = {"a"};
  for (TestRow* r : {&a, &b, &c}) manager_->AddMission(r);
  ASSERT_TRUE(main_.PumpUntil([&] { return stage_.IsRunning("a"); }));

  manager_->CancelMission(&b);  // queued: back to idle, never run
  EXPECT_EQ(b.state, 0);
  EXPECT_EQ(b.phase, 0);
  EXPECT_EQ(b.progress, 0);
  EXPECT_EQ(b.resultSizeText, L"--");
  manager_->CancelMission(&a);  // running: cancelled
  ASSERT_TRUE(main_.PumpUntilBatchEnd());
  EXPECT_EQ(main_.events, (std::vector<std::string>{"done a kind 2", "done c kind 0", "batch end"}));
  EXPECT_EQ(a.errorText, L"用户停止");
  EXPECT_EQ(stage_.log, (std::vector<std::string>{"run a", "run c"}));
  EXPECT_EQ(stage_.deleted, 3);
}

// CancelAll stops the running "a" and resets the queued rows with no message for each. Exactly one
// batch end follows.
TEST_F(MissionManagerTest, CancelAllEndsTheBatchWithExactlyOneFinal1045) {
  TestRow a("a"), b("b"), c("c");
  stage_.blocked = {"a"};
  for (TestRow* r : {&a, &b, &c}) manager_->AddMission(r);
  ASSERT_TRUE(main_.PumpUntil([&] { return stage_.IsRunning("a"); }));
  manager_->CancelAll();
  EXPECT_EQ(c.state, 0);
  EXPECT_EQ(c.resultSizeText, L"--");
  ASSERT_TRUE(main_.PumpUntilBatchEnd());
  // Nothing more arrives later.
  main_.PumpUntil([] { return false; }, 100);
  EXPECT_EQ(main_.events, (std::vector<std::string>{"done a kind 2", "batch end"}));
  EXPECT_EQ(stage_.deleted, 3);
  EXPECT_EQ(manager_->GetRunningCount(), 0);
}

// While "a" is being handled, "b" is cancelled and "again" is queued behind "c". While "again" is
// handled, CancelAll finds nothing left. The batch must still end within 5 s, or calls made during
// the handling blocked.
TEST_F(MissionManagerTest, ThePageMayCallTheManagerWhileItHandlesTheRow) {
  TestRow a("a"), b("b"), c("c"), again("again");
  main_.onRow = [&](TestRow& row) {
    if (row.name == "a") {
      manager_->CancelMission(&b);     // queued
      manager_->AddMission(&again);    // a new one during the send
    } else if (row.name == "again") {
      manager_->CancelAll();
    }
  };
  for (TestRow* r : {&a, &b, &c}) manager_->AddMission(r);
  ASSERT_TRUE(main_.PumpUntilBatchEnd(5000)) << "deadlock while 1045 was handled";
  EXPECT_EQ(main_.events, (std::vector<std::string>{"done a kind 0", "done c kind 0", "done again kind 0", "batch end"}));
}

// Only a done row with a zero error code gets kind 0. "failNoText" has code -3 and an empty text
// and gets kind 1.
TEST_F(MissionManagerTest, OnlyADoneRowWithoutErrorCodeSucceeds) {
  TestRow ok("ok"), failWithoutText("failNoText");
  manager_->AddMission(&ok);
  manager_->AddMission(&failWithoutText);
  ASSERT_TRUE(main_.PumpUntilBatchEnd());
  EXPECT_EQ(ok.resultKind, 0);
  EXPECT_TRUE(failWithoutText.errorText.empty());
  EXPECT_EQ(failWithoutText.resultKind, 1) << "an empty error text alone is no success";
}

TEST_F(MissionManagerTest, AStopThatComesAfterTheWorkIsDoneLeavesASuccess) {
  // The user stops the batch just as the running row's job has finished: the mission keeps
  // the done row as it is, and the row counts as the success it is.
  TestRow late("late"), failed("failLate");
  // afterRun stays set, so it also stops the batch after "failLate".
  stage_.afterRun = [&](TestRow&) { manager_->CancelAll(); };
  manager_->AddMission(&late);
  ASSERT_TRUE(main_.PumpUntilBatchEnd());
  EXPECT_EQ(late.state, 2);
  EXPECT_EQ(main_.events, (std::vector<std::string>{"done late kind 0", "batch end"}));
  main_.events.clear();
  manager_->AddMission(&failed);
  ASSERT_TRUE(main_.PumpUntilBatchEnd());
  EXPECT_EQ(main_.events, (std::vector<std::string>{"done failLate kind 2", "batch end"}));
}

// "a" is running and "b" is queued. Destroying the manager cancels "a", serves its message and
// never runs "b". Both missions are deleted and no batch end is reported.
TEST_F(MissionManagerTest, DestructorCancelsTheRunningMissionBeforeWaiting) {
  TestRow a("a"), b("b");
  stage_.blocked = {"a", "b"};
  manager_->AddMission(&a);
  manager_->AddMission(&b);
  ASSERT_TRUE(main_.PumpUntil([&] { return stage_.IsRunning("a"); }));
  // The worker's 1045 for the cancelled row is served while the destructor waits.
  manager_.reset();
  EXPECT_EQ(stage_.log, std::vector<std::string>{"run a"});
  EXPECT_EQ(main_.events, std::vector<std::string>{"done a kind 2"});
  EXPECT_EQ(a.errorText, L"用户停止");
  EXPECT_EQ(stage_.deleted, 2);
}

// A file that fails twice is counted and listed twice. A cancellation is listed under its own
// reason text. A success is only counted. Clear zeroes all counts and empties reasons.
TEST(BatchResult, CountsAndListsByReason) {
  CBatchResult result;
  result.AddFailed(L"a.pdf", L"输出路径错误");
  result.AddFailed(L"a.pdf", L"输出路径错误");
  result.AddCancelled(L"b.pdf");
  result.AddSuccess(L"c.pdf");
  EXPECT_EQ(result.failed, 2);
  EXPECT_EQ(result.cancelled, 1);
  EXPECT_EQ(result.succeeded, 1);
  EXPECT_EQ(result.reasons, (std::map<std::wstring, std::vector<std::wstring>>{
                                {L"输出路径错误", {L"a.pdf", L"a.pdf"}}, {L"用户取消", {L"b.pdf"}}}));
  result.Clear();
  EXPECT_TRUE(result.reasons.empty());
  EXPECT_EQ(result.failed + result.cancelled + result.succeeded, 0);
}
