// What the PDF to image benchmarks share: generated A4 documents with text in three fonts,
// vector shapes and a sampled image on every page; the PDFs of a folder given with --files;
// decoding PNG files; and how far two renderings of the same pages differ.
#pragma once

#include <png.h>

#include <poppler-document.h>
#include <poppler-global.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_files.h"
#include "tests/modules/pdf_to_image/pdf_fixture.h"

namespace p2ibench {

namespace fs = std::filesystem;

inline double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline std::string PagePostScript(int number) {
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

// A generated document of the given pages; an empty path when Ghostscript failed.
inline fs::path MakeDocument(const fs::path& dir, const std::string& name, int pages) {
  const fs::path ps = dir / (name + ".ps");
  {
    std::ofstream out(ps);
    out << "%!PS\n";
    for (int p = 1; p <= pages; ++p) out << PagePostScript(p);
  }
  const fs::path pdf = dir / (name + ".pdf");
  const bool made = qxtest::RunProgram({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite", "-o",
                                        pdf.string(), ps.string()});
  fs::remove(ps);
  return made ? pdf : fs::path();
}

// Pages as poppler counts them; 0 when it cannot read the file (or it is locked).
inline int PageCount(const fs::path& pdf) {
  poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr);
  std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(pdf.string()));
  return doc && !doc->is_locked() ? doc->pages() : 0;
}

// The PDFs of a folder given with --files, each named with its page count.
inline std::vector<fs::path> UserPdfs(const fs::path& dir) { return benchfiles::UsablePdfs(dir, PageCount); }

struct Decoded {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

inline Decoded DecodePng(const fs::path& file) {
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
  int missing = 0;         // pages one side has and the other has not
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
  // Two PNG files of one page.
  void AddFiles(const fs::path& ours, const fs::path& theirs) {
    const Decoded a = DecodePng(ours), b = DecodePng(theirs);
    if (a.rgb.empty() || b.rgb.empty()) {
      ++diff.missing;
      return;
    }
    diff.sizeMismatches += a.width != b.width || a.height != b.height;
    const uint32_t w = std::min(a.width, b.width), h = std::min(a.height, b.height);
    for (uint32_t y = 0; y < h; ++y) Add(&a.rgb[size_t(y) * a.width * 3], 3, &b.rgb[size_t(y) * b.width * 3], 3, w);
  }
  Difference Result() {
    diff.meanAbs = samples ? sum / samples : 0;
    diff.differingShare = pixels ? differing / pixels : 0;
    return diff;
  }
};

// pdftoppm's file of a page: "<prefix>-<n>.<ext>", the number zero-padded to the width of the
// page count.
inline fs::path PdftoppmFile(const fs::path& prefix, int page, int pages, const std::string& ext) {
  const int width = static_cast<int>(std::to_string(pages).size());
  std::string number = std::to_string(page);
  number.insert(0, static_cast<size_t>(std::max(0, width - static_cast<int>(number.size()))), '0');
  return fs::path(prefix.string() + "-" + number + "." + ext);
}

inline std::string DifferenceText(const Difference& d) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%.4f / %.3f%%%s", d.meanAbs, d.differingShare * 100,
                d.missing ? " (PAGES MISSING)" : "");
  return buf;
}

}  // namespace p2ibench
