#include "tools/QvmImageConvert2022/png_palette.h"

#include <libimagequant.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <memory>
#include <vector>

namespace qvm {

namespace {

// Indexed rows take no filter. On dithered photos and screenshots the maximum level takes up to
// four times as long for files at most 2 % smaller; the fastest levels give files 5-10 % larger.
constexpr int kDeflateLevel = 6;
constexpr double kSrgbGamma = 0.45455;
// The encoding gammas PNG's gAMA chunk holds (libpng refuses to write others).
constexpr double kMinPngGamma = 0.00016;
constexpr double kMaxPngGamma = 6250;

// The picture's gamma as its file states it; one no PNG can state is left out (0), and the pixels
// are taken as sRGB, as ImageMagick's PNG writer leaves them.
double StatedGamma(const PalettePicture& picture) {
  return picture.gamma >= kMinPngGamma && picture.gamma <= kMaxPngGamma ? picture.gamma : 0;
}

struct LiqDeleter {
  void operator()(liq_attr* p) const { liq_attr_destroy(p); }
  void operator()(liq_image* p) const { liq_image_destroy(p); }
  void operator()(liq_result* p) const { liq_result_destroy(p); }
};
template <typename T>
using LiqPtr = std::unique_ptr<T, LiqDeleter>;

int OnQuantizerProgress(float percent, void* user) {
  const auto* progress = static_cast<const PaletteProgress*>(user);
  return (*progress)(percent) ? 1 : 0;
}

struct PngSink {
  std::string* out;
  const PaletteProgress* saving;
  png_uint_32 height;
  std::string error;
  bool stopped = false;
};

void OnRowWritten(png_structp png, png_uint_32 row, int /*pass*/) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  if ((row & 63) != 0 && row != sink->height) return;
  if (!(*sink->saving)(100.0f * static_cast<float>(row) / static_cast<float>(sink->height))) {
    sink->stopped = true;
    png_error(png, "stopped");
  }
}

void AppendBytes(png_structp png, png_bytep data, png_size_t size) {
  static_cast<PngSink*>(png_get_io_ptr(png))->out->append(reinterpret_cast<const char*>(data), size);
}

void OnPngError(png_structp png, png_const_charp message) {
  static_cast<PngSink*>(png_get_error_ptr(png))->error = message ? message : "PNG encoder error";
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

int BitDepthFor(int colours) { return colours <= 2 ? 1 : colours <= 4 ? 2 : colours <= 16 ? 4 : 8; }

// What one indexed PNG is made of, prepared before libpng runs.
struct IndexedPng {
  const PalettePicture* picture;
  png_colorp colours;
  png_bytep alpha;
  int count;        // palette entries
  int transparent;  // tRNS entries: up to the last entry that is not opaque
  png_bytepp rows;  // one index per byte
};

// The libpng calls alone: a failure comes back through longjmp, so this frame holds no object
// with a destructor. False when libpng gave up (the sink says why).
bool RunLibpng(png_structp writer, png_infop info, PngSink* sink, const IndexedPng* in) {
  if (setjmp(png_jmpbuf(writer))) return false;
  png_set_write_fn(writer, sink, AppendBytes, nullptr);
  png_set_write_status_fn(writer, OnRowWritten);
  png_set_compression_level(writer, kDeflateLevel);
  png_set_filter(writer, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_IHDR(writer, info, static_cast<png_uint_32>(in->picture->width), static_cast<png_uint_32>(in->picture->height),
               BitDepthFor(in->count), PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
               PNG_FILTER_TYPE_BASE);
  png_set_PLTE(writer, info, in->colours, in->count);
  if (in->transparent > 0) png_set_tRNS(writer, info, in->alpha, in->transparent, nullptr);
  const std::string& icc = in->picture->iccProfile;
  if (!icc.empty()) {
    png_set_option(writer, PNG_SKIP_sRGB_CHECK_PROFILE, PNG_OPTION_ON);
    png_set_iCCP(writer, info, "icc", PNG_COMPRESSION_TYPE_BASE, reinterpret_cast<png_const_bytep>(icc.data()),
                 static_cast<png_uint_32>(icc.size()));
  } else if (const double gamma = StatedGamma(*in->picture); gamma > 0 && std::fabs(gamma - kSrgbGamma) > 0.01) {
    png_set_gAMA(writer, info, gamma);
  }
  if (in->picture->xPixelsPerUnit > 0 && in->picture->yPixelsPerUnit > 0)
    png_set_pHYs(writer, info, in->picture->xPixelsPerUnit, in->picture->yPixelsPerUnit,
                 in->picture->perMetre ? PNG_RESOLUTION_METER : PNG_RESOLUTION_UNKNOWN);
  png_write_info(writer, info);
  png_set_packing(writer);  // one index per byte in, fewer bits per pixel out for small palettes
  png_write_image(writer, in->rows);
  png_write_end(writer, info);
  return true;
}

// Writes the indexed picture with its palette; the palette's alpha goes into tRNS.
PaletteOutcome WriteIndexedPng(const PalettePicture& picture, const liq_palette& palette,
                               std::vector<png_bytep>& rows, const PaletteProgress& saving, std::string* png,
                               std::string* err) {
  std::vector<png_color> colours(palette.count);
  std::vector<png_byte> alpha(palette.count);
  int transparent = 0;
  for (unsigned i = 0; i < palette.count; ++i) {
    colours[i] = {palette.entries[i].r, palette.entries[i].g, palette.entries[i].b};
    alpha[i] = palette.entries[i].a;
    if (alpha[i] != 255) transparent = static_cast<int>(i) + 1;
  }
  const IndexedPng in{&picture, colours.data(), alpha.data(), static_cast<int>(palette.count), transparent, rows.data()};
  PngSink sink{png, &saving, static_cast<png_uint_32>(picture.height), {}};
  png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, OnPngError, OnPngWarning);
  png_infop info = writer ? png_create_info_struct(writer) : nullptr;
  if (!info) {
    png_destroy_write_struct(&writer, nullptr);
    *err = "Not enough memory for the PNG encoder";
    return PaletteOutcome::kFailed;
  }
  const bool written = RunLibpng(writer, info, &sink, &in);
  png_destroy_write_struct(&writer, &info);
  if (written) return PaletteOutcome::kWritten;
  if (sink.stopped) return PaletteOutcome::kCancelled;
  *err = "The PNG file could not be encoded: " + sink.error;
  return PaletteOutcome::kFailed;
}

}  // namespace

PaletteOutcome EncodePalettePng(const PalettePicture& picture, PaletteQuality quality, const PaletteProgress& mapping,
                                const PaletteProgress& saving, std::string* png, std::string* err) {
  png->clear();
  LiqPtr<liq_attr> attr(liq_attr_create());
  if (!attr) {
    *err = "Not enough memory for the colour quantizer";
    return PaletteOutcome::kFailed;
  }
  liq_set_speed(attr.get(), kQuantizerSpeed);
  liq_set_quality(attr.get(), quality.min, quality.max);
  liq_attr_set_progress_callback(attr.get(), OnQuantizerProgress, const_cast<PaletteProgress*>(&mapping));
  // libimagequant weighs its errors at an encoding gamma up to 1 and refuses a larger one; a
  // picture of such a gamma is weighed as sRGB. Either way the palette holds the pixels' own values,
  // and the file states their gamma.
  const double gamma = StatedGamma(picture);
  const double weighing = gamma <= 1 ? gamma : 0;
  LiqPtr<liq_image> image(liq_image_create_rgba(attr.get(), picture.rgba, static_cast<int>(picture.width),
                                                static_cast<int>(picture.height), weighing));
  // A picture beyond the quantizer's size limits is one the palette cannot carry either.
  if (!image) return PaletteOutcome::kQualityTooLow;
  liq_result* raw = nullptr;
  const liq_error quantized = liq_image_quantize(image.get(), attr.get(), &raw);
  LiqPtr<liq_result> result(raw);
  if (quantized == LIQ_QUALITY_TOO_LOW) return PaletteOutcome::kQualityTooLow;
  if (quantized == LIQ_ABORTED) return PaletteOutcome::kCancelled;
  if (quantized != LIQ_OK || !result) {
    *err = "The colour quantizer failed (error " + std::to_string(quantized) + ")";
    return PaletteOutcome::kFailed;
  }
  liq_set_dithering_level(result.get(), quality.dither);
  liq_result_set_progress_callback(result.get(), OnQuantizerProgress, const_cast<PaletteProgress*>(&mapping));

  std::vector<png_byte> indices(picture.width * picture.height);
  std::vector<png_bytep> rows(picture.height);
  for (std::size_t y = 0; y < picture.height; ++y) rows[y] = indices.data() + y * picture.width;
  const liq_error mapped = liq_write_remapped_image_rows(result.get(), image.get(), rows.data());
  if (mapped == LIQ_ABORTED) return PaletteOutcome::kCancelled;
  if (mapped != LIQ_OK) {
    *err = "The colour quantizer failed (error " + std::to_string(mapped) + ")";
    return PaletteOutcome::kFailed;
  }
  // The palette comes after the mapping: libimagequant refines it while mapping.
  return WriteIndexedPng(picture, *liq_get_palette(result.get()), rows, saving, png, err);
}

}  // namespace qvm
