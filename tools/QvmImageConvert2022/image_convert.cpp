#include "tools/QvmImageConvert2022/image_convert.h"

#include <fcntl.h>
#include <lcms2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <random>

#include "tools/QvmImageConvert2022/magick_setup.h"

namespace qvm {

namespace {

constexpr const char* kCancelledText = "The operation was cancelled";
// Below this JPEG/WebP quality the picture falls apart; a smaller file then comes from
// scaling instead.
constexpr int kMinSearchQuality = 10;
constexpr int kMaxScaleSteps = 12;
constexpr int kSearchPassBudget = 24;

std::string Upper(const char* s) {
  std::string out = s ? s : "";
  for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string ErrnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// The whole file as a blob (ImageMagick never sees the path).
bool LoadFile(const char* path, Magick::Blob* blob, std::uint64_t* size, std::string* err) {
  // Opened without waiting: a named pipe would otherwise block until a writer comes. Only a
  // regular file is read, and that reads as ever once the flag is cleared.
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    *err = ErrnoText("Cannot open the file");
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    *err = "The path is not a regular file";
    return false;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  *size = static_cast<std::uint64_t>(st.st_size);
  if (st.st_size == 0) {
    ::close(fd);
    *err = "The file is empty";
    return false;
  }
  if (*size > 0xFFFFFFFFull) {
    ::close(fd);
    *err = "The file is too large";
    return false;
  }
  auto* data = static_cast<char*>(std::malloc(*size));
  if (!data) {
    ::close(fd);
    *err = "Not enough memory to read the file";
    return false;
  }
  std::uint64_t got = 0;
  while (got < *size) {
    const ssize_t n = ::read(fd, data + got, *size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::uint64_t>(n);
  }
  ::close(fd);
  if (got == 0) {
    std::free(data);
    *err = "Cannot read the file";
    return false;
  }
  *size = got;  // a file that shrank while being read is taken as it is now
  blob->updateNoCopy(data, got, Magick::Blob::MallocAllocator);
  return true;
}

// ImageMagick guesses formats without a signature (TGA, raw formats ...) from the file-name
// extension; it gets a neutral name that carries only the extension.
std::string HintName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  const char* name = slash ? slash + 1 : path;
  const char* dot = std::strrchr(name, '.');
  std::string ext = dot ? dot + 1 : "";
  const bool plain = !ext.empty() && ext.size() <= 10 &&
                     std::all_of(ext.begin(), ext.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
  return plain ? "image." + ext : "image";
}

void SetFileName(MagickCore::ImageInfo* info, const std::string& name) {
  MagickCore::CopyMagickString(info->filename, name.c_str(), MaxTextExtent);
}

// The decoder ImageMagick would choose for these bytes.
std::string DetectFormat(const MagickCore::ImageInfo* base, const Magick::Blob& blob) {
  MagickCore::ImageInfo* probe = MagickCore::CloneImageInfo(base);
  MagickCore::SetImageInfoBlob(probe, blob.data(), blob.length());
  MagickCore::ExceptionInfo* ex = MagickCore::AcquireExceptionInfo();
  MagickCore::SetImageInfo(probe, 0, ex);
  std::string magick = probe->magick;
  MagickCore::DestroyExceptionInfo(ex);
  MagickCore::SetImageInfoBlob(probe, nullptr, 0);
  MagickCore::DestroyImageInfo(probe);
  return Upper(magick.c_str());
}

// Why a decoder must not see the file, or empty. Decoders that run scripts, draw from other
// files or fetch from elsewhere never get an image file, whatever its bytes or name say; the MAT
// decoder of this ImageMagick build ends the process (a missing symbol in its module). Every
// name under which ImageMagick hands a file to Ghostscript (or to another page-description
// interpreter) is refused, not only the names its signature detection gives.
std::string DeniedDecoderReason(const std::string& magick) {
  if (magick == "MAT") return "MAT images are not read: this ImageMagick build crashes while reading them";
  static const char* const kDenied[] = {"MSL", "MVG", "TEXT", "EPHEMERAL", "URL", "HTTP", "HTTPS",
                                        "FTP", "FILE", "SHOW", "WIN", "X", "SCAN", "INFO", "NULL",
                                        "CLIPBOARD", "VID", "MPC", "CACHE"};
  const auto& interpreters = PageInterpreterCoders();
  if (std::any_of(std::begin(kDenied), std::end(kDenied), [&](const char* d) { return magick == d; }) ||
      std::find(interpreters.begin(), interpreters.end(), magick) != interpreters.end())
    return "Files of type " + magick + " are not read as images";
  return {};
}

// Formats with a quality setting worth searching for a file size.
bool HasQuality(const std::string& fmt) {
  static const char* const kLossy[] = {"JPG", "JPEG", "JPE", "JFIF", "JNG", "WEBP", "JP2", "J2C", "J2K", "JPC", "HEIC", "AVIF"};
  return std::any_of(std::begin(kLossy), std::end(kLossy), [&](const char* d) { return fmt == d; });
}

// Formats that store no transparency: transparent pixels would come out in whatever colour
// they hold, so the image is laid onto white first.
bool LacksAlpha(const std::string& fmt) {
  static const char* const kOpaque[] = {"JPG", "JPEG", "JPE", "JFIF", "PPM", "PGM", "PBM", "PNM",
                                        "WBMP", "XBM", "FAX", "G3", "HRZ", "MTV", "OTB", "BRF",
                                        "PCD", "PCDS", "CIN", "VICAR", "PCX", "DCX"};
  return std::any_of(std::begin(kOpaque), std::end(kOpaque), [&](const char* d) { return fmt == d; });
}

// Writes through a temporary file beside the target and renames it into place, so a failed
// write never leaves a partial file under the target's name.
bool WriteFileAtomically(const std::string& path, const void* data, std::size_t size, std::string* err) {
  const auto slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  std::random_device rd;
  std::string tmp;
  int fd = -1;
  for (int i = 0; i < 16 && fd < 0; ++i) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "/.qvm-%08x%08x.part", rd(), rd());
    tmp = (dir == "/" ? std::string() : dir) + suffix;
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    *err = ErrnoText("Cannot create the output file");
    return false;
  }
  const char* p = static_cast<const char*>(data);
  std::size_t left = size;
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *err = ErrnoText("Cannot write the output file");
      ::close(fd);
      ::unlink(tmp.c_str());
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) {
    *err = ErrnoText("Cannot write the output file");
    ::unlink(tmp.c_str());
    return false;
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    *err = ErrnoText("Cannot write the output file");
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

// Colour spaces whose pixels export as RGB as they are (grey as equal red, green and blue). The
// linear ones (RGB, scRGB, linear grey) keep their encoding gamma, which the palette PNG carries.
bool ExportsAsRgb(MagickCore::ColorspaceType space) {
  switch (space) {
    case MagickCore::UndefinedColorspace:
    case MagickCore::sRGBColorspace:
    case MagickCore::RGBColorspace:
    case MagickCore::scRGBColorspace:
    case MagickCore::TransparentColorspace:
    case MagickCore::GRAYColorspace:
    case MagickCore::LinearGRAYColorspace:
      return true;
    default:
      return false;
  }
}

// Whether a CMYK frame's ICC profile describes its pixels (the header names the data's colour
// space). Only CMYK is converted through a profile: CMYK values mean nothing without one, while Lab
// values define their colours themselves, and this ImageMagick converts Lab pixels through an ICC
// profile into wrong colours (yet reports sRGB).
bool CmykProfileApplies(const Magick::Blob& icc, MagickCore::ColorspaceType space) {
  return space == MagickCore::CMYKColorspace && icc.length() > 20 &&
         std::memcmp(static_cast<const char*>(icc.data()) + 16, "CMYK", 4) == 0;
}

// An sRGB profile for ImageMagick to convert into; empty if it could not be made. It is of
// version 2, as the profiles of print files mostly are: between versions the perceptual intent
// rescales the black point, which shifts dark colours away from what viewers show.
const Magick::Blob& SrgbProfile() {
  static const Magick::Blob profile = [] {
    Magick::Blob out;
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    if (srgb) cmsSetProfileVersion(srgb, 2.1);
    cmsUInt32Number size = 0;
    if (srgb && cmsSaveProfileToMem(srgb, nullptr, &size) && size > 0) {
      std::string bytes(size, '\0');
      if (cmsSaveProfileToMem(srgb, bytes.data(), &size)) out = Magick::Blob(bytes.data(), size);
    }
    if (srgb) cmsCloseProfile(srgb);
    return out;
  }();
  return profile;
}

// A frame in another colour space (CMYK, Lab ...) as sRGB: a CMYK one through its ICC profile where
// that describes its pixels, as a colour-managed viewer shows them; else (Lab, no profile, or one
// that cannot be applied) by ImageMagick's own transform, as its PNG writer does. The pixels are
// then plain sRGB and keep no profile, as the PNG writer keeps none of such a picture.
void ToSrgb(Magick::Image& frame) {
  bool converted = false;
  if (CmykProfileApplies(frame.iccColorProfile(), frame.colorSpace()) && SrgbProfile().length() > 0) {
    Magick::Image through = frame;
    try {
      through.profile("icc", SrgbProfile());
      converted = through.colorSpace() == MagickCore::sRGBColorspace;
    } catch (const Magick::Error&) {
      // A damaged profile: the transform below still gives the colours.
    }
    if (converted) frame = through;
  }
  if (!converted) frame.colorSpace(MagickCore::sRGBColorspace);
  frame.profile("icc", Magick::Blob());
}

// The resolution as ImageMagick's PNG writer puts it into pHYs (per metre where the unit is
// known, rounded as it rounds), so that a palette picture says what a lossless one would.
void SetPngResolution(const MagickCore::Image* image, PalettePicture* picture) {
  double x = image->x_resolution, y = image->y_resolution;
  if (!(x > 0) || !(y > 0)) return;
  if (image->units == MagickCore::PixelsPerInchResolution) {
    x = (100.0 * x + 0.5) / 2.54;
    y = (100.0 * y + 0.5) / 2.54;
  } else if (image->units == MagickCore::PixelsPerCentimeterResolution) {
    x = 100.0 * x + 0.5;
    y = 100.0 * y + 0.5;
  }
  const auto perUnit = [](double v) { return static_cast<std::uint32_t>(std::min(v, 2147483647.0)); };
  picture->xPixelsPerUnit = perUnit(x);
  picture->yPixelsPerUnit = perUnit(y);
  picture->perMetre = image->units != MagickCore::UndefinedResolution;
}

std::int32_t To32(std::uint64_t v) { return static_cast<std::int32_t>(std::min<std::uint64_t>(v, 0x7FFFFFFF)); }

// Resets a flag when a scope ends, whichever way it ends.
template <typename T, typename V>
struct ResetOnExit {
  T& target;
  V value;
  ~ResetOnExit() { target = value; }
};

}  // namespace

ImageConverter::~ImageConverter() = default;

bool ImageConverter::Fail(const std::string& text) {
  lastError_ = text;
  return false;
}

bool ImageConverter::FailFrom(const std::exception& e) {
  if (IsCancelled()) return Fail(kCancelledText);
  if (dynamic_cast<const std::bad_alloc*>(&e)) return Fail("Not enough memory for the image");
  return Fail(CleanMagickText(e.what()));
}

bool ImageConverter::IsCancelled() const {
  for (IMonitorProgress* m : monitors_)
    if (m && m->IsCancelled()) return true;
  return false;
}

void ImageConverter::SetProgressMonitor(int stage, IMonitorProgress* monitor) {
  if (stage >= 0 && stage < kImgStageCount) monitors_[static_cast<std::size_t>(stage)] = monitor;
}

MagickCore::MagickBooleanType ImageConverter::OnMagickProgress(const char* text,
                                                               MagickCore::MagickOffsetType offset,
                                                               MagickCore::MagickSizeType extent,
                                                               void* client) {
  auto* self = static_cast<ImageConverter*>(client);
  if (!self) return MagickCore::MagickTrue;
  return self->Dispatch(text, offset, extent) ? MagickCore::MagickTrue : MagickCore::MagickFalse;
}

// Routes one ImageMagick report to the monitor of its stage and answers whether to go on.
// Called from any of ImageMagick's threads.
bool ImageConverter::Dispatch(const char* text, std::int64_t done, std::uint64_t total) {
  if (text) {
    int stage = -1;
    if (std::strncmp(text, "Load/", 5) == 0) stage = kImgStageLoad;
    else if (std::strncmp(text, "Save/", 5) == 0) stage = muteSave_ ? -1 : kImgStageSave;
    else if (std::strncmp(text, "Resiz", 5) == 0) stage = kImgStageResize;
    else if (std::strncmp(text, "Dithe", 5) == 0) stage = phase_ == kWriting ? kImgStageDitherSave : kImgStageDither;
    if (stage >= 0) Report(stage, text, std::max<std::int64_t>(done, 0), static_cast<std::int64_t>(total));
  }
  return !IsCancelled();
}

void ImageConverter::Report(int stage, const char* text, std::int64_t done, std::int64_t total) {
  IMonitorProgress* m = monitors_[static_cast<std::size_t>(stage)];
  if (!m) return;
  // Large totals are scaled into 32 bits, keeping the ratio.
  while (total > 0x7FFFFFFF) {
    total >>= 1;
    done >>= 1;
  }
  m->OnProgress(text, To32(static_cast<std::uint64_t>(done)), To32(static_cast<std::uint64_t>(total)));
}

void ImageConverter::Attach(Magick::Image& frame) {
  frame.quiet(true);  // warnings are no failures
  MagickCore::SetImageProgressMonitor(frame.image(), &ImageConverter::OnMagickProgress, this);
}

bool ImageConverter::Ping(ImgInfo* info, const char* path, int /*flags*/, int /*reserved*/) {
  if (!info) return Fail("No probe record given");
  *info = ImgInfo{};
  info->failed = 1;
  if (!path || !*path) return Fail("No input file given");
  Magick::Blob blob;
  std::uint64_t size = 0;
  std::string err;
  if (!LoadFile(path, &blob, &size, &err)) return Fail(err);
  info->fileSize = static_cast<std::uint32_t>(size);
  try {
    Magick::Image image;
    image.quiet(true);
    SetFileName(image.imageInfo(), HintName(path));
    const std::string detected = DetectFormat(image.constImageInfo(), blob);
    if (const std::string why = DeniedDecoderReason(detected); !why.empty()) return Fail(why);
    image.ping(blob);
    if (image.columns() == 0 || image.rows() == 0) return Fail("No image could be read from the file");
    info->width = static_cast<std::uint32_t>(image.columns());
    info->height = static_cast<std::uint32_t>(image.rows());
    MagickCore::CopyMagickString(info->format, image.magick().c_str(), sizeof info->format);
  } catch (const std::exception& e) {
    return FailFrom(e);
  }
  info->failed = 0;
  return true;
}

bool ImageConverter::Read(const char* path) {
  frames_.clear();
  info_ = ImgInfo{};
  info_.failed = 1;
  if (!path || !*path) return Fail("No input file given");
  if (IsCancelled()) return Fail(kCancelledText);
  Magick::Blob blob;
  std::uint64_t size = 0;
  std::string err;
  if (!LoadFile(path, &blob, &size, &err)) return Fail(err);
  info_.fileSize = static_cast<std::uint32_t>(size);

  phase_ = kPreparing;
  Frames frames;
  try {
    Magick::ReadOptions options;
    options.quiet(true);
    SetFileName(options.imageInfo(), HintName(path));
    MagickCore::SetImageInfoProgressMonitor(options.imageInfo(), &ImageConverter::OnMagickProgress, this);
    const std::string detected = DetectFormat(options.imageInfo(), blob);
    if (const std::string why = DeniedDecoderReason(detected); !why.empty()) return Fail(why);
    Magick::readImages(&frames, blob, options);
  } catch (const Magick::ErrorCorruptImage& e) {
    // Some decoders report reaching the end of an in-memory file as an error although the
    // picture is complete; like a premature end, which ImageMagick itself only warns about,
    // it is no failure when a picture came out.
    if (frames.empty() || std::string(e.what()).find("unexpected end-of-file") == std::string::npos) return FailFrom(e);
  } catch (const std::exception& e) {
    return FailFrom(e);
  }
  if (IsCancelled()) return Fail(kCancelledText);
  if (frames.empty() || frames[0].columns() == 0 || frames[0].rows() == 0)
    return Fail("No image could be read from the file");
  for (auto& f : frames) Attach(f);
  frames_ = std::move(frames);
  info_.failed = 0;
  info_.frames = static_cast<std::uint32_t>(frames_.size());
  info_.width = static_cast<std::uint32_t>(frames_[0].columns());
  info_.height = static_cast<std::uint32_t>(frames_[0].rows());
  MagickCore::CopyMagickString(info_.format, frames_[0].magick().c_str(), sizeof info_.format);
  Report(kImgStageLoad, "Load/Image", 1, 1);
  return true;
}

void ImageConverter::AfterReadStep() {
  if (frames_.empty()) return;
  try {
    for (auto& f : frames_) f.autoOrient();
    if (frames_.size() > 1) {
      // Animation frames may be stored as changed rectangles; each becomes a whole picture
      // so that scaling treats all of them alike.
      Frames whole;
      Magick::coalesceImages(&whole, frames_.begin(), frames_.end());
      for (auto& f : whole) Attach(f);
      frames_ = std::move(whole);
    }
  } catch (const std::exception& e) {
    FailFrom(e);
  }
  info_.frames = static_cast<std::uint32_t>(frames_.size());
  info_.width = static_cast<std::uint32_t>(frames_[0].columns());
  info_.height = static_cast<std::uint32_t>(frames_[0].rows());
}

bool ImageConverter::SetFormat(const char* format) {
  const std::string name = Upper(format);
  if (name.empty()) return Fail("No output format given");
  if (name == "MAT")
    return Fail("Writing MAT images is not supported: this ImageMagick build crashes while writing them");
  if (name == "MPC")
    return Fail("Writing MPC images is not supported: the format writes a second cache file beside the output");
  MagickCore::ExceptionInfo* ex = MagickCore::AcquireExceptionInfo();
  const MagickCore::MagickInfo* info = MagickCore::GetMagickInfo(name.c_str(), ex);
  MagickCore::DestroyExceptionInfo(ex);
  if (!info || !MagickCore::GetImageEncoder(info))
    return Fail("This image library cannot write " + name + " images");
  if (!MagickCore::IsRightsAuthorized(MagickCore::CoderPolicyDomain, MagickCore::WritePolicyRights, name.c_str()))
    return Fail("Writing " + name + " images is not allowed by the ImageMagick security policy");
  outFormat_ = name;
  return true;
}

bool ImageConverter::SetQuality(int quality, const char* format, std::uint32_t targetSize) {
  if (format && *format && Upper(format) != outFormat_ && !SetFormat(format)) return false;
  if (quality < 1 || quality > 100) return Fail("The quality must lie between 1 and 100");
  quality_ = quality;
  targetSize_ = targetSize;
  return true;
}

bool ImageConverter::ScaleFrames(const Frames& from, std::size_t width, std::size_t height, Frames* to) {
  Frames out;
  out.reserve(from.size());
  try {
    for (const auto& f : from) {
      Magick::Image frame = f;
      Attach(frame);
      Magick::Geometry size(width, height);
      size.aspect(true);  // exactly width x height
      frame.resize(size);
      frame.page(Magick::Geometry(width, height, 0, 0));
      out.push_back(std::move(frame));
      if (IsCancelled()) return Fail(kCancelledText);
    }
  } catch (const std::exception& e) {
    return FailFrom(e);
  }
  *to = std::move(out);
  return true;
}

bool ImageConverter::Resize(std::uint32_t width, std::uint32_t height) {
  if (frames_.empty()) return Fail("No image has been read");
  if (width == 0 || height == 0)
    return Fail("The size " + std::to_string(width) + "x" + std::to_string(height) + " is not valid");
  if (IsCancelled()) return Fail(kCancelledText);
  phase_ = kPreparing;
  Frames scaled;
  if (!ScaleFrames(frames_, width, height, &scaled)) return false;
  frames_ = std::move(scaled);
  info_.width = width;
  info_.height = height;
  Report(kImgStageResize, "Resize/Image", 1, 1);
  return true;
}

bool ImageConverter::PrepareForOutput(Frames* out) {
  *out = frames_;
  try {
    MagickCore::ExceptionInfo* ex = MagickCore::AcquireExceptionInfo();
    const MagickCore::MagickInfo* info = MagickCore::GetMagickInfo(outFormat_.c_str(), ex);
    MagickCore::DestroyExceptionInfo(ex);
    if (out->size() > 1 && (!info || !MagickCore::GetMagickAdjoin(info))) out->resize(1);
    if (LacksAlpha(outFormat_)) {
      for (auto& f : *out) {
        if (!f.matte()) continue;
        Attach(f);
        f.backgroundColor(Magick::Color("white"));
        f.alphaChannel(MagickCore::RemoveAlphaChannel);
        f.matte(false);
      }
    }
    if (QuantizesPng(quality_)) {
      // The palette holds sRGB colours. Converted here, once, the frames give the same colours
      // to the palette and to the lossless writer it may fall back to.
      for (auto& f : *out)
        if (!ExportsAsRgb(f.colorSpace())) ToSrgb(f);
      if (IsCancelled()) return Fail(kCancelledText);
    }
  } catch (const std::exception& e) {
    return FailFrom(e);
  }
  return true;
}

// A plain PNG below full quality becomes a palette picture; PNG8 keeps ImageMagick's meaning and
// the explicit bit depths (PNG24 ... PNG64) stay truecolour.
bool ImageConverter::QuantizesPng(int quality) const { return outFormat_ == "PNG" && quality < 100; }

// The frame comes in RGB or grey, of any gamma (PrepareForOutput converts other colour spaces).
PaletteOutcome ImageConverter::EncodePalette(Magick::Image& frame, int quality, Magick::Blob* blob) {
  PalettePicture picture;
  std::vector<std::uint8_t> rgba;
  try {
    picture.width = frame.columns();
    picture.height = frame.rows();
    rgba.resize(picture.width * picture.height * 4);
    frame.write(0, 0, picture.width, picture.height, "RGBA", Magick::CharPixel, rgba.data());
    picture.rgba = rgba.data();
    // The pixels stay in their own encoding (linear light, or whatever gamma the source file
    // gives), which the palette PNG states, as the lossless writer does.
    picture.gamma = frame.gamma();
    SetPngResolution(frame.constImage(), &picture);
    const Magick::Blob icc = frame.iccColorProfile();
    // Only an RGB profile describes the palette's colours.
    if (icc.length() > 20 && std::memcmp(static_cast<const char*>(icc.data()) + 16, "RGB ", 4) == 0)
      picture.iccProfile.assign(static_cast<const char*>(icc.data()), icc.length());
  } catch (const std::exception& e) {
    FailFrom(e);
    return PaletteOutcome::kFailed;
  }
  const PaletteProgress mapping = [this](float percent) {
    Report(kImgStageDitherSave, "Dither/Palette", static_cast<std::int64_t>(percent), 100);
    return !IsCancelled();
  };
  const PaletteProgress saving = [this](float percent) {
    if (!muteSave_) Report(kImgStageSave, "Save/Palette", static_cast<std::int64_t>(percent), 100);
    return !IsCancelled();
  };
  std::string png, err;
  const PaletteOutcome outcome = EncodePalettePng(picture, PaletteQualityFor(quality), mapping, saving, &png, &err);
  if (outcome == PaletteOutcome::kCancelled) Fail(kCancelledText);
  else if (outcome == PaletteOutcome::kFailed) Fail(err);
  else if (outcome == PaletteOutcome::kWritten) *blob = Magick::Blob(png.data(), png.size());
  return outcome;
}

bool ImageConverter::Encode(Frames& frames, int quality, Magick::Blob* blob) {
  if (QuantizesPng(quality)) {
    const PaletteOutcome outcome = EncodePalette(frames[0], quality, blob);
    if (outcome == PaletteOutcome::kWritten) return !IsCancelled() || Fail(kCancelledText);
    if (outcome != PaletteOutcome::kQualityTooLow) return false;
    // Too many colours for a palette at this quality: written losslessly below.
  }
  try {
    for (auto& f : frames) {
      Attach(f);
      f.magick(outFormat_);
      if (HasQuality(outFormat_)) f.quality(static_cast<std::size_t>(quality));
      if (QuantizesPng(quality)) {
        // Adaptive row filters at a fast deflate level.
        f.defineValue("png", "compression-level", std::to_string(kLosslessPngLevel));
        f.defineValue("png", "compression-filter", "5");
      }
    }
    *blob = Magick::Blob();
    Magick::writeImages(frames.begin(), frames.end(), blob, true);
  } catch (const std::exception& e) {
    return FailFrom(e);
  }
  if (IsCancelled()) return Fail(kCancelledText);
  if (blob->length() == 0) return Fail("The image could not be encoded as " + outFormat_);
  return true;
}

// The target is a maximum. Quality goes first (highest quality that fits, never above the
// requested one), then the picture is scaled down and the quality search repeats.
bool ImageConverter::EncodeWithinTarget(const Frames& frames, Magick::Blob* blob) {
  const std::size_t target = targetSize_;
  // A palette PNG searches over the quantizer's quality as a JPEG over its own.
  const bool lossy = HasQuality(outFormat_) || QuantizesPng(quality_);
  muteSave_ = true;  // the passes report as one save step, below
  ResetOnExit<std::atomic<bool>, bool> unmute{muteSave_, false};
  int pass = 0;
  auto encode = [&](Frames& f, int q, Magick::Blob* out) {
    const bool ok = Encode(f, q, out);
    ++pass;
    Report(kImgStageSave, "Save/Image", std::min(pass, kSearchPassBudget - 1), kSearchPassBudget);
    return ok;
  };

  Frames current = frames;
  std::size_t smallest = SIZE_MAX;
  for (int step = 0; step < kMaxScaleSteps; ++step) {
    Magick::Blob first;
    if (!encode(current, quality_, &first)) return false;
    if (first.length() <= target) {
      *blob = first;
      return true;
    }
    std::size_t least = first.length();
    if (lossy && quality_ > kMinSearchQuality) {
      Magick::Blob low;
      if (!encode(current, kMinSearchQuality, &low)) return false;
      if (low.length() <= target) {
        int fits = kMinSearchQuality, tooBig = quality_;
        Magick::Blob best = low;
        while (tooBig - fits > 1) {
          const int mid = (fits + tooBig) / 2;
          Magick::Blob trial;
          if (!encode(current, mid, &trial)) return false;
          if (trial.length() <= target) {
            fits = mid;
            best = trial;
          } else {
            tooBig = mid;
          }
        }
        *blob = best;
        return true;
      }
      least = low.length();
    }
    smallest = std::min(smallest, least);
    const std::size_t w = current[0].columns(), h = current[0].rows();
    if (w <= 1 && h <= 1) break;
    // The size of an encoded picture grows roughly with its pixel count.
    const double factor = std::clamp(std::sqrt(static_cast<double>(target) / static_cast<double>(least)) * 0.9, 0.05, 0.9);
    const std::size_t nw = std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(static_cast<double>(w) * factor)));
    const std::size_t nh = std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(static_cast<double>(h) * factor)));
    if (!ScaleFrames(frames, nw, nh, &current)) return false;
  }
  return Fail("The file size of " + std::to_string(target) + " bytes cannot be reached: the smallest result has " +
              std::to_string(smallest) + " bytes");
}

