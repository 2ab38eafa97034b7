/*
 * Draws the toolkit's graphics with cairo and shapes text with Pango. SBitmap wraps a
 * premultiplied ARGB32 image surface; SFont turns a font description and a percentage scale into a
 * Pango font description; SRenderTarget owns one surface and its context and draws rectangles,
 * bitmaps and text into it. Text goes through MakeLayout, and through a per-thread one-pixel
 * context when only measured. Clips and layers use cairo's state and group stacks, so each push
 * needs its pop in reverse order.
 */
#include "platform/soui/srender.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <pango/pangocairo.h>

#include "platform/soui/sattr.h"
#include "platform/soui/sxml.h"

namespace SOUI {

namespace {

// Each 0..255 channel, alpha included, becomes a 0..1 component; the source stays set for the next
// fill or stroke.
void SetColor(cairo_t* cr, COLORREF c) {
  cairo_set_source_rgba(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0, GetAValue(c) / 255.0);
}

int RectW(const RECT& rc) { return rc.right - rc.left; }
int RectH(const RECT& rc) { return rc.bottom - rc.top; }

void RoundRectPath(cairo_t* cr, double x, double y, double w, double h, double rx, double ry) {
  // Radii are clamped to half the side, so w=10 with rx=8 draws rx=5 and the arcs meet; a zero
  // radius on either axis gives a plain rectangle.
  rx = std::min(rx, w / 2);
  ry = std::min(ry, h / 2);
  if (rx <= 0 || ry <= 0) {
    cairo_rectangle(cr, x, y, w, h);
    return;
  }
  cairo_new_sub_path(cr);
  const double corners[4][3] = {{x + w - rx, y + ry, -M_PI / 2}, {x + w - rx, y + h - ry, 0},
                                {x + rx, y + h - ry, M_PI / 2}, {x + rx, y + ry, M_PI}};
  // Each corner is a quarter unit circle scaled to rx by ry around its centre, going clockwise
  // from the top right; save and restore keep the scale from outliving the arc.
  for (const auto& c : corners) {
    cairo_save(cr);
    cairo_translate(cr, c[0], c[1]);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, c[2], c[2] + M_PI / 2);
    cairo_restore(cr);
  }
  cairo_close_path(cr);
}


// A Pango layout of the text in the font, shaped for the flags and the box width.
PangoLayout* MakeLayout(cairo_t* cr, const SStringW& text, SFont* font, UINT format, int width, int height) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  // Underline and strike are not part of a Pango font description, so they go in as layout
  // attributes; the layout keeps its own reference to the list.
  if (font) {
    pango_layout_set_font_description(layout, font->Pango());
    if (font->Desc().underline || font->Desc().strike) {
      PangoAttrList* attrs = pango_attr_list_new();
      if (font->Desc().underline) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
      if (font->Desc().strike) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
      pango_layout_set_attributes(layout, attrs);
      pango_attr_list_unref(attrs);
    }
  }
  const std::string utf8 = WToXml(text);
  pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
  const bool single = (format & DT_SINGLELINE) != 0;
  const bool wrap = !single && (format & DT_WORDBREAK);
  const bool ellipsis = (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS)) != 0;
  pango_layout_set_single_paragraph_mode(layout, single);
  // A box width is set only for wrapping or ellipsising; otherwise the layout is as wide as its
  // text and DrawText aligns it horizontally.
  if (width > 0 && (wrap || ellipsis)) {
    pango_layout_set_width(layout, width * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    if (ellipsis) {
      pango_layout_set_ellipsize(layout, (format & DT_PATH_ELLIPSIS) ? PANGO_ELLIPSIZE_MIDDLE : PANGO_ELLIPSIZE_END);
      // Without wrapping, an ellipsised text stays on one line; with it, it fills the height.
      pango_layout_set_height(layout, wrap && height > 0 ? height * PANGO_SCALE : -1);
    }
    if (format & DT_CENTER) pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
    else if (format & DT_RIGHT) pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT);
  }
  return layout;
}

}  // namespace

// ---- SBitmap

