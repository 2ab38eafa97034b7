/*
 * Adds a picture loaded from an address to the toolkit's image window. Each address becomes a
 * CLoadFile task on a pool of one worker. The task gets the CASyncBitmap the window shares, the
 * window as an opaque pointer and the host handle. A WM_IMAGEWND_LOADED message makes the window
 * redraw. Painting draws the window's own image or skin first, then the loaded picture over the
 * whole client area, optionally inside an ellipse. An address given during loading is kept until
 * OnInitFinished.
 */
#include "ui/controls/image_wnd_ex.h"

#include <cairo.h>

#include <atomic>
#include <cmath>

#include "platform/soui/srect.h"

namespace SOUI {

namespace {

// The control's loads run one at a time, in the order they were asked for; nobody is told when
// the pool runs dry.
class CImageLoadPool : public CTaskPool {
 public:
  CImageLoadPool() {
    std::lock_guard<std::mutex> lock(m_counterMutex);
    m_workerLimit = 1;
  }
};

// Shared by every window, the counter gives each task a distinct key: "1", then "2", and so on.
std::atomic<int> g_loadCounter{0};

// Maps the filter levels 0 to 3 (none, low, medium, high) to cairo filters; any other value gives
// nearest.
cairo_filter_t CairoFilter(int level) {
  switch (level) {
    case 1: return CAIRO_FILTER_FAST;
    case 2: return CAIRO_FILTER_GOOD;
    case 3: return CAIRO_FILTER_BEST;
    default: return CAIRO_FILTER_NEAREST;
  }
}

// The ellipse is built as a unit circle in a translated and scaled space. Restoring keeps the path
// but drops the transform, so later drawing is not scaled.
void AddEllipse(cairo_t* cr, const RECT& rc) {
  cairo_save(cr);
  cairo_translate(cr, (rc.left + rc.right) / 2.0, (rc.top + rc.bottom) / 2.0);
  cairo_scale(cr, RectWidth(rc) / 2.0, RectHeight(rc) / 2.0);
  cairo_new_path(cr);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(cr);
}

}  // namespace

SImageWndEx::SImageWndEx() : picture_(std::make_shared<CASyncBitmap>()), pool_(std::make_unique<CImageLoadPool>()) {}

HRESULT SImageWndEx::SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  int n = 0;
  // Time-outs and retries are only read by later loads, so they return before the redraw at the
  // end.
  auto number = [&](int& out) {
    if (!ParseInt(value, n)) return E_INVALIDARG;
    out = n;
    return S_FALSE;  // nothing to redraw
  };
  if (name.CompareNoCase(L"url") == 0) {
    if (loading) {
      // The shape and time-outs may follow in the element: load once they are all known.
      pendingUrl_ = value, hasPendingUrl_ = true;
    } else {
      LoadUrl(value);
    }
    return S_OK;
  }
  if (name.CompareNoCase(L"url_toconn") == 0) return number(settings_.connectTimeoutMs);
  if (name.CompareNoCase(L"url_tosend") == 0) return number(settings_.sendTimeoutMs);
  if (name.CompareNoCase(L"url_torecv") == 0) return number(settings_.receiveTimeoutMs);
  if (name.CompareNoCase(L"url_retries") == 0) return number(settings_.retries);
  if (name.CompareNoCase(L"url_changeLoad") == 0) {
    changeLoad_ = ParseIntOr(value, 0) != 0;  // a number: "true" reads as 0
  } else if (name.CompareNoCase(L"keepSkinRatio") == 0) {
    keepSkinRatio_ = ParseBool(value);
  } else if (name.CompareNoCase(L"wndShapeChange") == 0) {
    wndShapeChange_ = ParseBool(value);
  } else if (name.CompareNoCase(L"filter") == 0) {
    static const wchar_t* const kLevels[] = {L"none", L"low", L"medium", L"high"};
    int level = -1;
    // Values are compared exactly, with case; an unknown level fails and keeps the old filter.
    for (int i = 0; i < 4; ++i)
      if (value == kLevels[i]) level = i;
    if (level < 0) return E_FAIL;
    filter_ = level;
  } else if (name.CompareNoCase(L"shape") == 0) {
    if (value == L"none") shape_ = ImageShape::None;
    else if (value == L"circle") shape_ = ImageShape::Circle;
    else return E_FAIL;
  } else if (name.CompareNoCase(L"tile") == 0) {
    // tile 0 stretches the picture (or fits it with keepAspect), 1 draws it at natural size from
    // the top-left, and 2 repeats it.
    if (!ParseInt(value, n) || n < 0 || n > 2) return E_INVALIDARG;
    tile_ = n;
  } else if (name.CompareNoCase(L"keepAspect") == 0) {
    keepAspect_ = ParseBool(value);
  } else {
    return SImageWnd::SetAttribute(name, value, loading);
  }
  // During loading nothing has been drawn yet, so only changes at run time invalidate.
  if (!loading) Invalidate();
  return S_OK;
}

