// The image library through its exported interface, as the image tasks drive it.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/image_fixtures.h"
#include "tests/support/temp_dir.h"
#include "tools/QvmImageConvert2022/QvmImageConvert2022.h"

namespace fs = std::filesystem;
using qxtest::TempDir;

namespace {

// Owns one converter for a test.
struct Converter {
  Converter() : c(CrceateImgConvert()) {}
  ~Converter() { ReleaseImgConvert(c); }
  IImgConvert* operator->() const { return c; }
  IImgConvert* c;
};

// A monitor that records what it gets and can ask for a cancel from a callback.
struct Recorder : IMonitorProgress {
  explicit Recorder(int stage) : stage(stage) {}
  bool OnProgress(const char* text, std::int32_t done, std::int32_t total) override {
    std::lock_guard<std::mutex> lock(m);
    texts.insert(std::string(text).substr(0, 5));
    ++reports;
    if (cancelled) ++reportsAfterCancel;
    if (onReport) onReport(done, total);
    return true;
  }
  int GetStageId() override { return stage; }
  bool IsCancelled() override { return cancelled; }
  int stage;
  std::mutex m;
  std::set<std::string> texts;
  int reports = 0;
  int reportsAfterCancel = 0;
  std::atomic<bool> cancelled{false};
  std::function<void(int, int)> onReport;
};

std::string Utf8(const fs::path& p) { return p.string(); }

bool Convert(const fs::path& in, const fs::path& out, const char* format, int quality = 35, std::uint32_t target = 0,
             std::string* error = nullptr) {
  Converter c;
  const bool ok = c->Read(Utf8(in).c_str()) && c->SetFormat(format) && c->SetQuality(quality, format, target) &&
                  c->Write(Utf8(out).c_str());
  if (error) *error = c->GetLastError();
  return ok;
}

// An image file with its pixels direct: Magick++'s pixelColor reads a palette picture's index
// without fetching that pixel first, so it would answer with whichever pixel was read last.
Magick::Image LoadPixels(const fs::path& p) {
  Magick::Image image = qxtest::LoadImage(p);
  image.classType(MagickCore::DirectClass);
  return image;
}

std::vector<std::string> FilesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  return names;
}

}  // namespace

TEST(ImageLibrary, PingReportsSizeFormatAndFailures) {
  TempDir dir;
  const auto photo = qxtest::MakePhoto(dir / "photo.jpg", 1920, 1080);
  const auto gif = qxtest::MakeAnimatedGif(dir / "anim.gif", 3, 40);
  const auto alpha = qxtest::MakeAlphaPng(dir / "alpha.png", 64, 48);
  struct Case {
    fs::path path;
    bool ok;
    std::uint32_t width, height;
    const char* format;
  } cases[] = {
      {photo, true, 1920, 1080, "JPEG"},
      {gif, true, 40, 40, "GIF"},
      {alpha, true, 64, 48, "PNG"},
      {dir.Write("zero.jpg", ""), false, 0, 0, ""},
      {dir.Write("text.png", "this is text, not a picture\n"), false, 0, 0, ""},
      {qxtest::MakeHugeHeaderPng(dir / "huge.png"), false, 0, 0, ""},
      {dir / "missing.png", false, 0, 0, ""},
      {dir.path(), false, 0, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.filename().string());
    Converter conv;
    ImgInfo info;
    std::memset(&info, 0xAB, sizeof info);
    const bool ok = conv->Ping(&info, Utf8(c.path).c_str(), 0, 0);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(info.failed == 0, c.ok);
    if (c.ok) {
      EXPECT_EQ(info.width, c.width);
      EXPECT_EQ(info.height, c.height);
      EXPECT_STREQ(info.format, c.format);
      EXPECT_EQ(info.fileSize, fs::file_size(c.path));
      EXPECT_STREQ(conv->GetLastError(), "");
    } else {
      EXPECT_STRNE(conv->GetLastError(), "");
    }
  }
}

