// Renders the same pages with the PDF to image engine and with `pdftoppm -r <dpi>` and reports
// the time per page (ms) of each, their ratio, and how far the pixels of the two PNG renderings
// differ. The fixture is a generated ten-page A4 document with text in three fonts, vector
// shapes and a sampled image; --files DIR takes the PDFs of a folder instead.
//
//   bench_pdf2image [repeats] [--files DIR]   (default 3 repeats; the best time counts)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include "bench/bench_outcome.h"
#include "bench/modules/pdf_to_image/bench_pdf_pages.h"
#include "modules/pdf_to_image/pdf2image_renderer.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace p2ibench;

namespace {

// Pages rendered by poppler directly with other render hints (BGRA pixels) against
// pdftoppm's files.
void AddWithHints(Accumulator& acc, const fs::path& pdf, unsigned hints, int dpi, const fs::path& theirsPrefix) {
  // The whole PDF is read into memory because poppler is loaded from a byte buffer here rather
  // than from the path.
  std::vector<char> bytes = ReadWholeFile(pdf.wstring());
  std::unique_ptr<poppler::document> doc(poppler::document::load_from_data(&bytes));
  // A PDF that poppler cannot open adds nothing to the accumulator and raises no failure.
  if (!doc) return;
  for (int i = 0; i < doc->pages(); ++i) {
    std::unique_ptr<poppler::page> page(doc->create_page(i));
    poppler::page_renderer renderer;
    renderer.set_render_hints(hints);
    const poppler::image image = renderer.render_page(page.get(), dpi, dpi);
    const Decoded b = DecodePng(PdftoppmFile(theirsPrefix, i + 1, doc->pages(), "png"));
    // A page counts as one size mismatch if its width or height differs. Only the overlapping
    // top-left area is compared, so 1654x2339 against 1654x2340 compares 1654x2339 pixels.
    acc.diff.sizeMismatches += uint32_t(image.width()) != b.width || uint32_t(image.height()) != b.height;
    const uint32_t w = std::min<uint32_t>(image.width(), b.width), h = std::min<uint32_t>(image.height(), b.height);
    for (uint32_t y = 0; y < h; ++y) {
      std::vector<uint8_t> rgb(size_t(w) * 3);
      // Rows are stepped by bytes_per_row instead of width*4, so any padding at a row's end is
      // skipped.
      const auto* row = reinterpret_cast<const uint8_t*>(image.const_data()) + size_t(y) * image.bytes_per_row();
      // Bytes 2, 1 and 0 of each four-byte pixel become R, G and B, and the fourth byte is
      // dropped, which gives the three-channel layout of the decoded pdftoppm PNG.
      for (uint32_t x = 0; x < w; ++x) rgb[x * 3] = row[x * 4 + 2], rgb[x * 3 + 1] = row[x * 4 + 1], rgb[x * 3 + 2] = row[x * 4];
      // The pdftoppm row is addressed with its own width as stride, which may exceed w when the
      // sizes differ.
      acc.Add(rgb.data(), 3, &b.rgb[size_t(y) * b.width * 3], 3, w);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path filesDir = benchfiles::TakeFilesOption(argc, argv);
  // The repeat count is at least 1, so a non-numeric argument (atoi gives 0) still means one run.
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  qxtest::TempDir dir("bench-pdf2img");

  std::vector<fs::path> docs;
  if (!filesDir.empty()) {
    docs = UserPdfs(filesDir);
    if (docs.empty()) {
      std::printf("no usable PDF in %s\n", filesDir.c_str());
      return 1;
    }
  } else {
    // MakeDocument signals failure with an empty path.
    docs.push_back(MakeDocument(dir.path(), "doc", 10));
    if (docs.back().empty()) {
      std::fprintf(stderr, "Ghostscript could not write the fixture\n");
      return 1;
    }
  }
  int totalPages = 0;
  for (const auto& d : docs) totalPages += PageCount(d);
  std::printf("%d document(s), %d pages, best of %d runs; pdftoppm's times include starting the process.\n"
              "Pixel differences (PNG only) over the area both cover: mean |diff| per channel and\n"
              "share of differing pixels, for the engine (render hints 7) and for poppler without\n"
              "text hinting (hints 3); 'sizes' counts pages whose pixel sizes differ.\n",
              static_cast<int>(docs.size()), totalPages, repeats);
  std::printf("%-4s %-4s %9s %9s %6s   %-20s %-20s %s\n", "dpi", "fmt", "ours ms", "pdftoppm", "ratio",
              "diff (engine)", "diff (no hinting)", "sizes");
  // The running counter gives every repeat of every document, dpi and format its own pair of
  // folders, so no output of one run lands among another's.
  int run = 0;
  double allOurs = 0, allTheirs = 0;
  benchfiles::BenchOutcome outcome;
  for (int dpi : {72, 96, 192}) {
    for (const std::string format : {"png", "jpg"}) {
      double ours = 0, theirs = 0;
      Accumulator engineDiff, plainDiff;
      for (const fs::path& pdf : docs) {
        // The 1e30 start makes the first measured time the minimum.
        double bestOurs = 1e30, bestTheirs = 1e30;
        fs::path oursDir, theirsDir;
        const int pages = PageCount(pdf);
        // oursDir and theirsDir keep the folders of the last repeat, and only those are compared
        // and removed after the loop.
        for (int r = 0; r < repeats; ++r) {
          oursDir = dir / ("ours" + std::to_string(run));
          theirsDir = dir / ("theirs" + std::to_string(run));
          ++run;
          fs::create_directories(oursDir);
          fs::create_directories(theirsDir);
          CPDF2ImageRunArgs args;
          args.sourcePath = pdf.wstring();
          args.outputDir = oursDir.wstring() + L"/";
          args.extension = fs::path(format).wstring();
          args.dpi = dpi;
          args.pageRangeText = L"1-";
          CPDF2ImageRenderer renderer;
          size_t written = 0;
          // Only Run is timed, while building the renderer and its arguments stays outside the
          // clock.
          bestOurs = std::min(bestOurs, Seconds([&] { written = renderer.Run(args).size(); }));
          const std::string job = pdf.filename().string() + " at " + std::to_string(dpi) + " dpi as " + format;
          // A short page count is recorded as a failure, but its time still enters the best.
          if (written != static_cast<size_t>(pages))
            outcome.Fail("the engine on " + job, "it wrote " + std::to_string(written) + " of " +
                                                     std::to_string(pages) + " pages");
          const std::string formatFlag = format == "png" ? "-png" : "-jpeg";
          bool ran = true;
          bestTheirs = std::min(bestTheirs, Seconds([&] {
                                  ran = qxtest::RunProgram({"pdftoppm", "-r", std::to_string(dpi), formatFlag,
                                                            pdf.string(), (theirsDir / "p").string()});
                                }));
          if (!ran) outcome.Fail("pdftoppm on " + job, "the command line did not succeed");
        }
        ours += bestOurs;
        theirs += bestTheirs;
        // Pixel differences are gathered only for PNG output.
        if (format == "png") {
          for (int p = 1; p <= pages; ++p)
            engineDiff.AddFiles(oursDir / (std::to_string(p) + ".png"), PdftoppmFile(theirsDir / "p", p, pages, "png"));
          // Poppler renders the same pages a second time with hints 3 and compares them against
          // the same pdftoppm files as the engine's output.
          AddWithHints(plainDiff, pdf, 3, dpi, theirsDir / "p");
        }
        // The error_code overloads keep a failed removal from throwing.
        std::error_code ec;
        fs::remove_all(oursDir, ec);
        fs::remove_all(theirsDir, ec);
      }
      allOurs += ours;
      allTheirs += theirs;
      // JPG rows print "-" in the three difference columns.
      std::string engineText = "-", plainText = "-", sizesText = "-";
      if (format == "png") {
        const Difference engine = engineDiff.Result();
        engineText = DifferenceText(engine);
        plainText = DifferenceText(plainDiff.Result());
        // The sizes column comes from the engine comparison only.
        sizesText = std::to_string(engine.sizeMismatches) + " of " + std::to_string(totalPages);
      }
      // Times per page are the summed best seconds times 1000 over all pages, e.g. 0.5 s over 10
      // pages prints 50.00 ms.
      std::printf("%-4d %-4s %9.2f %9.2f %6.3f   %-20s %-20s %s\n", dpi, format.c_str(), ours * 1000 / totalPages,
                  theirs * 1000 / totalPages, ours / theirs, engineText.c_str(), plainText.c_str(), sizesText.c_str());
      std::fflush(stdout);
    }
  }
  // The final ratio is summed engine time over summed pdftoppm time across every dpi and format.
  // Slower settings such as 192 dpi therefore weigh more than 72 dpi.
  return outcome.Finish(allOurs / allTheirs);
}
