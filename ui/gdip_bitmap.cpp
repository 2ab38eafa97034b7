/*
 * Converts pictures between the straight-alpha CGdipBitmap and premultiplied pixels, for Cairo
 * surfaces and for the toolkit's render bitmaps. It also cuts a round portrait by filling an
 * ellipse with the picture as the source. Pixels pass row by row, each source row addressed by its
 * stride. Premultiply runs on the way into premultiplied storage and Unpremultiply on the way out.
 * RenderBitmapToGdip adopts the caller's reference and GdipBitmapToRender hands one to the caller.
 */
#include "ui/gdip_bitmap.h"

#include <cairo.h>

#include "platform/soui/sapp.h"

using SOUI::SAutoRefPtr;
using SOUI::SBitmap;

namespace {

std::uint32_t Premultiply(std::uint32_t argb) {
  const std::uint32_t a = argb >> 24;
  // Rounded to the nearest value: 0x80FF0000 has alpha 128, so red becomes (255 * 128 + 127) / 255
  // = 128, giving 0x80800000.
  auto ch = [a](std::uint32_t v) { return (v * a + 127) / 255; };
  return (a << 24) | (ch((argb >> 16) & 0xFF) << 16) | (ch((argb >> 8) & 0xFF) << 8) | ch(argb & 0xFF);
}

std::uint32_t Unpremultiply(std::uint32_t argb) {
  const std::uint32_t a = argb >> 24;
  // A fully transparent pixel comes back as 0, and its colour is lost.
  if (a == 0) return 0;
  // The inverse with rounding, clamped at 255 for channels above alpha: 0x80800000 gives red (128
  // * 255 + 64) / 128 = 255 again.
  auto ch = [a](std::uint32_t v) { return std::min<std::uint32_t>(255, (v * 255 + a / 2) / a); };
  return (a << 24) | (ch((argb >> 16) & 0xFF) << 16) | (ch((argb >> 8) & 0xFF) << 8) | ch(argb & 0xFF);
}

// A Cairo surface (premultiplied, native-endian ARGB32) with the picture's pixels.
cairo_surface_t* ToSurface(const CGdipBitmap& bmp) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bmp.Width(), bmp.Height());
  // Cairo needs a flush before its pixel data is written directly and mark_dirty afterwards, as
  // done below.
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < bmp.Height(); ++y) {
    // Rows are reached through the surface stride, which may be larger than width times four.
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < bmp.Width(); ++x) row[x] = Premultiply(bmp.PixelAt(x, y));
  }
  cairo_surface_mark_dirty(s);
  return s;
}

std::unique_ptr<CGdipBitmap> FromSurface(cairo_surface_t* s) {
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  // An empty surface gives null rather than a zero-sized picture.
  if (w <= 0 || h <= 0) return nullptr;
  auto out = std::make_unique<CGdipBitmap>(w, h);
  const unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < w; ++x) out->Pixels()[static_cast<size_t>(y) * w + x] = Unpremultiply(row[x]);
  }
  return out;
}

}  // namespace

CGdipBitmap::CGdipBitmap(int width, int height)
    : width_(width), height_(height), pixels_(static_cast<size_t>(std::max(width, 0)) * std::max(height, 0), 0u) {}

std::unique_ptr<CGdipBitmap> CGdipBitmap::FromMemory(const void* data, size_t size) {
  // false adopts the reference Decode returns without adding another.
  SAutoRefPtr<SBitmap> decoded(SBitmap::Decode(data, size), false);
  if (!decoded) return nullptr;
  decoded->AddRef();  // RenderBitmapToGdip consumes one reference
  // The local holder releases its own reference when this returns.
  return RenderBitmapToGdip(decoded);
}

std::unique_ptr<CGdipBitmap> CopyGdipBitmap(const CGdipBitmap* bitmap) {
  if (!bitmap || bitmap->Width() <= 0 || bitmap->Height() <= 0) return nullptr;
  const int w = bitmap->Width(), h = bitmap->Height();
  cairo_surface_t* source = ToSurface(*bitmap);
  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(target);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_BEST);
  cairo_set_source_surface(cr, source, 0, 0);
  // Pad repeats the picture's edge pixels beyond its bounds, so anti-aliased samples at the border
  // take the edge colours.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  // The ellipse inscribed in (0, 0, w, h).
  cairo_save(cr);
  cairo_translate(cr, w / 2.0, h / 2.0);
  cairo_scale(cr, w / 2.0, h / 2.0);
  cairo_arc(cr, 0, 0, 1, 0, 2 * 3.14159265358979323846);
  // The path survives cairo_restore, which only undoes the scaling, so the fill is the ellipse
  // with the source unscaled.
  cairo_restore(cr);
  cairo_fill(cr);
  cairo_destroy(cr);
  // Reading back unpremultiplies the pixels; everything outside the ellipse stays transparent.
  auto out = FromSurface(target);
  cairo_surface_destroy(target);
  cairo_surface_destroy(source);
  return out;
}

std::unique_ptr<CGdipBitmap> RenderBitmapToGdip(SBitmap* bitmap) {
  if (!bitmap) return nullptr;
  // Adopts the caller's reference, so it is released on every return, including the early null
  // below.
  SAutoRefPtr<SBitmap> owned(bitmap, false);
  const int w = bitmap->Width(), h = bitmap->Height();
  if (w <= 0 || h <= 0 || !bitmap->Bits()) return nullptr;
  auto out = std::make_unique<CGdipBitmap>(w, h);
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(bitmap->Bits() + static_cast<size_t>(y) * bitmap->Stride());
    // The render bitmap is premultiplied; the picture keeps straight colours.
    for (int x = 0; x < w; ++x) out->Pixels()[static_cast<size_t>(y) * w + x] = Unpremultiply(row[x]);
  }
  return out;
}

SBitmap* GdipBitmapToRender(const CGdipBitmap* bitmap) {
  if (!bitmap || bitmap->Width() <= 0 || bitmap->Height() <= 0) return nullptr;
  // The copy keeps the picture straight while the render bitmap gets premultiplied pixels with a
  // tight stride of width * 4.
  std::vector<std::uint32_t> pargb(bitmap->Pixels(), bitmap->Pixels() + static_cast<size_t>(bitmap->Width()) * bitmap->Height());
  for (auto& px : pargb) px = Premultiply(px);
  SOUI::SApplication* app = SOUI::SApplication::getSingletonPtr();
  // With an application the render factory makes the bitmap; without one, a plain bitmap is made
  // from the pixels.
  return app ? app->GetRenderFactory().CreateBitmap(bitmap->Width(), bitmap->Height(), pargb.data(), bitmap->Width() * 4)
             : SBitmap::FromPixels(bitmap->Width(), bitmap->Height(), pargb.data(), bitmap->Width() * 4);
}
