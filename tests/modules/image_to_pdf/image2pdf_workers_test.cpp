// The image-order workers with the job's memory budget, as the runner uses them: each step's
// conversion runs with its share of the budget, and the steps say where they are, so that the
// test decides which image holds memory, which waits for it and when one fails.
#include "modules/image_to_pdf/image2pdf_workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <vector>

namespace {

// Something one step tells another, once. A wait gives up after 20 s, so that a fault shows as a
// failure rather than a hang.
class Signal {
 public:
  void Set() {
    std::call_once(once_, [this] { promise_.set_value(); });
  }
  bool Wait() const { return seen_.wait_for(std::chrono::seconds(20)) == std::future_status::ready; }

 private:
  std::once_flag once_;
  std::promise<void> promise_;
  std::shared_future<void> seen_ = promise_.get_future().share();
};

// Runs `count` steps, each on a thread of its own; the indexes done() is called for go into
// `done` when it is given.
bool RunSteps(std::size_t count, const std::function<bool(std::size_t)>& step,
              std::vector<std::size_t>* done = nullptr) {
  return RunInImageOrder(
      count, static_cast<unsigned>(count), step,
      [&](std::size_t i) {
        if (done) done->push_back(i);
      },
      [] { return false; });
}

const auto kNeverStop = [] { return false; };

// Once an image has failed no other starts: one waiting for its memory share gives up at once,
// whether the failed image's share would now let it in or another image still holds memory.
TEST(Image2PdfWorkers, AFailedImageEndsEveryWaitForMemory) {
  {
    SCOPED_TRACE("a failing first image and a second too large to go beside it");
    CMemoryBudget budget(100);
    Signal firstHolds, secondWaits;
    std::atomic<bool> secondConverted{false};
    std::vector<std::size_t> done;
    const bool ok = RunSteps(
        2,
        [&](std::size_t i) {
          if (i == 0) {
            return budget.Run(
                40,
                [&] {
                  firstHolds.Set();
                  EXPECT_TRUE(secondWaits.Wait());
                  return false;
                },
                kNeverStop);
          }
          EXPECT_TRUE(firstHolds.Wait());
          // Larger than the whole budget: it runs alone, once the first has given its share back.
          return budget.Run(
              1000,
              [&] {
                secondConverted = true;
                return true;
              },
              [&] {
                secondWaits.Set();
                return false;
              });
        },
        &done);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(secondConverted);
    EXPECT_TRUE(done.empty());
  }
  {
    SCOPED_TRACE("an image failing while another holds the memory a third waits for");
    CMemoryBudget budget(100);
    Signal firstHolds, thirdWaits, thirdGaveUp;
    std::atomic<bool> thirdConverted{false};
    std::atomic<bool> firstHeldUntilThirdGaveUp{false};
    const bool ok = RunSteps(
        3,
        [&](std::size_t i) {
          if (i == 0) {
            return budget.Run(
                60,
                [&] {
                  firstHolds.Set();
                  firstHeldUntilThirdGaveUp = thirdGaveUp.Wait();
                  return true;
                },
                kNeverStop);
          }
          EXPECT_TRUE(firstHolds.Wait());
          if (i == 1) {
            return budget.Run(
                10,
                [&] {
                  EXPECT_TRUE(thirdWaits.Wait());
                  return false;
                },
                kNeverStop);
          }
          const bool ran = budget.Run(
              80,
              [&] {
                thirdConverted = true;
                return true;
              },
              [&] {
                thirdWaits.Set();
                return false;
              });
          thirdGaveUp.Set();
          return ran;
        });
    EXPECT_FALSE(ok);
    EXPECT_FALSE(thirdConverted);
    // It gave up on the failure, not once the memory it waited for came free.
    EXPECT_TRUE(firstHeldUntilThirdGaveUp);
  }
}

}  // namespace
