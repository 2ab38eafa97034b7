#include "online/wke_webkit.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <map>

#include "core/path_util.h"
#include "platform/soui/sapp.h"
#include "platform/win32/message.h"
#include "platform/win32/window.h"

namespace SOUI {

namespace {

// The load watch counts frames of 10 ms; after 31 seconds a load is given up.
constexpr UINT_PTR kFrameTimer = 0x574B;
constexpr UINT kFrameMs = 10;
constexpr unsigned kLoadTimeoutMs = 31000;

std::map<wkeWebView, SWkeWebkit*>& ViewMap() {
  static std::map<wkeWebView, SWkeWebkit*> map;
  return map;
}

bool StartsWithNoCase(const SStringW& text, const wchar_t* prefix) {
  const size_t n = std::wcslen(prefix);
  if (static_cast<size_t>(text.GetLength()) < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::towlower(text[static_cast<int>(i)]) != std::towlower(prefix[i])) return false;
  return true;
}

// The toolkit's colours keep red in the low byte and alpha in the high one; the engine wants
// alpha, red, green, blue from the high byte down.
unsigned int ToArgb(COLORREF c) {
  const unsigned r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF, a = (c >> 24) & 0xFF;
  return (a << 24) | (r << 16) | (g << 8) | b;
}

const wchar_t* CursorNameFor(int type) {
  switch (type) {
    case 1: return L"cross";
    case 2: return L"hand";
    case 3: return L"ibeam";
    case 4: return L"wait";
    case 5: return L"help";
    case 6: case 13: case 15: case 19: return L"sizewe";
    case 7: case 10: case 14: case 18: return L"sizens";
    case 8: case 12: case 16: return L"sizenesw";
    case 9: case 11: case 17: return L"sizenwse";
    case 29: return L"sizeall";
    default: return L"arrow";
  }
}

// The screen's scale in percent: the default scale of the program's hosts.
int SystemDpiPercent() {
  SApplication* app = SApplication::getSingletonPtr();
  return app && app->GetDefaultScale() > 0 ? app->GetDefaultScale() : 100;
}

}  // namespace

SWkeWebkit::SWkeWebkit() { GetEventSet()->AddEvent(EventWkeNotify::EventID, EventWkeNotify::GetClassName()); }

SWkeWebkit::~SWkeWebkit() {
  if (view_) {
    ViewMap().erase(view_);
    wkeSetHandle(view_, nullptr);
    wkeDestroyWebView(view_);
    view_ = nullptr;
  }
}

SWkeWebkit* SWkeWebkit::FromWebView(wkeWebView view) {
  const auto it = ViewMap().find(view);
  return it == ViewMap().end() ? nullptr : it->second;
}

// ---- Creation and destruction

void SWkeWebkit::OnInitFinished(pugi::xml_node node) {
  initFinished_ = true;
  // A hidden control without an address (the advert strip while adverts are off) makes its view
  // when it is first shown or given one: until then the program need not load the web engine.
  if (IsVisible(FALSE) || !url_.IsEmpty()) OnCreate();
  SWindow::OnInitFinished(node);
}

void SWkeWebkit::OnShowWindow(BOOL show) {
  if (show && initFinished_) OnCreate();
}

LRESULT SWkeWebkit::OnCreate() {
  if (created_) return view_ ? 0 : 1;
  created_ = true;
  view_ = wkeCreateWebView();
  if (!view_) return 1;
  wkeSetTransparent(view_, true);
  ViewMap()[view_] = this;
  wkeSetNavigationToNewWindowEnable(view_, false);
  wkeOnLoadUrlFail(view_, OnEngineLoadFailed, this);
  wkeOnLoadingFinish(view_, OnEngineLoadingFinish, this);
  wkeOnCreateView(view_, OnEngineCreateView, this);
  wkeOnPaintUpdated(view_, OnEnginePaintUpdated, this);
  wkeOnCursorChanged(view_, OnEngineCursorChanged, this);
  wkeOnLoadUrlBegin(view_, OnEngineLoadUrlBegin, this);
  wkeOnLoadUrlEnd(view_, OnEngineLoadUrlEnd, this);
  wkeOnURLChanged(view_, OnEngineUrlChanged, this);
  // Cookies and local storage stay in the user's own data folder (without one, pages keep
  // nothing on disk).
  const SStringW data = GetDataFolder();
  if (!data.IsEmpty()) {
    const SStringW cookies = data + L"cookie.dat";
    wkeSetCookieJarFullPath(view_, cookies.c_str());
    wkeSetLocalStorageFullPath(view_, cookies.c_str());
  }
  wkeViewSettings settings;
  settings.size = sizeof settings;
  settings.bgColor = ToArgb(GetBkgndColor());
  wkeSetViewSettings(view_, &settings);
  ResizeView();
  LoadUrl();
  SetAttribute(L"focusable", L"1", TRUE);
  return 0;
}

void SWkeWebkit::OnDestroy() {
  StopWatchTimer();
  if (view_) {
    ViewMap().erase(view_);
    wkeSetHandle(view_, nullptr);
    wkeDestroyWebView(view_);
    view_ = nullptr;
  }
  SWindow::OnDestroy();
}

// ---- Attributes

HRESULT SWkeWebkit::SetAttribute(const SStringW& attr, const SStringW& value, BOOL loading) {
  const SStringW name = SStringW(attr).MakeLower();
  if (name == L"url") {
    if (!(urlChangeLoad_ && value == url_)) {
      url_ = value;
      LoadUrl();
    }
  } else if (name == L"url_changeload") {
    urlChangeLoad_ = ParseIntOr(value, 0) != 0;
  } else if (name == L"corner") {
    int n = 0;
    if (!ParseInt(value, n)) return E_INVALIDARG;
    corner_ = n;
    SStringW round;
    round.Format(L"%d,%d", n, n);
    SWindow::SetAttribute(L"round", round, loading);
  } else if (name == L"caption_height") {
    SLayoutSize size;
    if (!size.ParseLength(value)) return E_INVALIDARG;
    captionHeight_ = size;
  } else {
    return SWindow::SetAttribute(attr, value, loading);
  }
  if (!loading) Invalidate();
  return S_OK;
}

// ---- Loads

void SWkeWebkit::LoadUrl() {
  if (!created_) {
    if (initFinished_) OnCreate();  // which loads the address
    return;
  }
  if (!view_) return;
  // A new load replaces one that was given up on: the engine drops what is left of that one,
  // and this load's own end is reported, watched or not.
  timedOut_ = false;
  // Local pages are never given up on; every other load is watched.
  if (timeoutEnabled_ && !url_.IsEmpty() && !StartsWithNoCase(url_, L"file:///")) {
    loadWatched_ = true;
    ticks_ = 0;
    StartWatchTimer();
  }
  wkeLoadURLW(view_, url_.c_str());
}

void SWkeWebkit::StartWatchTimer() { SetTimer(kFrameTimer, kFrameMs); }

void SWkeWebkit::StopWatchTimer() { KillTimer(kFrameTimer); }

void SWkeWebkit::OnTimer(UINT_PTR id) {
  if (id == kFrameTimer) OnNextFrame();
  else SWindow::OnTimer(id);
}

void SWkeWebkit::OnNextFrame() {
  if (!view_ || !timeoutEnabled_ || !loadWatched_ || url_.IsEmpty()) return;
  ++ticks_;
  if (ticks_ * kFrameMs < kLoadTimeoutMs) return;
  SAutoRefPtr<SWindow> keep(this);
  timedOut_ = true;
  wkeStopLoading(view_);
  ReportToHost(kWkeLoadTimedOut);
  FireNotify(kWkeNotifyTimedOut);
  ticks_ = 0;
  loadWatched_ = false;
  StopWatchTimer();
}

void SWkeWebkit::ReportToHost(int result) {
  if (HWND host = GetHostHwnd())
    ::PostMessageW(host, UM_WKE_LOAD_RESULT, static_cast<WPARAM>(static_cast<INT_PTR>(result)),
                   reinterpret_cast<LPARAM>(this));
}

void SWkeWebkit::FireNotify(int code) {
  EventWkeNotify evt(this);
  evt.nCode = code;
  FireEvent(evt);
}

bool SWkeWebkit::EndLoad() {
  // The engine's own end of a load already reported as timed out is swallowed.
  if (timedOut_) {
    timedOut_ = false;
    return false;
  }
  ticks_ = 0;
  loadWatched_ = false;
  StopWatchTimer();
  return true;
}

void SWkeWebkit::OnEngineLoadFailed(wkeWebView, void* param, const wchar_t*) {
  auto* self = static_cast<SWkeWebkit*>(param);
  SAutoRefPtr<SWindow> keep(self);
  if (!self->EndLoad()) return;
  self->ReportToHost(kWkeLoadFailed);
  self->FireNotify(kWkeNotifyLoadFailed);
}

void SWkeWebkit::OnEngineLoadingFinish(wkeWebView view, void* param, const wchar_t*, wkeLoadingResult, const wchar_t*) {
  auto* self = static_cast<SWkeWebkit*>(param);
  SAutoRefPtr<SWindow> keep(self);
  if (!self->EndLoad()) return;
  if (!wkeIsLoadingSucceeded(view)) return;  // the failure was reported by its own callback
  self->ReportToHost(kWkeLoadOk);
  self->FireNotify(kWkeNotifyLoaded);
}

wkeWebView SWkeWebkit::OnEngineCreateView(wkeWebView view, void* param, const wchar_t*) {
  static_cast<SWkeWebkit*>(param)->FireNotify(kWkeNotifyNewView);
  return view;  // the page opens in place
}

void SWkeWebkit::OnEnginePaintUpdated(wkeWebView, void* param, int, int, int, int) {
  auto* self = static_cast<SWkeWebkit*>(param);
  self->Invalidate();
  self->FireNotify(kWkeNotifyPainted);
}

void SWkeWebkit::OnEngineCursorChanged(wkeWebView, void* param) {
  // Only the window under the pointer sets the host's cursor.
  auto* self = static_cast<SWkeWebkit*>(param);
  if (self->GetState() & WndState_Hover) self->UpdateCursor(POINT{});
}

bool SWkeWebkit::OnEngineLoadUrlBegin(wkeWebView, void* param, const char*) {
  static_cast<SWkeWebkit*>(param)->FireNotify(kWkeNotifyResourceBegin);
  return false;  // never cancelled
}

void SWkeWebkit::OnEngineLoadUrlEnd(wkeWebView, void* param, const char*) {
  static_cast<SWkeWebkit*>(param)->FireNotify(kWkeNotifyResourceEnd);
}

void SWkeWebkit::OnEngineUrlChanged(wkeWebView, void* param, const wchar_t*) {
  // The member keeps the address that was set; only the event tells of the new one.
  static_cast<SWkeWebkit*>(param)->FireNotify(kWkeNotifyUrlChanged);
}

// ---- Size and scale

double SWkeWebkit::Ratio() const {
  const int scale = GetScale();
  return scale > 0 ? static_cast<double>(SystemDpiPercent()) / scale : 1.0;
}

POINT SWkeWebkit::ToView(POINT pt) const {
  const RECT rc = GetWindowRect();
  const double ratio = Ratio();
  return POINT{static_cast<LONG>((pt.x - rc.left) * ratio), static_cast<LONG>((pt.y - rc.top) * ratio)};
}

void SWkeWebkit::ResizeView() {
  if (!view_) return;
  const RECT rc = GetWindowRect();
  const double ratio = Ratio();
  wkeResize(view_, static_cast<int>((rc.right - rc.left) * ratio), static_cast<int>((rc.bottom - rc.top) * ratio));
}

void SWkeWebkit::OnSize(UINT type, SIZE size) {
  SWindow::OnSize(type, size);
  ResizeView();
}

void SWkeWebkit::ApplyScale(int scale) {
  SWindow::ApplyScale(scale);
  ResizeView();
}

SIZE SWkeWebkit::GetContentSize() {
  if (!view_) return SIZE{0, 0};
  const double ratio = Ratio();
  return SIZE{static_cast<LONG>(wkeContentsWidth(view_) / ratio), static_cast<LONG>(wkeContentsHeight(view_) / ratio)};
}

SIZE SWkeWebkit::MeasureContent(int, int) { return GetContentSize(); }

// ---- Painting

void SWkeWebkit::OnPaint(SRenderTarget& rt) {
  cairo_surface_t* picture = view_ ? wkeGetViewDC(view_) : nullptr;
  if (!picture) return;
  const RECT rc = GetClientRect();
  const double w = rc.right - rc.left, h = rc.bottom - rc.top;
  if (w <= 0 || h <= 0) return;
  cairo_t* cr = rt.Cr();
  cairo_save(cr);
  // The page keeps inside the rounded corners of the control (at the control's scale, as the
  // background's corners are).
  const double r = std::min({corner_ * GetScale() / 100.0, w / 2, h / 2});
  if (r > 0) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, rc.left + w - r, rc.top + r, r, -M_PI / 2, 0);
    cairo_arc(cr, rc.left + w - r, rc.top + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, rc.left + r, rc.top + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, rc.left + r, rc.top + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
  } else {
    cairo_rectangle(cr, rc.left, rc.top, w, h);
  }
  cairo_clip(cr);
  // The engine's pixels are scaled to the control's; the window's own opacity is applied by
  // the toolkit around this painting.
  const double ratio = Ratio();
  cairo_translate(cr, rc.left, rc.top);
  if (ratio != 1.0) cairo_scale(cr, 1.0 / ratio, 1.0 / ratio);
  cairo_set_source_surface(cr, picture, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), ratio == 1.0 ? CAIRO_FILTER_FAST : CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_restore(cr);
}

