/*
 * Checks CImgConvertTask, which reads the image at a result record's inputPath and writes it to
 * its outputPath under CImgConvertOptions (format, quality, pixel size or percent, target file
 * size), filling state, cancelled and errorText in that record. Run returns true for every record
 * these tests give it, failures included, and false for none. Progress goes into a shared 0 to 100
 * counter through CCMNProgress monitors that each map one library stage into their own window, and
 * a shared cancel flag stops a run. CImgAnalyzeTask serves as a readability probe, and
 * CiImgFormatTable supplies the format rows tried in bulk.
 */
#include "modules/image_compress/img_convert_task.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "modules/image_compress/img_format_table.h"
#include "modules/image_compress/img_task_result.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using qxtest::TempDir;

namespace {

std::wstring Wide(const fs::path& p) { return qxtest::WidePath(p); }

// Expects Run to return true even when the conversion fails; callers read the outcome from the
// returned record.
CImgTaskResult RunTask(CImgConvertTask& task, const fs::path& in, const fs::path& out) {
  CImgTaskResult result;
  result.inputPath = Wide(in);
  result.outputPath = Wide(out);
  EXPECT_TRUE(task.Run(&result));
  return result;
}

CImgTaskResult Convert(const fs::path& in, const fs::path& out, const CImgConvertOptions& options) {
  CImgConvertTask task;
  task.options = options;
  return RunTask(task, in, out);
}

// Unlike a default CImgConvertOptions, whose quality is 100, this helper uses 35.
CImgConvertOptions Options(const wchar_t* format = L"JPG", int quality = 35) {
  CImgConvertOptions o;
  o.formatText = format;
  o.quality = quality;
  return o;
}

std::set<std::string> FilesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Runs the task on a thread and cancels it once the shared progress enters [from, to).
struct CancelAt {
  int from, to;
  int seenAtCancel = -1;
  // Polls progress on this thread while the task runs on a worker, recording the first value in
  // [from, to) and cancelling, which sets the flag that ends the loop; if progress reaches to
  // first, the loop gives up with seenAtCancel still -1, failing the caller's check.
  CImgTaskResult Run(CImgConvertTask& task, const fs::path& in, const fs::path& out) {
    // A fresh counter per run, so a value from an earlier run cannot trigger the cancel.
    task.progress = std::make_shared<std::atomic<std::int32_t>>(0);
    CImgTaskResult result;
    std::thread worker([&] { result = RunTask(task, in, out); });
    while (!task.cancelFlag->load()) {
      const int v = task.progress->load();
      if (v >= from && v < to) {
        seenAtCancel = v;
        task.Cancel();
      }
      if (v >= to) break;  // too late: the test reports it
    }
    worker.join();
    return result;
  }
};

}  // namespace

TEST(ImgConvertOptions, DefaultsAndOutputFolder) {
  CImgConvertOptions o;
  EXPECT_EQ(o.formatText, L"JPG");
  EXPECT_EQ(o.formatCode, 32);
  EXPECT_EQ(o.width, -1);
  EXPECT_EQ(o.percent, 100);
  EXPECT_EQ(o.quality, 100);
  EXPECT_EQ(o.outputMode, 2);
  EXPECT_FALSE(o.outputFolder.empty());
  EXPECT_NE(o.outputFolder.back(), L'/');
  struct Case {
    const wchar_t* folder;
    bool sub;
    const wchar_t* expected;
  } cases[] = {{L"/out", true, L"/out/Tamblevort PDF File Compressor"},
               {L"/out/", true, L"/out/Tamblevort PDF File Compressor"},
               {L"/out", false, L"/out"},
               {L"", true, L"/Tamblevort PDF File Compressor"}};
  // One trailing '/' is dropped and the product sub-folder appended only when subFolder is set; an
  // empty folder with sub-folder gives "/" plus its name.
  for (const auto& c : cases) {
    o.outputFolder = c.folder;
    o.subFolder = c.sub;
    EXPECT_EQ(o.GetOutputFolder(), c.expected);
  }
}

