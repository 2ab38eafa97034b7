#include "platform/soui/gtk/sgtk_backend.h"

#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cmath>

#include "platform/soui/gtk/sgtk_dialogs.h"
#include "platform/soui/gtk/sgtk_host_window.h"
#include "platform/win32/codepage.h"
#include "platform/win32/debug_output.h"
#include "platform/win32/message.h"
#include "platform/win32/screen_dc.h"
#include "platform/win32/window.h"

namespace SOUI {

namespace {

bool g_display = false;
bool g_initDone = false;
int g_dpi = 96;
SGtkBackend* g_instance = nullptr;
// > 0 while one of our loops waits in the main context (it handles the queue itself).
int g_waitDepth = 0;
// > 0 while something of ours iterates the main context without handling messages (Flush, a
// clipboard read): messages stay queued for our loops.
int g_holdQueue = 0;

// Our message loops wait here: one blocking iteration of the main context, which returns
// when X events, GLib sources, a message for this thread (the wake descriptor) or the next
// timer arrive.
void WaitInMainContext(DWORD timeoutMs, void*) {
  GSource* timeout = nullptr;
  if (timeoutMs != INFINITE) {
    timeout = g_timeout_source_new(timeoutMs);
    g_source_set_callback(timeout, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
    g_source_attach(timeout, nullptr);
  }
  ++g_waitDepth;
  g_main_context_iteration(nullptr, TRUE);
  --g_waitDepth;
  if (timeout) {
    g_source_destroy(timeout);
    g_source_unref(timeout);
  }
}

// A message arrived. When one of our loops waits, it takes over; when something else iterates
// the main context (a loop inside GTK), the queue is handled here so that it keeps moving.
gboolean OnQueueWake(gint fd, GIOCondition, gpointer) {
  if (g_waitDepth > 0) return G_SOURCE_CONTINUE;
  if (g_holdQueue > 0) {
    // Our loops look at the queue itself before they wait; only the signal goes.
    std::uint64_t value;
    while (::read(fd, &value, sizeof value) > 0) {
    }
    return G_SOURCE_CONTINUE;
  }
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));  // for the loop that is waiting for it
      std::uint64_t value;
      while (::read(fd, &value, sizeof value) > 0) {
      }
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return G_SOURCE_CONTINUE;
}

int MeasureDpi(GdkDisplay* display) {
  GdkScreen* screen = gdk_display_get_default_screen(display);
  double dpi = gdk_screen_get_resolution(screen);
  if (dpi <= 0) dpi = 96;
  int factor = 1;
  if (GdkMonitor* monitor = gdk_display_get_primary_monitor(display)) factor = gdk_monitor_get_scale_factor(monitor);
  else if (gdk_display_get_n_monitors(display) > 0)
    factor = gdk_monitor_get_scale_factor(gdk_display_get_monitor(display, 0));
  return static_cast<int>(std::lround(dpi * std::max(1, factor)));
}

GdkMonitor* PrimaryMonitor() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return nullptr;
  if (GdkMonitor* monitor = gdk_display_get_primary_monitor(display)) return monitor;
  return gdk_display_get_n_monitors(display) > 0 ? gdk_display_get_monitor(display, 0) : nullptr;
}

}  // namespace

bool SGtkBackend::InitDisplay() {
  if (g_initDone) return g_display;
  g_initDone = true;
  // The X11 backend: window ids for outside tools, and drops through XDND.
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) return false;
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
  // The toolkit scales its layouts itself by the screen's DPI; GDK must not scale again.
  g_dpi = MeasureDpi(display);
  gdk_x11_display_set_window_scale(display, 1);
  ::SetScreenDpi(g_dpi);
  if (GdkMonitor* monitor = PrimaryMonitor()) {
    GdkRectangle geometry{};
    gdk_monitor_get_geometry(monitor, &geometry);
    ::SetScreenSize(geometry.width, geometry.height);
  }
  // The UI thread's queue wakes the main context; our loops wait in it.
  GSource* wake = g_unix_fd_source_new(::GetMessageWakeFd(), G_IO_IN);
  g_source_set_callback(wake, reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(OnQueueWake)), nullptr,
                        nullptr);
  g_source_set_can_recurse(wake, TRUE);
  g_source_attach(wake, nullptr);
  g_source_unref(wake);
  ::SetMessageWaitHook(WaitInMainContext, nullptr);
  gtkdialogs::Install();
  g_display = true;
  return true;
}

bool SGtkBackend::HasDisplay() { return g_display; }

int SGtkBackend::GetScreenDpi() { return g_dpi; }

int SGtkBackend::GetScreenScalePercent() { return g_dpi * 100 / 96; }