BOOL SWkeWebkit::UpdateCursor(POINT) {
  if (ISwndContainer* c = GetContainer())
    c->SetCursorName(CursorNameFor(view_ ? wkeGetCursorInfoType(view_) : WkeCursorInfoPointer));
  return TRUE;
}

// ---- Input

BOOL SWkeWebkit::HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg == WM_CREATE) {
    result = OnCreate();
    return TRUE;
  }
  if (!view_) return SWindow::HandleMessage(msg, wp, lp, result);
  SAutoRefPtr<SWindow> keep(this);
  switch (msg) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MOUSEWHEEL:
      if (OnMouse(msg, wp, lp)) {
        result = 0;
        return TRUE;
      }
      break;
    case WM_MOUSELEAVE:
      if (wkeMouseEvent(view_, WM_MOUSELEAVE, 0, 0, 0)) {
        result = 0;
        return TRUE;
      }
      break;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
      if (OnKey(msg, wp, lp)) {
        result = 0;
        return TRUE;
      }
      break;
    case WM_SETFOCUS: {
      const BOOL handled = SWindow::HandleMessage(msg, wp, lp, result);
      if (view_) wkeSetFocus(view_);
      return handled;
    }
    case WM_KILLFOCUS:
      wkeKillFocus(view_);
      return SWindow::HandleMessage(msg, wp, lp, result);
    default: break;
  }
  return SWindow::HandleMessage(msg, wp, lp, result);
}

