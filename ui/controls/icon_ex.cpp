/*
 * Loads icons from the application's ICON resources through gdk-pixbuf. It asks the decoder for a
 * square size and scales the result afterwards when the decoder gives another size. SCtrlIConEx
 * keeps the name and base size from "src2" so that ApplyScale can load again at the new scale. It
 * records the loaded icon's size and paints the icon fitted into its client area.
 */
#include "ui/controls/icon_ex.h"

#include <cmath>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "platform/soui/sapp.h"

namespace SOUI {

namespace {

// size-prepared handler: the requested size arrives as an int in the user data, and the file's own
// width and height are ignored.
void SetSquareSize(GdkPixbufLoader* loader, int, int, gpointer size) {
  const int s = GPOINTER_TO_INT(size);
  gdk_pixbuf_loader_set_size(loader, s, s);
}

// Rounds to nearest: base 24 at scale 150 gives 36, and base 15 at 150 gives floor(22.5 + 0.5) =
// 23.
int Scaled(int base, int scale) { return static_cast<int>(std::floor(base * scale / 100.0 + 0.5)); }

}  // namespace

SBitmap* LoadIconResource(const SStringW& name, int size) {
  SApplication* app = SApplication::getSingletonPtr();
  std::string bytes;
  // The resource is looked up as "ICON:" plus the name. Empty data counts as no icon.
  if (!app || !app->LoadRawBuffer(L"ICON:" + name, bytes) || bytes.empty()) return nullptr;
  // Without a size, the render factory decodes the picture at the file's own size.
  if (size <= 0) return app->GetRenderFactory().DecodeImage(bytes.data(), bytes.size());
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  g_signal_connect(loader, "size-prepared", G_CALLBACK(SetSquareSize), GINT_TO_POINTER(size));
  const bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr) &&
                  gdk_pixbuf_loader_close(loader, nullptr);
  if (!ok) gdk_pixbuf_loader_close(loader, nullptr);
  SBitmap* bmp = nullptr;
  if (GdkPixbuf* pb = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr) {
    // A loader that cannot decode at a size (some formats ignore it) is scaled afterwards.
    GdkPixbuf* exact = gdk_pixbuf_get_width(pb) == size && gdk_pixbuf_get_height(pb) == size
                           ? GDK_PIXBUF(g_object_ref(pb))
                           : gdk_pixbuf_scale_simple(pb, size, size, GDK_INTERP_HYPER);
    if (exact) {
      bmp = SBitmap::FromPixbuf(exact);
      g_object_unref(exact);
    }
  }
  g_object_unref(loader);
  return bmp;
}

HRESULT SCtrlIConEx::SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  if (name.CompareNoCase(L"src2") == 0) {
    const int colon = value.Find(L':');
    SAutoRefPtr<SBitmap> icon;
    if (colon >= 0) {
      // The text before the colon is the name and the text after it is the base size. A size that
      // does not parse is 0, and Scaled(0, s) = 0 loads the icon at its own size.
      iconName_ = value.Left(colon);
      baseSize_ = ParseIntOr(value.Mid(colon + 1), 0);
      icon.Attach(LoadIconResource(iconName_, Scaled(baseSize_, GetScale())));
    } else {
      iconName_ = value;
      icon.Attach(LoadIconResource(value, 0));
    }
    SetIcon(icon);
    UpdateIconSize();
    return S_OK;
  }
  if (name.CompareNoCase(L"src") == 0) {
    // The toolkit's icon identifier: a name, optionally with ':' and a size; not scaled.
    const int colon = value.Find(L':');
    SAutoRefPtr<SBitmap> icon;
    // "src" stores no name, so ApplyScale never loads this icon again.
    icon.Attach(colon >= 0 ? LoadIconResource(value.Left(colon), ParseIntOr(value.Mid(colon + 1), 0))
                           : LoadIconResource(value, 0));
    SetIcon(icon);
    return S_OK;
  }
  return SWindow::SetAttribute(name, value, loading);
}

void SCtrlIConEx::LoadScaled(int scale) {
  SAutoRefPtr<SBitmap> icon;
  icon.Attach(LoadIconResource(iconName_, Scaled(baseSize_, scale)));
  SetIcon(icon);
  UpdateIconSize();
}

void SCtrlIConEx::ApplyScale(int scale) {
  // Only a name stored through "src2" can be loaded again.
  if (!iconName_.IsEmpty()) LoadScaled(scale);
  SIconWnd::ApplyScale(scale);
}

BOOL SCtrlIConEx::UpdateIconSize() {
  // measured_ is zeroed first, so without an icon IconDestRect falls back to the whole client
  // area.
  measured_ = SIZE{0, 0};
  if (!GetIcon()) return FALSE;
  measured_ = GetIcon()->Size();
  return TRUE;
}

RECT SCtrlIConEx::IconDestRect() const {
  const RECT r = GetClientRect();
  const int W = r.right - r.left, H = r.bottom - r.top;
  const int w = measured_.cx, h = measured_.cy;
  if (w <= 0 || h <= 0) return r;
  const float ratio = static_cast<float>(w) / static_cast<float>(h);
  int dw = 0, dh = 0;
  // The longer side decides. A 48x24 icon in a 32x32 area becomes 32 wide and 16 high, with its
  // top at 8.
  if (w >= h) {
    dw = std::min(w, W);
    dh = static_cast<int>(static_cast<float>(dw) / ratio);
  } else {
    dh = std::min(h, H);
    dw = static_cast<int>(static_cast<float>(dh) * ratio);
  }
  // The icon is centred, and odd leftover space is rounded down on the left and top.
  const int left = r.left + (W - dw) / 2, top = r.top + (H - dh) / 2;
  return RECT{left, top, left + dw, top + dh};
}

void SCtrlIConEx::OnPaint(SRenderTarget& rt) {
  SBitmap* icon = GetIcon();
  if (!icon) return;
  // The whole bitmap is the source; the destination rectangle does the scaling.
  rt.DrawBitmap(IconDestRect(), icon, RECT{0, 0, icon->Width(), icon->Height()});
}

}  // namespace SOUI
