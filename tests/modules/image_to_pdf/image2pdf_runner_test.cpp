// The runner: prepared copies, progress reports, the script's roads out and the clean-up.
#include "modules/image_to_pdf/image2pdf_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <regex>
#include <thread>

#include "core/path_util.h"
#include "core/text_util.h"
#include "tests/modules/image_to_pdf/image2pdf_fixture.h"
#include "tests/support/peer_process.h"

namespace {

namespace fs = std::filesystem;
using i2pfx::DataHomeEnvironment;
using i2pfx::EntriesOf;
using i2pfx::PdfPages;
using i2pfx::Reports;
using i2pfx::StandInScript;
using qxtest::WidePath;

// Every road leaves the data folder's "temp" as it found it: empty.
class Image2PdfRunnerTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(EntriesOf(DataHomeEnvironment::TempFolder()), std::vector<std::string>{}); }

  // A job over the images into dir/out.pdf.
  CImage2PDFRunArgs Args(const std::vector<fs::path>& images, int compress = 0, int uniform = 0) {
    CImage2PDFRunArgs args;
    for (const auto& p : images) args.images.push_back(WidePath(p));
    args.outputFile = WidePath(dir / "out.pdf");
    args.compressImages = compress;
    args.uniformWidth = uniform;
    return args;
  }
  std::vector<fs::path> ThreePhotos() {
    return {qxtest::MakePhoto(dir / "one.jpg", 80, 60, 1), qxtest::MakePhoto(dir / "two.png", 120, 40, 2, "PNG"),
            qxtest::MakePhoto(dir / "three.gif", 50, 100, 3, "GIF")};
  }

  qxtest::TempDir dir{"i2p-runner"};
};

Magick::Image Ping(const std::wstring& path) {
  Magick::Image image;
  image.ping(WideToUtf8(path));
  return image;
}

TEST_F(Image2PdfRunnerTest, AJobReportsEachStageForEveryImageAndWritesTheirPagesInOrder) {
  const auto images = ThreePhotos();
  CImage2PDFRunner runner;
  Reports reports;
  reports.Attach(runner);
  runner.Run(Args(images));

  EXPECT_TRUE(reports.errors.empty());
  // Without uniform width every image gets its 10 at once, before any copy is made.
  const std::vector<std::pair<double, int>> expected = {{10, 0},  {10, 1},  {10, 2},  {30, 0},  {30, 1},  {30, 2},
                                                        {40, 0},  {40, 1},  {40, 2},  {100, 0}, {100, 1}, {100, 2}};
  EXPECT_EQ(reports.Steps(), expected);
  // 10 and 30 name the sources, 40 and 100 the copies.
  EXPECT_EQ(reports.progress[0].path, WidePath(images[0]));
  EXPECT_EQ(reports.progress[3].path, WidePath(images[0]));
  EXPECT_EQ(fs::path(WideToUtf8(reports.progress[6].path)).parent_path(), DataHomeEnvironment::TempFolder());
  EXPECT_EQ(reports.progress[9].path, reports.progress[6].path);
  // Each image at its own size.
  const auto pages = PdfPages(dir / "out.pdf");
  ASSERT_EQ(pages.size(), 3u);
  i2pfx::ExpectProportions(pages[0], 80, 60);
  i2pfx::ExpectProportions(pages[1], 120, 40);
  i2pfx::ExpectProportions(pages[2], 50, 100);
  EXPECT_NEAR(pages[1].width / pages[0].width, 120.0 / 80.0, 1e-6);
}

TEST_F(Image2PdfRunnerTest, UniformWidthScalesEveryCopyToTheWidestImage) {
  const std::vector<fs::path> images = {qxtest::MakePhoto(dir / "a.jpg", 800, 600, 1),
                                        qxtest::MakePhoto(dir / "b.png", 1200, 300, 2, "PNG"),
                                        qxtest::MakePhoto(dir / "c.bmp", 1000, 1000, 3, "BMP3")};
  CImage2PDFRunner runner;
  std::vector<std::wstring> sources;
  for (const auto& p : images) sources.push_back(WidePath(p));
  const auto copies = runner.PrepareImages(sources, 100, true);
  ASSERT_EQ(copies.size(), 3u);
  const std::pair<size_t, size_t> sizes[] = {{1200, 900}, {1200, 300}, {1200, 1200}};
  for (size_t i = 0; i < 3; ++i) {
    const Magick::Image copy = Ping(copies[i]);
    EXPECT_EQ(copy.columns(), sizes[i].first) << i;
    EXPECT_EQ(copy.rows(), sizes[i].second) << i;
    fs::remove(qxtest::PathFromWide(copies[i]));
  }

  // An image that cannot be measured ends the preparation before any copy is made.
  const fs::path unmeasurable = dir.Write("z.png", "not an image");
  EXPECT_TRUE(runner.PrepareImages({sources[0], WidePath(unmeasurable)}, 100, true).empty());
  Reports reports;
  reports.Attach(runner);
  runner.Run(Args({images[0], unmeasurable}, 0, 1));
  ASSERT_EQ(reports.errors.size(), 1u);
  EXPECT_EQ(reports.errors[0].code, -1);
  EXPECT_EQ(reports.errors[0].message, L"处理图片失败");
}