bool SWkeWebkit::OnMouse(UINT msg, WPARAM wp, LPARAM lp) {
  const UINT flags = static_cast<UINT>(wp) & (MK_CONTROL | MK_SHIFT | MK_LBUTTON | MK_MBUTTON | MK_RBUTTON);
  if (msg == WM_MOUSEWHEEL) {
    // The wheel's point is a screen point.
    RECT host{};
    ::GetWindowRect(GetHostHwnd(), &host);
    const POINT pt = ToView(POINT{GET_X_LPARAM(lp) - host.left, GET_Y_LPARAM(lp) - host.top});
    return wkeFireMouseWheelEvent(view_, pt.x, pt.y, static_cast<short>(HIWORD(wp)), flags);
  }
  const POINT client{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  const POINT pt = ToView(client);
  switch (msg) {
    case WM_LBUTTONDOWN:
      if (pt.y <= captionHeight_.ToPixels(GetScale())) {
        // The band at the top moves the host window; the page sees the press but no release.
        dragging_ = true;
        wkeFireMouseEvent(view_, msg, pt.x, pt.y, flags);
        SetFocus();
        SetCapture();
        RECT host{};
        ::GetWindowRect(GetHostHwnd(), &host);
        dragLast_ = POINT{host.left + client.x, host.top + client.y};
        return true;
      }
      SetFocus();
      SetCapture();
      return wkeFireMouseEvent(view_, msg, pt.x, pt.y, flags);
    case WM_MBUTTONDOWN:
    case WM_RBUTTONDOWN:
      SetFocus();
      SetCapture();
      return wkeFireMouseEvent(view_, msg, pt.x, pt.y, flags);
    case WM_LBUTTONUP:
    case WM_MBUTTONUP:
    case WM_RBUTTONUP:
      if (dragging_) {
        if (msg == WM_LBUTTONUP) {
          dragging_ = false;
          ReleaseCapture();
        }
        return true;
      }
      ReleaseCapture();
      return wkeFireMouseEvent(view_, msg, pt.x, pt.y, flags);
    case WM_MOUSEMOVE:
      if (dragging_) {
        const HWND host = GetHostHwnd();
        RECT rc{};
        ::GetWindowRect(host, &rc);
        const POINT screen{rc.left + client.x, rc.top + client.y};
        if (!::IsZoomed(host))
          ::SetWindowPos(host, nullptr, rc.left + screen.x - dragLast_.x, rc.top + screen.y - dragLast_.y, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        dragLast_ = screen;
        return true;
      }
      return wkeFireMouseEvent(view_, msg, pt.x, pt.y, flags);
    default:
      return wkeFireMouseEvent(view_, msg, pt.x, pt.y, flags);
  }
}

bool SWkeWebkit::OnKey(UINT msg, WPARAM wp, LPARAM lp) {
  // The repeat and extended-key bits of the key message.
  const unsigned flags = HIWORD(static_cast<DWORD_PTR>(lp)) & (WKE_REPEAT | WKE_EXTENDED);
  const auto code = static_cast<unsigned>(wp);
  switch (msg) {
    case WM_KEYDOWN: return wkeFireKeyDownEvent(view_, code, flags, false);
    case WM_KEYUP: return wkeFireKeyUpEvent(view_, code, flags, false);
    default: return wkeFireKeyPressEvent(view_, code, flags, false);
  }
}

}  // namespace SOUI
