// The engine of the PDF to image module: renders the chosen pages of one PDF with poppler at
// a resolution and writes them as JPG, PNG or BMP files, one per page or joined into long
// images (as many as their size limits need), each through the safe outputs (core/safe_output.h: a work file that takes the first
// free name only when complete). Runs on the module's worker thread; another thread may raise
// `cancelled`. A failed or cancelled run takes back every file it wrote.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <poppler-document.h>
#include <poppler-image.h>

#include "core/safe_output.h"

// The argument block of one run.
struct CPDF2ImageRunArgs {
  std::wstring sourcePath;
  std::wstring extension;  // "jpg", "png" or "bmp", without the dot
  // Where the images go: the open folder when given (the mission's), else the folder outputDir,
  // opened by the run itself.
  std::shared_ptr<COutputFolder> outputFolder;
  std::wstring outputDir;
  std::wstring baseName;   // name of the long image(s)
  int32_t dpi = 0;
  bool longImage = false;
  bool horizontal = false;     // long images: side by side instead of top to bottom
  // Long images: pages per image; 0 or less: all in one. Either way an image that would be
  // too large is split (see PlanLongImages).
  int32_t pagesPerImage = 0;
  std::wstring pageRangeText;  // see pdf_page_range.h
};

// One rendered page: 32-bit ARGB pixels, `stride` bytes per row.
struct CPDF2ImagePageImage {
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;
  const uint8_t* pixels = nullptr;
  poppler::image image;  // owns the pixels
};

// The limit that keeps a run from exhausting memory, for every page and every joined image.
// A long image holds only its own pages, so no run needs more than twice this at once.
constexpr int64_t kMaxImagePixels = int64_t(1) << 28;  // 1 GiB of ARGB pixels

// The pixel size of a page or an image; 64-bit, so that absurd sizes do not overflow.
struct CPDF2ImageSize {
  int64_t width = 0;
  int64_t height = 0;
  int64_t Pixels() const { return width * height; }
};

// How the pages (their sizes, in order) are joined into long images: the number of pages of
// each image, in order. An image takes at most `pagesPerImage` pages (0 or less: no such
// limit), and no more than fit the pixel limit and the format's side limit (JPEG's 65,500,
// PNG's 1,000,000), so pages too many for one image go into the fewest images that fit. Empty
// when a page does not fit even alone, or when `cancelled` (if given) is raised meanwhile.
std::vector<size_t> PlanLongImages(const std::vector<CPDF2ImageSize>& pages, bool horizontal,
                                   int32_t pagesPerImage, const std::wstring& extension,
                                   const std::atomic<bool>* cancelled = nullptr);

class CPDF2ImageRenderer {
 public:
  // The stop request; may be set from any thread, also before Run (which then writes nothing
  // and reports the cancel). A renderer serves one run.
  std::atomic<bool> cancelled{false};
  std::function<void(double percent)> onProgress;
  std::function<void(int32_t code, const std::wstring& message)> onError;

  // Renders and writes; returns the full paths of the images written, in the order written
  // (empty after a failure or a cancellation).
  std::vector<std::wstring> Run(const CPDF2ImageRunArgs& args);
  // Removes the images of a run that had succeeded (a stop that came just after it ended),
  // each only while its name still holds the file this renderer wrote.
  void TakeBack();

  // Renders the page with zero-based `index` at `dpi`; null when the index is out of range
  // or poppler fails. Calls into poppler's renderer are serialised process-wide.
  static CPDF2ImagePageImage* RenderPage(poppler::document* document, int32_t index, int32_t dpi);
  static void FreePageImage(CPDF2ImagePageImage* image);

  void ReportProgress(double percent);

 private:
  void ReportError(int32_t code, const std::wstring& message);

  std::vector<std::unique_ptr<COutputFile>> published_;  // the images of a successful run
};

// The whole file; empty when it cannot be opened or read.
std::vector<char> ReadWholeFile(const std::wstring& path);
