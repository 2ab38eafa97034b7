/*
 * Keeps the budget's held bytes and closed flag under one mutex, whose condition variable wakes
 * waiters when bytes come free or a failure closes it. The pool hands out indexes under its own
 * mutex, and workers record each result there. The calling thread sleeps until the next index in
 * order has succeeded, then reports it with the lock released.
 */
#include "modules/image_to_pdf/image2pdf_workers.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace {

constexpr std::uint64_t kBudgetCap = std::uint64_t{2} << 30;  // 2 GiB
constexpr auto kStopLook = std::chrono::milliseconds(10);

}  // namespace

bool CMemoryBudget::Run(std::uint64_t bytes, const std::function<bool()>& convert,
                        const std::function<bool()>& stop) {
  if (!Acquire(bytes, stop)) return false;
  const bool ok = convert();
  Release(bytes, !ok);
  return ok;
}

bool CMemoryBudget::Acquire(std::uint64_t bytes, const std::function<bool()>& stop) {
  // Clamped so that total_ - bytes cannot wrap: a share of UINT64_MAX against 2 GiB becomes 2 GiB
  // and fits only while nothing is held. Release clamps the same way, so held_ returns to its old
  // value.
  bytes = std::min(bytes, total_);
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (closed_) return false;
    // Comparing with total_ - bytes rather than held_ + bytes cannot overflow; after the add,
    // held_ never exceeds total_.
    if (held_ == 0 || held_ <= total_ - bytes) break;
    if (stop()) return false;
    // The timed wait asks stop() every 10 ms even when no release notifies.
    freed_.wait_for(lock, kStopLook);
  }
  held_ += bytes;
  return true;
}

void CMemoryBudget::Release(std::uint64_t bytes, bool failed) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ -= std::min(bytes, total_);
    // Closed in the same step as the memory comes free: a waiting conversion that wakes finds
    // the failure, never the room.
    closed_ = closed_ || failed;
  }
  freed_.notify_all();
}

std::uint64_t Image2PdfMemoryBudget() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return kBudgetCap;
  return std::min(kBudgetCap, static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) / 2);
}

unsigned Image2PdfWorkerThreads(std::size_t count) {
  // hardware_concurrency() may return 0. For example, 8 hardware threads and 3 images give 3
  // threads, and 0 images give 1.
  const std::size_t hardware = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::max<std::size_t>(1, std::min(hardware, count)));
}

bool RunInImageOrder(std::size_t count, unsigned threads, const std::function<bool(std::size_t)>& step,
                     const std::function<void(std::size_t)>& done, const std::function<bool()>& stop) {
  enum class State { kRunning, kSucceeded, kFailed };
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<State> states(count, State::kRunning);
  std::size_t next = 0;      // the next index a worker takes
  std::size_t reported = 0;  // the next index whose done() is due
  unsigned active = 0;       // workers that have not ended yet
  bool over = false;         // a step failed or the owner stopped: nothing more is taken

  const auto work = [&] {
    for (;;) {
      std::size_t index = 0;
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (over || next == count || stop()) break;
        index = next++;
      }
      // Runs without the lock, so steps of different indexes overlap.
      const bool ok = step(index);
      {
        std::lock_guard<std::mutex> lock(mutex);
        states[index] = ok ? State::kSucceeded : State::kFailed;
        over = over || !ok;
      }
      changed.notify_all();
    }
    {
      std::lock_guard<std::mutex> lock(mutex);
      --active;
    }
    changed.notify_all();
  };

  threads = std::max(1u, threads);
  // Set before any worker starts, so the wait below cannot see 0 too early.
  active = threads;
  std::vector<std::thread> workers;
  for (unsigned i = 0; i < threads; ++i) workers.emplace_back(work);

  {
    std::unique_lock<std::mutex> lock(mutex);
    const auto due = [&] { return !over && reported < count && states[reported] == State::kSucceeded; };
    for (;;) {
      // With over set or the due index failed, due() stays false, so this waits until every worker
      // has finished its step under way.
      changed.wait(lock, [&] { return active == 0 || due(); });
      if (!due()) break;  // every worker has ended
      if (stop()) {
        // Workers then take no more indexes; continue waits for them to end.
        over = true;
        continue;
      }
      const std::size_t index = reported++;
      lock.unlock();
      done(index);
      lock.lock();
    }
  }
  for (auto& w : workers) w.join();
  // For count 0 the result is true. A worker that saw stop() leaves reported short, so the result
  // is false.
  return reported == count && !over;
}
