// Compresses the same PDFs with the engine (helper process over libgs) and with the `gs`
// command line given the same arguments plus -dBATCH, and reports the time ratio and the
// output-size ratio, what the steps after Ghostscript cost each result (copying it into the
// work file, reading its page count back with poppler, the fsync before it takes its name;
// the first two are part of the engine's time, the fsync is the mission's), and how fast a
// stop ends a job.
// Run: build/bench/bench_pdf_compress [repetitions] [--files DIR]  (--files: the PDFs of that
// folder in place of the generated ones; the stop is still measured on a generated file)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/text_util.h"
#include "modules/pdf_compress/gs_job_process.h"
#include "modules/pdf_compress/pdf_compress.h"
#include "platform/win32/kernel_handle.h"
#include "platform/win32/process.h"
#include "bench/bench_files.h"
#include "bench/bench_outcome.h"
#include "bench/modules/pdf_compress/gs_bench_common.h"
#include "tests/modules/pdf_compress/pdf_fixtures.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using gsbench::Median;
using gsbench::ProgramFolder;
using gsbench::Seconds;

// Empty when the engine succeeded, else its code and message.
std::string RunEngine(const fs::path& input, const fs::path& output, int resolution, bool downsample) {
  CPDFCompress engine;
  std::string why = "the engine did not report";
  engine.SetFinishedCallback([&](int code, const std::wstring& msg, const std::wstring&) {
    why = code == 0 ? "" : "code " + std::to_string(code) + " " + WideToUtf8(msg);
  });
  engine.Compress(pdffx::Wide(input), pdffx::Wide(output), 1, resolution, downsample, L"");
  return why;
}

