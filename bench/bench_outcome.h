// How a benchmark run ends. A time ratio of work that failed is no figure: a run in which any
// job failed names each failed job with its reason, prints no "overall time ratio" line and
// exits non-zero.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace benchfiles {

class BenchOutcome {
 public:
  // Records a failed job (which work on which file) and why; printed at once and again at the end.
  // Any thread may report.
  void Fail(const std::string& job, const std::string& why) {
    std::lock_guard<std::mutex> lock(mutex_);
    failures_.push_back(job + ": " + why);
    std::printf("FAILED %s: %s\n", job.c_str(), why.c_str());
    std::fflush(stdout);
  }

  bool Failed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return !failures_.empty();
  }

  // The closing lines and the exit code: every failure again and 1, else "overall time ratio R"
  // and 0.
  int Finish(double ratio) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!failures_.empty()) {
      std::printf("%zu job%s failed; no overall time ratio:\n", failures_.size(), failures_.size() == 1 ? "" : "s");
      for (const auto& f : failures_) std::printf("  %s\n", f.c_str());
      return 1;
    }
    std::printf("overall time ratio %.3f\n", ratio);
    return 0;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> failures_;
};

}  // namespace benchfiles