RECT SGtkBackend::GetWorkArea() {
  if (GdkMonitor* monitor = g_display ? PrimaryMonitor() : nullptr) {
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    return RECT{area.x, area.y, area.x + area.width, area.y + area.height};
  }
  return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

SGtkBackend::SGtkBackend() {
  if (!g_display) OutputDebugStringW(L"SGtkBackend: created without a display\n");
  g_instance = this;
}

SGtkBackend::~SGtkBackend() {
  windows_.clear();
  if (g_instance == this) g_instance = nullptr;
}

SGtkBackend* SGtkBackend::Instance() { return g_instance; }

SGtkHostWindow* SGtkBackend::Find(SHostWnd* host) const {
  auto it = windows_.find(host);
  return it == windows_.end() ? nullptr : it->second.get();
}

SGtkHostWindow* SGtkBackend::FindByHwnd(HWND hwnd) const {
  if (!hwnd) return nullptr;
  for (const auto& [host, window] : windows_)
    if (window->Hwnd() == hwnd) return window.get();
  return nullptr;
}

GtkWindow* SGtkBackend::GetGtkWindow(HWND hwnd) const {
  SGtkHostWindow* w = FindByHwnd(hwnd);
  return w ? w->Window() : nullptr;
}

unsigned long SGtkBackend::GetXWindowId(HWND hwnd) const {
  SGtkHostWindow* w = FindByHwnd(hwnd);
  return w ? w->XId() : 0;
}

unsigned SGtkBackend::GetPaintCount(HWND hwnd) const {
  auto it = paints_.find(hwnd);
  return it == paints_.end() ? 0 : it->second;
}

HWND SGtkBackend::FindEnabledOwnedWindow(HWND hwnd) const {
  for (const auto& [host, window] : windows_) {
    const HWND h = window->Hwnd();
    if (::GetWindow(h, GW_OWNER) == hwnd && ::IsWindowVisible(h) && ::IsWindowEnabled(h)) return h;
  }
  return nullptr;
}

void SGtkBackend::Flush() {
  if (!g_display) return;
  ++g_holdQueue;
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  gdk_display_sync(gdk_display_get_default());
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  --g_holdQueue;
}

bool SGtkBackend::CaptureScreen(const std::string& pngPath, const RECT* area) {
  if (!g_display) return false;
  GdkWindow* root = gdk_get_default_root_window();
  RECT rc{0, 0, gdk_window_get_width(root), gdk_window_get_height(root)};
  if (area) rc = *area;
  if (rc.right <= rc.left || rc.bottom <= rc.top) return false;
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
  if (!shot) return false;
  const gboolean saved = gdk_pixbuf_save(shot, pngPath.c_str(), "png", nullptr, nullptr);
  g_object_unref(shot);
  return saved;
}

// ---- IHostBackend

void SGtkBackend::OnHostCreated(SHostWnd* host) {
  if (!g_display || Find(host)) return;
  windows_[host] = std::make_unique<SGtkHostWindow>(this, host);
}

void SGtkBackend::OnHostDestroyed(SHostWnd* host) {
  auto it = windows_.find(host);
  if (it == windows_.end()) return;
  paints_.erase(it->second->Hwnd());
  // Out of the map first: destroying the window may report events back.
  std::unique_ptr<SGtkHostWindow> window = std::move(it->second);
  windows_.erase(it);
}

void SGtkBackend::OnHostShow(SHostWnd* host, bool visible) {
  if (SGtkHostWindow* w = Find(host)) w->Show(visible);
}

void SGtkBackend::OnHostMoved(SHostWnd* host, const RECT& rc) {
  if (SGtkHostWindow* w = Find(host)) w->Move(rc);
}

void SGtkBackend::OnHostTitle(SHostWnd* host, const SStringW& title) {
  if (SGtkHostWindow* w = Find(host)) w->SetTitle(title);
}

void SGtkBackend::OnHostEnabled(SHostWnd* host, bool enabled) {
  // Input to a disabled window is dropped where it arrives; a pointer grab it held ends.
  if (SGtkHostWindow* w = Find(host); w && !enabled) w->Capture(false);
}

void SGtkBackend::OnHostInvalidate(SHostWnd* host, const RECT& rc) {
  if (SGtkHostWindow* w = Find(host)) w->Invalidate(rc);
}

void SGtkBackend::OnHostCursor(SHostWnd* host, const SStringW& cursor) {
  if (SGtkHostWindow* w = Find(host)) w->SetCursor(cursor);
}

void SGtkBackend::OnHostCapture(SHostWnd* host, bool captured) {
  if (SGtkHostWindow* w = Find(host)) w->Capture(captured);
}

void SGtkBackend::OnHostAlpha(SHostWnd* host, BYTE) {
  if (SGtkHostWindow* w = Find(host)) w->Redraw();
}

void SGtkBackend::OnHostSizeKind(SHostWnd* host, UINT sizeKind) {
  if (SGtkHostWindow* w = Find(host)) w->SetSizeKind(sizeKind);
}

void SGtkBackend::OnHostActivate(SHostWnd* host) {
  if (SGtkHostWindow* w = Find(host)) w->Activate();
}

RECT SGtkBackend::GetWorkArea(const RECT& near) const {
  GdkDisplay* display = g_display ? gdk_display_get_default() : nullptr;
  if (!display) return IHostBackend::GetWorkArea(near);
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, (near.left + near.right) / 2, (near.top + near.bottom) / 2);
  if (!monitor) return SGtkBackend::GetWorkArea();
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  return RECT{area.x, area.y, area.x + area.width, area.y + area.height};
}

void SGtkBackend::SetClipboardText(const SStringW& text) {
  if (!g_display) return IHostBackend::SetClipboardText(text);
  const std::string utf8 = EncodeCodePage(CP_UTF8, text.ToStd());
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), utf8.c_str(), static_cast<gint>(utf8.size()));
}

SStringW SGtkBackend::GetClipboardText() const {
  if (!g_display) return IHostBackend::GetClipboardText();
  // The wait runs the main context until the owner answers; our messages wait meanwhile.
  ++g_holdQueue;
  gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
  --g_holdQueue;
  SStringW result;
  if (text) result = SStringW(DecodeCodePage(CP_UTF8, text));
  g_free(text);
  return result;
}

void SGtkBackend::OnHostZOrder(SHostWnd* host, HWND insertAfter) {
  if (SGtkHostWindow* w = Find(host)) w->SetZOrder(insertAfter);
}

}  // namespace SOUI
