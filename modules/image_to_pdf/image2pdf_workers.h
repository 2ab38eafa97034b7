// The images of one job are probed and re-encoded on several threads at once, while everything
// the job reports keeps image order: the steps run on worker threads, their reports are made on
// the calling thread, each held back until the images before it have made theirs. Large images
// take turns: every conversion first takes its working memory from a budget shared by the job,
// and once a conversion has failed, none that still waits for its memory starts.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

// Memory the conversions in flight may hold together. A share larger than the whole budget is
// granted only when nothing else is held, so such an image runs alone.
class CMemoryBudget {
 public:
  explicit CMemoryBudget(std::uint64_t total) : total_(total) {}

  // Runs convert() holding `bytes` of the budget: waits until they fit beside what is held (or
  // nothing is held), takes them and gives them back when convert() returns. A conversion that
  // fails closes the budget: every conversion waiting for its share gives up at once, and none
  // starts after it. False without running convert() when the budget is closed or stop() says
  // so first (asked every 10 ms while waiting); otherwise what convert() returned.
  bool Run(std::uint64_t bytes, const std::function<bool()>& convert, const std::function<bool()>& stop);

 private:
  bool Acquire(std::uint64_t bytes, const std::function<bool()>& stop);
  void Release(std::uint64_t bytes, bool failed);

  std::mutex mutex_;
  std::condition_variable freed_;  // memory came free or the budget closed
  const std::uint64_t total_;
  std::uint64_t held_ = 0;
  bool closed_ = false;
};

// What the conversions of one job may hold together: 2 GiB, or half the machine's memory when
// that is less.
std::uint64_t Image2PdfMemoryBudget();

// The threads the steps of `count` images run on: the machine's hardware threads, at most one
// per image (at least one).
unsigned Image2PdfWorkerThreads(std::size_t count);

// Runs step(i) for i = 0 .. count-1 on `threads` worker threads, which take the indexes in
// order. On the calling thread, done(i) is called for each index whose step succeeded, once every
// index before it has had its call, so the calls come in index order. No index is taken and no
// call made once a step has failed or stop() says so; steps under way run to their end.
// Returns true when every step ran and succeeded (and stop() did not say so).
bool RunInImageOrder(std::size_t count, unsigned threads, const std::function<bool(std::size_t)>& step,
                     const std::function<void(std::size_t)>& done, const std::function<bool()>& stop);