// Cancels a long job once its third page is written and returns the milliseconds from the
// cancel to the engine's report (negative when the job was not stopped).
double CancelLatencyMs(const fs::path& input, const fs::path& output) {
  CPDFCompress engine;
  std::atomic<int> page{0};
  Clock::time_point cancelledAt, reportedAt;
  bool stopped = false;
  engine.SetProgressCallback([&](double, int p, int) { page = p; });
  engine.SetFinishedCallback([&](int code, const std::wstring& msg, const std::wstring&) {
    reportedAt = Clock::now();
    stopped = code == -1 && msg == L"用户退出";
  });
  std::thread canceller([&] {
    while (page < 3) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    cancelledAt = Clock::now();
    engine.Cancel();
  });
  engine.Compress(pdffx::Wide(input), pdffx::Wide(output), 1, 40, true, L"");
  canceller.join();
  return stopped ? std::chrono::duration<double, std::milli>(reportedAt - cancelledAt).count() : -1;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path filesDir = benchfiles::TakeFilesOption(argc, argv);
  const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  SetGsJobProgramPath(ProgramFolder() + "/qx-gs-job");

  pdffx::FixtureDir dir;
  struct Fixture {
    std::string label;
    fs::path path;
  };
  std::vector<Fixture> fixtures;
  if (!filesDir.empty()) {
    for (const fs::path& f : benchfiles::UsablePdfs(filesDir, pdffx::PopplerPages))
      fixtures.push_back({f.filename().string().substr(0, 18), f});
    if (fixtures.empty()) {
      std::printf("no usable PDF in %s\n", filesDir.c_str());
      return 1;
    }
  } else {
    std::printf("making fixtures in %s ...\n", dir.path().c_str());
    fixtures = {{"text, 100 pages", dir.TextPdf("text100.pdf", 100)},
                {"images, 3 pages", dir.ImagePdf("images3.pdf", 3)},
                {"images, 40 pages", dir.ImagePdf("images40.pdf", 40, 4)}};
  }
  const std::pair<int, bool> settings[] = {{40, true}, {30, true}, {72, false}, {150, false}};

  std::printf("\n%-18s %-9s %8s %9s %9s %7s %11s %11s %7s %6s\n", "fixture", "setting", "in KB", "gs s",
              "engine s", "time", "gs KB", "engine KB", "size", "pages");
  bool allOk = true;
  benchfiles::BenchOutcome outcome;
  double worstTime = 0, worstSize = 0, totalGs = 0, totalEngine = 0;
  std::vector<double> copyMs, countMs, syncMs, countShare;
  for (const Fixture& f : fixtures) {
    const int pagesIn = pdffx::PopplerPages(f.path);
    for (const auto& [res, ds] : settings) {
      const fs::path outGs = dir / "out-gs.pdf";
      const fs::path outEngine = dir / "out-engine.pdf";
      std::vector<double> tGs, tEngine;
      bool ok = true;
      char setting[16];
      std::snprintf(setting, sizeof setting, "%d%s", res, ds ? " ds" : "");
      const std::string job = f.label + " at " + setting;
      // Alternate the two so that caches and clock changes touch both alike.
      for (int i = 0; i < reps + 1; ++i) {
        auto t0 = Clock::now();
        if (!gsbench::RunGsCommandLine(f.path, outGs, 1, res, ds)) {
          ok = false;
          outcome.Fail("gs on " + job, "the command line did not succeed");
        }
        auto t1 = Clock::now();
        if (const std::string why = RunEngine(f.path, outEngine, res, ds); !why.empty()) {
          ok = false;
          outcome.Fail("the engine on " + job, why);
        }
        auto t2 = Clock::now();
        if (i == 0) continue;  // warm-up
        tGs.push_back(Seconds(t1 - t0));
        tEngine.push_back(Seconds(t2 - t1));
      }
      const double gsS = Median(tGs), engineS = Median(tEngine);
      // The steps every job ends with, one after another on the result as a job takes them.
      std::vector<double> tCopy, tCount, tSync;
      for (int i = 0; i < reps; ++i) {
        const fs::path copy = dir / "out-copy.pdf";
        const auto c0 = Clock::now();
        const int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int in = ::open(outEngine.c_str(), O_RDONLY | O_CLOEXEC);
        char buffer[1 << 16];
        for (ssize_t n; (n = ::read(in, buffer, sizeof buffer)) > 0;)
          if (::write(fd, buffer, n) != n) {
            ok = false;
            outcome.Fail("copying the result of " + job, "a short write");
            break;
          }
        ::close(in);
        const auto c1 = Clock::now();
        PopplerPageCount(copy.string());
        const auto c2 = Clock::now();
        ::fsync(fd);
        ::close(fd);
        tCopy.push_back(Seconds(c1 - c0));
        tCount.push_back(Seconds(c2 - c1));
        tSync.push_back(Seconds(Clock::now() - c2));
      }
      copyMs.push_back(Median(tCopy) * 1000);
      countMs.push_back(Median(tCount) * 1000);
      syncMs.push_back(Median(tSync) * 1000);
      countShare.push_back((Median(tCopy) + Median(tCount)) / engineS);
      const double timeRatio = engineS / gsS;
      totalGs += gsS;
      totalEngine += engineS;
      const double sizeRatio = static_cast<double>(pdffx::SizeOf(outEngine)) / static_cast<double>(pdffx::SizeOf(outGs));
      const int pagesGs = pdffx::PopplerPages(outGs), pagesEngine = pdffx::PopplerPages(outEngine);
      if (pagesGs != pagesIn || pagesEngine != pagesIn) {
        ok = false;
        outcome.Fail("page counts of " + job, std::to_string(pagesIn) + " pages in, gs " + std::to_string(pagesGs) +
                                                   ", the engine " + std::to_string(pagesEngine));
      }
      allOk &= ok;
      worstTime = std::max(worstTime, timeRatio);
      worstSize = std::max(worstSize, std::abs(sizeRatio - 1));
      std::printf("%-18s %-9s %8ju %9.3f %9.3f %7.3f %11ju %11ju %7.4f %2d/%d/%d%s\n", f.label.c_str(), setting,
                  pdffx::SizeOf(f.path) / 1024, gsS, engineS, timeRatio, pdffx::SizeOf(outGs) / 1024,
                  pdffx::SizeOf(outEngine) / 1024, sizeRatio, pagesIn, pagesGs, pagesEngine, ok ? "" : "  FAILED");
    }
  }
  std::printf("\nmedian of %d runs each; time = engine / gs, size = engine output / gs output\n", reps);
  std::printf("worst row %.3f, worst size difference %.2f %%, page counts %s\n", worstTime, worstSize * 100,
              allOk ? "identical" : "DIFFERENT OR FAILED");
  const auto worst = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
  std::printf("after Ghostscript, per result: copy into the work file median %.1f ms (worst %.1f), page count "
              "read back by poppler %.1f ms (worst %.1f), fsync %.1f ms (worst %.1f)\n",
              Median(copyMs), worst(copyMs), Median(countMs), worst(countMs), Median(syncMs), worst(syncMs));
  std::printf("copy and page count: %.1f %% of the engine's time (worst %.1f %%)\n", Median(countShare) * 100,
              worst(countShare) * 100);

  std::vector<double> latencies;
  for (int i = 0; i < reps; ++i) latencies.push_back(CancelLatencyMs(dir.ImagePdf("cancel100.pdf", 100, 2), dir / "out-cancel.pdf"));
  const double worstLatency = *std::max_element(latencies.begin(), latencies.end());
  const bool cancelOk = *std::min_element(latencies.begin(), latencies.end()) >= 0;
  std::printf("cancel of a 100-page job: median %.0f ms, worst %.0f ms from the cancel to the report%s\n",
              Median(latencies), worstLatency, cancelOk ? "" : " (A JOB WAS NOT STOPPED)");
  if (!cancelOk) outcome.Fail("cancelling a 100-page job", "the job was not stopped");
  return outcome.Finish(totalEngine / totalGs);
}