void SImageWndEx::OnInitFinished(pugi::xml_node node) {
  SImageWnd::OnInitFinished(node);
  if (hasPendingUrl_) {
    hasPendingUrl_ = false;
    LoadUrl(pendingUrl_);
  }
}

void SImageWndEx::LoadUrl(const SStringW& address) {
  // With url_changeLoad on, the same address given again does nothing, and this also stops
  // ApplyScale from loading again.
  if (changeLoad_ && address == url_) return;
  // active decides whether OnPaint draws the loaded picture. An empty address also calls
  // ReleasePicture and redraws at once, and a task is still queued.
  picture_->active = !address.IsEmpty();
  if (address.IsEmpty()) {
    picture_->ReleasePicture();
    Invalidate();
  }
  picture_->SetShape(shape_);
  url_ = address;
  auto task = std::make_shared<CLoadFile>(address.ToStd(), picture_, static_cast<void*>(this), GetHostHwnd(), settings_);
  // The counter is incremented before use, so the first task's key is "1".
  pool_->AddTask(std::to_wstring(++g_loadCounter), task);
}

void SImageWndEx::ApplyScale(int scale) {
  SImageWnd::ApplyScale(scale);
  // Loads the current address again after a scale change.
  LoadUrl(url_);
}

BOOL SImageWndEx::HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  // The picture is read at paint time, so the message only invalidates. It is handled here and not
  // passed on.
  if (msg == WM_IMAGEWND_LOADED) {
    Invalidate();
    result = 0;
    return TRUE;
  }
  return SImageWnd::HandleMessage(msg, wp, lp, result);
}

// A skin smaller than the client area keeps its own size. A larger one shrinks to the width, then
// to the height if it is still too tall. For example, 200x100 in a 100x80 area becomes 100x50 with
// its top at 15.
RECT SImageWndEx::SkinRectKeepingRatio() const {
  const RECT rc = GetClientRect();
  SSkinObjBase* skin = GetSkin();
  if (!skin) return rc;
  const SIZE sz = skin->GetSkinSize();
  int w = sz.cx, h = sz.cy;
  if (w <= 0 || h <= 0) return rc;
  if (w > RectWidth(rc) || h > RectHeight(rc)) {
    const double ratio = static_cast<double>(sz.cx) / sz.cy;
    w = RectWidth(rc);
    h = static_cast<int>(w / ratio);
    if (h > RectHeight(rc)) {
      h = RectHeight(rc);
      w = static_cast<int>(h * ratio);
    }
  }
  const int left = rc.left + (RectWidth(rc) - w) / 2, top = rc.top + (RectHeight(rc) - h) / 2;
  return RECT{left, top, left + w, top + h};
}