bool ImageConverter::Write(const char* path) {
  if (!path || !*path) return Fail("No output file given");
  if (frames_.empty()) return Fail("No image has been read");
  if (outFormat_.empty()) return Fail("No output format chosen");
  if (IsCancelled()) return Fail(kCancelledText);
  phase_ = kWriting;
  ResetOnExit<std::atomic<int>, int> idle{phase_, kIdle};

  Frames out;
  if (!PrepareForOutput(&out)) return false;
  Magick::Blob blob;
  if (!(targetSize_ > 0 ? EncodeWithinTarget(out, &blob) : Encode(out, quality_, &blob))) return false;
  if (targetSize_ > 0 && blob.length() > targetSize_)
    return Fail("The file size of " + std::to_string(targetSize_) + " bytes cannot be reached");
  if (IsCancelled()) return Fail(kCancelledText);
  std::string err;
  if (!WriteFileAtomically(path, blob.data(), blob.length(), &err)) return Fail(err);
  Report(kImgStageSave, "Save/Image", 1, 1);
  return true;
}

}  // namespace qvm

extern "C" {

IImgConvert* CrceateImgConvert() {
  qvm::EnsureMagick(nullptr);
  return new (std::nothrow) qvm::ImageConverter();
}

void ReleaseImgConvert(IImgConvert* converter) { delete static_cast<qvm::ImageConverter*>(converter); }

}  // extern "C"