// Three monitors share one counter; each applies base + span * done / total only to texts starting
// with its prefix and never lowers the value. Traced: load 50/100 gives 20 * 50 / 100 = 10, and
// its 10/100 would give 2, so the value stays 10; resize 50/100 gives 20 + 10 = 30, and 900/100 is
// capped at base + span = 40; save 100/100 gives 85 + 15 = 100.
TEST(CCMNProgress, MapsItsStageIntoItsWindowAndNeverGoesBack) {
  auto value = std::make_shared<std::atomic<std::int32_t>>(0);
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  auto monitor = [&](int stage, int base, int span, const char* prefix) {
    auto m = std::make_unique<CCMNProgress>(value, cancel, stage);
    m->base = base;
    m->span = span;
    m->prefix = prefix;
    m->prefixFilter = true;
    return m;
  };
  auto load = monitor(0, 0, 20, "Load/");
  auto resize = monitor(2, 20, 20, "Resiz");
  auto save = monitor(1, 85, 15, "Save/");
  struct Step {
    CCMNProgress* m;
    const char* text;
    int done, total, expected;
  } steps[] = {
      {load.get(), "Load/Image/x", 50, 100, 10},  {load.get(), "Load/Image/x", 10, 100, 10},  // never back
      {load.get(), "Resize/Image", 100, 100, 10},                                               // other stage
      {resize.get(), "Load/Image", 100, 100, 10},   {resize.get(), "Resize/Image", 50, 100, 30},
      {resize.get(), "Resize/Image", 900, 100, 40},  // overshoot stays inside the window
      {resize.get(), "Resize/Image", 5, 0, 40},      // total 0 changes nothing
      {save.get(), "Save", 100, 100, 40},            // shorter than the prefix
      {save.get(), "Save/Image", 100, 100, 100},
  };
  for (const auto& s : steps) {
    // OnProgress returns true in every step, so none asks the library to stop.
    EXPECT_TRUE(s.m->OnProgress(s.text, s.done, s.total));
    EXPECT_EQ(value->load(), s.expected) << s.text << " " << s.done;
  }
  EXPECT_EQ(load->GetStageId(), 0);
  EXPECT_FALSE(load->IsCancelled());
  cancel->store(true);
  EXPECT_TRUE(save->IsCancelled());
  // With no counter attached the monitor still accepts progress.
  CCMNProgress detached(nullptr, cancel, 1);
  EXPECT_TRUE(detached.OnProgress("Save/Image", 1, 1));
}

