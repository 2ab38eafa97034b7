/*
 * Exercises the emulated message queue: posts, same-thread and cross-thread sends, filters, quit,
 * timers, a wake descriptor and a wait hook. Recorder is a window procedure that logs every
 * message it receives and passes it to an optional test hook; MakeWindow creates windows bound to
 * it, and PumpUntil drains the calling thread's queue under a deadline. A send to another thread's
 * window is served only while that thread pumps or waits, so several tests run a second thread and
 * loops on both sides. Timer tests move a test clock by hand so that due times are exact.
 */
#include "platform/win32/message.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "platform/win32/last_error.h"
#include "platform/win32/tick.h"
#include "platform/win32/window.h"

namespace {

// Private message numbers above WM_USER. kDouble is answered with twice wParam by the hooks that
// handle it, kRunNested starts a modal loop, and kRecord is only logged.
constexpr UINT kDouble = WM_USER + 1;
constexpr UINT kRunNested = WM_USER + 2;
constexpr UINT kRecord = WM_USER + 3;

// A window whose handler records what it gets and lets a test hook in.
class Recorder : public IWindowProc {
 public:
  // Every message that reaches WindowProc, in arrival order; Count filters it by message number.
  std::vector<MSG> seen;
  std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)> onMessage;

  // Logs first, so messages the hook handles are still counted; with no hook it falls back to
  // DefWindowProcW.
  LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override {
    MSG m;
    m.hwnd = hwnd;
    m.message = msg;
    m.wParam = wp;
    m.lParam = lp;
    seen.push_back(m);
    if (onMessage) return onMessage(hwnd, msg, wp, lp);
    return DefWindowProcW(hwnd, msg, wp, lp);
  }
  int Count(UINT msg) const {
    int n = 0;
    for (const auto& m : seen) n += m.message == msg;
    return n;
  }
};

HWND MakeWindow(IWindowProc* proc, const wchar_t* cls = L"TestWnd", HWND parent = nullptr,
                DWORD style = 0) {
  WindowCreateInfo info;
  info.className = cls;
  info.title = L"title";
  info.proc = proc;
  info.parent = parent;
  info.style = style;
  // The fields are left, top, right, bottom, so every test window is 100 wide and 200 high.
  info.rect = RECT{10, 20, 110, 220};
  return CreateWindowW(info);
}

