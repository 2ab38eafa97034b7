/*
 * Implements the test pumps on the Win32-style message calls. Pump drains the queue without
 * waiting. PumpUntil blocks in GetMessageW and uses a 10 ms thread timer so pred is checked again
 * even when nothing else arrives. PumpFor is PumpUntil with a time predicate. DispatchUntil
 * alternates draining the queue with serving messages sent from other threads.
 */
#include "tests/support/message_pump.h"

#include <chrono>

#include "platform/win32/message.h"

namespace qxtest {

namespace {
using Clock = std::chrono::steady_clock;

// Does nothing: the timer exists only so its WM_TIMER wakes GetMessageW.
void NoOpTimer(HWND, UINT, UINT_PTR, DWORD) {}
}  // namespace

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

bool PumpUntil(const std::function<bool()>& pred, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  const UINT_PTR timer = SetTimer(nullptr, 0, 10, NoOpTimer);
  bool ok = pred();
  while (!ok && Clock::now() < deadline) {
    MSG msg;
    // A quit message (0) or an error ends the wait early, and the result is pred as it stood then.
    if (GetMessageW(&msg, nullptr, 0, 0) <= 0) break;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    ok = pred();
  }
  KillTimer(nullptr, timer);
  return ok;
}

void PumpFor(int ms) {
  const auto until = Clock::now() + std::chrono::milliseconds(ms);
  // The extra 1000 ms keeps the deadline out of the way, so the time predicate is what ends the
  // wait.
  PumpUntil([&] { return Clock::now() >= until; }, ms + 1000);
}

bool DispatchUntil(const std::function<bool()>& done, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    // A negative timeout skips this check, so the loop runs until done holds.
    if (timeoutMs >= 0 && Clock::now() > deadline) return false;
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    // Lets WaitServingSentMessages serve messages other threads send, with done as its stop test,
    // before the next check.
    WaitServingSentMessages([&] { return done(); }, 5);
  }
  return true;
}

}  // namespace qxtest