TEST_F(Image2PdfRunnerTest, CompressedCopiesAreNeverLargerThanTheirSources) {
  // A coarse JPEG grows when re-encoded at quality 50; a fine one shrinks.
  const fs::path coarse = qxtest::MakePhoto(dir / "coarse.jpg", 300, 200, 5, "JPEG", 5);
  const fs::path fine = qxtest::MakePhoto(dir / "fine.jpg", 300, 200, 6, "JPEG", 98);
  const struct {
    fs::path source;
    int quality;
    bool sourceBytes;
  } cases[] = {{coarse, 50, true}, {fine, 50, false}, {coarse, 100, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source.filename().string() + " at " + std::to_string(c.quality));
    CImage2PDFRunner runner;
    const auto copies = runner.PrepareImages({WidePath(c.source)}, c.quality, false);
    ASSERT_EQ(copies.size(), 1u);
    const std::string copy = qxtest::ReadFile(qxtest::PathFromWide(copies[0]));
    const std::string source = qxtest::ReadFile(c.source);
    EXPECT_EQ(copy == source, c.sourceBytes);
    if (c.quality < 100) {
      EXPECT_LE(copy.size(), source.size());
    }
    fs::remove(qxtest::PathFromWide(copies[0]));
  }
}

TEST_F(Image2PdfRunnerTest, CopiesAreNamedAfterTheSourceAndWrittenInItsFormat) {
  const struct {
    fs::path source;
    std::string pattern;  // of the copy's file name
    std::string magic;    // its first bytes
  } cases[] = {
      {qxtest::MakePhoto(dir / "Photo.JPEG", 40, 30, 1, "JPEG"), "Photo_[A-Za-z0-9]{16}\\.jpeg", "\xFF\xD8"},
      {qxtest::MakePhoto(dir / "Scan.TIF", 40, 30, 2, "TIFF"), "Scan_[A-Za-z0-9]{16}\\.tif", "II*"},
      {qxtest::MakePhoto(dir / "line\nfeed.png", 40, 30, 3, "PNG"), "line_feed_[A-Za-z0-9]{16}\\.png", "\x89PNG"},
      {qxtest::MakePhoto(dir / "odd.webp.bmp", 40, 30, 4, "BMP3"), "odd\\.webp_[A-Za-z0-9]{16}\\.bmp", "BM"},
  };
  for (const auto& c : cases) {
    CImage2PDFRunner runner;
    const std::wstring copy = runner.PrepareImage(WidePath(c.source), -1, -1, 100);
    ASSERT_FALSE(copy.empty()) << c.source;
    const fs::path path = qxtest::PathFromWide(copy);
    EXPECT_EQ(path.parent_path(), DataHomeEnvironment::TempFolder());
    EXPECT_TRUE(std::regex_match(path.filename().string(), std::regex(c.pattern))) << path;
    EXPECT_EQ(qxtest::ReadFile(path).substr(0, c.magic.size()), c.magic) << path;
    fs::remove(path);
  }
}

// The runtime and the script come from the program folder only, settled once per process.
TEST(Image2PdfRuntime, IsTheProgramFolderOnceAndForAll) {
  SetImage2PdfRuntimeForTest(L"", L"");
  std::wstring programFolder;
  ASSERT_TRUE(GetExeDir(programFolder));
  PrepareImage2PdfRuntime();
  EXPECT_EQ(Image2PdfPythonPath(), programFolder + L"pythonmodel64/python.exe");
  EXPECT_EQ(Image2PdfScriptsFolder(), programFolder + L"pys");
  // A later preparation (another module page, a second manager) changes nothing, wherever the
  // process's current folder is.
  const fs::path current = fs::current_path();
  fs::current_path("/");
  PrepareImage2PdfRuntime();
  fs::current_path(current);
  EXPECT_EQ(Image2PdfPythonPath(), programFolder + L"pythonmodel64/python.exe");
  SetImage2PdfRuntimeForTest(i2pfx::ProgramPython(), i2pfx::ProgramScripts());
}