// Pumps until done() holds; fails the test instead of hanging forever.
void PumpUntil(const std::function<bool()>& done) {
  // An ASSERT failure inside a void helper returns from the helper only, so the caller stops
  // pumping but keeps running.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  MSG msg;
  while (!done()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "pump timed out";
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      DispatchMessageW(&msg);
    } else {
      // A 1 ms sleep keeps an empty queue from spinning a core.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

TEST(Messages, CrossThreadSendIsServedInsideANestedLoop) {
  Recorder rec;
  // depth counts nested modal loops, so depthWhenServed is 0 for a direct call and 1 for a send
  // served inside the nested loop.
  int depth = 0;
  int depthWhenServed = -1;
  std::atomic<bool> sent{false};
  std::atomic<LRESULT> result{0};
  std::thread worker;
  rec.onMessage = [&](HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    if (msg == kDouble) {
      depthWhenServed = depth;
      return static_cast<LRESULT>(wp * 2);
    }
    if (msg == kRunNested) {
      // A modal loop of its own, as a dialog runs it; the worker sends while it runs.
      ++depth;
      // The worker runs on another thread, so its send blocks until this thread's nested
      // GetMessageW loop serves it.
      worker = std::thread([&, hwnd] {
        result = SendMessageW(hwnd, kDouble, 21, 0);
        sent = true;
        // Without this post, GetMessageW could stay blocked after the send returned and never
        // re-test sent.
        PostMessageW(hwnd, WM_NULL, 0, 0);  // wakes the loop to see the end flag
      });
      MSG m;
      while (!sent && GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
      --depth;
      return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
  };
  HWND hwnd = MakeWindow(&rec);
  ASSERT_NE(hwnd, nullptr);
  // 4 * 2 = 8, returned directly with no queue involved.
  EXPECT_EQ(SendMessageW(hwnd, kDouble, 4, 0), 8);  // same thread: a direct call
  EXPECT_EQ(depthWhenServed, 0);

  PostMessageW(hwnd, kRunNested, 0, 0);
  MSG msg;
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  DispatchMessageW(&msg);  // runs the nested loop until the send has been served
  // Joined here because the thread was started inside the handler that DispatchMessageW just ran.
  worker.join();
  // 21 * 2 = 42, returned through the cross-thread send.
  EXPECT_EQ(result.load(), 42);
  EXPECT_EQ(depthWhenServed, 1);
  DestroyWindow(hwnd);
}

TEST(Messages, SendToADeadWindowReturnsAtOnce) {
  Recorder rec;
  HWND hwnd = MakeWindow(&rec);
  ASSERT_TRUE(DestroyWindow(hwnd));
  EXPECT_FALSE(IsWindow(hwnd));
  // A send to a destroyed window returns 0 at once and sets ERROR_INVALID_WINDOW_HANDLE; a post
  // returns FALSE.
  EXPECT_EQ(SendMessageW(hwnd, kDouble, 1, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_FALSE(PostMessageW(hwnd, kDouble, 1, 0));

  // A send already waiting when its window dies is released with 0 and never delivered.
  Recorder rec2;
  HWND target = MakeWindow(&rec2);
  std::atomic<bool> returned{false};
  LRESULT result = -1;
  std::thread worker([&] {
    result = SendMessageW(target, kDouble, 5, 0);
    returned = true;
  });
  // The owner does not pump, so the send stays queued until the window is destroyed.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(returned);
  DestroyWindow(target);
  worker.join();
  EXPECT_EQ(result, 0);
  // The released send was never delivered to the handler.
  EXPECT_EQ(rec2.Count(kDouble), 0);
}

TEST(Messages, SendToAWindowOfAThreadThatEndedReturns) {
  HWND hwnd = nullptr;
  // The window's owner thread ends straight away, taking the window with it.
  std::thread owner([&] { hwnd = MakeWindow(nullptr); });
  owner.join();
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(SendMessageW(hwnd, kDouble, 1, 0), 0);
}

TEST(Messages, PostsKeepTheirOrderPerSender) {
  Recorder rec;
  HWND hwnd = MakeWindow(&rec);
  // 4 threads times 500 posts makes 2000 kRecord messages to wait for.
  constexpr int kThreads = 4;
  constexpr int kEach = 500;
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([=] {
      // wParam names the sender and lParam counts up from 0.
      for (int i = 0; i < kEach; ++i) ASSERT_TRUE(PostMessageW(hwnd, kRecord, t, i));
    });
  }
  for (auto& p : posters) p.join();
  PumpUntil([&] { return rec.Count(kRecord) == kThreads * kEach; });
  std::vector<LPARAM> last(kThreads, -1);
  for (const auto& m : rec.seen) {
    if (m.message != kRecord) continue;
    // Starting from -1, each sender's lParam must be exactly one more than its last. How senders
    // interleave is not checked.
    EXPECT_EQ(m.lParam, last[m.wParam] + 1) << "sender " << m.wParam;
    last[m.wParam] = m.lParam;
  }
  DestroyWindow(hwnd);
}

TEST(Messages, PeekFiltersAndQuit) {
  Recorder rec;
  HWND a = MakeWindow(&rec);
  HWND b = MakeWindow(&rec);
  PostMessageW(a, kRecord, 1, 0);
  PostMessageW(b, kRecord, 2, 0);
  PostMessageW(nullptr, kDouble, 3, 0);  // a thread message
  MSG msg;
  // A filter on b takes b's message even though a's was posted first.
  ASSERT_TRUE(PeekMessageW(&msg, b, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 2u);
  // A range of kDouble..kDouble picks out the thread message, whose hwnd is null; PM_NOREMOVE
  // leaves it queued.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, kDouble, kDouble, PM_NOREMOVE));
  EXPECT_EQ(msg.hwnd, nullptr);
  // An hwnd of -1 selects only thread messages, so this removes the kDouble left there.
  ASSERT_TRUE(PeekMessageW(&msg, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, kDouble);
  PostQuitMessage(7);
  // The quit comes after the posted messages that were already there.
  ASSERT_GT(GetMessageW(&msg, nullptr, 0, 0), 0);
  EXPECT_EQ(msg.hwnd, a);
  // GetMessageW returns FALSE for WM_QUIT, and the quit code arrives in wParam.
  EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), FALSE);
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 7u);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  DestroyWindow(a);
  DestroyWindow(b);
}

TEST(Messages, TimersFireOnTheDrivenClock) {
  // From here on, ticks move only when AdvanceTestClock is called, so timers fire at exact steps.
  EnableTestClock(1000);
  Recorder rec;
  HWND hwnd = MakeWindow(&rec);
  ASSERT_EQ(SetTimer(hwnd, 7, 100, nullptr), 7u);
  ASSERT_EQ(SetTimer(hwnd, 8, 0, nullptr), 8u);  // raised to the 10 ms minimum
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  AdvanceTestClock(9);
  // At 9 the 10 ms timer is not yet due; one more step makes it due.
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  AdvanceTestClock(1);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_TIMER);
  EXPECT_EQ(msg.wParam, 8u);
  // Timer 8 is not requeued until another full period has passed.
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  ASSERT_TRUE(KillTimer(hwnd, 8));
  EXPECT_FALSE(KillTimer(hwnd, 8));
  AdvanceTestClock(90);
  // 9 + 1 + 90 = 100 since timer 7 was set, so it is due now.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 7u);
  DispatchMessageW(&msg);
  EXPECT_EQ(rec.Count(WM_TIMER), 1);
  // Posted messages go before a due timer; a late pump gets one WM_TIMER, not a backlog.
  AdvanceTestClock(350);
  PostMessageW(hwnd, kRecord, 0, 0);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, kRecord);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_TIMER);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));

  // A blocked GetMessageW wakes when another thread moves the clock.
  std::thread mover([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    AdvanceTestClock(100);
  });
  ASSERT_GT(GetMessageW(&msg, nullptr, 0, 0), 0);
  EXPECT_EQ(msg.message, WM_TIMER);
  mover.join();
  DestroyWindow(hwnd);
  // A destroyed window's timers are gone.
  AdvanceTestClock(1000);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  // Back to the real tick, so later tests use real time.
  DisableTestClock();
}