TEST(ImgConvertTask, TheFourModes) {
  TempDir dir;
  const auto hd = qxtest::MakePhoto(dir / "hd.jpg", 1920, 1080, 11);
  const auto big = qxtest::MakePhoto(dir / "big photo.jpg", 3001, 2001, 12);

  // Fast quality: lower quality, strictly smaller files.
  std::vector<std::uintmax_t> sizes;
  // The same 1920 by 1080 photo at quality 49, 35 and 21.
  for (int q : {49, 35, 21}) {
    const fs::path out = dir / ("q" + std::to_string(q) + ".jpg");
    const auto r = Convert(hd, out, Options(L"JPG", q));
    ASSERT_EQ(r.state, kImgConvertSucceeded);
    sizes.push_back(fs::file_size(out));
  }
  EXPECT_GT(sizes[0], sizes[1]);
  EXPECT_GT(sizes[1], sizes[2]);

  // Percent scales both sides and drops fractions: 3001 * 50 / 100 = 1500 and 2001 * 50 / 100 =
  // 1000, and at 25 percent 750 and 500; a width without a height leaves percent in charge.
  struct Case {
    const char* name;
    int width, height, percent;
    unsigned expectW, expectH;
  } cases[] = {{"ratio50", -1, -1, 50, 1500, 1000},
               {"pixels", 800, 600, 100, 800, 600},
               {"width only", 800, -1, 100, 3001, 2001},  // not fixed: the percent rule, no resize
               {"width only 25", 800, -1, 25, 750, 500}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto o = Options();
    o.width = c.width;
    o.height = c.height;
    o.percent = c.percent;
    const fs::path out = dir / (std::string(c.name) + ".jpg");
    const auto r = Convert(big, out, o);
    ASSERT_EQ(r.state, kImgConvertSucceeded);
    const auto img = qxtest::LoadImage(out);
    EXPECT_EQ(img.columns(), c.expectW);
    EXPECT_EQ(img.rows(), c.expectH);
  }

  // A percent from a hand-edited settings file whose product with the width passes 32 bits:
  // computed in 64 bits, it asks for a picture far too large (refused with a text) instead of
  // wrapping round to a 1 by 1 picture reported as a success.
  {
    const auto small = qxtest::MakePhoto(dir / "small.jpg", 100, 80, 13);
    auto huge = Options();
    huge.percent = 42949673;  // 100 x 42949673 = 2^32 + 4
    const auto r = Convert(small, dir / "huge.jpg", huge);
    // The asked size is 100 * 42949673 / 100 = 42949673 pixels wide, which must be refused.
    EXPECT_EQ(r.state, kImgConvertFailed);
    EXPECT_FALSE(r.errorText.empty());
    EXPECT_FALSE(fs::exists(dir / "huge.jpg"));
  }

  // Fixed size: at most the target.
  auto o = Options();
  // 204800 bytes is 200 KiB; the file must land at or below it and above half of it, not far under
  // the target.
  o.targetSize = 204800;
  auto r = Convert(big, dir / "200k.jpg", o);
  ASSERT_EQ(r.state, kImgConvertSucceeded);
  EXPECT_EQ(r.cancelled, 0);
  EXPECT_LE(fs::file_size(dir / "200k.jpg"), 204800u);
  EXPECT_GT(fs::file_size(dir / "200k.jpg"), 204800u / 2);

  // An unreachable target fails with the library's text and leaves no file.
  o = Options(L"BMP");
  o.targetSize = 30;
  r = Convert(hd, dir / "tiny.bmp", o);
  EXPECT_EQ(r.state, kImgConvertFailed);
  EXPECT_NE(r.errorText.find(L"cannot be reached"), std::wstring::npos);
  EXPECT_FALSE(fs::exists(dir / "tiny.bmp"));
}