TEST(ImageLibrary, PathsAreNeverInterpretedByImageMagick) {
  TempDir dir;
  const char* names[] = {"with space.jpg", "photo[1].jpg", "frame%d.jpg", "照片 测试.jpg", "png:looks-like-prefix.jpg", "@list.jpg"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const fs::path in = dir / (std::string("in ") + name);
    qxtest::MakePhoto(in, 64, 48, 7);
    const fs::path out = dir / (std::string("out ") + name);
    std::string error;
    ASSERT_TRUE(Convert(in, out, "PNG", 35, 0, &error)) << error;
    ASSERT_TRUE(fs::exists(out));
    EXPECT_EQ(qxtest::LoadImage(out).magick(), "PNG");
  }
  // Exactly the inputs and outputs: no "frame0.jpg", no temporary files.
  EXPECT_EQ(FilesIn(dir.path()).size(), 2 * std::size(names));
}

TEST(ImageLibrary, ResizeIsExactAndAnimationsKeepTheirFrames) {
  TempDir dir;
  const auto photo = qxtest::MakePhoto(dir / "p.jpg", 300, 200);
  {
    Converter c;
    ASSERT_TRUE(c->Read(Utf8(photo).c_str()));
    c->AfterReadStep();
    ASSERT_TRUE(c->Resize(123, 321));
    EXPECT_EQ(c->GetInfo().width, 123u);
    EXPECT_EQ(c->GetInfo().height, 321u);
    ASSERT_TRUE(c->SetFormat("JPG") && c->SetQuality(50, "JPG", 0) && c->Write(Utf8(dir / "r.jpg").c_str()));
    EXPECT_FALSE(c->Resize(0, 10));
    EXPECT_STRNE(c->GetLastError(), "");
  }
  const auto r = qxtest::LoadImage(dir / "r.jpg");
  EXPECT_EQ(r.columns(), 123u);
  EXPECT_EQ(r.rows(), 321u);

  const auto gif = qxtest::MakeAnimatedGif(dir / "a.gif", 4, 40);
  for (const char* fmt : {"GIF", "JPG"}) {
    Converter c;
    ASSERT_TRUE(c->Read(Utf8(gif).c_str()));
    c->AfterReadStep();
    EXPECT_EQ(c->GetInfo().frames, 4u);
    const fs::path out = dir / (std::string("a-out.") + fmt);
    ASSERT_TRUE(c->Resize(20, 10) && c->SetFormat(fmt) && c->SetQuality(35, fmt, 0) && c->Write(Utf8(out).c_str()));
    EXPECT_EQ(qxtest::CountFrames(out), std::string(fmt) == "GIF" ? 4u : 1u);
    EXPECT_EQ(qxtest::LoadImage(out).columns(), 20u);
  }
}

TEST(ImageLibrary, TransparencyIsLaidOntoWhiteOnlyWhereTheFormatHasNone) {
  TempDir dir;
  const auto alpha = qxtest::MakeAlphaPng(dir / "alpha.png", 64, 48);
  ASSERT_TRUE(Convert(alpha, dir / "flat.jpg", "JPG", 90));
  const auto flat = qxtest::LoadImage(dir / "flat.jpg");
  const Magick::ColorRGB left = flat.pixelColor(8, 24), right = flat.pixelColor(56, 24);
  EXPECT_GT(left.red(), 0.9);  // transparent red became white, not red or black
  EXPECT_GT(left.green(), 0.9);
  EXPECT_GT(left.blue(), 0.9);
  EXPECT_LT(right.red(), 0.1);  // opaque blue stays blue
  EXPECT_GT(right.blue(), 0.9);

  ASSERT_TRUE(Convert(alpha, dir / "kept.png", "PNG"));
  const auto kept = LoadPixels(dir / "kept.png");
  EXPECT_TRUE(kept.matte());
  EXPECT_GT(Magick::ColorRGB(kept.pixelColor(8, 24)).alpha(), 0.9);  // still transparent
}

