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

struct ToolRun {
  DWORD exitCode = 0;
  std::string output;  // standard output and error together
};

// Runs an outside program to its end (the program folder's Python runtime with the environment
// the program gives it).
ToolRun RunTool(const std::wstring& program, const std::vector<std::wstring>& args) {
  ToolRun run;
  PipePair pipe;
  EXPECT_TRUE(CreatePipe(&pipe.readHandle, &pipe.writeHandle, nullptr, 0));
  CChildProcess child;
  child.outputHandle = pipe.writeHandle;
  child.environment = {L"PYTHONIOENCODING=UTF-8", L"PYTHONUNBUFFERED=1"};
  EXPECT_EQ(child.Start(program, args, true), kChildStarted);
  CloseHandle(pipe.writeHandle);
  pipe.writeHandle = INVALID_HANDLE_VALUE;
  run.output = qxtest::ReadAll(pipe.readHandle);
  WaitForSingleObject(child.processHandle, INFINITE);
  GetExitCodeProcess(child.processHandle, &run.exitCode);
  child.Wait();
  ClosePipePair(pipe);
  return run;
}

ToolRun RunScript(const fs::path& list, const fs::path& pdf) {
  return RunTool(i2pfx::ProgramPython(),
                 {i2pfx::ProgramScripts() + L"/img2pdf.py", L"CImages2Pdf", WidePath(list), WidePath(pdf)});
}

// An image written by ImageMagick's convert from its own arguments and the output path, with
// an output format ("PNG8:") when the extension alone does not say it.
fs::path Convert(const fs::path& p, const std::vector<std::wstring>& args, const std::wstring& format = L"") {
  std::vector<std::wstring> all = args;
  all.push_back(format + WidePath(p));
  const ToolRun run = RunTool(L"/usr/bin/convert", all);
  EXPECT_TRUE(fs::exists(p)) << run.output;
  return p;
}

// The mode Pillow opens each image in ("?" when it cannot), one line each.
std::string PillowModes(const std::vector<fs::path>& images) {
  std::vector<std::wstring> args = {
      L"-c", L"import sys\nfrom PIL import Image\nfor p in sys.argv[1:]:\n"
             L"  try:\n    print(Image.open(p).mode)\n  except Exception:\n    print('?')"};
  for (const auto& p : images) args.push_back(WidePath(p));
  return RunTool(L"/usr/bin/python3", args).output;
}

