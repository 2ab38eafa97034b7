/*
 * Supplies millisecond tick counts from std::chrono::steady_clock, or from a test clock that moves
 * only when a test advances it. Each change to the test clock wakes every message queue, so
 * waiting pumps look at timer due times again.
 */
#include "platform/win32/tick.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/win32/window_internal.h"

namespace {
std::atomic<bool> g_testClock{false};
std::atomic<ULONGLONG> g_testNow{0};
}  // namespace

ULONGLONG GetTickCount64() {
  if (g_testClock.load(std::memory_order_acquire)) return g_testNow.load(std::memory_order_acquire);
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<ULONGLONG>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

void Sleep(DWORD milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void EnableTestClock(ULONGLONG startMs) {
  // The start time is stored before the flag is raised with release order, so a reader whose
  // acquire load sees the flag also sees this start value.
  g_testNow.store(startMs, std::memory_order_release);
  g_testClock.store(true, std::memory_order_release);
  qxwin::WakeAllQueues();
}

void AdvanceTestClock(ULONGLONG ms) {
  g_testNow.fetch_add(ms, std::memory_order_acq_rel);
  qxwin::WakeAllQueues();
}

void DisableTestClock() {
  g_testClock.store(false, std::memory_order_release);
  qxwin::WakeAllQueues();
}

bool IsTestClockEnabled() { return g_testClock.load(std::memory_order_acquire); }