TEST(Image2PdfCopyTitle, ControlCharactersBecomeUnderscoresAndLongNamesStillFit) {
  const std::wstring r = L"ABCDEFGHabcdefgh";
  EXPECT_EQ(Image2PdfCopyTitle(L"/x/Photo.JPEG", r), L"Photo_" + r);
  EXPECT_EQ(Image2PdfCopyTitle(L"/x/a\nb\rc\td\x7f" L"e.jpg", r), L"a_b_c_d_e_" + r);
  EXPECT_EQ(Image2PdfCopyTitle(L"/x.y/noext", r), L"noext_" + r);
  // 100 Chinese characters are 300 bytes: cut so that name, suffix and extension fit in 255.
  const std::wstring title = Image2PdfCopyTitle(L"/x/" + std::wstring(100, L'图') + L".jpeg", r);
  EXPECT_LE(WideToUtf8(title).size() + 5, 255u);
  EXPECT_EQ(title, std::wstring(77, L'图') + L"_" + r);
}

// The script's progress lines: only 1 <= k <= n counts, for image k - 1.
TEST_F(Image2PdfRunnerTest, ProgressLinesOutsideTheJobAreIgnored) {
  StandInScript script(
      "print('Current image[0/3] Current image[3/3]', flush=True)\n"
      "print('Current image[4/3]\\nCurrent image[99999999999/3]', flush=True)\n"
      "open(sys.argv[3], 'wb').write(b'%PDF-1.4\\n%%EOF\\n')\n");
  CImage2PDFRunner runner;
  Reports reports;
  reports.Attach(runner);
  runner.Run(Args(ThreePhotos()));
  EXPECT_TRUE(reports.errors.empty());
  std::vector<std::pair<double, int>> hundreds;
  for (const auto& step : reports.Steps())
    if (step.first == 100) hundreds.push_back(step);
  EXPECT_EQ(hundreds, (std::vector<std::pair<double, int>>{{100, 2}}));
}

// The script's roads out: each failure is one report, and a PDF only counts when there is one.
TEST_F(Image2PdfRunnerTest, ScriptFailuresGiveOneReportAndNoPdf) {
  const struct {
    const char* name;
    std::string body;
    int code;
    const wchar_t* message;
  } cases[] = {
      {"exit code 2", "sys.exit(2)\n", 2, L"转换进程错误"},
      {"exit 0 without a PDF", "sys.exit(0)\n", -1, L"转换进程错误"},
      {"exit 0 with an empty PDF", "open(sys.argv[3], 'wb').close()\n", -1, L"转换进程错误"},
      {"exit 0 with text", "open(sys.argv[3], 'w').write('Traceback')\n", -1, L"转换进程错误"},
      {"killed", "os.kill(os.getpid(), 9)\n", 128 + 9, L"转换进程错误"},
  };
  const auto images = ThreePhotos();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StandInScript script(c.body);
    CImage2PDFRunner runner;
    Reports reports;
    reports.Attach(runner);
    runner.Run(Args(images));
    ASSERT_EQ(reports.errors.size(), 1u);
    EXPECT_EQ(reports.errors[0].code, c.code);
    EXPECT_EQ(reports.errors[0].message, c.message);
    EXPECT_FALSE(fs::exists(dir / "out.pdf") && qxtest::ReadFile(dir / "out.pdf").rfind("%PDF-", 0) != 0);
    EXPECT_EQ(EntriesOf(DataHomeEnvironment::TempFolder()), std::vector<std::string>{});
    fs::remove(dir / "out.pdf");
  }
}

