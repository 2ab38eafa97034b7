/*
 * Builds ARGB bitmaps that either borrow or own their pixels, and draws one into another with
 * clipping and optional bilinear scaling. Wrap and Create check the size before any pixel access.
 * MutableRow is the only write path and returns null for borrowed pixels, which DrawBitmapScaled
 * checks first. Scaling precomputes taps per column and per row with 8-bit weights, then blends
 * each of the four channels on its own, alpha included.
 */
#include "modules/pdf_to_image/raster_bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

std::unique_ptr<CRasterBitmap> CRasterBitmap::Wrap(int32_t width, int32_t height, int32_t stride,
                                                   const uint8_t* pixels) {
  // The stride must cover four bytes per pixel; the 64-bit product keeps width*4 from overflowing.
  if (!pixels || width <= 0 || height <= 0 || int64_t(stride) < int64_t(width) * 4) return nullptr;
  std::unique_ptr<CRasterBitmap> bitmap(new CRasterBitmap);
  bitmap->width_ = width;
  bitmap->height_ = height;
  bitmap->stride_ = stride;
  bitmap->pixels_ = pixels;
  return bitmap;
}

std::unique_ptr<CRasterBitmap> CRasterBitmap::Create(int32_t width, int32_t height) {
  // The width limit keeps width*4 within int32_t, so the stride fits its field; the byte count
  // itself is computed in 64 bits.
  if (width <= 0 || height <= 0 || width > INT32_MAX / 4) return nullptr;
  const int64_t stride = int64_t(width) * 4;
  std::unique_ptr<CRasterBitmap> bitmap(new CRasterBitmap);
  // The nothrow form turns an allocation failure into a null result instead of an exception.
  bitmap->owned_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(stride * height)]);
  if (!bitmap->owned_) return nullptr;
  bitmap->width_ = width;
  bitmap->height_ = height;
  bitmap->stride_ = static_cast<int32_t>(stride);
  bitmap->pixels_ = bitmap->owned_.get();
  return bitmap;
}

uint8_t* CRasterBitmap::MutableRow(int32_t y) {
  return owned_ ? owned_.get() + static_cast<ptrdiff_t>(y) * stride_ : nullptr;
}

bool CRasterBitmap::IsOpaque() const {
  for (int32_t y = 0; y < height_; ++y) {
    const uint8_t* row = Row(y);
    for (int32_t x = 0; x < width_; ++x)
      if (row[x * 4 + 3] != 255) return false;
  }
  return true;
}

namespace {

// For each target coordinate of a span of `count` pixels scaled from `sourceSize` pixels:
// the two source coordinates to blend and the weight of the second, in 1/256.
struct Tap {
  int32_t lo, hi;
  uint32_t weight;
};

std::vector<Tap> Taps(int32_t count, int32_t sourceSize) {
  std::vector<Tap> taps(static_cast<size_t>(count));
  const double scale = double(sourceSize) / count;
  for (int32_t i = 0; i < count; ++i) {
    // Pixel centres are matched: target i sits at source (i+0.5)*scale-0.5. Four target columns
    // from two source columns give scale 0.5, and i=1 gives s=0.25, lo 0, hi 1, weight 64.
    double s = (i + 0.5) * scale - 0.5;
    // Clamping at the edges keeps lo and hi inside the source; at the last source pixel hi equals
    // lo.
    s = std::clamp(s, 0.0, double(sourceSize - 1));
    const auto lo = static_cast<int32_t>(s);
    taps[i] = {lo, std::min(lo + 1, sourceSize - 1), static_cast<uint32_t>((s - lo) * 256.0 + 0.5)};
  }
  return taps;
}

}  // namespace

bool DrawBitmapScaled(CRasterBitmap& target, const CRasterBitmap& source, int32_t x, int32_t y,
                      int32_t width, int32_t height) {
  // Checking row 0 tells whether the target owns its memory, since MutableRow is null for every
  // row of a wrapper.
  if (width < 0 || height < 0 || !target.MutableRow(0)) return false;
  if (width == 0 || height == 0) return true;
  // The visible part of the destination rectangle.
  const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
  const int64_t x1 = std::min<int64_t>(int64_t(x) + width, target.Width());
  const int64_t y1 = std::min<int64_t>(int64_t(y) + height, target.Height());
  // A rectangle entirely outside the target counts as success with nothing drawn.
  if (x0 >= x1 || y0 >= y1) return true;

  // Equal sizes copy the visible rows directly; (x0 - x) skips the source columns clipped on the
  // left.
  if (width == source.Width() && height == source.Height()) {
    for (int64_t ty = y0; ty < y1; ++ty)
      std::memcpy(target.MutableRow(static_cast<int32_t>(ty)) + x0 * 4,
                  source.Row(static_cast<int32_t>(ty - y)) + (x0 - x) * 4,
                  static_cast<size_t>((x1 - x0) * 4));
    return true;
  }

  const auto columns = Taps(width, source.Width());
  const auto rows = Taps(height, source.Height());
  for (int64_t ty = y0; ty < y1; ++ty) {
    const Tap& r = rows[static_cast<size_t>(ty - y)];
    const uint8_t* top = source.Row(r.lo);
    const uint8_t* bottom = source.Row(r.hi);
    uint8_t* out = target.MutableRow(static_cast<int32_t>(ty)) + x0 * 4;
    for (int64_t tx = x0; tx < x1; ++tx, out += 4) {
      const Tap& c = columns[static_cast<size_t>(tx - x)];
      const uint8_t* a = top + c.lo * 4;
      const uint8_t* b = top + c.hi * 4;
      const uint8_t* d = bottom + c.lo * 4;
      const uint8_t* e = bottom + c.hi * 4;
      for (int k = 0; k < 4; ++k) {
        const uint32_t upper = a[k] * (256 - c.weight) + b[k] * c.weight;
        const uint32_t lower = d[k] * (256 - c.weight) + e[k] * c.weight;
        // The weights on each axis sum to 256, so the double blend is in 1/65536; adding 32768
        // rounds before the shift. Four equal values of 200 give 200*65536 >> 16 = 200.
        out[k] = static_cast<uint8_t>((upper * (256 - r.weight) + lower * r.weight + 32768) >> 16);
      }
    }
  }
  return true;
}