fs::path WriteList(const qxtest::TempDir& dir, const std::vector<fs::path>& images) {
  std::string text;
  for (const auto& p : images) text += p.string() + "\n";
  return dir.Write("list.txt", text);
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

// Two halves side by side, each filled with its own ImageMagick colour ("none": transparent),
// then the rest of convert's arguments (type, depth, output format).
std::vector<std::wstring> Halves(const std::wstring& left, const std::wstring& right,
                                 std::vector<std::wstring> rest) {
  std::vector<std::wstring> args = {L"-size", L"20x30", L"xc:" + left, L"-size", L"20x30", L"xc:" + right, L"+append"};
  args.insert(args.end(), rest.begin(), rest.end());
  return args;
}

// Every mode Pillow opens an image in is taken, transparency composed onto white and grey kept
// at its level, in one PDF: one image the script cannot take fails the whole merged batch.
TEST(Img2PdfScript, EveryKindOfImageGivesOnePageInListOrderAtItsProportions) {
  qxtest::TempDir dir("i2p-script");
  constexpr uint32_t kAny = 0xFF000000u;  // a photo: no colour checked
  struct Image {
    fs::path path;
    double width, height;  // of the first frame
    std::string mode;      // as Pillow opens it
    uint32_t left = kAny, right = kAny;  // colours at the middle of the left and right halves
  };
  const std::wstring grey16 = L"gray(30.1%)", light16 = L"gray(70.1%)";
  const std::vector<std::wstring> png8 = {L"-depth", L"8", L"-define", L"png:color-type=0"};
  const std::vector<std::wstring> png16 = {L"-depth", L"16", L"-define", L"png:color-type=0"};
  const std::vector<Image> images = {
      {qxtest::MakePhoto(dir / "a photo.jpg", 160, 120, 3), 160, 120, "RGB"},
      {qxtest::MakeAlphaPng(dir / "透明 图.png", 64, 48), 64, 48, "P", 0xFFFFFF, 0x0000FF},
      {Convert(dir / "grey 16.png", Halves(grey16, light16, png16)), 40, 30, "I", 0x4D4D4D, 0xB3B3B3},
      {qxtest::SaveImage(qxtest::MakePhotoImage(50, 40, 4), dir / "b.bmp", "BMP3"), 50, 40, "RGB"},
      {qxtest::MakeAnimatedGif(dir / "动画.gif", 3, 40), 40, 40, "P", 0xFF0000, 0xFF0000},
      {MakeTwoPageTiff(dir / "two pages.tif"), 70, 35, "RGB", 0xFFFF00, 0xFFFF00},
      {Convert(dir / "bilevel.png", Halves(L"black", L"white", {L"-monochrome"})), 40, 30, "1", 0x000000, 0xFFFFFF},
      {Convert(dir / "grey.png", Halves(L"gray40", L"gray80", png8)),
       40, 30, "L", 0x666666, 0xCCCCCC},
      {Convert(dir / "grey key.png", Halves(L"none", L"gray40", png8)),
       40, 30, "L", 0xFFFFFF, 0x666666},
      // Grey with alpha (PNG colour type 4), as scanners and screen grabs write it.
      {Convert(dir / "grey alpha.png", Halves(L"none", L"gray40", {L"-depth", L"8", L"-define", L"png:color-type=4"})),
       40, 30, "LA", 0xFFFFFF, 0x666666},
      {Convert(dir / "palette.png", Halves(L"red", L"blue", {}), L"PNG8:"), 40, 30, "P", 0xFF0000, 0x0000FF},
      {Convert(dir / "palette key.png", Halves(L"none", L"blue", {}), L"PNG8:"), 40, 30, "P", 0xFFFFFF, 0x0000FF},
      {Convert(dir / "rgba.png", Halves(L"none", L"rgba(0,0,255,0.5)", {}), L"PNG32:"), 40, 30, "RGBA", 0xFFFFFF,
       0x7F7FFF},
      // Red and blue as printing inks (C0 M100 Y100 K0, C100 M100 Y0 K0), as poppler shows
      // them; not inverted.
      {Convert(dir / "cmyk.jpg", Halves(L"red", L"blue", {L"-colorspace", L"CMYK", L"-quality", L"100"})), 40, 30,
       "CMYK", 0xEC1B24, 0x2E3191},
      {Convert(dir / "grey 16.tif", Halves(L"gray(30%)", L"gray(70%)", {L"-depth", L"16", L"-type", L"Grayscale"})),
       40, 30, "I;16", 0x4C4C4C, 0xB3B3B3},
      // 12 bits a sample: the high byte straddles two of the sample's bytes.
      {Convert(dir / "grey 12.tif", Halves(L"gray(30%)", L"gray(70%)", {L"-depth", L"12", L"-type", L"Grayscale"})),
       40, 30, "I;16", 0x4C4C4C, 0xB3B3B3},
      {Convert(dir / "grey 16 key.png",
               Halves(grey16, light16, {L"-transparent", light16, L"-depth", L"16", L"-define", L"png:color-type=0"})),
       40, 30, "I", 0x4D4D4D, 0xFFFFFF},
      {Convert(dir / "grey 32.tif", Halves(L"gray(30%)", L"gray(70%)", {L"-depth", L"32", L"-type", L"Grayscale"})),
       40, 30, "I", 0x4C4C4C, 0xB3B3B3},
      {Convert(dir / "grey float.tif", Halves(L"gray(30%)", L"gray(70%)", {L"-depth", L"32", L"-type", L"Grayscale",
                                                                           L"-define", L"quantum:format=floating-point"})),
       40, 30, "F", 0x4C4C4C, 0xB3B3B3},
  };
  std::vector<fs::path> paths;
  std::string modes, progress;
  for (const auto& i : images) {
    paths.push_back(i.path);
    modes += i.mode + "\n";
    progress += "Current image[" + std::to_string(paths.size()) + "/" + std::to_string(images.size()) + "]\n";
  }
  ASSERT_EQ(PillowModes(paths), modes);  // the table covers what it says it covers
  const fs::path pdf = dir / "out.pdf";

  const ToolRun run = RunScript(WriteList(dir, paths), pdf);
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_EQ(run.output, progress);
  const auto pages = PdfPages(pdf);
  ASSERT_EQ(pages.size(), images.size());  // first frames only
  for (size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(images[i].path.filename().string());
    i2pfx::ExpectProportions(pages[i], images[i].width, images[i].height);
    if (images[i].left == kAny) continue;
    // Transparency is flattened onto white; grey keeps its level (the high byte of wide
    // samples, not clipped to white or black).
    const poppler::image page = RenderPage(pdf, static_cast<int>(i));
    for (const auto& [x, colour] : {std::pair{0.25, images[i].left}, std::pair{0.75, images[i].right}}) {
      const uint32_t got = PixelAt(page, x, 0.5);
      for (int shift : {16, 8, 0}) {
        EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((colour >> shift) & 0xFF), 3)
            << std::hex << "at x " << x << ": " << got << " for " << colour;
      }
    }
  }
  // Every image at the same resolution: pages are as wide as their images are.
  EXPECT_NEAR(pages[0].width / pages[1].width, 160.0 / 64.0, 1e-6);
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
    const ToolRun run = RunScript(WriteList(dir, {good, bad}), pdf);
    EXPECT_NE(run.exitCode, 0u);
    EXPECT_NE(run.output.find("img2pdf.py: cannot read image " + bad.string()), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(pdf));
  }
  // A full disk: a failure, and the output path (here a device) left as it was.
  const ToolRun full = RunScript(WriteList(dir, {good}), "/dev/full");
  EXPECT_NE(full.exitCode, 0u);
  EXPECT_NE(full.output.find("img2pdf.py: cannot write the PDF: No space left on device"), std::string::npos)
      << full.output;
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
  // An empty list is no job either.
  const ToolRun empty = RunScript(dir.Write("empty.txt", ""), dir / "out.pdf");
  EXPECT_NE(empty.exitCode, 0u);
  EXPECT_FALSE(fs::exists(dir / "out.pdf"));
}

}  // namespace