TEST_F(Image2PdfRunnerTest, AMissingRuntimeFailsTheStart) {
  SetImage2PdfRuntimeForTest(WidePath(dir / "pythonmodel64" / "python.exe"), i2pfx::ProgramScripts());
  CImage2PDFRunner runner;
  Reports reports;
  reports.Attach(runner);
  runner.Run(Args(ThreePhotos()));
  SetImage2PdfRuntimeForTest(i2pfx::ProgramPython(), i2pfx::ProgramScripts());
  ASSERT_EQ(reports.errors.size(), 1u);
  EXPECT_EQ(reports.errors[0].code, -1);
  EXPECT_EQ(reports.errors[0].message, L"创建转换进程失败");
  EXPECT_FALSE(fs::exists(dir / "out.pdf"));
}

TEST_F(Image2PdfRunnerTest, CancelEndsAHangingScriptAndEveryStageBeforeIt) {
  // The stand-in says it runs (its process id in a file), then hangs.
  StandInScript script(
      "open(os.path.join(os.path.dirname(sys.argv[0]), 'pid.part'), 'w').write(str(os.getpid()))\n"
      "os.rename(os.path.join(os.path.dirname(sys.argv[0]), 'pid.part'),"
      " os.path.join(os.path.dirname(sys.argv[0]), 'pid'))\n"
      "time.sleep(600)\n");
  const auto images = ThreePhotos();
  {
    CImage2PDFRunner runner;
    Reports reports;
    reports.Attach(runner);
    auto job = std::async(std::launch::async, [&] { runner.Run(Args(images)); });
    const fs::path pidFile = script.dir() / "pid";
    for (int i = 0; i < 2000 && !fs::exists(pidFile); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(pidFile));
    runner.Cancel();
    ASSERT_EQ(job.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    ASSERT_EQ(reports.errors.size(), 1u);
    EXPECT_EQ(reports.errors[0].code, -1);
    EXPECT_EQ(reports.errors[0].message, L"用户退出");
    EXPECT_TRUE(qxtest::ProcessIsDead(std::stoi(qxtest::ReadFile(pidFile))));
  }
  // A cancel before the run: nothing is prepared, only the cancel is reported.
  CImage2PDFRunner early;
  Reports reports;
  reports.Attach(early);
  early.Cancel();
  early.Run(Args(images));
  EXPECT_TRUE(reports.progress.empty());
  ASSERT_EQ(reports.errors.size(), 1u);
  EXPECT_EQ(reports.errors[0].message, L"用户退出");
}

TEST_F(Image2PdfRunnerTest, CancelDuringThePreparationDeletesTheCopiesMadeSoFar) {
  const auto images = ThreePhotos();
  CImage2PDFRunner runner;
  Reports reports;
  reports.Attach(runner);
  // Cancelled as soon as the second copy exists.
  runner.onProgress = [&](double percent, int index, const std::wstring&) {
    if (percent == 30.0 && index == 1) runner.Cancel();
  };
  runner.Run(Args(images));
  ASSERT_EQ(reports.errors.size(), 1u);
  EXPECT_EQ(reports.errors[0].message, L"用户退出");
  EXPECT_FALSE(fs::exists(dir / "out.pdf"));
}

}  // namespace

// The images of a job are prepared on several threads; what each reports still comes in image
// order, a later image that is done first waiting for the ones before it.
class Image2PdfParallelTest : public Image2PdfRunnerTest {
 protected:
  // One large photo first, then small strips of the same width (so that uniform width scales
  // none of them): the strips are done long before the photo.
  std::vector<fs::path> LargeThenSmall() {
    std::vector<fs::path> images = {qxtest::MakePhoto(dir / "large.jpg", 2400, 3200, 1)};
    for (int i = 1; i <= 5; ++i)
      images.push_back(qxtest::MakePhoto(dir / ("s" + std::to_string(i) + ".png"), 2400, 30, i + 1, "PNG"));
    return images;
  }
  // The finished copies of the strips in the data folder's "temp".
  static int FinishedStrips() {
    int finished = 0;
    for (const auto& name : EntriesOf(DataHomeEnvironment::TempFolder())) {
      const fs::path copy = DataHomeEnvironment::TempFolder() / name;
      if (std::regex_match(name, std::regex("s[1-5]_[A-Za-z0-9]{16}\\.png")) && fs::file_size(copy) > 0) ++finished;
    }
    return finished;
  }
  static std::vector<std::pair<double, int>> InOrder(std::initializer_list<double> percents, int images) {
    std::vector<std::pair<double, int>> steps;
    for (const double percent : percents)
      for (int i = 0; i < images; ++i) steps.emplace_back(percent, i);
    return steps;
  }
};