TEST(ImageLibrary, TargetSizeIsAMaximumReachedByQualityThenScale) {
  TempDir dir;
  const auto photo = qxtest::MakePhoto(dir / "p.jpg", 1200, 800, 3);
  const auto png = qxtest::MakePhoto(dir / "p.png", 600, 400, 4, "PNG");
  struct Case {
    fs::path in;
    const char* format;
    std::uint32_t target;
  } cases[] = {{photo, "JPG", 60 * 1024}, {photo, "JPG", 8 * 1024}, {photo, "WEBP", 20 * 1024}, {png, "PNG", 100 * 1024}, {png, "BMP", 50 * 1024}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.target));
    const fs::path out = dir / (std::string("out.") + c.format);
    std::string error;
    ASSERT_TRUE(Convert(c.in, out, c.format, 35, c.target, &error)) << error;
    EXPECT_LE(fs::file_size(out), c.target);
    EXPECT_GT(fs::file_size(out), c.target / 4);  // not thrown away needlessly
  }
  // A target no picture reaches (headers alone are larger) fails and writes nothing.
  std::string error;
  EXPECT_FALSE(Convert(png, dir / "tiny.bmp", "BMP", 35, 40, &error));
  EXPECT_NE(error.find("cannot be reached"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(dir / "tiny.bmp"));
}

// A photo as a camera gives it: the fixture's noise softened, so that neighbours correlate.
fs::path SmoothPhotoPng(const fs::path& p, std::size_t width, std::size_t height, unsigned seed, double dpi = 0) {
  Magick::Image image = qxtest::MakePhotoImage(width, height, seed);
  image.blur(0, 1);
  if (dpi > 0) {
    image.resolutionUnits(MagickCore::PixelsPerInchResolution);
    image.density(Magick::Geometry(static_cast<std::size_t>(dpi), static_cast<std::size_t>(dpi)));
  }
  return qxtest::SaveImage(image, p, "PNG");
}

// The resolution in pixels per inch (0: none, or no unit).
double Dpi(const Magick::Image& image) {
  const double x = image.constImage()->x_resolution;
  switch (image.constImage()->units) {
    case MagickCore::PixelsPerInchResolution: return x;
    case MagickCore::PixelsPerCentimeterResolution: return x * 2.54;
    default: return 0;
  }
}

