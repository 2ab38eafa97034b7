/*
 * Drives CPDF2ImageRenderer end to end on PDFs that Ghostscript writes into a temporary folder,
 * and checks what it leaves behind. Each run goes through Run, which records the returned files
 * together with every onError report and onProgress value. The output is then checked by its
 * signature bytes, its pixel size and sample colours taken at fixed points of the fixture layout.
 * Images too large for ImageMagick's policy are measured from the PNG header or decoded with
 * libjpeg directly. PlanLongImages, RenderPage and FreePageImage are also called on their own,
 * without a run.
 */
#include "modules/pdf_to_image/pdf2image_renderer.h"

#include <gtest/gtest.h>

#include <Magick++.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>

#include <jpeglib.h>

#include "core/text_util.h"
#include "modules/pdf_to_image/image_encoders.h"
#include "tests/modules/pdf_to_image/pdf_fixture.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using qxtest::PageSpec;
using qxtest::Rgb;

namespace {

// Defaulted equality lets a test compare the whole list of reports with one expected vector, code
// and message together.
struct ErrorReport {
  int32_t code;
  std::wstring message;
  bool operator==(const ErrorReport&) const = default;
};

// One run of the renderer with everything it reported.
struct RunRecord {
  std::vector<std::wstring> files;
  std::vector<ErrorReport> errors;
  // Every value passed to onProgress, in arrival order; tests check that the last is 100, that the
  // list is sorted, and that it stays empty when a run refuses to start.
  std::vector<double> progress;
};

// Each test gets its own temporary folder, dir_, and every fixture PDF and output folder lives
// under it.
class RendererTest : public ::testing::Test {
 protected:
  // ImageMagick is initialised once for the suite, before any Magick::Image reads an output file.
  static void SetUpTestSuite() { Magick::InitializeMagick(nullptr); }

  // EXPECT rather than ASSERT: a Ghostscript failure is recorded, and the empty path is still
  // returned to the caller.
  fs::path Pdf(const std::string& name, const std::vector<PageSpec>& pages,
               const std::vector<std::string>& extra = {}) {
    auto path = qxtest::MakeFixturePdf(dir_.path(), name, pages, extra);
    EXPECT_FALSE(path.empty()) << "Ghostscript could not write " << name;
    return path;
  }

  // The output folder is made with its parents before the run; test descriptions with spaces are
  // used directly as folder names.
  fs::path OutDir(const std::string& name) {
    auto out = dir_ / name;
    fs::create_directories(out);
    return out;
  }

  // The range "1-" selects every page. The base name "report" only shows in long-image output;
  // one-file-per-page output is named by page number, as the tests below expect.
  static CPDF2ImageRunArgs Args(const fs::path& pdf, const fs::path& out, const wchar_t* ext, int dpi = 72) {
    CPDF2ImageRunArgs a;
    a.sourcePath = pdf.wstring();
    a.outputDir = out.wstring();
    a.extension = ext;
    a.dpi = dpi;
    a.pageRangeText = L"1-";
    a.baseName = L"report";
    return a;
  }

  // Runs; `hook` sees each progress value with the renderer (to cancel, say).
  static RunRecord Run(const CPDF2ImageRunArgs& args,
                       std::function<void(CPDF2ImageRenderer&, double)> hook = nullptr) {
    // The hook receives the renderer along with the progress value, so a test can set cancelled
    // partway through a run.
    RunRecord rec;
    CPDF2ImageRenderer renderer;
    renderer.onProgress = [&](double p) {
      rec.progress.push_back(p);
      if (hook) hook(renderer, p);
    };
    // Each report is stored as a (code, message) pair in arrival order, so a single failure shows
    // up as a one-element list.
    renderer.onError = [&](int32_t code, const std::wstring& msg) { rec.errors.push_back({code, msg}); };
    rec.files = renderer.Run(args);
    return rec;
  }

  // A set of plain file names, so the order does not matter; an empty set shows that nothing was
  // left in the folder.
  static std::set<std::string> Listing(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
  }

  static std::vector<std::string> Names(const std::vector<std::wstring>& files) {
    std::vector<std::string> names;
    // The wide path goes through UTF-8 before fs::path is built, so non-ASCII names survive; only
    // the file name is kept.
    for (const auto& f : files) names.push_back(fs::path(WideToUtf8(f)).filename().string());
    return names;
  }