SBitmap* SBitmap::Create(int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  return new SBitmap(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
}

SBitmap* SBitmap::Decode(const void* data, size_t size) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  // Both write and close must succeed; the loader owns the pixbuf, so it is converted before the
  // loader is unreferenced.
  const bool written = gdk_pixbuf_loader_write(loader, static_cast<const guchar*>(data), size, nullptr);
  const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
  SBitmap* bmp = written && closed ? FromPixbuf(gdk_pixbuf_loader_get_pixbuf(loader)) : nullptr;
  g_object_unref(loader);
  return bmp;
}

SBitmap* SBitmap::FromPixbuf(GdkPixbuf* pixbuf) {
  if (!pixbuf) return nullptr;
  const int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf), srcStride = gdk_pixbuf_get_rowstride(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  const guchar* src = gdk_pixbuf_read_pixels(pixbuf);
  SBitmap* bmp = Create(w, h);
  if (!bmp) return nullptr;
  // Flushed before the pixel memory is written directly and marked dirty afterwards, so cairo
  // drops any cached copy.
  cairo_surface_flush(bmp->surface_);
  unsigned char* dst = cairo_image_surface_get_data(bmp->surface_);
  const int dstStride = cairo_image_surface_get_stride(bmp->surface_);
  for (int y = 0; y < h; ++y) {
    const guchar* s = src + static_cast<size_t>(y) * srcStride;
    auto* d = reinterpret_cast<std::uint32_t*>(dst + static_cast<size_t>(y) * dstStride);
    // Pixbuf bytes are R, G, B and optional A; cairo wants premultiplied colour in one
    // native-endian word, so r=200 at a=128 stores 200*128/255 = 100.
    for (int x = 0; x < w; ++x, s += channels) {
      const unsigned a = alpha ? s[3] : 255;
      const unsigned r = s[0] * a / 255, g = s[1] * a / 255, b = s[2] * a / 255;
      d[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  cairo_surface_mark_dirty(bmp->surface_);
  return bmp;
}

SBitmap* SBitmap::FromPixels(int width, int height, const void* pixels, int stride) {
  // Rows are copied unchanged, so the pixels must already be in the surface's premultiplied ARGB32
  // layout; a stride under width*4 cannot hold a row.
  if (!pixels || stride < width * 4) return nullptr;
  SBitmap* bmp = Create(width, height);
  if (!bmp) return nullptr;
  cairo_surface_flush(bmp->surface_);
  unsigned char* dst = cairo_image_surface_get_data(bmp->surface_);
  const int dstStride = cairo_image_surface_get_stride(bmp->surface_);
  for (int y = 0; y < height; ++y)
    std::memcpy(dst + y * dstStride, static_cast<const unsigned char*>(pixels) + y * stride, static_cast<size_t>(width) * 4);
  cairo_surface_mark_dirty(bmp->surface_);
  return bmp;
}

SBitmap* SBitmap::Adopt(cairo_surface_t* surface) { return surface ? new SBitmap(surface) : nullptr; }

SBitmap::~SBitmap() { cairo_surface_destroy(surface_); }

int SBitmap::Width() const { return cairo_image_surface_get_width(surface_); }
int SBitmap::Height() const { return cairo_image_surface_get_height(surface_); }
const BYTE* SBitmap::Bits() const {
  cairo_surface_flush(surface_);
  return cairo_image_surface_get_data(surface_);
}
int SBitmap::Stride() const { return cairo_image_surface_get_stride(surface_); }

COLORREF SBitmap::PixelAt(int x, int y) const {
  // Outside the bitmap, and for fully transparent pixels whose colour is lost, the result is 0.
  if (x < 0 || y < 0 || x >= Width() || y >= Height()) return 0;
  const std::uint32_t p = reinterpret_cast<const std::uint32_t*>(Bits() + y * Stride())[x];
  const unsigned a = p >> 24;
  if (a == 0) return 0;
  // Undoes premultiplication with rounding: stored 100 at a=128 gives (100*255+64)/128 = 199,
  // clamped to 255.
  auto un = [a](unsigned v) { return static_cast<BYTE>(std::min(255u, (v * 255 + a / 2) / a)); };
  return RGBA(un((p >> 16) & 0xFF), un((p >> 8) & 0xFF), un(p & 0xFF), static_cast<BYTE>(a));
}

bool SBitmap::SavePng(const std::string& path) const {
  return cairo_surface_write_to_png(surface_, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

// ---- Fonts

bool SFontDesc::Parse(const SStringW& text) {
  // Items apply in order with the key trimmed and lower-cased; a false return (no colon, unknown
  // key, or a size that is not an integer) leaves earlier items applied. charset, weight and
  // adding are accepted and ignored.
  for (const SStringW& item : SplitList(text)) {
    const int colon = item.Find(L':');
    if (colon < 0) return false;
    SStringW key = item.Left(colon), value = item.Mid(colon + 1);
    key.Trim().MakeLower();
    value.Trim();
    int n = 0;
    if (key == L"face") face = value;
    else if (key == L"size" && ParseInt(value, n)) size = n;
    else if (key == L"bold") bold = ParseBool(value);
    else if (key == L"italic") italic = ParseBool(value);
    else if (key == L"underline") underline = ParseBool(value);
    else if (key == L"strike") strike = ParseBool(value);
    else if (key != L"charset" && key != L"weight" && key != L"adding") return false;
  }
  return true;
}

SStringW SFontDesc::ToString() const {
  SStringW s;
  s.Format(L"face:%s,size:%d,bold:%d,italic:%d,underline:%d,strike:%d", face.c_str(), size, bold, italic, underline,
           strike);
  return s;
}

// Listed face names, compared trimmed and lower-cased, and an empty face give the CJK font alone;
// any other face is tried first with the same fallbacks after it.
std::string SFont::FamilyFor(const SStringW& face) {
  // The Windows Chinese faces the layouts name are not installed here; the CJK sans font
  // carries both the Chinese and the Latin glyphs.
  static const wchar_t* cjk[] = {L"微软雅黑", L"microsoft yahei", L"宋体", L"simsun", L"新宋体", L"nsimsun",
                                 L"黑体", L"simhei", L"楷体", L"仿宋"};
  SStringW lower(face);
  lower.Trim().MakeLower();
  for (const wchar_t* f : cjk)
    if (lower == f) return "Noto Sans CJK SC,sans-serif";
  if (lower.IsEmpty()) return "Noto Sans CJK SC,sans-serif";
  return WToXml(face) + ",Noto Sans CJK SC,sans-serif";
}

SFont* SFont::Create(const SFontDesc& desc, int scale) {
  SFont* f = new SFont();
  f->desc_ = desc;
  f->scale_ = scale;
  f->pango_ = pango_font_description_new();
  pango_font_description_set_family(f->pango_, FamilyFor(desc.face).c_str());
  // Pixels scaled by percent: size 12 at scale 150 gives 18 px, never below 1 px; underline and
  // strike are left to MakeLayout.
  const double px = std::max(1.0, desc.size * scale / 100.0);
  pango_font_description_set_absolute_size(f->pango_, px * PANGO_SCALE);
  pango_font_description_set_weight(f->pango_, desc.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(f->pango_, desc.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  return f;
}

SFont::~SFont() {
  if (pango_) pango_font_description_free(pango_);
}

// ---- SRenderTarget

cairo_t* SRenderTarget::MeasureContext() {
  // Created once per thread, this context gives Pango something to measure against without
  // touching any render target.
  thread_local cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  thread_local cairo_t* cr = cairo_create(surface);
  return cr;
}

SRenderTarget::SRenderTarget(int width, int height) { Create(width, height); }

SRenderTarget::~SRenderTarget() {
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
}

void SRenderTarget::Create(int width, int height) {
  width_ = std::max(1, width);
  height_ = std::max(1, height);
  surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_);
  cr_ = cairo_create(surface_);
}

void SRenderTarget::Resize(int width, int height) {
  // Compared after the same clamping, so 0x0 to -5x0 keeps the surface; a real resize drops the
  // pixels and the old clip and transform.
  if (std::max(1, width) == width_ && std::max(1, height) == height_) return;
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
  Create(width, height);
}

SBitmap* SRenderTarget::Snapshot() const {
  SBitmap* bmp = SBitmap::Create(width_, height_);
  cairo_t* cr = cairo_create(bmp->Surface());
  cairo_set_source_surface(cr, surface_, 0, 0);
  // SOURCE copies the pixels, alpha included, instead of blending them onto the new bitmap.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  return bmp;
}

bool SRenderTarget::SavePng(const std::string& path) const {
  cairo_surface_flush(surface_);
  return cairo_surface_write_to_png(surface_, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

void SRenderTarget::Clear(COLORREF color) {
  cairo_save(cr_);
  // SOURCE replaces instead of blending, so a transparent colour erases; the active clip still
  // limits it, and restore puts the operator back.
  cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
  SetColor(cr_, color);
  cairo_paint(cr_);
  cairo_restore(cr_);
}

void SRenderTarget::FillRect(const RECT& rc, COLORREF color) {
  if (RectW(rc) <= 0 || RectH(rc) <= 0 || GetAValue(color) == 0) return;
  SetColor(cr_, color);
  cairo_rectangle(cr_, rc.left, rc.top, RectW(rc), RectH(rc));
  cairo_fill(cr_);
}

void SRenderTarget::FillRoundRect(const RECT& rc, POINT radius, COLORREF color) {
  if (RectW(rc) <= 0 || RectH(rc) <= 0 || GetAValue(color) == 0) return;
  SetColor(cr_, color);
  RoundRectPath(cr_, rc.left, rc.top, RectW(rc), RectH(rc), radius.x, radius.y);
  cairo_fill(cr_);
}

void SRenderTarget::DrawRect(const RECT& rc, COLORREF color, int width) {
  DrawRoundRect(rc, POINT{0, 0}, color, width);
}

void SRenderTarget::DrawRoundRect(const RECT& rc, POINT radius, COLORREF color, int width) {
  if (RectW(rc) <= 0 || RectH(rc) <= 0 || width <= 0 || GetAValue(color) == 0) return;
  SetColor(cr_, color);
  // Cairo strokes centred on the path, so it is inset by half the width: rc 0..10 with width 2
  // strokes along 1..9 and covers 0..10.
  const double half = width / 2.0;
  RoundRectPath(cr_, rc.left + half, rc.top + half, RectW(rc) - width, RectH(rc) - width, radius.x, radius.y);
  cairo_set_line_width(cr_, width);
  cairo_stroke(cr_);
}

void SRenderTarget::DrawBitmap(const RECT& dst, SBitmap* bmp, const RECT& src, BYTE alpha, bool tile) {
  if (!bmp || RectW(dst) <= 0 || RectH(dst) <= 0 || RectW(src) <= 0 || RectH(src) <= 0) return;
  cairo_save(cr_);
  cairo_rectangle(cr_, dst.left, dst.top, RectW(dst), RectH(dst));
  cairo_clip(cr_);
  if (tile) {
    // Repeat the source part from the destination's corner.
    cairo_surface_t* part = cairo_surface_create_for_rectangle(bmp->Surface(), src.left, src.top, RectW(src), RectH(src));
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(part);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    cairo_matrix_t m;
    // The matrix maps user space to pattern space, so with dst.left=30 user x=30 reads column 0 of
    // the source part.
    cairo_matrix_init_translate(&m, -dst.left, -dst.top);
    cairo_pattern_set_matrix(pattern, &m);
    cairo_set_source(cr_, pattern);
    cairo_paint_with_alpha(cr_, alpha / 255.0);
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(part);
  } else {
    // The scale maps the source part onto dst and the offset puts src's corner at dst's: 16 wide
    // into 32 wide scales by 2.
    cairo_translate(cr_, dst.left, dst.top);
    cairo_scale(cr_, static_cast<double>(RectW(dst)) / RectW(src), static_cast<double>(RectH(dst)) / RectH(src));
    cairo_set_source_surface(cr_, bmp->Surface(), -src.left, -src.top);
    // Stretching must not bleed in pixels from outside the source part.
    cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
    cairo_paint_with_alpha(cr_, alpha / 255.0);
  }
  cairo_restore(cr_);
}

void SRenderTarget::DrawBitmap9Patch(const RECT& dst, SBitmap* bmp, const RECT& src, const RECT& m, BYTE alpha) {
  // Columns and rows of the source and the destination: margin, middle, margin.
  const int sx[4] = {src.left, src.left + m.left, src.right - m.right, src.right};
  const int sy[4] = {src.top, src.top + m.top, src.bottom - m.bottom, src.bottom};
  const int dx[4] = {dst.left, dst.left + m.left, dst.right - m.right, dst.right};
  const int dy[4] = {dst.top, dst.top + m.top, dst.bottom - m.bottom, dst.bottom};
  // Margins keep their size while the middle stretches: src 0..30 with margins 10 into dst 0..100
  // maps 0..10, 10..20, 20..30 to 0..10, 10..90, 90..100; a dst narrower than both margins leaves
  // an empty middle that DrawBitmap skips.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      DrawBitmap(RECT{dx[c], dy[r], dx[c + 1], dy[r + 1]}, bmp, RECT{sx[c], sy[r], sx[c + 1], sy[r + 1]}, alpha);
}

void SRenderTarget::DrawText(const SStringW& text, RECT& rc, UINT format, SFont* font, COLORREF color) {
  const bool calc = (format & DT_CALCRECT) != 0;
  // With DT_CALCRECT the text is laid out on the measuring context and rc only gets its right and
  // bottom set from the logical size; nothing is drawn.
  PangoLayout* layout = MakeLayout(calc ? MeasureContext() : cr_, text, font, format, RectW(rc), RectH(rc));
  PangoRectangle ink, logical;
  pango_layout_get_pixel_extents(layout, &ink, &logical);
  if (calc) {
    rc.right = rc.left + logical.width;
    rc.bottom = rc.top + logical.height;
    g_object_unref(layout);
    return;
  }
  const bool boxed = pango_layout_get_width(layout) > 0;  // Pango aligns inside the box itself
  double x = rc.left, y = rc.top;
  // Without a box width, alignment is computed here: rc 100 wide and text 40 wide with DT_CENTER
  // starts 30 in; vertical alignment is always computed here.
  if (!boxed && (format & DT_CENTER)) x = rc.left + (RectW(rc) - logical.width) / 2.0;
  else if (!boxed && (format & DT_RIGHT)) x = rc.right - logical.width;
  if (format & DT_VCENTER) y = rc.top + (RectH(rc) - logical.height) / 2.0;
  else if (format & DT_BOTTOM) y = rc.bottom - logical.height;
  cairo_save(cr_);
  if (!(format & DT_NOCLIP)) {
    cairo_rectangle(cr_, rc.left, rc.top, RectW(rc), RectH(rc));
    cairo_clip(cr_);
  }
  SetColor(cr_, color);
  cairo_move_to(cr_, std::floor(x), std::floor(y));
  pango_cairo_show_layout(cr_, layout);
  cairo_restore(cr_);
  g_object_unref(layout);
}

SIZE SRenderTarget::MeasureText(const SStringW& text, SFont* font, int maxWidth) {
  // A positive maxWidth wraps at that width; otherwise lines are not wrapped.
  PangoLayout* layout = MakeLayout(MeasureContext(), text, font, maxWidth > 0 ? DT_WORDBREAK : 0, maxWidth, -1);
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  g_object_unref(layout);
  return SIZE{logical.width, logical.height};
}

void SRenderTarget::PushClipRect(const RECT& rc) {
  // Uses cairo's save stack, so each PushClipRect needs a PopClip in reverse order, also relative
  // to PushLayer, which saves state too.
  cairo_save(cr_);
  cairo_rectangle(cr_, rc.left, rc.top, RectW(rc), RectH(rc));
  cairo_clip(cr_);
}

void SRenderTarget::PopClip() { cairo_restore(cr_); }

void SRenderTarget::PushLayer() { cairo_push_group(cr_); }

void SRenderTarget::PopLayer(BYTE alpha) {
  // What was drawn since PushLayer is composited at alpha/255, so 128 gives about half opacity.
  cairo_pop_group_to_source(cr_);
  cairo_paint_with_alpha(cr_, alpha / 255.0);
}

}  // namespace SOUI
