// ARGB pictures for the image control: a plain 32-bit picture with straight (not
// premultiplied) alpha, as decoders hand it around, its cut to a round portrait, and the
// conversions to and from the toolkit's premultiplied render bitmaps. Drawing goes through
// Cairo; decoding through gdk-pixbuf.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/soui/srender.h"

class CGdipBitmap {
 public:
  // A transparent picture; width and height must be positive.
  CGdipBitmap(int width, int height);
  // A decoded picture (first frame), or null when the bytes are not one.
  static std::unique_ptr<CGdipBitmap> FromMemory(const void* data, size_t size);

  int Width() const { return width_; }
  int Height() const { return height_; }
  // 0xAARRGGBB words, row by row from the top.
  std::uint32_t* Pixels() { return pixels_.data(); }
  const std::uint32_t* Pixels() const { return pixels_.data(); }
  std::uint32_t PixelAt(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }

 private:
  int width_, height_;
  std::vector<std::uint32_t> pixels_;
};

// The picture inside its inscribed ellipse, anti-aliased, transparent outside; null for null.
std::unique_ptr<CGdipBitmap> CopyGdipBitmap(const CGdipBitmap* bitmap);
// A copy of a render bitmap; the reference passed in is released in every case.
std::unique_ptr<CGdipBitmap> RenderBitmapToGdip(SOUI::SBitmap* bitmap);
// A render bitmap with one reference for the caller, or null for null.
SOUI::SBitmap* GdipBitmapToRender(const CGdipBitmap* bitmap);
