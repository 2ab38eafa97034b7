// A batch of 10 generated multi-page PDFs (3 to 12 A4 pages each) through the PDF to image
// module's mission layer (controller, mission manager with its one worker, a mission per row:
// the folder per PDF, the page choice, the renderer) at 192 dpi in PNG and in JPG, against
// `pdftoppm -r 192 -png` / `-jpeg` on the same files one after another. Reports the time ratio
// per format and how far the pixels of the PNG pages differ. --files DIR takes the PDFs of a
// folder as the batch instead.
//
//   bench_pdf2image_batch [repeats] [--files DIR]   (default 3; the median counts, after a warm-up)
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app_messages.h"
#include "bench/bench_outcome.h"
#include "bench/modules/pdf_compress/gs_bench_common.h"
#include "bench/modules/pdf_to_image/bench_pdf_pages.h"
#include "core/global_setting.h"
#include "core/text_util.h"
#include "modules/pdf_to_image/pdf2image_controller.h"
#include "platform/win32/message.h"
#include "platform/win32/window.h"
#include "tests/support/message_pump.h"
#include "tests/support/proc_window.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace p2ibench;

namespace {

// The main window's part in a batch: counts the rows and notes the end of the batch.
class BatchWindow : public qxtest::ProcWindow {
 public:
  BatchWindow() : ProcWindow(L"Pdf2ImageBatchBench") {}
  LRESULT WindowProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg == UM_ROW_FINISHED) {
      if (lp == 1) ended = true;
      else if (reinterpret_cast<CPDF2ImageFileItem*>(wp)->resultKind == kResultSucceeded) ++succeeded;
      return 0;
    }
    return DefWindowProcW(h, msg, wp, lp);
  }
  bool ended = false;
  int succeeded = 0;
};

struct RowReleaser {
  void operator()(CPDF2ImageFileItem* row) const { row->Release(); }
};

// The whole batch through the controller into the files' own folders (a folder per PDF);
// the rows are listed before the clock starts, as an import does.
double RunBatch(const std::vector<fs::path>& files, int picfmt, int& succeeded, benchfiles::BenchOutcome& outcome) {
  BatchWindow window;
  CPDF2ImageController controller(window.hwnd);
  controller.Settings().outputType = 0;
  controller.Settings().picfmt = picfmt;
  controller.Settings().outputdpi = 192;
  controller.Settings().islongpic = 0;
  std::vector<std::unique_ptr<CPDF2ImageFileItem, RowReleaser>> rows;
  std::vector<CPDF2ImageFileItem*> list;
  for (const fs::path& f : files) {
    rows.emplace_back(new CPDF2ImageFileItem(Utf8ToWide(f.string())));
    list.push_back(rows.back().get());
  }
  const double s = Seconds([&] {
    controller.StartAll(list);
    qxtest::DispatchUntil([&] { return window.ended; }, -1);
  });
  succeeded = window.succeeded;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i]->resultKind != kResultSucceeded)
      outcome.Fail("the batch on " + files[i].filename().string(),
                   "error " + std::to_string(list[i]->errorCode) + " " + WideToUtf8(list[i]->errorText.get()));
  return s;
}

// The folder the module wrote a PDF's pages into (beside the PDF, named after it).
fs::path OursFolder(const fs::path& pdf) { return pdf.parent_path() / pdf.stem(); }