TEST(ImgConvertTask, FailuresLeaveNoFileAndTheSourceUntouched) {
  TempDir dir;
  const auto photo = qxtest::MakePhoto(dir / "a.b.jpg", 320, 240);
  const std::string before = qxtest::ReadFile(photo);
  // outputLeftAlone marks the two cases whose output path is the source itself, which must
  // survive.
  struct Case {
    const char* name;
    fs::path in, out;
    bool outputLeftAlone;
  } cases[] = {
      {"zero-byte", dir.Write("zero.jpg", ""), dir / "o1.jpg", false},
      {"text as png", dir.Write("text.png", "not an image"), dir / "o2.jpg", false},
      {"huge header", qxtest::MakeHugeHeaderPng(dir / "huge.png"), dir / "o3.jpg", false},
      {"missing folder", photo, dir / "no such folder" / "o4.jpg", false},
      {"empty input", fs::path(), dir / "o5.jpg", false},
      {"same file", photo, photo, true},
      {"same file by another name", photo, dir / "." / "a.b.jpg", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Where the output folder exists, an empty file is placed at the output path first, as a
    // reserved name would be; the failure must remove it.
    if (!c.outputLeftAlone && fs::exists(c.out.parent_path())) qxtest::WriteBytes(c.out, "", 0);  // the reserved name
    const auto r = Convert(c.in, c.out, Options());
    EXPECT_EQ(r.state, kImgConvertFailed);
    EXPECT_EQ(r.cancelled, 0);
    // An empty input path need not come with an error text.
    if (!c.in.empty()) {
      EXPECT_FALSE(r.errorText.empty());
    }
    if (!c.outputLeftAlone) {
      EXPECT_FALSE(fs::exists(c.out));
    }
  }
  EXPECT_EQ(qxtest::ReadFile(photo), before);
  // A control run shows the photo still converts, so each failure above came from its case.
  EXPECT_FALSE(Convert(photo, dir / "x.jpg", Options()).state == kImgConvertFailed);
  CImgConvertTask task;
  EXPECT_FALSE(task.Run(nullptr));
}

TEST(ImgConvertTask, ProgressRisesToOneHundred) {
  TempDir dir;
  const auto photo = qxtest::MakePhoto(dir / "p.jpg", 1920, 1080);
  CImgConvertTask task;
  task.options = Options(L"PNG");
  task.options.percent = 60;
  task.progress = std::make_shared<std::atomic<std::int32_t>>(0);
  std::vector<int> samples;
  std::atomic<bool> done{false};
  // Samples the counter as fast as it can on a second thread while Run updates it.
  std::thread sampler([&] {
    while (!done) samples.push_back(task.progress->load());
  });
  const auto r = RunTask(task, photo, dir / "o.png");
  done = true;
  sampler.join();
  EXPECT_EQ(r.state, kImgConvertSucceeded);
  EXPECT_TRUE(task.started);
  EXPECT_EQ(task.progress->load(), 100);
  // Sorted samples show the counter never went down.
  EXPECT_TRUE(std::is_sorted(samples.begin(), samples.end()));
  std::set<int> distinct(samples.begin(), samples.end());
  EXPECT_GT(distinct.size(), 10u);  // it moved through the stages, not straight to 100
}

TEST(ImgConvertTask, CancelBeforeDuringReadAndDuringWrite) {
  TempDir dir;
  const auto photo = qxtest::MakePhoto(dir / "p.jpg", 3001, 2001);
  {
    // Cancel before any run returns true and sets progress to 100; the later Run reports cancelled
    // and deletes the empty file waiting at the output path.
    CImgConvertTask task;
    task.progress = std::make_shared<std::atomic<std::int32_t>>(0);
    EXPECT_TRUE(task.Cancel());
    EXPECT_EQ(task.progress->load(), 100);
    qxtest::WriteBytes(dir / "before.jpg", "", 0);
    const auto r = RunTask(task, photo, dir / "before.jpg");
    EXPECT_EQ(r.cancelled, 1);
    EXPECT_EQ(r.state, kImgConvertFailed);
    EXPECT_FALSE(fs::exists(dir / "before.jpg"));
    // A cancelled run removes its output; given the source as output it leaves it alone.
    const std::string source = qxtest::ReadFile(photo);
    const auto same = RunTask(task, photo, photo);
    EXPECT_EQ(same.state, kImgConvertFailed);
    EXPECT_TRUE(fs::exists(photo) && qxtest::ReadFile(photo) == source);
  }
  // The read window [1, 20) uses JPG and the write window [86, 100) PNG; each case pre-creates an
  // empty output that the cancelled run must remove.
  struct Case {
    const char* name;
    int from, to;
    const wchar_t* format;
  } cases[] = {{"read", 1, 20, L"JPG"}, {"write", 86, 100, L"PNG"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CImgConvertTask task;
    task.options = Options(c.format);
    const fs::path out = dir / (std::string("during ") + c.name);
    qxtest::WriteBytes(out, "", 0);
    CancelAt at{c.from, c.to};
    const auto r = at.Run(task, photo, out);
    // A seenAtCancel below from means the loop gave up without cancelling.
    ASSERT_GE(at.seenAtCancel, c.from) << "the conversion ran past the window before it could be cancelled";
    EXPECT_EQ(r.cancelled, 1);
    EXPECT_EQ(r.state, kImgConvertFailed);  // the library step itself stopped
    EXPECT_NE(r.errorText.find(L"cancel"), std::wstring::npos);
    EXPECT_EQ(task.progress->load(), 100);
    EXPECT_FALSE(fs::exists(out));
  }
  // No output, work file or scratch file is left beside the photo after all these runs.
  EXPECT_EQ(FilesIn(dir.path()), std::set<std::string>{"p.jpg"});
}

// Each row is written from an alpha PNG with its own code; denied rows must fail with their reason
// in the text and leave nothing, all others must give a non-empty file that CImgAnalyzeTask reads
// with result 0, write-only rows excepted.
TEST(ImgConvertTask, EveryWritableFormatRowIsWrittenOrDeniedWithAReason) {
  TempDir dir;
  const auto src = qxtest::MakeAlphaPng(dir / "src.png", 48, 32);
  // Rows this ImageMagick build cannot write, and why.
  const std::map<std::wstring, std::wstring> denied = {
      {L"MAT", L"crashes"}, {L"MPC", L"second cache file"}, {L"FLIF", L"cannot write"}};
  // Formats written but not read back by this build.
  const std::set<std::wstring> writeOnly = {L"BRF"};
  for (const auto& row : CiImgFormatTable::GetList()) {
    SCOPED_TRACE(std::string(row.ext.begin(), row.ext.end()));
    auto o = Options(row.EXT.c_str());
    o.formatCode = row.code;
    const fs::path out = dir / ("out." + std::string(row.ext.begin(), row.ext.end()));
    const auto r = Convert(src, out, o);
    if (auto d = denied.find(row.EXT); d != denied.end()) {
      EXPECT_EQ(r.state, kImgConvertFailed);
      EXPECT_NE(r.errorText.find(d->second), std::wstring::npos);
      EXPECT_FALSE(fs::exists(out));
      continue;
    }
    ASSERT_EQ(r.state, kImgConvertSucceeded);
    ASSERT_GT(fs::file_size(out), 0u);
    if (writeOnly.count(row.EXT)) continue;
    CImgTaskResult probe;
    probe.inputPath = Wide(out);
    EXPECT_EQ(CImgAnalyzeTask().Run(&probe), 0);
  }
}

TEST(ImgConvertTask, ReadableFormatsFromGeneratedFixtures) {
  TempDir dir;
  const auto photo = qxtest::MakePhotoImage(48, 32, 5);
  // Readable rows that ImageMagick can also produce here; the others (camera raw, vector and
  // font formats without a writer) have no fixture.
  std::set<std::wstring> made;
  // Fixtures are made only for readable rows producible here: a three-frame GIF, a hand-written
  // SVG, an alpha PNG, or an ImageMagick save when a writer exists; rows that throw or lack a
  // writer are skipped.
  for (const auto& row : CiImgFormatTable::GetReadableList()) {
    const std::string ext(row.ext.begin(), row.ext.end());
    const fs::path p = dir / ("in " + ext + "." + ext);
    if (ext == "mat") continue;  // its coder ends the process here; the library denies it
    try {
      if (ext == "gif") {
        qxtest::MakeAnimatedGif(p, 3, 32);
      } else if (ext == "svg") {
        const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='48' height='32'>"
                                "<rect width='48' height='32' fill='red'/></svg>";
        qxtest::WriteBytes(p, svg.data(), svg.size());
      } else if (ext == "png") {
        qxtest::MakeAlphaPng(p, 48, 32);
      } else if (qxtest::CanWrite(std::string(row.EXT.begin(), row.EXT.end()))) {
        qxtest::SaveImage(photo, p, std::string(row.EXT.begin(), row.EXT.end()));
      } else {
        continue;
      }
      made.insert(row.ext);
    } catch (const Magick::Exception&) {
      continue;
    }
    // The trace is set after the fixture is made, so only the checks carry it.
    SCOPED_TRACE(ext);
    CImgTaskResult probe;
    probe.inputPath = Wide(p);
    if (ext == "mpc") {
      // Its pixels live in a second file beside it, found by name: never read.
      EXPECT_EQ(CImgAnalyzeTask().Run(&probe), 2);
      EXPECT_EQ(Convert(p, dir / "out mpc.jpg", Options()).state, kImgConvertFailed);
      continue;
    }
    // Every other fixture must analyse with result 0 and a positive width, then convert to JPG.
    ASSERT_EQ(CImgAnalyzeTask().Run(&probe), 0);
    EXPECT_GT(probe.width, 0);
    const auto r = Convert(p, dir / ("out " + ext + ".jpg"), Options());
    EXPECT_EQ(r.state, kImgConvertSucceeded) << std::string(r.errorText.begin(), r.errorText.end());
  }
  // These common formats must each have had a fixture, so the skips above cannot hide them.
  for (const wchar_t* ext : {L"bmp", L"gif", L"png", L"jpg", L"tif", L"tiff", L"webp", L"heic", L"svg", L"psd", L"ico"})
    EXPECT_TRUE(made.count(ext)) << std::string(ext, ext + wcslen(ext));
}
