// Renders the same pages with the PDF to image engine and with `pdftoppm -r <dpi>` and
// reports the time per page (ms) of each, their ratio, and how far the pixels of the two PNG
// renderings differ. The fixture is a generated ten-page A4 document with text in three
// fonts, vector shapes and a sampled image.
//
//   bench_pdf2image [repeats]     (default 3; the best time of the repeats counts)
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include "modules/pdf_to_image/pdf2image_renderer.h"
#include "tests/modules/pdf_to_image/pdf_fixture.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPages = 10;

std::string PagePostScript(int number) {
  std::ostringstream ps;
  ps << "<< /PageSize [595 842] >> setpagedevice\n";
  // A sampled image: a 96 x 96 RGB gradient.
  ps << "gsave 380 600 translate 160 160 scale 96 96 8 [96 0 0 -96 0 96] <";
  char hex[8];
  for (int y = 0; y < 96; ++y)
    for (int x = 0; x < 96; ++x) {
      std::snprintf(hex, sizeof hex, "%02x%02x%02x", x * 255 / 95, y * 255 / 95, (x + y + number * 20) % 256);
      ps << hex;
    }
  ps << "> false 3 colorimage grestore\n";
  // Vector shapes.
  for (int i = 0; i < 12; ++i)
    ps << (i % 3) / 2.0 << " " << (i % 4) / 3.0 << " " << (i % 5) / 4.0 << " setrgbcolor newpath "
       << 60 + i * 25 << " " << 700 - i * 8 << " " << 10 + i * 2 << " 0 360 arc fill\n";
  ps << "0.2 setlinewidth 0 0 0 setrgbcolor\n";
  for (int i = 0; i < 40; ++i) ps << "newpath 40 " << 80 + i * 3 << " moveto 555 " << 200 - i * 2 << " lineto stroke\n";
  // Text.
  const char* fonts[] = {"/Times-Roman", "/Helvetica", "/Courier"};
  for (int line = 0; line < 42; ++line) {
    ps << fonts[line % 3] << " findfont " << (9 + line % 4) << " scalefont setfont 40 " << 560 - line * 11
       << " moveto (Page " << number << ", line " << line
       << ": The quick brown fox jumps over the lazy dog 0123456789 ABCDEFGHIJ) show\n";
  }
  ps << "showpage\n";
  return ps.str();
}

double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::vector<fs::path> SortedFiles(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(folder)) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

struct Decoded {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

Decoded DecodePng(const fs::path& file) {
  Decoded d;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.c_str())) return d;
  image.format = PNG_FORMAT_RGB;
  d.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, d.rgb.data(), 0, nullptr)) return {};
  d.width = image.width;
  d.height = image.height;
  return d;
}

// How far two renderings of the same pages differ, over the area both cover: the mean
// absolute difference per channel (0..255) and the share of pixels that differ at all.
struct Difference {
  double meanAbs = 0;
  double differingShare = 0;
  int sizeMismatches = 0;  // pages whose pixel sizes differ (compared where they overlap)
};

struct Accumulator {
  double sum = 0, samples = 0, differing = 0, pixels = 0;
  Difference diff;
  void Add(const uint8_t* a, int aStep, const uint8_t* b, int bStep, size_t width) {
    for (size_t x = 0; x < width; ++x, a += aStep, b += bStep) {
      int any = 0;
      for (int c = 0; c < 3; ++c) {
        const int delta = std::abs(int(a[c]) - int(b[c]));
        sum += delta;
        any |= delta;
      }
      samples += 3;
      differing += any != 0;
      pixels += 1;
    }
  }
  Difference Result() {
    diff.meanAbs = samples ? sum / samples : 0;
    diff.differingShare = pixels ? differing / pixels : 0;
    return diff;
  }
};

Difference Compare(const std::vector<fs::path>& ours, const std::vector<fs::path>& theirs) {
  Accumulator acc;
  for (size_t i = 0; i < ours.size() && i < theirs.size(); ++i) {
    const Decoded a = DecodePng(ours[i]), b = DecodePng(theirs[i]);
    acc.diff.sizeMismatches += a.width != b.width || a.height != b.height;
    const uint32_t w = std::min(a.width, b.width), h = std::min(a.height, b.height);
    for (uint32_t y = 0; y < h; ++y) acc.Add(&a.rgb[size_t(y) * a.width * 3], 3, &b.rgb[size_t(y) * b.width * 3], 3, w);
  }
  return acc.Result();
}

