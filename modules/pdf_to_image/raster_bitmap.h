// A small raster layer for the page renderer: 32-bit ARGB bitmaps (bytes B, G, R, A in
// memory, not premultiplied; the layout poppler's argb32 images use) that either wrap pixels
// owned by someone else or own their own, and the scaled drawing of one bitmap into another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class CRasterBitmap {
 public:
  // Wraps existing pixels without copying them; the caller keeps them alive. Null when the
  // size or stride cannot describe such a bitmap.
  static std::unique_ptr<CRasterBitmap> Wrap(int32_t width, int32_t height, int32_t stride,
                                             const uint8_t* pixels);
  // A new bitmap with its own memory (contents undefined). Null when the size is not
  // positive or the memory cannot be had.
  static std::unique_ptr<CRasterBitmap> Create(int32_t width, int32_t height);

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  int32_t Stride() const { return stride_; }
  const uint8_t* Row(int32_t y) const { return pixels_ + static_cast<ptrdiff_t>(y) * stride_; }
  // Writable only for bitmaps that own their memory; null for wrappers.
  uint8_t* MutableRow(int32_t y);
  // True when every pixel has alpha 255.
  bool IsOpaque() const;

 private:
  CRasterBitmap() = default;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t stride_ = 0;
  const uint8_t* pixels_ = nullptr;
  std::unique_ptr<uint8_t[]> owned_;
};

// Draws the whole source scaled into the rectangle (x, y, width, height) of the target, in
// pixels, replacing what was there; parts outside the target are clipped. Equal sizes copy
// the pixels; other sizes are resampled bilinearly. False when the target does not own its
// memory or the rectangle is negative in size.
bool DrawBitmapScaled(CRasterBitmap& target, const CRasterBitmap& source, int32_t x, int32_t y,
                      int32_t width, int32_t height);
