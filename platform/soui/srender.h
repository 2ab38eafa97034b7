// Rendering over Cairo and Pango: bitmaps (decoded by gdk-pixbuf), fonts (Pango descriptions;
// the Windows faces the layouts name map to an installed CJK sans font), and a render target
// that draws into an image surface.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/soui/sobject.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _PangoFontDescription PangoFontDescription;
typedef struct _GdkPixbuf GdkPixbuf;

namespace SOUI {

// Text format flags, with the Windows values.
inline constexpr UINT DT_TOP = 0x0;
inline constexpr UINT DT_LEFT = 0x0;
inline constexpr UINT DT_CENTER = 0x1;
inline constexpr UINT DT_RIGHT = 0x2;
inline constexpr UINT DT_VCENTER = 0x4;
inline constexpr UINT DT_BOTTOM = 0x8;
inline constexpr UINT DT_WORDBREAK = 0x10;
inline constexpr UINT DT_SINGLELINE = 0x20;
inline constexpr UINT DT_NOCLIP = 0x100;
inline constexpr UINT DT_CALCRECT = 0x400;
inline constexpr UINT DT_NOPREFIX = 0x800;
inline constexpr UINT DT_PATH_ELLIPSIS = 0x4000;
inline constexpr UINT DT_END_ELLIPSIS = 0x8000;
inline constexpr UINT DT_WORD_ELLIPSIS = 0x40000;

// An ARGB (premultiplied) picture.
class SBitmap : public SObject {
 public:
  // A transparent bitmap; null for a non-positive size.
  static SBitmap* Create(int width, int height);
  // PNG, JPEG, GIF (first frame), BMP and the other formats gdk-pixbuf reads; null when the
  // bytes are not a picture.
  static SBitmap* Decode(const void* data, size_t size);
  // Wraps a surface, taking over the caller's reference.
  static SBitmap* Adopt(cairo_surface_t* surface);
  // A copy of premultiplied ARGB32 pixels (rows of stride bytes); null for a bad size.
  static SBitmap* FromPixels(int width, int height, const void* pixels, int stride);
  // A copy of a gdk-pixbuf picture (straight RGB or RGBA), premultiplied; null for a null one.
  static SBitmap* FromPixbuf(GdkPixbuf* pixbuf);

  int Width() const;
  int Height() const;
  SIZE Size() const { return SIZE{Width(), Height()}; }
  cairo_surface_t* Surface() const { return surface_; }
  // Row-major premultiplied ARGB32 pixels (stride = Stride()).
  const BYTE* Bits() const;
  int Stride() const;
  // Pixel value at (x, y) as straight (not premultiplied) RGBA, for tests and hit tests.
  COLORREF PixelAt(int x, int y) const;
  bool SavePng(const std::string& path) const;

 protected:
  ~SBitmap() override;

 private:
  explicit SBitmap(cairo_surface_t* s) : surface_(s) {}
  cairo_surface_t* surface_;
};

// A font as the layouts write it: "face:微软雅黑,size:14,bold:1,italic:1,underline:1,strike:1".
struct SFontDesc {
  SStringW face;
  int size = 12;  // character height in pixels at 100 %
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strike = false;

  // Fields missing from the text keep their values.
  bool Parse(const SStringW& text);
  SStringW ToString() const;
  bool operator<(const SFontDesc& o) const { return ToString() < o.ToString(); }
};

class SFont : public SObject {
 public:
  // The font at a scale in percent.
  static SFont* Create(const SFontDesc& desc, int scale);
  const SFontDesc& Desc() const { return desc_; }
  int Scale() const { return scale_; }
  PangoFontDescription* Pango() const { return pango_; }
  // The font family list handed to fontconfig for a face.
  static std::string FamilyFor(const SStringW& face);

 protected:
  ~SFont() override;

 private:
  SFont() = default;
  SFontDesc desc_;
  int scale_ = 100;
  PangoFontDescription* pango_ = nullptr;
};

// Draws into an ARGB32 image surface of a fixed size.
class SRenderTarget {
 public:
  SRenderTarget(int width, int height);
  ~SRenderTarget();
  SRenderTarget(const SRenderTarget&) = delete;
  SRenderTarget& operator=(const SRenderTarget&) = delete;

  int Width() const { return width_; }
  int Height() const { return height_; }
  // A new surface of the size (the contents are lost).
  void Resize(int width, int height);
  cairo_t* Cr() const { return cr_; }
  cairo_surface_t* Surface() const { return surface_; }
  // A new bitmap sharing nothing with the target: a copy of its current pixels.
  SBitmap* Snapshot() const;
  bool SavePng(const std::string& path) const;

  void Clear(COLORREF color);
  void FillRect(const RECT& rc, COLORREF color);
  void FillRoundRect(const RECT& rc, POINT radius, COLORREF color);
  // A border of the given width inside the rectangle.
  void DrawRect(const RECT& rc, COLORREF color, int width = 1);
  void DrawRoundRect(const RECT& rc, POINT radius, COLORREF color, int width = 1);
  // Draws the source part of the bitmap into the destination, stretched (or tiled).
  void DrawBitmap(const RECT& dst, SBitmap* bmp, const RECT& src, BYTE alpha = 255, bool tile = false);
  // Nine-grid: the margins of the source keep their size, the middle stretches.
  void DrawBitmap9Patch(const RECT& dst, SBitmap* bmp, const RECT& src, const RECT& margins, BYTE alpha = 255);
  // Draws text into the rectangle with DT_* flags. With DT_CALCRECT nothing is drawn and the
  // rectangle's right and bottom become those of the text (wrapped at its width when
  // DT_WORDBREAK is given and the width is positive).
  void DrawText(const SStringW& text, RECT& rc, UINT format, SFont* font, COLORREF color);
  // The size of the text in a font; maxWidth > 0 wraps it at that width.
  static SIZE MeasureText(const SStringW& text, SFont* font, int maxWidth = -1);
  // A context for measuring and shaping text outside any painting (one per thread).
  static cairo_t* MeasureContext();

  // Clips (intersected with the current clip) until the matching PopClip.
  void PushClipRect(const RECT& rc);
  void PopClip();
  // Draws until PopLayer into a layer that is then composed with the alpha.
  void PushLayer();
  void PopLayer(BYTE alpha);

 private:
  void Create(int width, int height);
  int width_ = 0;
  int height_ = 0;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
};

// The render factory of the application: render targets, bitmaps and decoded images.
class SRenderFactory {
 public:
  std::unique_ptr<SRenderTarget> CreateRenderTarget(int width, int height) const {
    return std::make_unique<SRenderTarget>(width, height);
  }
  SBitmap* CreateBitmap(int width, int height, const void* pixels = nullptr, int stride = 0) const {
    return pixels ? SBitmap::FromPixels(width, height, pixels, stride) : SBitmap::Create(width, height);
  }
  SBitmap* DecodeImage(const void* data, size_t size) const { return SBitmap::Decode(data, size); }
};

}  // namespace SOUI