// Global because a plain function pointer is passed as the timer proc and cannot capture.
std::vector<UINT_PTR> g_timerCalls;
void OnTimerProc(HWND, UINT, UINT_PTR id, DWORD) { g_timerCalls.push_back(id); }

TEST(Messages, RealClockTimerWithProcWakesGetMessage) {
  HWND hwnd = MakeWindow(nullptr);
  g_timerCalls.clear();
  // Read before the timer is set: its due time counts from the tick it was set on.
  const ULONGLONG start = GetTickCount64();
  // With a proc given, DispatchMessageW calls OnTimerProc; the window itself has no procedure.
  SetTimer(hwnd, 3, 0, &OnTimerProc);
  MSG msg;
  ASSERT_GT(GetMessageW(&msg, nullptr, 0, 0), 0);
  // The requested 0 is raised to the 10 ms minimum.
  EXPECT_GE(GetTickCount64() - start, 10u);  // never sooner than the minimum
  DispatchMessageW(&msg);
  EXPECT_EQ(g_timerCalls, std::vector<UINT_PTR>{3});
  DestroyWindow(hwnd);
}

TEST(Messages, TwoUiThreadsSendingToEachOtherDoNotDeadlock) {
  // Each handler sends on to the other thread's window; the waiting sender serves it.
  Recorder recA;
  HWND a = MakeWindow(&recA);
  HWND b = nullptr;
  std::atomic<bool> bReady{false}, stop{false};
  Recorder recB;
  std::thread other([&] {
    b = MakeWindow(&recB);
    bReady = true;
    MSG m;
    while (!stop) {
      if (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
      else std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    DestroyWindow(b);
  });
  while (!bReady) std::this_thread::yield();
  recA.onMessage = [&](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    // Each level sends wParam - 1 on to the other window and adds 1; at 0 it returns 1.
    if (msg == kDouble) return wp == 0 ? 1 : SendMessageW(b, kDouble, wp - 1, 0) + 1;
    return DefWindowProcW(h, msg, wp, lp);
  };
  recB.onMessage = [&](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    if (msg == kDouble) return wp == 0 ? 1 : SendMessageW(a, kDouble, wp - 1, 0) + 1;
    return DefWindowProcW(h, msg, wp, lp);
  };
  // b(6)→a(5)→…→b(0) is 7 levels, giving 7. Each blocked sender has to serve the incoming send, or
  // the two threads would wait on each other forever.
  EXPECT_EQ(SendMessageW(b, kDouble, 6, 0), 7);
  stop = true;
  other.join();
  DestroyWindow(a);
}

TEST(Messages, SendTimeoutTakesTheMessageBack) {
  Recorder rec;
  HWND hwnd = MakeWindow(&rec);
  DWORD_PTR result = 99;
  std::thread worker([&] {
    // This thread only joins and never pumps, so after 30 the send gives up with 0 and
    // ERROR_TIMEOUT.
    EXPECT_EQ(SendMessageTimeoutW(hwnd, kDouble, 1, 0, SMTO_BLOCK, 30, &result), 0);
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
  });
  worker.join();
  // On timeout the result is overwritten with 0.
  EXPECT_EQ(result, 0u);
  MSG msg;
  // The timed-out message was taken back out of the queue and never delivered.
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(rec.Count(kDouble), 0);
  DestroyWindow(hwnd);
}

TEST(Messages, WaitServingSentMessagesServesSendsButKeepsPosts) {
  Recorder rec;
  rec.onMessage = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    return m == kDouble ? static_cast<LRESULT>(w * 2) : DefWindowProcW(h, m, w, l);
  };
  HWND hwnd = MakeWindow(&rec);
  std::atomic<bool> done{false};
  std::thread worker([&] {
    PostMessageW(hwnd, kRecord, 0, 0);
    EXPECT_EQ(SendMessageW(hwnd, kDouble, 5, 0), 10);
    done = true;
  });
  // While waiting for done, the send is served (5 → 10), but the earlier post is left in the
  // queue.
  EXPECT_TRUE(WaitServingSentMessages([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(rec.Count(kRecord), 0);
  // With a predicate that never holds, it gives up after the 20 timeout and returns FALSE.
  EXPECT_FALSE(WaitServingSentMessages([] { return false; }, 20));
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, kRecord);
  DestroyWindow(hwnd);
}

TEST(Messages, WakeFdBecomesReadableForAForeignLoop) {
  Recorder rec;
  HWND hwnd = MakeWindow(&rec);
  // The descriptor turns readable when this thread's queue gains a message, so an outside poll
  // loop can tell when to pump.
  const int fd = GetMessageWakeFd();
  ASSERT_GE(fd, 0);
  pollfd p{fd, POLLIN, 0};
  // A timeout of 0 checks readiness without waiting.
  EXPECT_EQ(poll(&p, 1, 0), 0);
  std::thread([&] { PostMessageW(hwnd, kRecord, 0, 0); }).join();
  EXPECT_EQ(poll(&p, 1, 1000), 1);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  EXPECT_EQ(rec.Count(kRecord), 1);
  // Pumping the queue empty also clears readiness.
  EXPECT_EQ(poll(&p, 1, 0), 0);  // drained by the pump
  DestroyWindow(hwnd);
}

struct HookState {
  int calls = 0;
};

TEST(Messages, WaitHookRunsWhileGetMessageWaits) {
  HookState state;
  // The hook runs, with the timeout and ctx, while GetMessageW waits. On the first call it posts a
  // thread message, which ends the wait.
  SetMessageWaitHook(
      [](DWORD timeout, void* ctx) {
        auto* s = static_cast<HookState*>(ctx);
        if (++s->calls == 1) PostMessageW(nullptr, kRecord, 0, 0);  // "an event arrived"
      },
      &state);
  MSG msg;
  ASSERT_GT(GetMessageW(&msg, nullptr, 0, 0), 0);
  EXPECT_EQ(msg.message, kRecord);
  // Only one call: once the message is queued, GetMessageW returns it without calling the hook
  // again.
  EXPECT_EQ(state.calls, 1);
  // Cleared so later tests on this thread do not run the hook.
  SetMessageWaitHook(nullptr, nullptr);
}

}  // namespace
