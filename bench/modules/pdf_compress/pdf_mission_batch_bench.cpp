// A batch of 20 fixture PDFs through the module's mission layer (controller, mission manager
// with its one worker, a mission per row: the engine in its helper process writing into a work
// file, the page-count check, the copy of a source whose result is not smaller, the unique name
// taken at the end) against the same files through
// the `gs` command line one after another with the same arguments plus -dBATCH. Reports the
// time ratio and the total size ratio, and how long a stop takes to end the running row.
// Run: build/bench/bench_pdf_mission_batch [repetitions] [--files DIR]  (--files: copies of the
// PDFs of that folder make the batch, so that no output lands beside the user's files; the
// stop is still measured on a generated file)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/app_messages.h"
#include "core/global_setting.h"
#include "core/text_util.h"
#include "modules/pdf_compress/gs_job_process.h"
#include "modules/pdf_compress/pdf_compress_controller.h"
#include "platform/win32/kernel_handle.h"
#include "platform/win32/message.h"
#include "platform/win32/process.h"
#include "platform/win32/window.h"
#include "bench/bench_files.h"
#include "bench/bench_outcome.h"
#include "bench/modules/pdf_compress/gs_bench_common.h"
#include "tests/modules/pdf_compress/pdf_fixtures.h"
#include "tests/support/message_pump.h"
#include "tests/support/proc_window.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using gsbench::Median;
using gsbench::ProgramFolder;
using gsbench::Seconds;

// The main window's part in a batch: counts the rows and notes the end of the batch.
class BatchWindow : public qxtest::ProcWindow {
 public:
  BatchWindow() : ProcWindow(L"PdfMissionBench") {}
  LRESULT WindowProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg == UM_ROW_FINISHED) {
      if (lp == 1) ended = true;
      else if (reinterpret_cast<CPDFFileItem*>(wp)->resultKind == kResultSucceeded) ++succeeded;
      return 0;
    }
    return DefWindowProcW(h, msg, wp, lp);
  }
  void RunUntilEnded() { qxtest::DispatchUntil([this] { return ended; }, -1); }
  bool ended = false;
  int succeeded = 0;
};

struct Row {
  void operator()(CPDFFileItem* r) const { r->Release(); }
};

// The whole batch through the controller; the rows' outputs land beside the sources.
double RunMissions(const std::vector<fs::path>& files, int model, int level, int ratio, std::vector<fs::path>& outputs,
                   int& succeeded, const std::string& label, benchfiles::BenchOutcome& outcome) {
  BatchWindow window;
  CPDFCompressController controller(window.hwnd);
  controller.Settings().outputType = 0;
  controller.Settings().model = model;
  controller.Settings().level = level;
  controller.Settings().ratio = ratio;
  std::vector<std::unique_ptr<CPDFFileItem, Row>> rows;
  std::vector<CPDFFileItem*> list;
  for (const fs::path& f : files) {
    rows.emplace_back(new CPDFFileItem(Utf8ToWide(f.string())));
    list.push_back(rows.back().get());
  }
  const auto t0 = Clock::now();
  controller.StartAll(list);
  window.RunUntilEnded();
  const double s = Seconds(Clock::now() - t0);
  for (size_t i = 0; i < list.size(); ++i) {
    CPDFFileItem* r = list[i];
    outputs.push_back(WideToUtf8(r->outputPath.get()));
    if (r->resultKind != kResultSucceeded)
      outcome.Fail("the batch (" + label + ") on " + files[i].filename().string(),
                   "error " + std::to_string(r->errorCode) + " " + WideToUtf8(r->errorText.get()));
  }
  succeeded = window.succeeded;
  return s;
}