// Ghostscript's colour profiles, which the PDF engine needs anyway.
Magick::Blob GhostscriptProfile(const char* name) {
  std::ifstream in(fs::path("/usr/share/color/icc/ghostscript") / name, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  return Magick::Blob(bytes.data(), bytes.size());
}

// A picture as sRGB, as a viewer shows it: through its profile where withProfile, else by
// ImageMagick's colour-space transform (which also undoes a linear-light picture's gamma); its
// pixels direct (see LoadPixels).
Magick::Image InSrgb(Magick::Image image, bool withProfile = false) {
  if (withProfile) image.profile("icc", GhostscriptProfile("srgb.icc"));
  else image.colorSpace(MagickCore::sRGBColorspace);
  image.classType(MagickCore::DirectClass);
  return image;
}

// The ICC profile lcms2 makes for Lab data.
Magick::Blob LabProfile() {
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  cmsUInt32Number size = 0;
  std::string bytes;
  if (lab && cmsSaveProfileToMem(lab, nullptr, &size) && size > 0) {
    bytes.resize(size);
    if (!cmsSaveProfileToMem(lab, bytes.data(), &size)) bytes.clear();
  }
  if (lab) cmsCloseProfile(lab);
  return Magick::Blob(bytes.data(), bytes.size());
}

// The image with its encoding gamma set, its pixels left as they are (Magick++'s gamma() setter
// would correct the pixels instead).
Magick::Image WithGamma(Magick::Image image, double gamma) {
  image.modifyImage();
  image.image()->gamma = gamma;
  return image;
}

// The colour type in a PNG's header (3: palette).
int PngColourType(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  char header[26] = {};
  in.read(header, sizeof header);
  return header[25];
}

bool SamePixels(const fs::path& a, const fs::path& b) {
  Magick::Image x = qxtest::LoadImage(a), y = qxtest::LoadImage(b);
  return x.columns() == y.columns() && x.rows() == y.rows() && x.compare(y, MagickCore::AbsoluteErrorMetric) == 0;
}

// Below full quality a PNG photo or screenshot becomes a dithered palette picture: smaller than its
// source at each quick level, with its transparency where it had any and its resolution. Whatever
// colour space or gamma ImageMagick reads the source in, the palette shows the colours the lossless
// PNG of full quality shows, within the quantizer's error. The one exception is a CMYK picture with
// its own profile: the palette shows it through that profile, as a colour-managed viewer does,
// where ImageMagick's lossless writer ignores the profile.
TEST(ImageLibrary, PngBelowFullQualityIsASmallerPaletteShowingWhatTheLosslessOneShows) {
  TempDir dir;
  const Magick::Blob cmykProfile = GhostscriptProfile("default_cmyk.icc");
  ASSERT_GT(cmykProfile.length(), 0u);
  const Magick::Blob labProfile = LabProfile();
  ASSERT_GT(labProfile.length(), 0u);
  Magick::Image screen = qxtest::MakeScreenshotImage(640, 400);
  screen.resolutionUnits(MagickCore::PixelsPerInchResolution);
  screen.density(Magick::Geometry(300, 300));
  Magick::Image cmyk = screen, printed = screen, lab = screen, grey = screen, linear = screen;
  cmyk.colorSpace(MagickCore::CMYKColorspace);
  printed.profile("icc", GhostscriptProfile("srgb.icc"));
  printed.profile("icc", cmykProfile);
  lab.colorSpace(MagickCore::LabColorspace);
  Magick::Image labWithProfile = lab;
  labWithProfile.profile("icc", labProfile);
  grey.type(MagickCore::GrayscaleType);
  Magick::Image linearGrey = grey;
  linearGrey.colorSpace(MagickCore::LinearGRAYColorspace);
  linearGrey.depth(16);  // as linear light mostly is: 8 bits are too coarse in the shadows
  linear.colorSpace(MagickCore::RGBColorspace);  // written with gAMA 1.0
  const fs::path labWithProfileTiff = qxtest::SaveImage(labWithProfile, dir / "lab-profile.tif", "TIFF");
  ASSERT_EQ(qxtest::LoadImage(labWithProfileTiff).iccColorProfile().length(), labProfile.length());
  struct Source {
    const char* name;
    fs::path path;
    MagickCore::ColorspaceType space;  // as ImageMagick reads the file
    double gamma;                      // the encoding gamma it reads (0: any)
    bool alpha;
    double dpi;                   // the resolution the output keeps (0: none)
    bool flatSpot = true;         // (300, 40) lies in a plain area of the window
    bool throughProfile = false;  // shown through its own profile
  } sources[] = {
      {"photo", SmoothPhotoPng(dir / "photo.png", 900, 600, 5, 300), MagickCore::sRGBColorspace, 0, false, 300, false},
      {"screenshot", qxtest::MakeScreenshotPng(dir / "screen.png", 1024, 640), MagickCore::sRGBColorspace, 0, false, 0},
      {"shaped window", qxtest::MakeScreenshotPng(dir / "window.png", 800, 500, true), MagickCore::sRGBColorspace, 0,
       true, 0},
      {"CMYK JPEG", qxtest::SaveImage(cmyk, dir / "cmyk.jpg", "JPEG", 98), MagickCore::CMYKColorspace, 0, false, 300},
      {"CMYK JPEG with a profile", qxtest::SaveImage(printed, dir / "printed.jpg", "JPEG", 98),
       MagickCore::CMYKColorspace, 0, false, 300, true, true},
      {"Lab TIFF", qxtest::SaveImage(lab, dir / "lab.tif", "TIFF"), MagickCore::LabColorspace, 0, false, 300},
      {"Lab TIFF with a Lab profile", labWithProfileTiff, MagickCore::LabColorspace, 0, false, 300},
      {"grey JPEG", qxtest::SaveImage(grey, dir / "grey.jpg", "JPEG", 98), MagickCore::GRAYColorspace, 0, false, 300},
      {"linear-light PNG", qxtest::SaveImage(linear, dir / "linear.png", "PNG"), MagickCore::RGBColorspace, 1.0, false,
       300},
      {"linear grey PNG", qxtest::SaveImage(linearGrey, dir / "linear-grey.png", "PNG"),
       MagickCore::LinearGRAYColorspace, 1.0, false, 300},
      {"PNG of gamma 2.2", qxtest::SaveImage(WithGamma(linear, 2.2), dir / "gamma22.png", "PNG"),
       MagickCore::RGBColorspace, 2.2, false, 300},
      {"MIFF of a gamma no PNG states", qxtest::SaveImage(WithGamma(screen, 1e-6), dir / "odd-gamma.miff", "MIFF"),
       MagickCore::sRGBColorspace, 1e-6, false, 300}};
  for (const auto& src : sources) {
    const Magick::Image in = qxtest::LoadImage(src.path);
    ASSERT_EQ(in.colorSpace(), src.space) << src.name;
    if (src.gamma > 0) {
      ASSERT_NEAR(in.gamma(), src.gamma, src.gamma / 1000) << src.name;
    }
    Magick::Image look;
    if (src.throughProfile) {
      look = InSrgb(in, true);
    } else {
      const fs::path lossless = dir / (std::string(src.name) + " lossless.png");
      std::string error;
      ASSERT_TRUE(Convert(src.path, lossless, "PNG", 100, 0, &error)) << src.name << ": " << error;
      look = InSrgb(qxtest::LoadImage(lossless));
    }
    for (int quality : {21, 35, 49}) {
      SCOPED_TRACE(std::string(src.name) + " at " + std::to_string(quality));
      const fs::path out = dir / (std::string(src.name) + std::to_string(quality) + ".png");
      Recorder dither(kImgStageDitherSave);
      Converter c;
      c->SetProgressMonitor(kImgStageDitherSave, &dither);
      ASSERT_TRUE(c->Read(Utf8(src.path).c_str()) && c->SetFormat("PNG") && c->SetQuality(quality, "PNG", 0) &&
                  c->Write(Utf8(out).c_str()))
          << c->GetLastError();
      EXPECT_LT(fs::file_size(out), fs::file_size(src.path));
      const Magick::Image got = LoadPixels(out);
      EXPECT_EQ(got.columns(), in.columns());
      EXPECT_EQ(got.rows(), in.rows());
      EXPECT_EQ(PngColourType(out), 3);  // a palette
      EXPECT_EQ(dither.texts, std::set<std::string>{"Dithe"});
      EXPECT_EQ(got.matte(), src.alpha);
      if (src.alpha) {
        EXPECT_GT(Magick::ColorRGB(got.pixelColor(0, 0)).alpha(), 0.9);  // the corner stays transparent
        EXPECT_LT(Magick::ColorRGB(got.pixelColor(400, 250)).alpha(), 0.1);
      }
      EXPECT_NEAR(Dpi(got), src.dpi, 0.5);
      Magick::Image shown = InSrgb(got);
      if (src.flatSpot) {
        const Magick::ColorRGB want = look.pixelColor(300, 40), seen = shown.pixelColor(300, 40);
        EXPECT_NEAR(seen.red(), want.red(), 0.06);
        EXPECT_NEAR(seen.green(), want.green(), 0.06);
        EXPECT_NEAR(seen.blue(), want.blue(), 0.06);
      }
      EXPECT_GT(shown.compare(look, MagickCore::PeakSignalToNoiseRatioMetric), 26.0);
    }
  }
}

// Full quality, the explicit bit depths, and a picture whose colours no palette carries within the
// quality's range stay lossless; PNG8 stays ImageMagick's 8-bit palette.
TEST(ImageLibrary, PngStaysLosslessWhereAPaletteWouldNotDo) {
  TempDir dir;
  const fs::path photo = qxtest::MakePhoto(dir / "photo.png", 300, 200, 6, "PNG");
  std::vector<std::uint8_t> px(256 * 256 * 3);
  std::mt19937 rng(7);
  for (auto& v : px) v = static_cast<std::uint8_t>(rng());
  const fs::path noise =
      qxtest::SaveImage(Magick::Image(256, 256, "RGB", Magick::CharPixel, px.data()), dir / "noise.png", "PNG");
  struct Case {
    fs::path in;
    const char* format;
    int quality;
  } cases[] = {{photo, "PNG", 100}, {photo, "PNG24", 35}, {noise, "PNG", 49}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in.filename().string() + " " + c.format + " " + std::to_string(c.quality));
    const fs::path out = dir / "out.png";
    std::string error;
    ASSERT_TRUE(Convert(c.in, out, c.format, c.quality, 0, &error)) << error;
    EXPECT_TRUE(SamePixels(c.in, out));
  }
  std::string error;
  ASSERT_TRUE(Convert(photo, dir / "eight.png", "PNG8", 35, 0, &error)) << error;
  EXPECT_EQ(PngColourType(dir / "eight.png"), 3);
}

