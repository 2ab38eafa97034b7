#include "core/task_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "platform/win32/message.h"
#include "platform/win32/window.h"
#include "tests/support/proc_window.h"

namespace {

class TestPool : public CTaskPool {
 public:
  void SetLimit(int limit) {
    std::lock_guard<std::mutex> lk(m_counterMutex);
    m_workerLimit = limit;
  }
  void SetNotify(HWND hwnd) {
    std::lock_guard<std::mutex> lk(m_notifyMutex);
    m_notifyWnd = hwnd;
  }
  int Active() {
    std::lock_guard<std::mutex> lk(m_counterMutex);
    return m_activeWorkers;
  }
  std::size_t Held() { return WorkerThreadsHeld(); }
  // Holds the idle notices back: a worker that posts one waits for the notify mutex.
  std::unique_lock<std::mutex> HoldNotices() { return std::unique_lock<std::mutex>(m_notifyMutex); }
  // Without waiting: no worker is counted any more, or a worker holds the counter mutex.
  bool NoWorkerCountedOrCounterBusy() {
    std::unique_lock<std::mutex> lk(m_counterMutex, std::try_to_lock);
    return !lk.owns_lock() || m_activeWorkers == 0;
  }
};

// Opens when told to, or when the task waiting on it is cancelled.
class Gate {
 public:
  void Open() {
    std::lock_guard<std::mutex> lk(mu_);
    open_ = true;
    cv_.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lk(mu_);
    cv_.wait(lk, [&] { return open_; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool open_ = false;
};

class TestTask : public ITask {
 public:
  explicit TestTask(std::function<void(TestTask&)> body = {}) : body_(std::move(body)) {}
  bool Run() override {
    started = true;
    ++runs;
    if (body_) body_(*this);
    return true;
  }
  bool Cancel() override {
    ++cancels;
    gate.Open();
    return true;
  }
  std::atomic<bool> started{false};
  std::atomic<int> runs{0};
  std::atomic<int> cancels{0};
  Gate gate;

 private:
  std::function<void(TestTask&)> body_;
};

std::shared_ptr<TestTask> Blocking() {
  return std::make_shared<TestTask>([](TestTask& t) { t.gate.Wait(); });
}

void WaitFor(const std::function<bool()>& cond) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!cond()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "condition not reached";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// What a test task posts to the pool's owner when it starts.
constexpr UINT kTaskStarted = WM_APP + 1;

// Collects the idle messages a pool posts to it (and the starts that tasks mark).
class IdleWindow : public qxtest::ProcWindow {
 public:
  IdleWindow() : ProcWindow(L"PoolOwner") {}
  LRESULT WindowProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg == WM_TASKPOOL_NO_RUNNING || msg == WM_TASKPOOL_NO_WORKER || msg == kTaskStarted) {
      EXPECT_EQ(wp, 0u);
      seen.push_back({msg, lp});
      return 0;
    }
    return DefWindowProcW(h, msg, wp, lp);
  }
  void Pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  }
  std::vector<std::pair<UINT, LPARAM>> seen;
};

TEST(TaskPool, RunsInListOrderAndPostsIdleOnce) {
  IdleWindow owner;
  TestPool pool;
  pool.SetNotify(owner.hwnd);
  std::mutex orderMu;
  std::vector<int> order;
  auto record = [&](int n) {
    return std::make_shared<TestTask>([&, n](TestTask&) {
      std::lock_guard<std::mutex> lk(orderMu);
      order.push_back(n);
    });
  };
  auto first = std::make_shared<TestTask>([&](TestTask& t) {
    t.gate.Wait();
    std::lock_guard<std::mutex> lk(orderMu);
    order.push_back(1);
  });
  pool.AddTask(L"a", first);
  WaitFor([&] { return first->started.load(); });
  pool.AddTask(L"c", record(2));
  pool.AddTask(L"b", record(3));
  EXPECT_EQ(pool.Active(), 1);  // the same worker will run them
  EXPECT_EQ(pool.Tasks().GetKeys(), (std::vector<std::wstring>{L"a", L"b", L"c"}));
  first->gate.Open();
  WaitFor([&] { return pool.Active() == 0 && pool.Tasks().GetCount() == 0; });
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  WaitFor([&] {
    owner.Pump();
    return owner.seen.size() >= 2;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  owner.Pump();
  const auto lp = reinterpret_cast<LPARAM>(static_cast<CTaskPool*>(&pool));
  EXPECT_EQ(owner.seen, (std::vector<std::pair<UINT, LPARAM>>{{1956, lp}, {1957, lp}}));
}

TEST(TaskPool, AListedNameIsNotAddedAgain) {
  TestPool pool;
  auto running = Blocking();
  auto duplicate = std::make_shared<TestTask>();
  pool.AddTask(L"x", running);
  pool.AddTask(L"x", duplicate);
  auto pending = std::make_shared<TestTask>();
  auto pendingDuplicate = std::make_shared<TestTask>();
  pool.AddTask(L"y", pending);
  pool.AddTask(L"y", pendingDuplicate);
  EXPECT_EQ(pool.Tasks().GetCount(), 2u);
  EXPECT_EQ(duplicate.use_count(), 1);  // the pool kept no reference
  running->gate.Open();
  WaitFor([&] { return pool.Tasks().GetCount() == 0; });
  EXPECT_EQ(pending->runs, 1);
  EXPECT_EQ(duplicate->runs + pendingDuplicate->runs, 0);
}

TEST(TaskPool, CancelPendingAndRunningTasks) {
  TestPool pool;
  auto running = Blocking();
  auto pending = std::make_shared<TestTask>();
  pool.AddTask(L"run", running);
  WaitFor([&] { return running->started.load(); });
  pool.AddTask(L"wait", pending);

  EXPECT_TRUE(pool.CancelTask(L"wait"));
  EXPECT_FALSE(pool.Tasks().Contains(L"wait"));  // gone at once
  EXPECT_EQ(pending->cancels, 1);

  EXPECT_FALSE(pool.CancelTask(L"nothing"));

  // A running task is flagged and cancelled; it stays listed until its Run returns.
  auto blocker = std::make_shared<Gate>();
  auto slow = std::make_shared<TestTask>([blocker](TestTask& t) {
    t.gate.Wait();
    blocker->Wait();
  });
  pool.SetLimit(2);
  pool.AddTask(L"slow", slow);
  WaitFor([&] { return slow->started.load(); });
  EXPECT_TRUE(pool.CancelTask(L"slow"));
  EXPECT_EQ(slow->cancels, 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(pool.Tasks().Contains(L"slow"));
  EXPECT_NE(slow->State() & ITask::kStopped, 0u);
  blocker->Open();
  WaitFor([&] { return !pool.Tasks().Contains(L"slow"); });

  EXPECT_TRUE(pool.CancelTask(L"run"));
  WaitFor([&] { return pool.Tasks().GetCount() == 0 && pool.Active() == 0; });
  EXPECT_EQ(running->cancels, 1);
  EXPECT_EQ(pending->runs, 0);
}

TEST(TaskPool, StopAllVisitsEveryTask) {
  TestPool pool;
  auto b = std::make_shared<TestTask>();
  auto c = std::make_shared<TestTask>();
  // A ignores its cancel until the test lets it go, so it stays running through StopAll.
  auto release = std::make_shared<Gate>();
  auto stubborn = std::make_shared<TestTask>([release](TestTask&) { release->Wait(); });
  pool.AddTask(L"a", stubborn);
  WaitFor([&] { return stubborn->started.load(); });
  pool.AddTask(L"b", b);
  pool.AddTask(L"c", c);
  EXPECT_TRUE(pool.StopAll(false));
  EXPECT_EQ(pool.Tasks().GetKeys(), std::vector<std::wstring>{L"a"});
  EXPECT_EQ(stubborn->cancels, 3);  // once per pass over the list
  EXPECT_EQ(b->cancels, 1);
  EXPECT_EQ(c->cancels, 1);
  release->Open();
  WaitFor([&] { return pool.Tasks().GetCount() == 0 && pool.Active() == 0; });
  EXPECT_EQ(b->runs + c->runs, 0);
}

TEST(TaskPool, StopAllReachesATaskShiftedByAFinishedOneLeavingTheList) {
  TestPool pool;
  // A ends inside its own Cancel: its worker drops it from the list while StopAll is still
  // walking it, and B moves up into A's place.
  struct EndsOnCancel : TestTask {
    using TestTask::TestTask;
    TestPool* pool = nullptr;
    bool Cancel() override {
      TestTask::Cancel();
      WaitFor([&] { return !pool->Tasks().Contains(L"a"); });
      return true;
    }
  };
  auto a = std::make_shared<EndsOnCancel>([](TestTask& t) { t.gate.Wait(); });
  a->pool = &pool;
  auto b = Blocking();
  pool.AddTask(L"a", a);
  WaitFor([&] { return a->started.load(); });
  pool.AddTask(L"b", b);
  EXPECT_TRUE(pool.StopAll(false));
  EXPECT_EQ(b->cancels, 1);  // removed while pending, or cancelled just after it started
  b->gate.Open();
  WaitFor([&] { return pool.Tasks().GetCount() == 0 && pool.Active() == 0; });
}

TEST(TaskPool, KeyedVectorLookups) {
  KTVector<std::wstring, std::shared_ptr<ITask>> list;
  {
    std::lock_guard<std::mutex> lk(list.Mutex());
    list.Append(L"b", std::make_shared<TestTask>());
    list.Append(L"a", std::make_shared<TestTask>());
    list.Append(L"c", std::make_shared<TestTask>());
  }
  EXPECT_EQ(list.GetKeys(), (std::vector<std::wstring>{L"a", L"b", L"c"}));
  EXPECT_EQ(list.GetAt(3), nullptr);
  EXPECT_EQ(list.Find(L"c"), 2);
  try {
    list.GetRef(L"missing");
    ADD_FAILURE() << "no throw";
  } catch (const wchar_t* text) {
    EXPECT_STREQ(text, L"call KTVector<KEY, VALUE>::Get(KEY key):\n在数组中找不到对应的key");
  }
  auto c = list.GetAt(2);
  {
    std::lock_guard<std::mutex> lk(list.Mutex());
    list.EraseAt(0);  // "b": the positions above it move down
    EXPECT_EQ(list.GetRef(L"c"), c);
  }
  EXPECT_EQ(list.Find(L"b"), -1);
  EXPECT_EQ(list.Find(L"c"), 1);
}

TEST(TaskPool, DestructorCancelsAndWaitsForARunningTask) {
  std::atomic<bool> runReturned{false};
  auto watched = std::make_shared<TestTask>([&](TestTask& t) {
    t.gate.Wait();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    runReturned = true;
  });
  {
    TestPool pool;
    pool.AddTask(L"w", watched);
    WaitFor([&] { return watched->started.load(); });
  }
  EXPECT_TRUE(runReturned);
  EXPECT_EQ(watched->cancels, 1);
}

TEST(TaskPool, DestructorServesAWorkerSendingToTheJoiningThread) {
  // The task reports by SendMessageW to a window of this thread, which is busy destroying
  // the pool: the join must serve the send instead of waiting forever.
  struct Owner : IWindowProc {
    LRESULT WindowProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) override {
      if (msg == WM_USER + 827) {
        ++results;
        return 1;
      }
      return DefWindowProcW(h, msg, wp, lp);
    }
    std::atomic<int> results{0};
  } owner;
  WindowCreateInfo info;
  info.proc = &owner;
  HWND hwnd = CreateWindowW(info);
  auto task = std::make_shared<TestTask>([hwnd](TestTask& t) {
    t.gate.Wait();  // opened by the destructor's cancel
    SendMessageW(hwnd, WM_USER + 827, 0, 0);
  });
  {
    TestPool pool;
    pool.AddTask(L"send", task);
    WaitFor([&] { return task->started.load(); });
  }
  EXPECT_EQ(owner.results, 1);
  DestroyWindow(hwnd);
}

TEST(TaskPool, FinishedWorkersAreReapedAcrossBatches) {
  TestPool pool;
  pool.SetLimit(3);
  for (int batch = 0; batch < 30; ++batch) {
    for (int i = 0; i < 5; ++i) {
      pool.AddTask(std::to_wstring(batch) + L"/" + std::to_wstring(i), std::make_shared<TestTask>());
    }
    WaitFor([&] { return pool.Tasks().GetCount() == 0 && pool.Active() == 0; });
  }
  EXPECT_LE(pool.Held(), 3u + 3u);  // this batch's and the last one's at most
}

TEST(TaskPool, StressAddAndCancelFromManyThreads) {
  IdleWindow owner;
  for (int round = 0; round < 20; ++round) {
    std::vector<std::shared_ptr<TestTask>> tasks;
    std::atomic<int> concurrent{0}, peak{0};
    constexpr int kLimit = 3;
    {
      TestPool pool;
      pool.SetLimit(kLimit);
      pool.SetNotify(owner.hwnd);
      for (int i = 0; i < 200; ++i) {
        tasks.push_back(std::make_shared<TestTask>([&](TestTask&) {
          const int now = ++concurrent;
          int seen = peak.load();
          while (now > seen && !peak.compare_exchange_weak(seen, now)) {
          }
          std::this_thread::yield();
          --concurrent;
        }));
      }
      std::vector<std::thread> adders;
      for (int t = 0; t < 4; ++t) {
        adders.emplace_back([&, t] {
          std::mt19937 rng(static_cast<unsigned>(round * 10 + t));
          for (int i = t; i < 200; i += 4) {
            pool.AddTask(std::to_wstring(i), tasks[static_cast<size_t>(i)]);
            if (rng() % 5 == 0) pool.CancelTask(std::to_wstring(rng() % 200));
          }
        });
      }
      for (auto& a : adders) a.join();
      // Nothing pending is left without a worker.
      WaitFor([&] { return pool.Tasks().GetCount() == 0 && pool.Active() == 0; });
    }
    EXPECT_LE(peak.load(), kLimit);
    for (auto& t : tasks) {
      EXPECT_LE(t->runs.load(), 1);
      if (t->cancels == 0) {
        EXPECT_EQ(t->runs.load(), 1);
      }
    }
  }
  owner.Pump();
  // Every idle period posts the pair in order.
  ASSERT_FALSE(owner.seen.empty());
  for (size_t i = 0; i + 1 < owner.seen.size(); i += 2) {
    EXPECT_EQ(owner.seen[i].first, 1956u);
    EXPECT_EQ(owner.seen[i + 1].first, 1957u);
  }
}

// The last worker's idle pair tells what it decided: a task added after that decision starts
// only once the pair is posted, so the owner never reads "nothing runs" after a task started
// (nor two pairs interleaved). The pair is held back while the next task is added.
TEST(TaskPool, TheIdlePairIsPostedBeforeATaskAddedAfterTheLastWorkerLeft) {
  IdleWindow owner;
  const auto seenMessages = [&owner] {
    owner.Pump();
    std::vector<UINT> seen;
    for (const auto& [msg, lp] : owner.seen) seen.push_back(msg);
    return seen;
  };
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    owner.seen.clear();
    TestPool pool;
    pool.SetNotify(owner.hwnd);
    std::thread::id firstWorker, nextWorker;
    std::atomic<bool> firstDone{false}, nextMarked{false};
    auto first = std::make_shared<TestTask>([&](TestTask& t) {
      t.gate.Wait();
      firstWorker = std::this_thread::get_id();
      firstDone = true;
    });
    auto next = std::make_shared<TestTask>([&](TestTask& t) {
      nextWorker = std::this_thread::get_id();
      PostMessageW(owner.hwnd, kTaskStarted, 0, 0);
      nextMarked = true;
      t.gate.Wait();
    });
    std::thread adder;
    pool.AddTask(L"first", first);
    WaitFor([&] { return first->started.load(); });
    {
      // Held without taking the counter mutex meanwhile (the workers take it first).
      std::unique_lock<std::mutex> notices = pool.HoldNotices();
      first->gate.Open();
      WaitFor([&] { return firstDone && pool.NoWorkerCountedOrCounterBusy(); });
      adder = std::thread([&] { pool.AddTask(L"next", next); });
      // A pool that let go of its decision before posting would run the next task now.
      for (int i = 0; i < 300 && !next->started; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    adder.join();
    WaitFor([&] { return nextMarked.load(); });
    if (nextWorker == firstWorker) {
      // The first worker had not left yet and took the task itself: no pair so far.
      EXPECT_EQ(seenMessages(), std::vector<UINT>{kTaskStarted});
    } else {
      WaitFor([&] {
        const std::vector<UINT> seen = seenMessages();
        return std::find(seen.begin(), seen.end(), 1956u) != seen.end();
      });
      EXPECT_EQ(seenMessages(), (std::vector<UINT>{1956u, 1957u, kTaskStarted}));
    }
    next->gate.Open();
    WaitFor([&] { return pool.Tasks().GetCount() == 0 && pool.Active() == 0; });
    owner.Pump();
  }
}

}  // namespace