size_t CountFiles(const fs::path& folder) {
  size_t n = 0;
  std::error_code ec;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); ++it) ++n;
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path filesDir = benchfiles::TakeFilesOption(argc, argv);
  const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  // Settings of the module's own in a data folder of the run's own, not the user's.
  qxtest::TempDir home("bench-p2i-home");
  fs::create_directories(home.path() / "QXPDFCompressor");
  ::setenv("QXPDF_DATA_HOME", home.path().c_str(), 1);
  GlobalSetting::Instance().doneCreatDir = false;

  qxtest::TempDir dir("bench-p2i-batch");
  std::vector<fs::path> files;
  if (!filesDir.empty()) {
    // Copies of the user's PDFs in a scratch folder, so that the outputs land there and never
    // beside the user's own files.
    for (const fs::path& f : UserPdfs(filesDir)) {
      const fs::path copy = dir / f.filename().string();
      fs::copy_file(f, copy);
      files.push_back(copy);
    }
    if (files.empty()) {
      std::printf("no usable PDF in %s\n", filesDir.c_str());
      return 1;
    }
  } else {
    std::printf("making 10 fixtures in %s ...\n", dir.path().c_str());
    for (int i = 0; i < 10; ++i) {
      files.push_back(MakeDocument(dir.path(), "doc" + std::to_string(i), 3 + i));
      if (files.back().empty()) {
        std::fprintf(stderr, "Ghostscript could not write the fixtures\n");
        return 1;
      }
    }
  }
  std::vector<int> pages;
  int totalPages = 0;
  for (const fs::path& f : files) totalPages += pages.emplace_back(PageCount(f));

  std::printf("\n%d PDFs, %d pages at 192 dpi; median of %d batches after a warm-up; pdftoppm runs once per file\n",
              static_cast<int>(files.size()), totalPages, reps);
  std::printf("%-4s %10s %11s %7s %5s   %s\n", "fmt", "batch s", "pdftoppm s", "time", "ok", "pixel diff (mean |diff| / differing)");
  benchfiles::BenchOutcome outcome;
  double totalBatch = 0, totalTheirs = 0;
  for (const auto& [picfmt, format] : {std::pair<int, std::string>{kPicturePng, "png"}, {kPictureJpg, "jpg"}}) {
    std::vector<double> tBatch, tTheirs;
    bool ok = true;
    Accumulator diff;
    for (int r = 0; r < reps + 1; ++r) {
      // pdftoppm, one file after another.
      const fs::path theirs = dir / "theirs";
      fs::create_directories(theirs);
      std::vector<size_t> refused;
      const double theirsS = Seconds([&] {
        for (size_t i = 0; i < files.size(); ++i)
          if (!qxtest::RunProgram({"pdftoppm", "-r", "192", format == "png" ? "-png" : "-jpeg", files[i].string(),
                                   (theirs / ("f" + std::to_string(i))).string()}))
            refused.push_back(i);
      });
      for (size_t i : refused) outcome.Fail("pdftoppm on " + files[i].filename().string(), "the command line did not succeed");
      int succeeded = 0;
      const double batchS = RunBatch(files, picfmt, succeeded, outcome);
      ok &= refused.empty() && succeeded == static_cast<int>(files.size());
      for (size_t i = 0; i < files.size(); ++i) {
        const size_t written = CountFiles(OursFolder(files[i]));
        if (static_cast<int>(written) != pages[i]) {
          ok = false;
          outcome.Fail("the batch on " + files[i].filename().string() + " as " + format,
                       "it wrote " + std::to_string(written) + " of " + std::to_string(pages[i]) + " pages");
        }
        if (r == reps && format == "png")
          for (int p = 1; p <= pages[i]; ++p)
            diff.AddFiles(OursFolder(files[i]) / (std::to_string(p) + ".png"),
                          PdftoppmFile(theirs / ("f" + std::to_string(i)), p, pages[i], "png"));
        std::error_code ec;
        fs::remove_all(OursFolder(files[i]), ec);
      }
      std::error_code ec;
      fs::remove_all(theirs, ec);
      if (r == 0) continue;  // warm-up
      tBatch.push_back(batchS);
      tTheirs.push_back(theirsS);
    }
    const double batchS = gsbench::Median(tBatch), theirsS = gsbench::Median(tTheirs);
    totalBatch += batchS;
    totalTheirs += theirsS;
    std::printf("%-4s %10.3f %11.3f %7.3f %5s   %s\n", format.c_str(), batchS, theirsS, batchS / theirsS,
                ok ? "yes" : "NO", format == "png" ? DifferenceText(diff.Result()).c_str() : "-");
    std::fflush(stdout);
  }
  std::printf("\ntime = batch / pdftoppm (target 1.2 or less)\n");
  return outcome.Finish(totalBatch / totalTheirs);
}