// A long row is stopped once it has shown progress: milliseconds from the stop to the row's
// report of its end (1045).
double StopLatencyMs(const fs::path& longPdf) {
  struct StopWindow : BatchWindow {
    LRESULT WindowProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) override {
      if (msg == UM_ROW_FINISHED && lp == 0) rowEnded = Clock::now();
      return BatchWindow::WindowProc(h, msg, wp, lp);
    }
    Clock::time_point rowEnded;
  } window;
  CPDFCompressController controller(window.hwnd);
  controller.Settings().outputType = 0;
  std::unique_ptr<CPDFFileItem, Row> row(new CPDFFileItem(Utf8ToWide(longPdf.string())));
  controller.StartAll({row.get()});
  while (row->progress.load() < 5.0) {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    WaitServingSentMessages([&] { return row->progress.load() >= 5.0; }, 2);
  }
  const auto stopAt = Clock::now();
  controller.Manager().CancelAll();
  window.RunUntilEnded();
  return row->state == kRowIdle ? std::chrono::duration<double, std::milli>(window.rowEnded - stopAt).count() : -1;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path filesDir = benchfiles::TakeFilesOption(argc, argv);
  const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  SetGsJobProgramPath(ProgramFolder() + "/qx-gs-job");
  GlobalSetting::Instance().doneCreatDir = false;

  pdffx::FixtureDir dir;
  fs::create_directories(dir / "src");
  fs::create_directories(dir / "gs");
  std::vector<fs::path> files;
  if (!filesDir.empty()) {
    for (const fs::path& f : benchfiles::UsablePdfs(filesDir, pdffx::PopplerPages)) {
      files.push_back(dir / "src" / f.filename());
      fs::copy_file(f, files.back());
    }
    if (files.empty()) {
      std::printf("no usable PDF in %s\n", filesDir.c_str());
      return 1;
    }
  } else {
    std::printf("making 20 fixtures in %s ...\n", dir.path().c_str());
    for (int i = 0; i < 20; ++i) {
      const std::string name = "src/file" + std::to_string(i) + ".pdf";
      if (i % 4 == 3) files.push_back(dir.TextPdf(name, 5 + i));       // text only: grows, copied
      else files.push_back(dir.ImagePdf(name, 1 + i % 5, 1 + i % 3));  // 1..5 photo pages
    }
  }
  std::uintmax_t inBytes = 0;
  for (const auto& f : files) inBytes += pdffx::SizeOf(f);

  struct Setting {
    const char* label;
    int model, level, ratio;
  } settings[] = {{"quick high", 0, 0, 50}, {"custom 100", 1, 1, 100}, {"quick medium", 0, 1, 50}};

  std::printf("\n%-13s %9s %9s %7s %10s %10s %10s %7s %5s\n", "setting", "gs s", "batch s", "time", "in KB", "gs KB",
              "batch KB", "size", "ok");
  benchfiles::BenchOutcome outcome;
  double totalGs = 0, totalBatch = 0;
  for (const Setting& st : settings) {
    const PdfCompressChoice choice = PdfCompressChoiceFor(st.model, st.level, st.ratio);
    std::vector<double> tGs, tBatch;
    std::uintmax_t gsBytes = 0, batchBytes = 0;
    int ok = 0;
    for (int r = 0; r < reps + 1; ++r) {
      // gs, one file after another.
      auto t0 = Clock::now();
      bool gsOk = true;
      for (size_t i = 0; i < files.size(); ++i)
        if (!gsbench::RunGsCommandLine(files[i], dir / ("gs/out" + std::to_string(i) + ".pdf"), kPdfMissionPresetMode,
                                       choice.resolution, choice.downsample)) {
          gsOk = false;
          outcome.Fail(std::string("gs (") + st.label + ") on " + files[i].filename().string(),
                       "the command line did not succeed");
        }
      const double gsS = Seconds(Clock::now() - t0);
      // The batch through the missions.
      std::vector<fs::path> outputs;
      int succeeded = 0;
      const double batchS = RunMissions(files, st.model, st.level, st.ratio, outputs, succeeded, st.label, outcome);
      gsBytes = batchBytes = 0;
      for (size_t i = 0; i < files.size(); ++i) {
        gsBytes += pdffx::SizeOf(dir / ("gs/out" + std::to_string(i) + ".pdf"));
        batchBytes += pdffx::SizeOf(outputs[i]);
        std::error_code ec;
        fs::remove(outputs[i], ec);
      }
      ok = gsOk && succeeded == static_cast<int>(files.size());
      if (r == 0) continue;  // warm-up
      tGs.push_back(gsS);
      tBatch.push_back(batchS);
    }
    const double gsS = Median(tGs), batchS = Median(tBatch);
    totalGs += gsS;
    totalBatch += batchS;
    std::printf("%-13s %9.3f %9.3f %7.3f %10ju %10ju %10ju %7.4f %5s\n", st.label, gsS, batchS, batchS / gsS,
                inBytes / 1024, gsBytes / 1024, batchBytes / 1024,
                static_cast<double>(batchBytes) / static_cast<double>(gsBytes), ok ? "yes" : "NO");
  }
  std::printf("\nmedian of %d batches each; time = batch / gs; size = batch outputs / gs outputs (the batch keeps\n"
              "a copy of the source where the rewrite is not smaller, gs keeps its rewrite)\n",
              reps);
  std::vector<double> stops;
  const fs::path longPdf = dir.Write("src/long.pdf", pdffx::BlankPagesPdf(4000));
  for (int i = 0; i < reps; ++i) stops.push_back(StopLatencyMs(longPdf));
  const bool stopOk = *std::min_element(stops.begin(), stops.end()) >= 0;
  std::printf("stop of a running row: median %.0f ms, worst %.0f ms from the stop to the row's end%s\n", Median(stops),
              *std::max_element(stops.begin(), stops.end()), stopOk ? "" : " (A ROW WAS NOT STOPPED)");
  if (!stopOk) outcome.Fail("stopping a running row", "the row did not stop");
  return outcome.Finish(totalBatch / totalGs);
}