void SImageWndEx::DrawPicture(SRenderTarget& rt, SBitmap* bmp, const RECT& area, bool keepAspect) const {
  // Nothing is drawn for an empty bitmap or area.
  if (!bmp || bmp->Width() <= 0 || bmp->Height() <= 0 || RectEmpty(area)) return;
  RECT dst = area;
  if (tile_ == 1) {
    dst.right = dst.left + bmp->Width(), dst.bottom = dst.top + bmp->Height();
  } else if (tile_ == 0 && keepAspect) {
    // The smaller ratio wins: 200x100 into 100x100 gives scale 0.5, so 100x50 with its top 25
    // down.
    const double scale = std::min(static_cast<double>(RectWidth(area)) / bmp->Width(),
                                  static_cast<double>(RectHeight(area)) / bmp->Height());
    const int w = static_cast<int>(bmp->Width() * scale), h = static_cast<int>(bmp->Height() * scale);
    dst.left = area.left + (RectWidth(area) - w) / 2, dst.top = area.top + (RectHeight(area) - h) / 2;
    dst.right = dst.left + w, dst.bottom = dst.top + h;
  }
  cairo_t* cr = rt.Cr();
  cairo_save(cr);
  // Every mode, the repeated one included, stays inside the area.
  cairo_rectangle(cr, area.left, area.top, RectWidth(area), RectHeight(area));
  cairo_clip(cr);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(bmp->Surface());
  cairo_matrix_t m;
  // Repeating starts at dst's top-left corner, at the bitmap's natural size.
  if (tile_ == 2) {
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    cairo_matrix_init_translate(&m, -dst.left, -dst.top);
  } else {
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    // The pattern matrix maps user space to bitmap space. It scales by the bitmap size over the
    // dst size (200 px into 100 px gives 2), then moves dst's corner to the origin. max(1, ...)
    // avoids dividing by zero.
    cairo_matrix_init_scale(&m, static_cast<double>(bmp->Width()) / std::max(1, RectWidth(dst)),
                            static_cast<double>(bmp->Height()) / std::max(1, RectHeight(dst)));
    cairo_matrix_translate(&m, -dst.left, -dst.top);
    // PAD would smear the edge pixels beyond dst, so the drawing is clipped to dst as well.
    cairo_rectangle(cr, dst.left, dst.top, RectWidth(dst), RectHeight(dst));
    cairo_clip(cr);
  }
  cairo_pattern_set_matrix(pattern, &m);
  cairo_pattern_set_filter(pattern, CairoFilter(filter_));
  cairo_set_source(cr, pattern);
  cairo_paint(cr);
  cairo_pattern_destroy(pattern);
  cairo_restore(cr);
}

void SImageWndEx::OnPaint(SRenderTarget& rt) {
  const RECT rc = GetClientRect();
  cairo_t* cr = rt.Cr();
  // The ellipse needs both wndShapeChange and shape="circle", and it clips everything painted
  // below.
  const bool clip = wndShapeChange_ && shape_ == ImageShape::Circle;
  if (clip) {
    cairo_save(cr);
    AddEllipse(cr, rc);
    cairo_clip(cr);
  }
  // The order is: the skin kept to its ratio, else the image, else the skin stretched over the
  // content area. The loaded picture then goes on top.
  if (keepSkinRatio_ && GetSkin()) {
    GetSkin()->Draw(rt, SkinRectKeepingRatio(), GetIconIndex());
  } else if (GetImage()) {
    DrawPicture(rt, GetImage(), GetContentRect(), keepAspect_);
  } else if (GetSkin()) {
    GetSkin()->Draw(rt, GetContentRect(), GetIconIndex());
  }
  // Taken under the picture's mutex: a load may replace it at any moment.
  SAutoRefPtr<SBitmap> picture(picture_->GetPicture(), false);
  // The loaded picture covers the whole client rectangle without keeping its aspect, although tile
  // still applies.
  if (picture_->active && picture) DrawPicture(rt, picture, rc, false);
  if (clip) cairo_restore(cr);
}

}  // namespace SOUI
