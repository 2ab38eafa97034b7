// The script "img2pdf.py" alone, through the program folder's Python runtime, on images the
// test makes: the pages of the PDF, its progress lines and its failures.
#include <gtest/gtest.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>

#include <list>

#include "core/child_process.h"
#include "core/text_util.h"
#include "platform/win32/kernel_handle.h"
#include "platform/win32/process.h"
#include "tests/modules/image_to_pdf/image2pdf_fixture.h"
#include "tests/support/peer_process.h"

namespace {

namespace fs = std::filesystem;
using i2pfx::PdfPages;
using qxtest::WidePath;

struct ScriptRun {
  DWORD exitCode = 0;
  std::string output;  // standard output and error together
};

ScriptRun RunScript(const fs::path& list, const fs::path& pdf) {
  ScriptRun run;
  PipePair pipe;
  EXPECT_TRUE(CreatePipe(&pipe.readHandle, &pipe.writeHandle, nullptr, 0));
  CChildProcess child;
  child.outputHandle = pipe.writeHandle;
  child.environment = {L"PYTHONIOENCODING=UTF-8", L"PYTHONUNBUFFERED=1"};
  EXPECT_EQ(child.Start(i2pfx::ProgramPython(),
                        {i2pfx::ProgramScripts() + L"/img2pdf.py", L"CImages2Pdf", WidePath(list), WidePath(pdf)}, true),
            kChildStarted);
  CloseHandle(pipe.writeHandle);
  pipe.writeHandle = INVALID_HANDLE_VALUE;
  run.output = qxtest::ReadAll(pipe.readHandle);
  WaitForSingleObject(child.processHandle, INFINITE);
  GetExitCodeProcess(child.processHandle, &run.exitCode);
  child.Wait();
  ClosePipePair(pipe);
  return run;
}

fs::path WriteList(const qxtest::TempDir& dir, const std::vector<fs::path>& images) {
  std::string text;
  for (const auto& p : images) text += p.string() + "\n";
  return dir.Write("list.txt", text);
}

// A grey gradient with 16 bits a sample.
fs::path MakeGrey16Png(const fs::path& p, size_t width, size_t height) {
  qxtest::InitMagickOnce();
  Magick::Image image(Magick::Geometry(width, height), Magick::Color("gray50"));
  image.type(Magick::GrayscaleType);
  image.depth(16);
  return qxtest::SaveImage(image, p, "PNG");
}

fs::path MakeTwoPageTiff(const fs::path& p) {
  qxtest::InitMagickOnce();
  std::list<Magick::Image> pages;
  pages.emplace_back(Magick::Geometry(70, 35), Magick::Color("yellow"));
  pages.emplace_back(Magick::Geometry(30, 90), Magick::Color("cyan"));
  for (auto& page : pages) page.magick("TIFF");
  Magick::Blob blob;
  Magick::writeImages(pages.begin(), pages.end(), &blob, true);
  qxtest::WriteBytes(p, blob.data(), blob.length());
  return p;
}

// The colour at a point of a rendered page (x, y as fractions of its size).
poppler::image RenderPage(const fs::path& pdf, int index) {
  std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(pdf.string()));
  std::unique_ptr<poppler::page> page(doc->create_page(index));
  poppler::page_renderer renderer;
  return renderer.render_page(page.get(), 72, 72);
}

uint32_t PixelAt(const poppler::image& image, double fx, double fy) {
  const int x = static_cast<int>(fx * image.width()), y = static_cast<int>(fy * image.height());
  const auto* row = reinterpret_cast<const uint8_t*>(image.const_data()) + static_cast<size_t>(y) * image.bytes_per_row();
  const uint8_t* px = row + x * 4;  // BGRA
  return (static_cast<uint32_t>(px[2]) << 16) | (static_cast<uint32_t>(px[1]) << 8) | px[0];
}