// The same comparison for pages rendered by poppler directly with other render hints
// (BGRA pixels) against pdftoppm's files.
Difference CompareWithHints(poppler::document& doc, unsigned hints, int dpi, const std::vector<fs::path>& theirs) {
  Accumulator acc;
  for (int i = 0; i < doc.pages() && size_t(i) < theirs.size(); ++i) {
    std::unique_ptr<poppler::page> page(doc.create_page(i));
    poppler::page_renderer renderer;
    renderer.set_render_hints(hints);
    const poppler::image image = renderer.render_page(page.get(), dpi, dpi);
    const Decoded b = DecodePng(theirs[i]);
    acc.diff.sizeMismatches += uint32_t(image.width()) != b.width || uint32_t(image.height()) != b.height;
    const uint32_t w = std::min<uint32_t>(image.width(), b.width), h = std::min<uint32_t>(image.height(), b.height);
    for (uint32_t y = 0; y < h; ++y) {
      // BGRA to RGB order for the comparison.
      std::vector<uint8_t> rgb(size_t(w) * 3);
      const auto* row = reinterpret_cast<const uint8_t*>(image.const_data()) + size_t(y) * image.bytes_per_row();
      for (uint32_t x = 0; x < w; ++x)
        rgb[x * 3] = row[x * 4 + 2], rgb[x * 3 + 1] = row[x * 4 + 1], rgb[x * 3 + 2] = row[x * 4];
      acc.Add(rgb.data(), 3, &b.rgb[size_t(y) * b.width * 3], 3, w);
    }
  }
  return acc.Result();
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  qxtest::TempDir dir("bench-pdf2img");
  {
    std::ofstream ps(dir / "doc.ps");
    ps << "%!PS\n";
    for (int p = 1; p <= kPages; ++p) ps << PagePostScript(p);
  }
  const fs::path pdf = dir / "doc.pdf";
  if (!qxtest::RunProgram({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
                           "-o", pdf.string(), (dir / "doc.ps").string()})) {
    std::fprintf(stderr, "Ghostscript could not write the fixture\n");
    return 1;
  }

  std::vector<char> bytes = ReadWholeFile(pdf.wstring());
  std::unique_ptr<poppler::document> doc(poppler::document::load_from_data(&bytes));
  std::printf("%d pages A4, best of %d runs; pdftoppm's times include starting the process.\n"
              "Pixel differences (PNG only) over the area both cover: mean |diff| per channel and\n"
              "share of differing pixels, for the engine (render hints 7) and for poppler without\n"
              "text hinting (hints 3); 'sizes' counts pages whose pixel sizes differ.\n",
              kPages, repeats);
  std::printf("%-4s %-4s %9s %9s %6s   %-20s %-20s %s\n", "dpi", "fmt", "ours ms", "pdftoppm", "ratio",
              "diff (engine)", "diff (no hinting)", "sizes");
  int run = 0;
  for (int dpi : {72, 96, 192}) {
    for (const char* format : {"png", "jpg"}) {
      double ours = 1e30, theirs = 1e30;
      fs::path oursDir, theirsDir;
      for (int r = 0; r < repeats; ++r) {
        oursDir = dir / ("ours" + std::to_string(run));
        theirsDir = dir / ("theirs" + std::to_string(run));
        ++run;
        fs::create_directories(oursDir);
        fs::create_directories(theirsDir);
        CPDF2ImageRunArgs args;
        args.sourcePath = pdf.wstring();
        args.outputDir = oursDir.wstring();
        args.extension = fs::path(format).wstring();
        args.dpi = dpi;
        args.pageRangeText = L"1-";
        CPDF2ImageRenderer renderer;
        size_t written = 0;
        ours = std::min(ours, Seconds([&] { written = renderer.Run(args).size(); }));
        if (written != kPages) {
          std::fprintf(stderr, "the engine wrote %zu pages\n", written);
          return 1;
        }
        const std::string formatFlag = std::string(format) == "png" ? "-png" : "-jpeg";
        bool ok = true;
        theirs = std::min(theirs, Seconds([&] {
                            ok = qxtest::RunProgram({"pdftoppm", "-r", std::to_string(dpi), formatFlag,
                                                     pdf.string(), (theirsDir / "p").string()});
                          }));
        if (!ok) {
          std::fprintf(stderr, "pdftoppm failed\n");
          return 1;
        }
      }
      std::string engineText = "-", plainText = "-", sizesText = "-";
      if (std::string(format) == "png") {
        // Our files are named 1.png ... 10.png; put them in page order.
        std::vector<fs::path> mine;
        for (int p = 1; p <= kPages; ++p) mine.push_back(oursDir / (std::to_string(p) + ".png"));
        const auto theirsFiles = SortedFiles(theirsDir);
        const Difference engine = Compare(mine, theirsFiles);
        const Difference plain = CompareWithHints(*doc, 3, dpi, theirsFiles);
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.4f / %.3f%%", engine.meanAbs, engine.differingShare * 100);
        engineText = buf;
        std::snprintf(buf, sizeof buf, "%.4f / %.3f%%", plain.meanAbs, plain.differingShare * 100);
        plainText = buf;
        sizesText = std::to_string(engine.sizeMismatches) + " of " + std::to_string(kPages);
      }
      std::printf("%-4d %-4s %9.2f %9.2f %6.3f   %-20s %-20s %s\n", dpi, format, ours * 1000 / kPages,
                  theirs * 1000 / kPages, ours / theirs, engineText.c_str(), plainText.c_str(), sizesText.c_str());
      std::fflush(stdout);
    }
  }
  return 0;
}