// A file size for a PNG is met by searching the quantizer's quality while that reaches it: the
// picture keeps its size. (This photo's palette at quality 35 is about 10 % above the target, at
// the search's lowest quality about 10 % below.)
TEST(ImageLibrary, PngTargetSizeIsMetByThePaletteBeforeScaling) {
  TempDir dir;
  const fs::path photo = SmoothPhotoPng(dir / "photo.png", 960, 672, 8);
  const std::uint32_t target = 200 * 1024;
  std::string error;
  ASSERT_TRUE(Convert(photo, dir / "plain.png", "PNG", 35, 0, &error)) << error;
  ASSERT_GT(fs::file_size(dir / "plain.png"), target);  // the search has work to do
  ASSERT_TRUE(Convert(photo, dir / "out.png", "PNG", 35, target, &error)) << error;
  EXPECT_LE(fs::file_size(dir / "out.png"), target);
  EXPECT_GT(fs::file_size(dir / "out.png"), target / 4);
  const Magick::Image got = qxtest::LoadImage(dir / "out.png");
  EXPECT_EQ(got.columns(), 960u);
  EXPECT_EQ(got.rows(), 672u);
  EXPECT_EQ(PngColourType(dir / "out.png"), 3);
}

TEST(ImageLibrary, FormatsItCannotWriteSafelyAreDeniedWithAReason) {
  TempDir dir;
  const auto photo = qxtest::MakePhoto(dir / "p.jpg", 32, 32);
  struct Case {
    const char* format;
    const char* reason;
  } cases[] = {{"MAT", "MAT"}, {"MPC", "second"}, {"mpc", "MPC"}, {"FLIF", "cannot write"}, {"NOPE", "cannot write"}, {"", "No output format"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    Converter conv;
    ASSERT_TRUE(conv->Read(Utf8(photo).c_str()));
    EXPECT_FALSE(conv->SetFormat(c.format));
    EXPECT_NE(std::string(conv->GetLastError()).find(c.reason), std::string::npos) << conv->GetLastError();
  }
  EXPECT_EQ(FilesIn(dir.path()).size(), 1u);
}

TEST(ImageLibrary, UnsafeDecodersNeverSeeAFile) {
  TempDir dir;
  const auto secret = qxtest::MakePhoto(dir / "secret.jpg", 16, 16);
  // Drawing instructions that would pull in another file, saved under an image name.
  const auto mvg = dir.Write("drawing.png", "push graphic-context\nviewbox 0 0 16 16\nimage over 0,0 16,16 '" +
                                                secret.string() + "'\npop graphic-context\n");
  const auto msl = dir.Write("script.msl", "<?xml version=\"1.0\"?><image><read filename=\"" + secret.string() +
                                               "\"/><write filename=\"" + (dir / "leak.png").string() + "\"/></image>");
  // A MATLAB file: this build's MAT decoder would end the process.
  std::string matHeader = "MATLAB 5.0 MAT-file, Platform: GLNXA64, Created on: Mon Jan  1 00:00:00 2024";
  matHeader.resize(124, ' ');
  matHeader += std::string("\x00\x01IM", 4) + std::string(64, '\0');
  const auto mat = dir.Write("matrix.mat", matHeader);
  for (const auto& p : {mvg, msl, mat}) {
    SCOPED_TRACE(p.filename().string());
    Converter c;
    EXPECT_FALSE(c->Read(Utf8(p).c_str()));
    EXPECT_STRNE(c->GetLastError(), "");
    ImgInfo info{};
    c->Ping(&info, Utf8(p).c_str(), 0, 0);
    EXPECT_NE(info.failed, 0);
  }
  Converter c;
  EXPECT_FALSE(c->Read(Utf8(mat).c_str()));
  EXPECT_NE(std::string(c->GetLastError()).find("MAT images are not read"), std::string::npos) << c->GetLastError();
  EXPECT_FALSE(fs::exists(dir / "leak.png"));

  // PostScript that its signature does not give away (a blank line first) reaches Ghostscript
  // through the name alone, under any of the names ImageMagick gives its PostScript and PDF
  // readers; a binary EPT header is detected by its bytes.
  const std::string postScript = "\n%!PS\nnewpath 0 0 moveto 16 16 lineto stroke showpage\n";
  const std::string eptHeader = std::string("\xC5\xD0\xD3\xC6", 4) + std::string(28, '\0');
  const std::pair<const char*, std::string> interpreted[] = {
      {"page.epsi", postScript}, {"page.epsf", postScript}, {"page.epi", postScript},
      {"page.ai", postScript},   {"page.ept", eptHeader},
  };
  for (const auto& [name, bytes] : interpreted) {
    SCOPED_TRACE(name);
    const auto p = dir.Write(name, bytes);
    Converter reader;
    EXPECT_FALSE(reader->Read(Utf8(p).c_str()));
    EXPECT_NE(std::string(reader->GetLastError()).find("are not read as images"), std::string::npos)
        << reader->GetLastError();
    ImgInfo info{};
    EXPECT_FALSE(reader->Ping(&info, Utf8(p).c_str(), 0, 0));
    EXPECT_NE(info.failed, 0);
  }

  // An SVG picture that names PostScript, inline or as a file beside it: its decoder would
  // hand that to Ghostscript. The picture is refused rather than drawn.
  const auto page = dir.Write("page.epsi", postScript);
  const std::string base64PostScript = "CiUhUFMKbmV3cGF0aCAwIDAgbW92ZXRvIDE2IDE2IGxpbmV0byBzdHJva2Ugc2hvd3BhZ2UK";
  const std::string hrefs[] = {"data:image/x-epsi;base64," + base64PostScript, page.string()};
  for (const auto& href : hrefs) {
    SCOPED_TRACE(href);
    const auto svg = dir.Write("embeds.svg",
                               "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                               "width=\"16\" height=\"16\"><image width=\"16\" height=\"16\" xlink:href=\"" +
                                   href + "\"/></svg>");
    Converter reader;
    EXPECT_FALSE(reader->Read(Utf8(svg).c_str()));
    EXPECT_NE(std::string(reader->GetLastError()).find("policy"), std::string::npos) << reader->GetLastError();
  }
}

TEST(ImageLibrary, ProgressIsStagedAndACancelStopsInsideReadAndWrite) {
  TempDir dir;
  const auto photo = qxtest::MakePhoto(dir / "p.jpg", 1920, 1080);
  {
    // A full run: each stage reaches its monitor with its own texts, and completes.
    Recorder load(kImgStageLoad), save(kImgStageSave), resize(kImgStageResize);
    Converter c;
    c->SetProgressMonitor(kImgStageLoad, &load);
    c->SetProgressMonitor(kImgStageSave, &save);
    c->SetProgressMonitor(kImgStageResize, &resize);
    int lastSave = -1;
    save.onReport = [&](int done, int total) { lastSave = done == total ? 1 : 0; };
    ASSERT_TRUE(c->Read(Utf8(photo).c_str()));
    c->AfterReadStep();
    ASSERT_TRUE(c->Resize(960, 540) && c->SetFormat("JPG") && c->SetQuality(35, "JPG", 0) &&
                c->Write(Utf8(dir / "o.jpg").c_str()));
    EXPECT_EQ(load.texts, std::set<std::string>{"Load/"});
    EXPECT_EQ(save.texts, std::set<std::string>{"Save/"});
    EXPECT_EQ(resize.texts, std::set<std::string>{"Resiz"});
    EXPECT_GT(load.reports, 10);
    EXPECT_EQ(lastSave, 1);
  }
  {
    // Cancel on the first load report: the read stops there instead of decoding every row.
    Recorder load(kImgStageLoad);
    load.onReport = [&](int, int) { load.cancelled = true; };
    Converter c;
    c->SetProgressMonitor(kImgStageLoad, &load);
    EXPECT_FALSE(c->Read(Utf8(photo).c_str()));
    EXPECT_NE(std::string(c->GetLastError()).find("cancel"), std::string::npos);
    EXPECT_LE(load.reportsAfterCancel, 2);
  }
  {
    // Cancel on the first save report: nothing is written, no temporary file stays.
    Recorder save(kImgStageSave);
    save.onReport = [&](int, int) { save.cancelled = true; };
    Converter c;
    c->SetProgressMonitor(kImgStageSave, &save);
    ASSERT_TRUE(c->Read(Utf8(photo).c_str()) && c->SetFormat("PNG") && c->SetQuality(35, "PNG", 0));
    EXPECT_FALSE(c->Write(Utf8(dir / "never.png").c_str()));
    EXPECT_NE(std::string(c->GetLastError()).find("cancel"), std::string::npos);
    EXPECT_LE(save.reportsAfterCancel, 2);
  }
  std::set<std::string> left;
  for (const auto& name : FilesIn(dir.path())) left.insert(name);
  EXPECT_EQ(left, (std::set<std::string>{"p.jpg", "o.jpg"}));
}

TEST(ImageLibrary, TemporaryFilesGoToTheCacheFolderAndAreRemoved) {
  TempDir dir;
  const fs::path cache = dir / "cache";
  fs::create_directories(cache);
  ASSERT_EQ(OnInitMagick("/proc/self/exe", Utf8(cache).c_str(), 0), 1);
  // Small memory limits push the pixel cache onto disk (restored at the end).
  const auto memory = MagickCore::GetMagickResourceLimit(MagickCore::MemoryResource);
  const auto map = MagickCore::GetMagickResourceLimit(MagickCore::MapResource);
  MagickCore::SetMagickResourceLimit(MagickCore::MemoryResource, 1 << 20);
  MagickCore::SetMagickResourceLimit(MagickCore::MapResource, 1 << 20);
  const auto photo = qxtest::MakePhoto(dir / "p.jpg", 800, 600);
  Recorder resize(kImgStageResize);
  std::atomic<int> seen{0};
  resize.onReport = [&](int, int) {
    for (const auto& e : fs::directory_iterator(cache))
      if (e.path().filename().string().rfind("magick-", 0) == 0) ++seen;
  };
  {
    Converter c;
    c->SetProgressMonitor(kImgStageResize, &resize);
    ASSERT_TRUE(c->Read(Utf8(photo).c_str()) && c->Resize(400, 300) && c->SetFormat("JPG") &&
                c->SetQuality(35, "JPG", 0) && c->Write(Utf8(dir / "o.jpg").c_str()))
        << c->GetLastError();
  }
  MagickCore::SetMagickResourceLimit(MagickCore::MemoryResource, memory);
  MagickCore::SetMagickResourceLimit(MagickCore::MapResource, map);
  EXPECT_GT(seen.load(), 0);
  EXPECT_TRUE(fs::is_empty(cache));
}

TEST(ImageLibrary, ConvertersWorkSideBySideOnThreads) {
  TempDir dir;
  const auto photo = qxtest::MakePhoto(dir / "p.jpg", 640, 480);
  std::atomic<int> ok{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 3; ++i) {
        const fs::path out = dir / ("o" + std::to_string(t) + "_" + std::to_string(i) + ".webp");
        if (Convert(photo, out, "WEBP", 30 + t, t == 0 ? 20000 : 0)) ++ok;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(ok.load(), 12);
}