TEST(Img2PdfScript, EveryKindOfImageGivesOnePageInListOrderAtItsProportions) {
  qxtest::TempDir dir("i2p-script");
  struct Image {
    fs::path path;
    double width, height;  // of the first frame
  };
  const std::vector<Image> images = {
      {qxtest::MakePhoto(dir / "a photo.jpg", 160, 120, 3), 160, 120},
      {qxtest::MakeAlphaPng(dir / "透明 图.png", 64, 48), 64, 48},
      {MakeGrey16Png(dir / "grey 16.png", 30, 90), 30, 90},
      {qxtest::SaveImage(qxtest::MakePhotoImage(50, 40, 4), dir / "b.bmp", "BMP3"), 50, 40},
      {qxtest::MakeAnimatedGif(dir / "动画.gif", 3, 40), 40, 40},
      {MakeTwoPageTiff(dir / "two pages.tif"), 70, 35},
  };
  std::vector<fs::path> paths;
  for (const auto& i : images) paths.push_back(i.path);
  const fs::path pdf = dir / "out.pdf";

  const ScriptRun run = RunScript(WriteList(dir, paths), pdf);
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_EQ(run.output,
            "Current image[1/6]\nCurrent image[2/6]\nCurrent image[3/6]\nCurrent image[4/6]\nCurrent image[5/6]\n"
            "Current image[6/6]\n");
  const auto pages = PdfPages(pdf);
  ASSERT_EQ(pages.size(), images.size());  // first frames only
  for (size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(images[i].path.filename().string());
    i2pfx::ExpectProportions(pages[i], images[i].width, images[i].height);
  }
  // Every image at the same resolution: pages are as wide as their images are.
  EXPECT_NEAR(pages[0].width / pages[1].width, 160.0 / 64.0, 1e-6);
  // Transparency is flattened onto white; the opaque half keeps its colour.
  const poppler::image alpha = RenderPage(pdf, 1);
  EXPECT_EQ(PixelAt(alpha, 0.25, 0.5), 0xFFFFFFu);
  EXPECT_EQ(PixelAt(alpha, 0.75, 0.5), 0x0000FFu);
  // 16-bit grey keeps its level (the high byte), not clipped to white.
  const uint32_t grey = PixelAt(RenderPage(pdf, 2), 0.5, 0.5);
  EXPECT_NEAR(static_cast<int>(grey & 0xFF), 0x7F, 2);
}

TEST(Img2PdfScript, AMissingOrBrokenImageFailsWithALineOnStandardError) {
  qxtest::TempDir dir("i2p-script");
  const fs::path good = qxtest::MakePhoto(dir / "good.jpg", 40, 30);
  const fs::path broken = dir.Write("broken.png", "\x89PNG\r\n\x1a\n not really");
  const fs::path truncated = dir / "cut.jpg";
  {
    const std::string bytes = qxtest::ReadFile(good);
    qxtest::WriteBytes(truncated, bytes.data(), 200);
  }
  for (const fs::path& bad : {dir / "missing.jpg", broken, truncated}) {
    SCOPED_TRACE(bad.filename().string());
    const fs::path pdf = dir / "out.pdf";
    fs::remove(pdf);
    const ScriptRun run = RunScript(WriteList(dir, {good, bad}), pdf);
    EXPECT_NE(run.exitCode, 0u);
    EXPECT_NE(run.output.find("img2pdf.py: cannot read image " + bad.string()), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(pdf));
  }
  // A full disk: a failure, and the output path (here a device) left as it was.
  const ScriptRun full = RunScript(WriteList(dir, {good}), "/dev/full");
  EXPECT_NE(full.exitCode, 0u);
  EXPECT_NE(full.output.find("img2pdf.py: cannot write the PDF: No space left on device"), std::string::npos)
      << full.output;
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
  // An empty list is no job either.
  const ScriptRun empty = RunScript(dir.Write("empty.txt", ""), dir / "out.pdf");
  EXPECT_NE(empty.exitCode, 0u);
  EXPECT_FALSE(fs::exists(dir / "out.pdf"));
}

}  // namespace