  qxtest::TempDir dir_{"pdf2img"};
};

// The first four bytes of the file; callers cut this to the signature length of the format (two
// bytes for BMP, three for JPEG).
std::string Magic(const fs::path& file) { return qxtest::ReadFile(file).substr(0, 4); }

struct PixelSize {
  size_t width = 0, height = 0;
};

// The size from a PNG's header (ImageMagick's policy refuses to read images past 16,384
// pixels a side).
PixelSize PngSize(const fs::path& file) {
  // A PNG holds its 8-byte signature, then the IHDR chunk length and type, then width and height
  // as big-endian 32-bit words at offsets 16 and 20.
  const std::string header = qxtest::ReadFile(file).substr(0, 24);
  // A file shorter than the header gives a size of 0 x 0, so the size checks fail instead of
  // reading past the end.
  if (header.size() < 24) return {};
  auto word = [&](int at) {
    uint32_t value = 0;
    // Big-endian assembly: the bytes 00 00 01 2C give (0x01 << 8) | 0x2C = 300.
    for (int i = at; i < at + 4; ++i) value = (value << 8) | static_cast<uint8_t>(header[i]);
    return size_t(value);
  };
  return {word(16), word(20)};
}

bool Near(Rgb got, Rgb want, int tolerance) {
  // The uint8_t channels are promoted to int, so a difference can be negative before abs takes its
  // size.
  return std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
         std::abs(got.b - want.b) <= tolerance;
}

bool Near(const Magick::Image& image, size_t x, size_t y, Rgb want, int tolerance) {
  const Magick::ColorRGB c = image.pixelColor(x, y);
  // ImageMagick gives each channel in 0..1; it is scaled to 0..255 and rounded, so 0.5 gives
  // 127.5, which lround makes 128.
  auto level = [](double v) { return static_cast<uint8_t>(std::lround(v * 255.0)); };
  return Near(Rgb{level(c.red()), level(c.green()), level(c.blue())}, want, tolerance);
}

// A JPEG decoded by libjpeg into RGB rows (ImageMagick's policy refuses sides past 16,384
// pixels).
struct RgbImage {
  size_t width = 0, height = 0;
  std::vector<uint8_t> pixels;
  Rgb At(size_t x, size_t y) const {
    // Rows are packed at 3 bytes per pixel with no padding: in an image 10 wide, pixel (2, 1)
    // starts at byte (1 * 10 + 2) * 3 = 36.
    const uint8_t* p = &pixels[(y * width + x) * 3];
    return {p[0], p[1], p[2]};
  }
};

RgbImage DecodeJpeg(const fs::path& file) {
  RgbImage image;
  const std::string bytes = qxtest::ReadFile(file);
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  jpeg_read_header(&info, TRUE);
  // The colour space is set after the header is read and before decompression starts, so every
  // output row has three channels whatever the file stores.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  image.width = info.output_width;
  image.height = info.output_height;
  image.pixels.resize(image.width * image.height * 3);
  while (info.output_scanline < info.output_height) {
    // Each scanline is read straight into its row of pixels; output_scanline advances by the
    // number of rows read, which ends the loop.
    JSAMPROW row = &image.pixels[size_t(info.output_scanline) * image.width * 3];
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return image;
}

// Checks the fixture layout of page `number` drawn into the rectangle of the image.
void ExpectPageAt(const Magick::Image& image, int number, size_t x, size_t y, size_t w, size_t h,
                  int tolerance, const std::string& what) {
  // Samples the centre of each quarter of the rectangle. A flipped image puts black at the top,
  // and a mirrored one swaps the black and white quarters. For the right page of a long image at x
  // 700 with w 1400, the top-left sample is at 700 + 350 = 1050.
  const Rgb colour = qxtest::PageColour(number);
  EXPECT_TRUE(Near(image, x + w / 4, y + h / 4, colour, tolerance)) << what << " top left";
  EXPECT_TRUE(Near(image, x + 3 * w / 4, y + h / 4, colour, tolerance)) << what << " top right";
  EXPECT_TRUE(Near(image, x + w / 4, y + 3 * h / 4, {0, 0, 0}, tolerance)) << what << " bottom left";
  EXPECT_TRUE(Near(image, x + 3 * w / 4, y + 3 * h / 4, {255, 255, 255}, tolerance)) << what << " bottom right";
}

TEST_F(RendererTest, WritesEveryPageAtEachResolutionAndFormat) {
  // The second page's sides are not whole pixels at 96 and 192 dpi: they round to nearest.
  const auto pdf = Pdf("two", {{144, 108}, {100, 150}});
  struct Format {
    const wchar_t* ext;
    const char* magic;
    int tolerance;
  };
  // JPEG is lossy, so its colours get a tolerance of 6; PNG and BMP must match exactly.
  const Format formats[] = {{L"png", "\x89PNG", 0}, {L"jpg", "\xFF\xD8\xFF", 6}, {L"bmp", "BM", 0}};
  for (int dpi : {72, 96, 192}) {
    for (const auto& f : formats) {
      const std::string what = std::to_string(dpi) + " dpi " + fs::path(f.ext).string();
      const auto out = OutDir(what);
      const auto rec = Run(Args(pdf, out, f.ext, dpi));
      ASSERT_TRUE(rec.errors.empty()) << what;
      ASSERT_EQ(rec.files.size(), 2u) << what;
      for (int page = 1; page <= 2; ++page) {
        const fs::path file = rec.files[page - 1];
        // In one-file-per-page mode each file is named by its one-based page number plus the
        // extension, directly in the output folder.
        EXPECT_EQ(file, out / (std::to_string(page) + "." + fs::path(f.ext).string())) << what;
        EXPECT_EQ(Magic(file).substr(0, std::string(f.magic).size()), f.magic) << what;
        Magick::Image image(file.string());
        const PageSpec box = page == 1 ? PageSpec{144, 108} : PageSpec{100, 150};
        const auto w = static_cast<size_t>(std::floor(box.widthPt * dpi / 72 + 0.5));
        const auto h = static_cast<size_t>(std::floor(box.heightPt * dpi / 72 + 0.5));
        EXPECT_EQ(image.columns(), w) << what << " page " << page;
        EXPECT_EQ(image.rows(), h) << what << " page " << page;
        ExpectPageAt(image, page, 0, 0, w, h, f.tolerance, what + " page " + std::to_string(page));
      }
      EXPECT_DOUBLE_EQ(rec.progress.back(), 100.0);
    }
  }
}

TEST_F(RendererTest, RangeTextChoosesThePagesOnceInAscendingOrder) {
  const auto pdf = Pdf("three", {{72, 72}, {72, 72}, {72, 72}});
  struct Case {
    const wchar_t* range;
    std::vector<std::string> names;
  };
  // The renderer draws each chosen page once, in ascending order, however the text repeats or
  // orders them; a text that selects nothing makes it render every page.
  const Case cases[] = {
      {L"3,1-3", {"1.jpg", "2.jpg", "3.jpg"}},
      {L"3-2", {"1.jpg", "2.jpg", "3.jpg"}},  // selects nothing: every page
      {L"", {"1.jpg", "2.jpg", "3.jpg"}},
      {L"1-0", {"1.jpg", "2.jpg", "3.jpg"}},  // never a page past the last one
      {L"-1,-1", {"3.jpg"}},
      {L"even", {"2.jpg"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    const auto out = OutDir("range" + std::to_string(n++));
    auto args = Args(pdf, out, L"jpg");
    args.pageRangeText = c.range;
    const auto rec = Run(args);
    EXPECT_TRUE(rec.errors.empty());
    EXPECT_EQ(Names(rec.files), c.names) << fs::path(c.range);
    for (const auto& f : rec.files) {
      // The file stem is the page number, and it picks the colour expected in the image.
      const int page = std::stoi(fs::path(f).stem().string());
      Magick::Image image(fs::path(f).string());
      ExpectPageAt(image, page, 0, 0, 72, 72, 6, fs::path(f).filename().string());
    }
  }
}

TEST_F(RendererTest, SecondRunIntoTheSameFolderKeepsTheFirst) {
  const auto pdf = Pdf("two", {{72, 72}, {72, 36}});
  const auto out = OutDir("out");
  const auto first = Run(Args(pdf, out, L"png"));
  // A second run into the same folder keeps the earlier files and adds "(1)" before the extension.
  // The 36-row height of 2(1).png shows it holds the second page.
  const auto second = Run(Args(pdf, out, L"png"));
  EXPECT_EQ(Names(first.files), (std::vector<std::string>{"1.png", "2.png"}));
  EXPECT_EQ(Names(second.files), (std::vector<std::string>{"1(1).png", "2(1).png"}));
  EXPECT_EQ(Listing(out).size(), 4u);
  EXPECT_EQ(Magick::Image((out / "2(1).png").string()).rows(), 36u);

  auto longArgs = Args(pdf, out, L"png");
  longArgs.longImage = true;
  // A long image is named after baseName and gets the same suffix when the name is already taken.
  EXPECT_EQ(Names(Run(longArgs).files), std::vector<std::string>{"report.png"});
  EXPECT_EQ(Names(Run(longArgs).files), std::vector<std::string>{"report(1).png"});
}

TEST_F(RendererTest, NonAsciiPathsAndNames) {
  const auto pdf = Pdf("one", {{72, 72}, {72, 72}});
  const fs::path source = dir_ / "报告 一.pdf";
  fs::copy_file(pdf, source);
  const fs::path out = OutDir("输出 图片");
  CPDF2ImageRunArgs args;
  // Both paths reach the renderer as wide strings converted from UTF-8.
  args.sourcePath = Utf8ToWide(source.string());
  args.outputDir = Utf8ToWide(out.string());
  args.extension = L"png";
  args.dpi = 72;
  args.longImage = true;
  args.baseName = L"报告 一";
  const auto rec = Run(args);
  EXPECT_TRUE(rec.errors.empty());
  ASSERT_EQ(rec.files.size(), 1u);
  // The long image is named after the non-ASCII baseName, inside the non-ASCII folder.
  EXPECT_EQ(rec.files[0], Utf8ToWide((out / "报告 一.png").string()));
  EXPECT_TRUE(fs::exists(out / "报告 一.png"));
}

TEST_F(RendererTest, ExtensionChoosesTheEncoderExactly) {
  const auto pdf = Pdf("one", {{72, 72}});
  // The extension must match exactly: "jepg" still gives a JPEG, while "JPG", "PNG" and "tif" all
  // give a BMP, so case matters and any other extension gets BMP.
  const std::pair<const wchar_t*, const char*> cases[] = {
      {L"jepg", "\xFF\xD8\xFF"}, {L"JPG", "BM"}, {L"tif", "BM"}, {L"PNG", "BM"}};
  for (const auto& [ext, magic] : cases) {
    const auto out = OutDir(fs::path(ext).string());
    const auto rec = Run(Args(pdf, out, ext));
    ASSERT_EQ(rec.files.size(), 1u);
    EXPECT_EQ(Magic(rec.files[0]).substr(0, std::string(magic).size()), magic) << fs::path(ext);
  }
}

TEST_F(RendererTest, LongImagesJoinPagesScaledToTheCommonSide) {
  {  // side by side: heights 1000 and 500, widths 700 and 700
    // At 72 dpi points equal pixels. The common height is the tallest, 1000, so the second page
    // scales by 2 to 1400 x 1000, and the total width is 700 + 1400 = 2100.
    const auto pdf = Pdf("wide", {{700, 1000}, {700, 500}});
    auto args = Args(pdf, OutDir("h"), L"png");
    args.longImage = true;
    args.horizontal = true;
    const auto rec = Run(args);
    ASSERT_TRUE(rec.errors.empty());
    ASSERT_EQ(Names(rec.files), std::vector<std::string>{"report.png"});
    Magick::Image image(fs::path(rec.files[0]).string());
    EXPECT_EQ(image.columns(), 2100u);
    EXPECT_EQ(image.rows(), 1000u);
    ExpectPageAt(image, 1, 0, 0, 700, 1000, 2, "left page");
    ExpectPageAt(image, 2, 700, 0, 1400, 1000, 2, "right page, drawn 1400 wide");
  }
  {  // top to bottom: widths 800 and 400, heights 1100 and 600
    // The common width is the widest, 800, so the second page scales by 2 to 800 x 1200, and the
    // total height is 1100 + 1200 = 2300.
    const auto pdf = Pdf("tall", {{800, 1100}, {400, 600}});
    auto args = Args(pdf, OutDir("v"), L"bmp");
    args.longImage = true;
    const auto rec = Run(args);
    ASSERT_EQ(rec.files.size(), 1u);
    Magick::Image image(fs::path(rec.files[0]).string());
    EXPECT_EQ(image.columns(), 800u);
    EXPECT_EQ(image.rows(), 2300u);
    ExpectPageAt(image, 1, 0, 0, 800, 1100, 2, "upper page");
    ExpectPageAt(image, 2, 0, 1100, 800, 1200, 2, "lower page, drawn 1200 high");
  }
}

TEST_F(RendererTest, LongImagesGroupPages) {
  // Five 72 x 36 pages stacked give 5 * 36 = 180 rows; PNG allows zero tolerance for the sample
  // colours.
  const auto pdf = Pdf("five", std::vector<PageSpec>(5, {72, 36}));
  {
    auto args = Args(pdf, OutDir("all"), L"png");
    args.longImage = true;
    const auto rec = Run(args);
    ASSERT_EQ(Names(rec.files), std::vector<std::string>{"report.png"});
    Magick::Image image(fs::path(rec.files[0]).string());
    EXPECT_EQ(image.rows(), 180u);
    for (int p = 1; p <= 5; ++p) ExpectPageAt(image, p, 0, (p - 1) * 36, 72, 36, 0, "page " + std::to_string(p));
    EXPECT_DOUBLE_EQ(rec.progress.back(), 100.0);
    EXPECT_TRUE(std::is_sorted(rec.progress.begin(), rec.progress.end()));
    // Rendering fills 0 to 50 at 10 per page here, so the fifth value, after the fifth page, is
    // exactly 50; joining fills 50 to 100.
    EXPECT_DOUBLE_EQ(rec.progress[4], 50.0);  // rendering is the first half
  }
  {
    auto args = Args(pdf, OutDir("pairs"), L"png");
    args.longImage = true;
    // Two pages per image split five pages into 2, 2 and 1, named report1 to report3; the first
    // page of image i is page 2i + 1.
    args.pagesPerImage = 2;
    const auto rec = Run(args);
    ASSERT_EQ(Names(rec.files), (std::vector<std::string>{"report1.png", "report2.png", "report3.png"}));
    const size_t heights[] = {72, 72, 36};
    for (int i = 0; i < 3; ++i) {
      Magick::Image image(fs::path(rec.files[i]).string());
      EXPECT_EQ(image.rows(), heights[i]);
      ExpectPageAt(image, 2 * i + 1, 0, 0, 72, 36, 0, "first page of image " + std::to_string(i + 1));
    }
  }
}

// At the default settings (JPG, 192 dpi) one long image of an ordinary document of 40 pages
// would be 89,800 pixels high, past JPEG's 65,500: the pages go into two images instead.
TEST_F(RendererTest, ALongImageTooLargeForItsFormatIsSplitIntoTheFewestThatFit) {
  constexpr int kPages = 40, kDpi = 192;
  const auto pdf = Pdf("forty", std::vector<PageSpec>(kPages, {72, 842}));
  // 72 pt at 192 dpi is 192 pixels. 842 * 192 / 72 = 2245.33 rounds to 2245; 29 pages make 65,105
  // rows and fit, while 30 would make 67,350.
  const size_t pageWidth = kDpi, pageHeight = 2245;  // 842 pt at 192 dpi, rounded
  {
    auto args = Args(pdf, OutDir("jpg"), L"jpg", kDpi);
    args.longImage = true;
    const auto rec = Run(args);
    ASSERT_TRUE(rec.errors.empty());
    ASSERT_EQ(Names(rec.files), (std::vector<std::string>{"report1.jpg", "report2.jpg"}));
    int page = 1;  // every page once, in order
    for (const auto& file : rec.files) {
      const RgbImage image = DecodeJpeg(fs::path(file));
      EXPECT_EQ(image.width, pageWidth);
      EXPECT_LE(image.height, size_t(kMaxJpegSide));
      // A height that divides evenly by the page height shows that no page was cut between images.
      ASSERT_EQ(image.height % pageHeight, 0u);
      // The page counter runs on across both files, so it also checks the order of pages across
      // images.
      for (size_t y = 0; y < image.height; y += pageHeight, ++page) {
        EXPECT_TRUE(Near(image.At(pageWidth / 2, y + pageHeight / 4), qxtest::PageColour(page), 6)) << page;
        EXPECT_TRUE(Near(image.At(pageWidth / 4, y + 3 * pageHeight / 4), {0, 0, 0}, 6)) << page;
      }
    }
    // The counter reaching 41 means each of the 40 pages was seen exactly once.
    EXPECT_EQ(page, kPages + 1);
    EXPECT_TRUE(std::is_sorted(rec.progress.begin(), rec.progress.end()));
    EXPECT_DOUBLE_EQ(rec.progress.back(), 100.0);
  }
  {  // within PNG's side limit (1,000,000) and the pixel limit: one image
    auto args = Args(pdf, OutDir("png"), L"png", kDpi);
    args.longImage = true;
    const auto rec = Run(args);
    ASSERT_TRUE(rec.errors.empty());
    ASSERT_EQ(Names(rec.files), std::vector<std::string>{"report.png"});
    // 40 * 2245 = 89,800 rows, well within PNG's limit, so this output stays a single image.
    EXPECT_EQ(PngSize(rec.files[0]).height, kPages * pageHeight);
  }
}

// 70 narrow pages of 10 x 14,400 pt at 72 dpi: one long PNG would be 1,008,000 pixels high,
// past libpng's 1,000,000, though far within the pixel limit. The first image takes the 69
// pages that fit, the second the last page.
TEST_F(RendererTest, ALongPngPastLibpngsSideIsSplitIntoTheFewestThatFit) {
  constexpr int kPages = 70;
  const auto pdf = Pdf("narrow", std::vector<PageSpec>(kPages, {10, 14400}));
  auto args = Args(pdf, OutDir("png"), L"png");
  args.longImage = true;
  const auto rec = Run(args);
  ASSERT_TRUE(rec.errors.empty());
  ASSERT_EQ(Names(rec.files), (std::vector<std::string>{"report1.png", "report2.png"}));
  const PixelSize first = PngSize(rec.files[0]), second = PngSize(rec.files[1]);
  EXPECT_EQ(first.width, 10u);
  // 69 * 14,400 = 993,600 rows fit under 1,000,000; a 70th page would make 1,008,000.
  EXPECT_EQ(first.height, 69u * 14400u);
  EXPECT_LE(first.height, size_t(kMaxPngSide));
  EXPECT_EQ(second.width, 10u);
  EXPECT_EQ(second.height, 14400u);
  Magick::Image last(fs::path(rec.files[1]).string());  // small enough for ImageMagick's policy
  ExpectPageAt(last, kPages, 0, 0, 10, 14400, 0, "the last page, alone in the second image");
  EXPECT_DOUBLE_EQ(rec.progress.back(), 100.0);
}

// The pages each long image takes, from the page sizes alone (cases past the pixel limit need
// gigabytes to render).
TEST(LongImagePlan, FillsEachImageAsFarAsItsLimitsAllow) {
  using Sizes = std::vector<CPDF2ImageSize>;
  // Each plan lists how many pages go into each long image, in order; an empty plan means the job
  // cannot be split to fit.
  auto repeat = [](size_t n, CPDF2ImageSize size) { return Sizes(n, size); };
  struct Case {
    const char* what;
    Sizes pages;
    bool horizontal;
    int32_t pagesPerImage;
    const wchar_t* ext;
    std::vector<size_t> plan;
  };
  // "Reached exactly": 200 * 5000 is exactly 1,000,000, so the limit is inclusive. "Scaled to the
  // widest": 100 x 30000 scales to 200 x 60000, plus 10000 makes 70,000, over JPEG's side, so each
  // page stands alone. "The pixel limit": 6000 x 6000 is 36M pixels a page; 7 pages (252M) fit and
  // 8 (288M) do not, though 42,000 rows fit JPEG's side.
  const Case cases[] = {
      {"JPEG's side, top to bottom", repeat(40, {1587, 2245}), false, 0, L"jpg", {29, 11}},
      {"within PNG's side", repeat(40, {1587, 2245}), false, 0, L"png", {40}},
      {"PNG's side, top to bottom", repeat(70, {10, 14400}), false, 0, L"png", {69, 1}},
      {"PNG's side reached exactly", repeat(201, {10, 5000}), false, 0, L"png", {200, 1}},
      {"PNG's side, side by side", repeat(3, {400000, 10}), true, 0, L"png", {2, 1}},
      {"no side limit for BMP", repeat(40, {1587, 2245}), false, 0, L"bmp", {40}},
      {"no side limit for BMP past PNG's", repeat(70, {10, 14400}), false, 0, L"bmp", {70}},
      {"JPEG's side, side by side", repeat(3, {30000, 10}), true, 0, L"jpg", {2, 1}},
      {"the pixel limit", repeat(10, {6000, 6000}), false, 0, L"png", {7, 3}},
      {"the pixel limit before JPEG's side", repeat(10, {6000, 6000}), false, 0, L"jpg", {7, 3}},
      {"pages per image within the limits", repeat(40, {1587, 2245}), false, 10, L"jpg", {10, 10, 10, 10}},
      {"pages per image beyond the limits", repeat(40, {1587, 2245}), false, 35, L"jpg", {29, 11}},
      {"pages scaled to the widest width", {{100, 30000}, {200, 10000}}, false, 0, L"jpg", {1, 1}},
      {"a page past JPEG's side by itself", {{100, 100}, {100, 65501}}, false, 0, L"jpg", {}},
      {"a page past PNG's side by itself", {{100, 100}, {100, 1000001}}, false, 0, L"png", {}},
      {"a page past the pixel limit by itself", {{20000, 20000}}, false, 0, L"png", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PlanLongImages(c.pages, c.horizontal, c.pagesPerImage, c.ext), c.plan) << c.what;
  // The run's stop request: lowered it changes nothing, raised it ends the planning with no plan.
  std::atomic<bool> stop{false};
  EXPECT_EQ(PlanLongImages(cases[0].pages, false, 0, L"jpg", &stop), cases[0].plan);
  stop = true;
  EXPECT_TRUE(PlanLongImages(cases[0].pages, false, 0, L"jpg", &stop).empty());
}

TEST_F(RendererTest, CancelDeletesEverythingWritten) {
  const auto pdf = Pdf("ten", std::vector<PageSpec>(10, {72, 72}));
  struct Case {
    const char* what;
    bool longImage;
    int32_t pagesPerImage;
    // For ten pages, one file per page, each page adds 10, so 60 follows page 6. In a long image
    // rendering adds 5 per page, so 30 follows page 6. With three pages per image there are four
    // joins of 12.5 each, so 62.5 follows the first saved image.
    double cancelAt;  // progress value after which the cancel arrives
  };
  const Case cases[] = {
      {"page 7 of 10, one file per page", false, 0, 60.0},
      {"page 7 of 10, long image", true, 0, 30.0},
      {"joining, after the first long image was saved", true, 3, 62.5},
  };
  for (const auto& c : cases) {
    const auto out = OutDir(c.what);
    auto args = Args(pdf, out, L"png");
    args.longImage = c.longImage;
    args.pagesPerImage = c.pagesPerImage;
    const auto rec = Run(args, [&](CPDF2ImageRenderer& r, double p) {
      // The 1e-9 slack makes a progress value that is just under the threshold, from
      // floating-point arithmetic, still trigger the cancel.
      if (p >= c.cancelAt - 1e-9) r.cancelled = true;
    });
    EXPECT_TRUE(rec.files.empty()) << c.what;
    // The cancel removes every file of the run, including a long image that was already saved.
    EXPECT_TRUE(Listing(out).empty()) << c.what;
    // A cancel is reported once, with code -1 and its fixed message.
    EXPECT_EQ(rec.errors, (std::vector<ErrorReport>{{-1, L"用户退出"}})) << c.what;
  }
}

TEST_F(RendererTest, AStopAfterTheRunTakesBackOnlyTheImagesStillItsOwn) {
  const auto pdf = Pdf("three", std::vector<PageSpec>(3, {72, 72}));
  const auto out = OutDir("late stop");
  CPDF2ImageRenderer renderer;
  const auto files = renderer.Run(Args(pdf, out, L"png"));
  ASSERT_EQ(Names(files), (std::vector<std::string>{"1.png", "2.png", "3.png"}));
  // Someone put a file of their own under one of the names meanwhile: it stays.
  fs::remove(out / "2.png");
  // The temporary stream writes and closes at the end of this statement, so the new file is
  // complete before TakeBack looks at it.
  std::ofstream(out / "2.png", std::ios::binary) << "not ours";
  // TakeBack removes the run's own files; the file that now sits under the name 2.png is not the
  // one written, so it stays.
  renderer.TakeBack();
  EXPECT_EQ(Listing(out), std::set<std::string>{"2.png"});
  EXPECT_EQ(qxtest::ReadFile(out / "2.png"), "not ours");
  // A second TakeBack finds nothing left of the run's own and changes nothing.
  renderer.TakeBack();  // nothing is left to take back
  EXPECT_EQ(Listing(out), std::set<std::string>{"2.png"});
}

TEST_F(RendererTest, UnreadableDocumentsAreParseFailures) {
  const auto good = Pdf("good", {{72, 72}, {72, 72}});
  // The encryption settings go only to Ghostscript; the renderer gets no password.
  const auto locked = Pdf("locked", {{72, 72}}, {"-sOwnerPassword=owner", "-sUserPassword=user",
                                                 "-dEncryptionR=3", "-dKeyLength=128"});
  const std::string bytes = qxtest::ReadFile(good);
  const auto garbage = dir_.Write("garbage.pdf", std::string(4096, '\x5a'));
  const auto truncated = dir_.Write("truncated.pdf", bytes.substr(0, 40));
  const auto empty = dir_.Write("empty.pdf", "");
  // A well-formed PDF whose page tree is empty: it parses but has no pages.
  const auto noPages = dir_.Write("nopages.pdf",
                                  "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                                  "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
                                  "trailer << /Root 1 0 R >>\n%%EOF\n");
  // Every case, including a missing file and a folder passed as the source, must end the same way:
  // no files, an empty output folder, and the one -1 parse report.
  const fs::path cases[] = {garbage, truncated, empty, noPages, locked, dir_ / "missing.pdf", dir_.path()};
  for (const auto& pdf : cases) {
    const auto out = OutDir("out-" + pdf.filename().string());
    const auto rec = Run(Args(pdf, out, L"png"));
    EXPECT_TRUE(rec.files.empty()) << pdf;
    EXPECT_TRUE(Listing(out).empty()) << pdf;
    EXPECT_EQ(rec.errors, (std::vector<ErrorReport>{{-1, L"解析PDF失败"}})) << pdf;
  }
}

TEST_F(RendererTest, OversizedOutputFailsBeforeRendering) {
  // Every case would need gigabytes of pixels or a page past the side limit of JPEG or PNG (a
  // long image is split, a page cannot be); the run must refuse it from the page boxes, before
  // any page is rendered. Where a page past a side limit is a document's only page, a small page
  // comes first: a run that only learnt of the limit from the encoder would have rendered it.
  const auto square = Pdf("square", {{72, 72}});
  // At 65501 dpi the 1 pt page is 65501 / 72 = 909.7, about 910 pixels, which is fine, while the
  // 72 pt page is 65,501 pixels high, past JPEG's side.
  const auto thin = Pdf("thin", {{1, 1}, {1, 72}});
  const auto many = Pdf("many", std::vector<PageSpec>(10, {72, 72}));
  const auto thins = Pdf("thins", std::vector<PageSpec>(10, {1, 72}));
  // 7 x 1,000,200 pixels at 5001 dpi: past PNG's side, within the pixel budget.
  const auto needle = Pdf("needle", {{1, 1}, {0.1, 14400}});
  const auto needles = Pdf("needles", std::vector<PageSpec>(2, {0.1, 14400}));
  struct Case {
    const char* what;
    fs::path pdf;
    const wchar_t* ext;
    int dpi;
    bool longImage;
    int32_t pagesPerImage;
    ErrorReport error;
  };
  const Case cases[] = {
      {"a page past the pixel budget", square, L"png", 20000, false, 0, {-1, L"渲染PDF页面失败"}},
      {"a page past an int side", square, L"bmp", 2000000000, false, 0, {-1, L"渲染PDF页面失败"}},
      {"a page past the JPEG side", thin, L"jpg", 65501, false, 0, {-3, L"保存图片失败"}},
      {"a page of a long image past the pixel budget", many, L"png", 20000, true, 0, {-1, L"渲染PDF页面失败"}},
      {"a page of a long image past the JPEG side", thins, L"jpg", 65501, true, 0, {-3, L"保存图片失败"}},
      {"a page past the PNG side", needle, L"png", 5001, false, 0, {-3, L"保存图片失败"}},
      {"a page of a long image past the PNG side", needles, L"png", 5001, true, 0, {-3, L"保存图片失败"}},
  };
  for (const auto& c : cases) {
    const auto out = OutDir(c.what);
    auto args = Args(c.pdf, out, c.ext, c.dpi);
    args.longImage = c.longImage;
    args.pagesPerImage = c.pagesPerImage;
    const auto rec = Run(args);
    // No progress at all shows that the refusal came before any page was rendered.
    EXPECT_TRUE(rec.progress.empty()) << c.what;
    EXPECT_TRUE(rec.files.empty()) << c.what;
    EXPECT_TRUE(Listing(out).empty()) << c.what;
    EXPECT_EQ(rec.errors, std::vector<ErrorReport>{c.error}) << c.what;
  }
}

TEST_F(RendererTest, AFolderThatCannotBeMadeIsAnOutputPathFailure) {
  const auto pdf = Pdf("one", {{72, 72}});
  const auto blocker = dir_.Write("a file", "not a folder");
  for (bool longImage : {false, true}) {
    // The blocker is an ordinary file, so a folder cannot be made under it; both modes report -3
    // with the output path message.
    auto args = Args(pdf, blocker / "folder", L"png");
    args.longImage = longImage;
    const auto rec = Run(args);
    EXPECT_TRUE(rec.files.empty());
    EXPECT_EQ(rec.errors, (std::vector<ErrorReport>{{-3, L"输出路径错误"}}));
  }
  // A missing folder is made.
  const auto rec = Run(Args(pdf, dir_ / "new" / "folder", L"png"));
  EXPECT_EQ(rec.files.size(), 1u);
  EXPECT_TRUE(rec.errors.empty());
}

TEST_F(RendererTest, RenderPageRefusesPagesOutsideTheDocument) {
  const auto pdf = Pdf("one", {{72, 36}});
  // ReadWholeFile returns the whole file, and an empty vector for a missing one.
  std::vector<char> bytes = ReadWholeFile(pdf.wstring());
  ASSERT_EQ(bytes.size(), fs::file_size(pdf));
  EXPECT_TRUE(ReadWholeFile((dir_ / "missing.pdf").wstring()).empty());
  std::unique_ptr<poppler::document> doc(poppler::document::load_from_data(&bytes));
  ASSERT_TRUE(doc);
  // Page indices are zero-based: on a one-page document only 0 is valid, so 1 and -1 give nullptr.
  EXPECT_EQ(CPDF2ImageRenderer::RenderPage(doc.get(), 1, 72), nullptr);
  EXPECT_EQ(CPDF2ImageRenderer::RenderPage(doc.get(), -1, 72), nullptr);
  CPDF2ImagePageImage* page = CPDF2ImageRenderer::RenderPage(doc.get(), 0, 144);
  ASSERT_NE(page, nullptr);
  // 72 x 36 pt at 144 dpi gives 144 x 72 pixels.
  EXPECT_EQ(page->width, 144);
  EXPECT_EQ(page->height, 72);
  // Each pixel takes 4 bytes and rows may be padded, so the stride is at least width * 4.
  EXPECT_GE(page->stride, 144 * 4);
  EXPECT_EQ(page->pixels[3], 255);  // opaque
  CPDF2ImageRenderer::FreePageImage(page);
  // FreePageImage also accepts nullptr.
  CPDF2ImageRenderer::FreePageImage(nullptr);
}

}  // namespace