TEST_F(Image2PdfParallelTest, ReportsComeInImageOrderWhenALaterImageIsDoneFirst) {
  const auto images = LargeThenSmall();
  for (const int uniform : {0, 1}) {
    SCOPED_TRACE(uniform ? "uniform width" : "own widths");
    CImage2PDFRunner runner;
    Reports reports;
    reports.Attach(runner);
    const auto record = runner.onProgress;
    int stripsDoneFirst = -1;
    runner.onProgress = [&](double percent, int index, const std::wstring& path) {
      if (percent == 30.0 && index == 0) stripsDoneFirst = FinishedStrips();
      record(percent, index, path);
    };
    runner.Run(Args(images, 0, uniform));
    EXPECT_TRUE(reports.errors.empty());
    EXPECT_EQ(reports.Steps(), InOrder({10, 30, 40, 100}, 6));
    // The strips were made beside the photo, not after it.
    if (std::thread::hardware_concurrency() > 1) {
      EXPECT_EQ(stripsDoneFirst, 5);
    }
    for (size_t i = 0; i < 6; ++i) {
      EXPECT_EQ(reports.progress[6 + i].path, WidePath(images[i]));
    }
    EXPECT_EQ(PdfPages(dir / "out.pdf").size(), 6u);
  }
}

TEST_F(Image2PdfParallelTest, ACancelAmongImagesUnderWayDeletesEveryCopyAndIsReportedOnce) {
  std::vector<fs::path> images;
  for (int i = 0; i < 12; ++i)
    images.push_back(qxtest::MakePhoto(dir / ("p" + std::to_string(i) + ".jpg"), 1600, 1200, i + 1));
  for (const int uniform : {0, 1}) {
    SCOPED_TRACE(uniform ? "uniform width" : "own widths");
    CImage2PDFRunner runner;
    Reports reports;
    reports.Attach(runner);
    const auto record = runner.onProgress;
    size_t copiesAtCancel = 0;
    runner.onProgress = [&](double percent, int index, const std::wstring& path) {
      record(percent, index, path);
      if (percent == 30.0 && index == 0) {
        copiesAtCancel = EntriesOf(DataHomeEnvironment::TempFolder()).size();
        runner.Cancel();
      }
    };
    auto job = std::async(std::launch::async, [&] { runner.Run(Args(images, 1, uniform)); });
    ASSERT_EQ(job.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    EXPECT_GE(copiesAtCancel, 1u);
    ASSERT_EQ(reports.errors.size(), 1u);
    EXPECT_EQ(reports.errors[0].code, -1);
    EXPECT_EQ(reports.errors[0].message, L"用户退出");
    // Nothing is reported for an image once the cancel is seen.
    EXPECT_EQ(reports.Steps().back(), std::make_pair(30.0, 0));
    EXPECT_EQ(EntriesOf(DataHomeEnvironment::TempFolder()), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(dir / "out.pdf") && fs::file_size(dir / "out.pdf") > 0);
  }
}

TEST_F(Image2PdfParallelTest, AFailingImageAmongManyGivesOneReportAndLeavesNoCopy) {
  std::vector<fs::path> images;
  for (int i = 0; i < 10; ++i)
    images.push_back(qxtest::MakePhoto(dir / ("p" + std::to_string(i) + ".jpg"), 400 + 40 * i, 300, i + 1));
  // The sixth is no image: it fails its probe (uniform width) or its conversion.
  images[5] = dir.Write("broken.jpg", "not an image");
  for (const int uniform : {0, 1}) {
    SCOPED_TRACE(uniform ? "uniform width" : "own widths");
    CImage2PDFRunner runner;
    Reports reports;
    reports.Attach(runner);
    runner.Run(Args(images, 0, uniform));
    ASSERT_EQ(reports.errors.size(), 1u);
    EXPECT_EQ(reports.errors[0].code, -1);
    EXPECT_EQ(reports.errors[0].message, L"处理图片失败");
    // Only the images before the failing one may have said they were prepared, in order.
    std::vector<std::pair<double, int>> prepared;
    for (const auto& step : reports.Steps())
      if (step.first != 10.0) prepared.push_back(step);
    auto expected = InOrder({30}, 5);
    ASSERT_LE(prepared.size(), expected.size());
    expected.resize(prepared.size());
    EXPECT_EQ(prepared, expected);
    EXPECT_EQ(EntriesOf(DataHomeEnvironment::TempFolder()), std::vector<std::string>{});
  }
}
