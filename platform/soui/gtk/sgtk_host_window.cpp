/*
 * Keeps one GTK top-level window per host in step with the window core, in both directions. The
 * constructor reads the core window's styles, owner, title and rectangle, builds the GtkWindow,
 * and connects every GDK signal to a static callback that receives this object. The state setters
 * (Show, Move, SetSizeKind, Activate, SetZOrder, Capture, SetCursor) push core state into GTK.
 * Configure, window-state and focus events push changes from the window manager back into the core
 * through SetWindowPos, ShowWindow and SetActiveWindow, and the syncing_ counter stops those calls
 * from echoing back into Move, SetSizeKind and Activate. Input callbacks post window messages to
 * the host, and drops run through the drag_ state, which fetches the data before calling the
 * registered IDropTarget.
 */
#include "platform/soui/gtk/sgtk_host_window.h"

#include <gdk/gdkx.h>

#include <algorithm>
#include <cmath>

#include "platform/soui/gtk/sgtk_backend.h"
#include "platform/soui/gtk/sgtk_input.h"
#include "platform/win32/codepage.h"
#include "platform/win32/message.h"
#include "platform/win32/window.h"

namespace SOUI {

namespace {

// Five hundred milliseconds, measured in microseconds like g_get_monotonic_time.
constexpr gint64 kStaleMoveUs = 500 * 1000;  // a requested move not seen by then was refused

int Width(const RECT& rc) { return rc.right - rc.left; }
int Height(const RECT& rc) { return rc.bottom - rc.top; }
bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Each coordinate is cut to 16 bits, so a negative point keeps its two's-complement low word: x =
// -5 becomes 0xFFFB, which GET_X_LPARAM reads back as -5.
LPARAM PointLParam(POINT pt) { return MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y)); }

std::string Utf8(const SStringW& text) { return EncodeCodePage(CP_UTF8, text.ToStd()); }

// The targets a drop may offer, best first: a file list, else text (which carries no files).
const GtkTargetEntry kDropTargets[] = {
    {const_cast<gchar*>("text/uri-list"), 0, 0},
    {const_cast<gchar*>("text/plain;charset=utf-8"), 0, 1},
    {const_cast<gchar*>("text/plain"), 0, 2},
};

}  // namespace

// Builds the GTK window to match the core window's current state; hwnd_ must already be a live
// core window.
SGtkHostWindow::SGtkHostWindow(SGtkBackend* backend, SHostWnd* host)
    : backend_(backend), host_(host), hwnd_(host->m_hWnd) {
  const DWORD style = static_cast<DWORD>(::GetWindowLongPtrW(hwnd_, GWL_STYLE));
  const DWORD exStyle = static_cast<DWORD>(::GetWindowLongPtrW(hwnd_, GWL_EXSTYLE));
  const HWND owner = ::GetWindow(hwnd_, GW_OWNER);
  // Windows that never take the focus (drop-downs, tips) stay outside the window manager.
  const bool noActivate = exStyle & WS_EX_NOACTIVATE;
  // A GTK popup window bypasses the window manager: it gets no decorations, no focus and no
  // placement of its own.
  window_ = gtk_window_new(noActivate ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
  // Takes ownership of the floating reference; the destructor destroys the widget and then drops
  // this reference.
  g_object_ref_sink(window_);
  // GTK paints no theme background, since OnDraw paints the whole window itself.
  gtk_widget_set_app_paintable(window_, TRUE);
  GtkWindow* win = GTK_WINDOW(window_);
  // Layered windows get the alpha visual only while a compositor runs; otherwise rgba_ stays false
  // and OnDraw puts translucent hosts over white.
  if (exStyle & WS_EX_LAYERED) {
    GdkScreen* screen = gtk_widget_get_screen(window_);
    GdkVisual* visual = gdk_screen_get_rgba_visual(screen);
    if (visual && gdk_screen_is_composited(screen)) {
      gtk_widget_set_visual(window_, visual);
      rgba_ = true;
    }
  }
  // Both bits of WS_CAPTION must be set (WS_BORDER alone is not enough) for the window manager to
  // draw a frame.
  gtk_window_set_decorated(win, (style & WS_CAPTION) == WS_CAPTION);
  if (noActivate) {
    gtk_window_set_accept_focus(win, FALSE);
    gtk_window_set_focus_on_map(win, FALSE);
  } else if (exStyle & WS_EX_TOOLWINDOW) {
    gtk_window_set_type_hint(win, GDK_WINDOW_TYPE_HINT_UTILITY);
  } else if (owner) {
    gtk_window_set_type_hint(win, GDK_WINDOW_TYPE_HINT_DIALOG);
  }
  // Tool windows, and owned windows that do not ask for WS_EX_APPWINDOW, stay off the taskbar and
  // the pager.
  if ((exStyle & WS_EX_TOOLWINDOW) || (owner && !(exStyle & WS_EX_APPWINDOW))) {
    gtk_window_set_skip_taskbar_hint(win, TRUE);
    gtk_window_set_skip_pager_hint(win, TRUE);
  }
  // The owner is used only if its GTK window already exists, i.e. it was created before this one.
  if (owner)
    if (GtkWindow* ownerWin = backend_->GetGtkWindow(owner)) gtk_window_set_transient_for(win, ownerWin);
  if (::IsWindowTopmost(hwnd_)) gtk_window_set_keep_above(win, TRUE);
  gtk_window_set_title(win, Utf8(SStringW(::GetWindowTextString(hwnd_))).c_str());

  // Without these masks GDK would not deliver the pointer, key, crossing, focus and configure
  // events handled below.
  gtk_widget_add_events(window_, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                     GDK_SCROLL_MASK | GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK |
                                     GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK |
                                     GDK_STRUCTURE_MASK);
  g_signal_connect(window_, "draw", G_CALLBACK(OnDraw), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(OnConfigure), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(OnWindowState), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(OnDelete), this);
  g_signal_connect(window_, "motion-notify-event", G_CALLBACK(OnMotion), this);
  g_signal_connect(window_, "button-press-event", G_CALLBACK(OnButton), this);
  g_signal_connect(window_, "button-release-event", G_CALLBACK(OnButton), this);
  g_signal_connect(window_, "scroll-event", G_CALLBACK(OnScroll), this);
  g_signal_connect(window_, "enter-notify-event", G_CALLBACK(OnCrossing), this);
  g_signal_connect(window_, "leave-notify-event", G_CALLBACK(OnCrossing), this);
  g_signal_connect(window_, "key-press-event", G_CALLBACK(OnKey), this);
  g_signal_connect(window_, "key-release-event", G_CALLBACK(OnKey), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(OnFocus), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(OnFocus), this);
  g_signal_connect(window_, "realize", G_CALLBACK(OnRealize), this);
  g_signal_connect(window_, "map-event", G_CALLBACK(OnMapped), this);

  // No GtkDestDefaults flags are set, so GTK neither answers motion nor finishes drops by itself;
  // the drag callbacks below do both.
  gtk_drag_dest_set(window_, static_cast<GtkDestDefaults>(0), kDropTargets, G_N_ELEMENTS(kDropTargets),
                    static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK));
  g_signal_connect(window_, "drag-motion", G_CALLBACK(OnDragMotion), this);
  g_signal_connect(window_, "drag-leave", G_CALLBACK(OnDragLeave), this);
  g_signal_connect(window_, "drag-drop", G_CALLBACK(OnDragDrop), this);
  g_signal_connect(window_, "drag-data-received", G_CALLBACK(OnDragDataReceived), this);

  // Text from the input method arrives as characters; the method shows its own composition.
  im_ = gtk_im_multicontext_new();
  // Composition is shown by the input method itself; only finished text reaches OnCommit.
  gtk_im_context_set_use_preedit(im_, FALSE);
  g_signal_connect(im_, "commit", G_CALLBACK(OnCommit), this);

  // A zero-sized core rectangle still gives a 1x1 window; Move records the rectangle so that the
  // first configure event is recognised as our own.
  const RECT rc = CoreRect();
  gtk_window_set_default_size(win, std::max(1, Width(rc)), std::max(1, Height(rc)));
  Move(rc);
  if (::IsWindowVisible(hwnd_)) Show(true);
}

// The order matters: the drop data is released, a pending leave idle is removed so it never runs
// on a freed object, the grab is released, and signals are disconnected before the widget is
// destroyed so no callback reaches a half-destroyed object.
SGtkHostWindow::~SGtkHostWindow() {
  DragReset();
  if (drag_.leaveSource) g_source_remove(drag_.leaveSource);
  if (grabbed_) Capture(false);
  g_signal_handlers_disconnect_by_data(im_, this);
  gtk_im_context_set_client_window(im_, nullptr);
  g_object_unref(im_);
  g_signal_handlers_disconnect_by_data(window_, this);
  gtk_widget_destroy(window_);
  g_object_unref(window_);
}

// 0 until the window is realized, and also when GDK is not using its X11 backend.
unsigned long SGtkHostWindow::XId() const {
  GdkWindow* w = gtk_widget_get_window(window_);
  return w && GDK_IS_X11_WINDOW(w) ? gdk_x11_window_get_xid(w) : 0;
}

// The core's rectangle in screen coordinates; it stays all zero if GetWindowRect fails.
RECT SGtkHostWindow::CoreRect() const {
  RECT rc{};
  ::GetWindowRect(hwnd_, &rc);
  return rc;
}

// ---- State from the host

void SGtkHostWindow::Show(bool visible) {
  // Showing an already visible window, or hiding a hidden one, changes nothing.
  if (visible == static_cast<bool>(gtk_widget_get_visible(window_))) return;
  if (visible) {
    const RECT rc = CoreRect();
    // The position is set before mapping, so the window appears where the core has it.
    gtk_window_move(Window(), rc.left, rc.top);
    gtk_widget_show(window_);
  } else {
    if (grabbed_) {
      Capture(false);
      // The grab is dropped while hidden, and OnMapped takes it again when the window is mapped.
      wantGrab_ = true;  // again when shown
    }
    gtk_widget_hide(window_);
  }
}

// A move caused by OnConfigure's own SetWindowPos (syncing_ set) is not sent back to GTK. Any
// other move records the requested rectangle and its time so that OnConfigure can tell the window
// manager's answers to it apart.
void SGtkHostWindow::Move(const RECT& rc) {
  if (syncing_) return;
  requested_ = rc;
  pending_ = true;
  requestedAt_ = g_get_monotonic_time();
  gtk_window_move(Window(), rc.left, rc.top);
  gtk_window_resize(Window(), std::max(1, Width(rc)), std::max(1, Height(rc)));
  gtk_widget_queue_draw(window_);
}

void SGtkHostWindow::SetTitle(const SStringW& title) { gtk_window_set_title(Window(), Utf8(title).c_str()); }

void SGtkHostWindow::Invalidate(const RECT& rc) {
  // Host client coordinates equal widget coordinates here, because the GTK window has no child
  // widgets.
  gtk_widget_queue_draw_area(window_, rc.left, rc.top, Width(rc), Height(rc));
}

void SGtkHostWindow::SetCursor(const SStringW& name) {
  cursorName_ = gtkinput::CursorCssName(name);
  ApplyCursor();
}

// A resize-edge cursor takes precedence over the host's cursor; nothing happens before realize,
// and OnRealize calls this again.
void SGtkHostWindow::ApplyCursor() {
  GdkWindow* w = gtk_widget_get_window(window_);
  if (!w) return;
  static const char* const kEdgeCursors[] = {"nw-resize", "n-resize", "ne-resize", "w-resize",
                                             "e-resize",  "sw-resize", "s-resize", "se-resize"};
  // edge_ holds a GdkWindowEdge value from 0 (NORTH_WEST) to 7 (SOUTH_EAST), in the same order as
  // the table.
  const char* name = edge_ >= 0 ? kEdgeCursors[edge_] : cursorName_.c_str();
  GdkCursor* cursor = gdk_cursor_new_from_name(gtk_widget_get_display(window_), name);
  gdk_window_set_cursor(w, cursor);
  if (cursor) g_object_unref(cursor);
}

void SGtkHostWindow::Capture(bool captured) {
  // The pointer's events come here wherever it is (also outside the program's windows) while
  // the host holds the capture; a window not yet on the screen takes the grab once it is.
  wantGrab_ = captured;
  GdkWindow* w = gtk_widget_get_window(window_);
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window_));
  // A grab needs a mapped GdkWindow; until then only wantGrab_ is set, and OnMapped takes the
  // grab. The grab uses owner events, so events over our own windows still go to those windows.
  if (captured && !grabbed_ && w && gtk_widget_get_mapped(window_)) {
    grabbed_ = gdk_seat_grab(seat, w, GDK_SEAT_CAPABILITY_ALL_POINTING, TRUE, nullptr, nullptr, nullptr,
                             nullptr) == GDK_GRAB_SUCCESS;
  } else if (!captured && grabbed_) {
    gdk_seat_ungrab(seat);
    grabbed_ = false;
  }
}

// Takes a capture that was asked for before the window was on screen, or that Show dropped when
// hiding.
gboolean SGtkHostWindow::OnMapped(GtkWidget*, GdkEvent*, gpointer p) {
  auto* self = static_cast<SGtkHostWindow*>(p);
  if (self->wantGrab_ && !self->grabbed_) self->Capture(true);
  return FALSE;
}

// Calls made while syncing_ is set come from OnWindowState reporting the window manager's change,
// so they are not sent back.
void SGtkHostWindow::SetSizeKind(UINT kind) {
  if (syncing_ || kind == sizeKind_) return;
  const UINT old = sizeKind_;
  sizeKind_ = kind;
  GdkScreen* screen = gtk_widget_get_screen(window_);
  // Only top-level windows on a screen whose window manager supports the maximised state are
  // maximised by it; everything else falls back to filling the work area by hand.
  const bool wmMaximises =
      gtk_window_get_window_type(Window()) == GTK_WINDOW_TOPLEVEL &&
      gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_WM_STATE_MAXIMIZED_VERT"));
  // Leaving the minimised state always deiconifies first, so a change from minimised to maximised
  // does both.
  if (old == SIZE_MINIMIZED) gtk_window_deiconify(Window());
  if (kind == SIZE_MINIMIZED) {
    gtk_window_iconify(Window());
  } else if (kind == SIZE_MAXIMIZED) {
    if (wmMaximises) {
      gtk_window_maximize(Window());
    } else {
      // No window manager to do it: fill the work area ourselves and remember where we were.
      restoreRect_ = CoreRect();
      selfMaximized_ = true;
      const RECT area = backend_->GetWorkArea(CoreRect());
      ::SetWindowPos(hwnd_, nullptr, area.left, area.top, Width(area), Height(area), SWP_NOZORDER | SWP_NOACTIVATE);
    }
  } else if (old == SIZE_MAXIMIZED) {
    // A window maximised by hand is restored by hand; one the window manager maximised is
    // unmaximised by the window manager.
    if (selfMaximized_) {
      selfMaximized_ = false;
      const RECT rc = restoreRect_;
      ::SetWindowPos(hwnd_, nullptr, rc.left, rc.top, Width(rc), Height(rc), SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
      gtk_window_unmaximize(Window());
    }
  }
}

// Hidden windows and popups are never presented, since popups do not take the focus.
void SGtkHostWindow::Activate() {
  if (syncing_ || !gtk_widget_get_visible(window_)) return;
  if (gtk_window_get_window_type(Window()) == GTK_WINDOW_POPUP) return;
  gtk_window_present(Window());
}

// HWND_TOPMOST and HWND_NOTOPMOST switch keep-above; HWND_TOP and HWND_BOTTOM raise or lower a
// realized window; any other insertAfter changes nothing.
void SGtkHostWindow::SetZOrder(HWND insertAfter) {
  if (insertAfter == HWND_TOPMOST) {
    gtk_window_set_keep_above(Window(), TRUE);
  } else if (insertAfter == HWND_NOTOPMOST) {
    gtk_window_set_keep_above(Window(), FALSE);
  } else if (GdkWindow* w = gtk_widget_get_window(window_)) {
    if (insertAfter == HWND_BOTTOM) gdk_window_lower(w);
    else if (insertAfter == HWND_TOP) gdk_window_raise(w);
  }
}

// ---- Painting and geometry from the window system

gboolean SGtkHostWindow::OnDraw(GtkWidget*, cairo_t* cr, gpointer p) {
  // A destroyed core window is not rendered; TRUE still stops GTK's default drawing.
  auto* self = static_cast<SGtkHostWindow*>(p);
  if (!::IsWindow(self->hwnd_)) return TRUE;
  // The host renders its content on demand, and its Cairo surface is then copied whole at the
  // window's origin.
  SRenderTarget& rt = self->host_->Render();
  cairo_save(cr);
  if (self->rgba_) {
    // SOURCE replaces pixels together with their alpha, so transparent parts stay transparent
    // instead of being blended over the last frame.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  } else if (self->host_->IsTranslucent()) {
    // No alpha on this screen: what would show through is the default background.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
  }
  cairo_set_source_surface(cr, rt.Surface(), 0, 0);
  const BYTE alpha = self->host_->GetLayerAlpha();
  // Layer alpha applies only on an RGBA visual, e.g. alpha 128 paints at 128 / 255 ≈ 0.502;
  // without one the surface is painted opaque.
  if (alpha < 255 && self->rgba_) cairo_paint_with_alpha(cr, alpha / 255.0);
  else cairo_paint(cr);
  cairo_restore(cr);
  // Counted after each paint, so GetPaintCount rises once per draw.
  self->backend_->CountPaint(self->hwnd_);
  return TRUE;
}

// Example: after Move asks for (100,100)-(500,400), a configure still showing the old place within
// 500 ms is ignored, and one matching the request clears pending_. A different rectangle after 500
// ms means the window manager refused, and the core then takes the real rectangle.
gboolean SGtkHostWindow::OnConfigure(GtkWidget*, GdkEventConfigure* e, gpointer p) {
  auto* self = static_cast<SGtkHostWindow*>(p);
  const RECT now{e->x, e->y, e->x + e->width, e->y + e->height};
  if (self->pending_) {
    if (SameRect(now, self->requested_)) {
      self->pending_ = false;
      return FALSE;
    }
    // An older position on its way to the one we asked for.
    if (g_get_monotonic_time() - self->requestedAt_ < kStaleMoveUs) return FALSE;
    self->pending_ = false;
  }
  const RECT core = self->CoreRect();
  // Nothing is synced when GTK already agrees with the core, or when the core window is gone.
  if (SameRect(now, core) || !::IsWindow(self->hwnd_)) return FALSE;
  // The window manager or the user moved or resized the window: the core follows.
  ++self->syncing_;
  ::SetWindowPos(self->hwnd_, nullptr, now.left, now.top, e->width, e->height, SWP_NOZORDER | SWP_NOACTIVATE);
  --self->syncing_;
  return FALSE;
}

// Reports minimising and maximising done through the window manager to the core; other state bits
// are ignored.
gboolean SGtkHostWindow::OnWindowState(GtkWidget*, GdkEventWindowState* e, gpointer p) {
  auto* self = static_cast<SGtkHostWindow*>(p);
  if (!(e->changed_mask & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_MAXIMIZED))) return FALSE;
  // Iconified takes precedence over maximised, so a maximised window that is minimised reports
  // SIZE_MINIMIZED.
  const UINT kind = (e->new_window_state & GDK_WINDOW_STATE_ICONIFIED)   ? SIZE_MINIMIZED
                    : (e->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) ? SIZE_MAXIMIZED
                                                                         : SIZE_RESTORED;
  // While maximising is done by hand, the window manager's reports are ignored, so they cannot
  // undo it.
  if (kind == self->sizeKind_ || self->selfMaximized_) return FALSE;
  self->sizeKind_ = kind;
  // Raised so that SetSizeKind and Activate, reached from ShowWindow, do not act on GTK again.
  ++self->syncing_;
  ::ShowWindow(self->hwnd_, kind == SIZE_MINIMIZED ? SW_SHOWMINNOACTIVE : kind == SIZE_MAXIMIZED ? SW_SHOWMAXIMIZED : SW_RESTORE);
  --self->syncing_;
  return FALSE;
}

// The close button posts SC_CLOSE only to enabled windows, and GTK never destroys the window
// itself.
gboolean SGtkHostWindow::OnDelete(GtkWidget*, GdkEvent*, gpointer p) {
  auto* self = static_cast<SGtkHostWindow*>(p);
  if (self->AcceptsInput()) self->Post(WM_SYSCOMMAND, SC_CLOSE, 0);
  return TRUE;  // the host decides whether it goes away
}

// The input method and the cursor both need the GdkWindow, which exists only from realize on.
void SGtkHostWindow::OnRealize(GtkWidget* widget, gpointer p) {
  auto* self = static_cast<SGtkHostWindow*>(p);
  gtk_im_context_set_client_window(self->im_, gtk_widget_get_window(widget));
  self->ApplyCursor();
}

// ---- Input

void SGtkHostWindow::Post(UINT msg, WPARAM wp, LPARAM lp) { ::PostMessageW(hwnd_, msg, wp, lp); }

// A disabled window, e.g. one under a modal dialog, gets no input messages.
bool SGtkHostWindow::AcceptsInput() const { return ::IsWindow(hwnd_) && ::IsWindowEnabled(hwnd_); }

POINT SGtkHostWindow::ToClient(double xRoot, double yRoot) const {
  // From the root position and the core's rectangle, so that a host that moves itself while
  // the pointer moves (a caption drag) sees consistent points.
  const RECT rc = CoreRect();
  // floor, not truncation: a root x of 99.5 with the core's left at 100 gives -1, not 0.
  return POINT{static_cast<LONG>(std::floor(xRoot)) - rc.left, static_cast<LONG>(std::floor(yRoot)) - rc.top};
}

// Brings the modal dialog that disabled this window to the front when the user clicks the disabled
// window.
void SGtkHostWindow::ActivateBlocker() {
  if (HWND blocker = backend_->FindEnabledOwnedWindow(hwnd_)) ::SetActiveWindow(blocker);
}

// Hand-made resizing applies only to thick-frame windows without a window-manager caption that are
// not maximised. The border is max(3, 4 * scale / 100): 4 pixels at 100 %, 6 at 150 %, 3 at 50 %.
// For example, (2,2) lies in the top and left bands and gives NORTH_WEST.
int SGtkHostWindow::ResizeEdgeAt(POINT pt) const {
  const DWORD style = static_cast<DWORD>(::GetWindowLongPtrW(hwnd_, GWL_STYLE));
  if (!(style & WS_THICKFRAME) || (style & WS_CAPTION) == WS_CAPTION || ::IsZoomed(hwnd_)) return -1;
  const RECT rc = CoreRect();
  const int border = std::max(3, 4 * host_->GetScale() / 100);
  const bool l = pt.x < border, r = pt.x >= Width(rc) - border, t = pt.y < border, b = pt.y >= Height(rc) - border;
  if (t) return l ? GDK_WINDOW_EDGE_NORTH_WEST : r ? GDK_WINDOW_EDGE_NORTH_EAST : GDK_WINDOW_EDGE_NORTH;
  if (b) return l ? GDK_WINDOW_EDGE_SOUTH_WEST : r ? GDK_WINDOW_EDGE_SOUTH_EAST : GDK_WINDOW_EDGE_SOUTH;
  if (l) return GDK_WINDOW_EDGE_WEST;
  if (r) return GDK_WINDOW_EDGE_EAST;
  return -1;
}

gboolean SGtkHostWindow::OnMotion(GtkWidget*, GdkEventMotion* e, gpointer p) {
  auto* self = static_cast<SGtkHostWindow*>(p);
  if (!self->AcceptsInput()) return TRUE;
  const POINT pt = self->ToClient(e->x_root, e->y_root);
  // While a button is held the edge is cleared, so the cursor does not switch during a drag inside
  // the window.
  const int edge = (e->state & (GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK)) ? -1 : self->ResizeEdgeAt(pt);
  if (edge != self->edge_) {
    self->edge_ = edge;
    self->ApplyCursor();
  }
  self->Post(WM_MOUSEMOVE, gtkinput::MouseKeyState(e->state), PointLParam(pt));
  // Asks GDK for the next motion event when motion hints are in use.
  gdk_event_request_motions(e);
  return TRUE;
}

gboolean SGtkHostWindow::OnButton(GtkWidget*, GdkEventButton* e, gpointer p) {
  auto* self = static_cast<SGtkHostWindow*>(p);
  // Double clicks are found here, Windows style (down, up, double-click, up).
  if (e->type == GDK_2BUTTON_PRESS || e->type == GDK_3BUTTON_PRESS) return TRUE;
  // Only left, middle and right buttons (1–3) map to messages; other button numbers are dropped.
  if (e->button < 1 || e->button > 3) return TRUE;
  if (!self->AcceptsInput()) {
    // A press on a disabled window brings its modal blocker forward instead.
    if (e->type == GDK_BUTTON_PRESS && ::IsWindow(self->hwnd_)) self->ActivateBlocker();
    return TRUE;
  }
  const POINT pt = self->ToClient(e->x_root, e->y_root);
  const bool press = e->type == GDK_BUTTON_PRESS;
  // The event's state holds the buttons down before it; the message's, those down after it.
  const guint mask = e->button == 1 ? GDK_BUTTON1_MASK : e->button == 2 ? GDK_BUTTON2_MASK : GDK_BUTTON3_MASK;
  // Example: a left press with no other button down adds BUTTON1 and gives MK_LBUTTON; its release
  // removes it and gives 0.
  const guint state = press ? (e->state | mask) : (e->state & ~mask);
  const WPARAM keys = gtkinput::MouseKeyState(state);
  static const UINT kDown[] = {WM_LBUTTONDOWN, WM_MBUTTONDOWN, WM_RBUTTONDOWN};
  static const UINT kUp[] = {WM_LBUTTONUP, WM_MBUTTONUP, WM_RBUTTONUP};
  static const UINT kDouble[] = {WM_LBUTTONDBLCLK, WM_MBUTTONDBLCLK, WM_RBUTTONDBLCLK};
  const int index = static_cast<int>(e->button) - 1;
  if (!press) {
    self->Post(kUp[index], keys, PointLParam(pt));
    return TRUE;
  }
  // A left press on a resize edge hands the resize to the window manager, and the host gets no
  // message for it.
  if (e->button == 1 && self->edge_ >= 0) {
    gtk_window_begin_resize_drag(self->Window(), static_cast<GdkWindowEdge>(self->edge_), 1,
                                 static_cast<gint>(e->x_root), static_cast<gint>(e->y_root), e->time);
    return TRUE;
  }
  // These defaults stay in use if GTK settings lack the values.
  gint doubleTime = 400, doubleDistance = 5;
  g_object_get(gtk_settings_get_default(), "gtk-double-click-time", &doubleTime, "gtk-double-click-distance",
               &doubleDistance, nullptr);
  // A double needs the same button, within the double-click time and distance of the last press,
  // and a last press that was not itself a double; so three quick clicks give down, double-click,
  // down.
  const bool isDouble = !self->lastWasDouble_ && e->button == self->lastButton_ &&
                        e->time - self->lastPressTime_ <= static_cast<guint32>(doubleTime) &&
                        std::fabs(e->x_root - self->lastPressX_) <= doubleDistance &&
                        std::fabs(e->y_root - self->lastPressY_) <= doubleDistance;
  self->lastButton_ = e->button;
  self->lastPressTime_ = e->time;
  self->lastPressX_ = e->x_root;
  self->lastPressY_ = e->y_root;
  self->lastWasDouble_ = isDouble;
  // A click activates the window, as on Windows.
  if (gtk_window_get_window_type(self->Window()) == GTK_WINDOW_TOPLEVEL && ::GetActiveWindow() != self->hwnd_)
    ::SetActiveWindow(self->hwnd_);
  // Each press is posted with the key state after it and the client point.
  self->Post(isDouble ? kDouble[index] : kDown[index], keys, PointLParam(pt));
  return TRUE;
}

// Discrete steps give ±WHEEL_DELTA (120). Smooth scrolling takes its larger axis; delta_y is
// negated because positive means down, so delta_y 0.5 gives -60 and delta_x 1.0 gives a horizontal
// +120.
gboolean SGtkHostWindow::OnScroll(GtkWidget*, GdkEventScroll* e, gpointer p) {
  auto* self = static_cast<SGtkHostWindow*>(p);
  if (!self->AcceptsInput()) return TRUE;
  int delta = 0;
  bool horizontal = false;
  switch (e->direction) {
    case GDK_SCROLL_UP: delta = WHEEL_DELTA; break;
    case GDK_SCROLL_DOWN: delta = -WHEEL_DELTA; break;
    case GDK_SCROLL_LEFT: delta = -WHEEL_DELTA, horizontal = true; break;
    case GDK_SCROLL_RIGHT: delta = WHEEL_DELTA, horizontal = true; break;
    case GDK_SCROLL_SMOOTH:
      horizontal = std::fabs(e->delta_x) > std::fabs(e->delta_y);
      delta = static_cast<int>(std::lround((horizontal ? e->delta_x : -e->delta_y) * WHEEL_DELTA));
      break;
  }
  // A smooth step that rounds to 0, e.g. delta_y 0.004 (0.48 after scaling), posts nothing.
  if (delta == 0) return TRUE;
  // Wheel messages carry screen points.
  const POINT screen{static_cast<LONG>(e->x_root), static_cast<LONG>(e->y_root)};
  // The low word holds the key state and the high word the signed delta, as WM_MOUSEWHEEL carries
  // them.
  const WPARAM wp = MAKEWPARAM(static_cast<WORD>(gtkinput::MouseKeyState(e->state)), static_cast<WORD>(static_cast<short>(delta)));
  self->Post(horizontal ? WM_MOUSEHWHEEL : WM_MOUSEWHEEL, wp, PointLParam(screen));
  return TRUE;
}

gboolean SGtkHostWindow::OnCrossing(GtkWidget*, GdkEventCrossing* e, gpointer p) {
  auto* self = static_cast<SGtkHostWindow*>(p);
  // Crossings into or out of child windows are not real entering or leaving; FALSE lets GTK handle
  // them as usual.
  if (e->detail == GDK_NOTIFY_INFERIOR || !::IsWindow(self->hwnd_)) return FALSE;
  const bool grabStarts = e->mode == GDK_CROSSING_GRAB || e->mode == GDK_CROSSING_GTK_GRAB;
  const bool grabEnds = e->mode == GDK_CROSSING_UNGRAB || e->mode == GDK_CROSSING_GTK_UNGRAB;
  if (e->type == GDK_LEAVE_NOTIFY) {
    // A grab that starts or ends is no move of the pointer: it has left only if it is outside.
    if (grabStarts) return FALSE;
    if (grabEnds) {
      const RECT rc = self->CoreRect();
      // When a grab ends with the pointer still inside the core rectangle, the pointer has not
      // left.
      if (e->x_root >= rc.left && e->x_root < rc.right && e->y_root >= rc.top && e->y_root < rc.bottom) return FALSE;
    }
    // Leaving is posted whether or not the window is enabled; entering is posted as a move only to
    // enabled windows.
    self->Post(WM_MOUSELEAVE, 0, 0);
  } else if (self->AcceptsInput()) {
    self->Post(WM_MOUSEMOVE, gtkinput::MouseKeyState(e->state), PointLParam(self->ToClient(e->x_root, e->y_root)));
  }
  return FALSE;
}

// Positions the input method from the focused control's rectangle, at least 1x1; with no focused
// control the previous position stands.
void SGtkHostWindow::UpdateImCursor() {
  // The input method's candidate window goes under the focused control.
  SWindow* focus = host_->GetFocus();
  if (!focus) return;
  const RECT rc = focus->GetWindowRect();
  GdkRectangle area{rc.left, rc.top, std::max(1, Width(rc)), std::max(1, Height(rc))};
  gtk_im_context_set_cursor_location(im_, &area);
}

// Posts key-down/up messages with a VK code, passes the key to the input method, and then posts
// WM_CHAR for text the method did not take.
gboolean SGtkHostWindow::OnKey(GtkWidget* widget, GdkEventKey* e, gpointer p) {
  auto* self = static_cast<SGtkHostWindow*>(p);
  if (!self->AcceptsInput()) return TRUE;
  const bool up = e->type == GDK_KEY_RELEASE;
  // The key's meaning without Shift (Shift+1 is still the key '1'); the number pad follows
  // Num Lock.
  guint keyval = e->keyval;
  guint base = 0;
  // The key is translated with only Num Lock as modifier, so VirtualKeyFromKeyval sees the
  // unshifted key; if translation fails, the event's own keyval is used.
  if (gdk_keymap_translate_keyboard_state(gdk_keymap_get_for_display(gtk_widget_get_display(widget)),
                                          e->hardware_keycode, static_cast<GdkModifierType>(e->state & GDK_MOD2_MASK),
                                          e->group, &base, nullptr, nullptr, nullptr))
    keyval = base;
  const UINT vk = gtkinput::VirtualKeyFromKeyval(keyval);
  const bool ctrl = e->state & GDK_CONTROL_MASK;
  // Pressing Alt itself counts as Alt, so it produces WM_SYSKEYDOWN.
  const bool alt = (e->state & GDK_MOD1_MASK) || vk == VK_MENU;
  // Alt without Ctrl, or F10, makes a system key; Ctrl+Alt combinations stay ordinary keys.
  const bool system = (alt && !ctrl) || vk == VK_F10;
  // Repeats are found by hardware keycode: a second press before the release sets the
  // previous-state bit in lParam.
  const bool wasDown = self->keysDown_.count(e->hardware_keycode) > 0;
  if (up) self->keysDown_.erase(e->hardware_keycode);
  else self->keysDown_.insert(e->hardware_keycode);
  if (vk) {
    const LPARAM lp = gtkinput::KeyLParam(e->hardware_keycode, gtkinput::IsExtendedKeyval(keyval), alt && !ctrl,
                                          up || wasDown, up);
    const UINT msg = up ? (system ? WM_SYSKEYUP : WM_KEYUP) : (system ? WM_SYSKEYDOWN : WM_KEYDOWN);
    self->Post(msg, vk, lp);
  }
  // System key presses reach neither the input method nor WM_CHAR.
  if (system && !up) return TRUE;
  self->UpdateImCursor();
  if (gtk_im_context_filter_keypress(self->im_, e)) return TRUE;  // its text comes as a commit
  if (up) return TRUE;
  // Ctrl combinations produce the control character that ControlCharForKey gives; other Ctrl keys
  // produce no WM_CHAR.
  if (const wchar_t ch = gtkinput::ControlCharForKey(vk, ctrl)) {
    self->Post(WM_CHAR, ch, gtkinput::KeyLParam(e->hardware_keycode, false, false, wasDown, false));
  } else if (!ctrl) {
    // Text uses the event's own keyval, with Shift applied; control characters below 0x20 and DEL
    // are not posted.
    if (const gunichar ch = gdk_keyval_to_unicode(e->keyval); ch >= 0x20 && ch != 0x7F)
      self->Post(WM_CHAR, ch, gtkinput::KeyLParam(e->hardware_keycode, false, false, wasDown, false));
  }
  return TRUE;
}

// Each wide character of the committed text is posted as a WM_CHAR with repeat count 1.
void SGtkHostWindow::OnCommit(GtkIMContext*, const gchar* text, gpointer p) {
  auto* self = static_cast<SGtkHostWindow*>(p);
  if (!self->AcceptsInput() || !text) return;
  for (const wchar_t ch : DecodeCodePage(CP_UTF8, text)) self->Post(WM_CHAR, ch, 1);
}

// Focus-in makes the core window active and focused; syncing_ stops Activate from presenting the
// window again in response.
gboolean SGtkHostWindow::OnFocus(GtkWidget*, GdkEventFocus* e, gpointer p) {
  auto* self = static_cast<SGtkHostWindow*>(p);
  if (!::IsWindow(self->hwnd_)) return FALSE;
  if (e->in) {
    gtk_im_context_focus_in(self->im_);
    ++self->syncing_;
    if (::GetActiveWindow() != self->hwnd_) ::SetActiveWindow(self->hwnd_);
    if (::GetFocus() != self->hwnd_) ::SetFocus(self->hwnd_);
    --self->syncing_;
  } else {
    gtk_im_context_focus_out(self->im_);
    // Releases missed while the focus was elsewhere would otherwise mark the next press of those
    // keys as a repeat.
    self->keysDown_.clear();
  }
  return FALSE;
}

// ---- Drops

void SGtkHostWindow::DragReset() {
  // Drops the data object and every drag flag; a pending leave idle is left to its owner.
  if (drag_.data) {
    drag_.data->Release();
    drag_.data = nullptr;
  }
  drag_.dataRequested = drag_.entered = drag_.dropPending = false;
  drag_.effect = DROPEFFECT_NONE;
}

// Widget coordinates plus the core's origin give the screen point, e.g. left 200 and x 15 give
// 215; the modifier state comes from the drag's device.
void SGtkHostWindow::DragUpdate(GdkDragContext* ctx, gint x, gint y) {
  const RECT rc = CoreRect();
  drag_.pt = POINTL{rc.left + x, rc.top + y};
  GdkModifierType mask{};
  if (GdkWindow* w = gtk_widget_get_window(window_))
    gdk_window_get_device_position(w, gdk_drag_context_get_device(ctx), nullptr, nullptr, &mask);
  drag_.keys = gtkinput::DragKeyState(mask);
}

// Prefers link, then copy, then move; a link the source does not offer becomes a copy, and an
// action it does not offer at all becomes its suggested action. An effect of DROPEFFECT_NONE
// refuses the drop with action 0.
void SGtkHostWindow::DragStatus(GdkDragContext* ctx, DWORD effect, guint time) {
  drag_.effect = effect;
  const GdkDragAction offered = gdk_drag_context_get_actions(ctx);
  GdkDragAction action{};
  if (effect & DROPEFFECT_LINK) action = (offered & GDK_ACTION_LINK) ? GDK_ACTION_LINK : GDK_ACTION_COPY;
  else if (effect & DROPEFFECT_COPY) action = GDK_ACTION_COPY;
  else if (effect & DROPEFFECT_MOVE) action = GDK_ACTION_MOVE;
  if (action && !(offered & action)) action = gdk_drag_context_get_suggested_action(ctx);
  gdk_drag_status(ctx, action, time);
}

namespace {
// Translates the actions the source offers into DROPEFFECT bits, which are passed to the target as
// the allowed effects.
DWORD AllowedEffects(GdkDragContext* ctx) {
  const GdkDragAction offered = gdk_drag_context_get_actions(ctx);
  DWORD effects = 0;
  if (offered & GDK_ACTION_COPY) effects |= DROPEFFECT_COPY;
  if (offered & GDK_ACTION_MOVE) effects |= DROPEFFECT_MOVE;
  if (offered & GDK_ACTION_LINK) effects |= DROPEFFECT_LINK;
  return effects;
}
}  // namespace

// A motion after a leave cancels the leave idle, since the pointer came back. Until the data has
// arrived and DragEnter has run, the drop is refused with action 0; after that, each motion asks
// DragOver.
gboolean SGtkHostWindow::OnDragMotion(GtkWidget* widget, GdkDragContext* ctx, gint x, gint y, guint time, gpointer p) {
  auto* self = static_cast<SGtkHostWindow*>(p);
  if (self->drag_.leaveSource) {
    g_source_remove(self->drag_.leaveSource);
    self->drag_.leaveSource = 0;
  }
  IDropTarget* target = ::GetRegisteredDropTarget(self->hwnd_);
  const GdkAtom format = gtk_drag_dest_find_target(widget, ctx, nullptr);
  // Without a registered target, an enabled window and a format both sides know, the drop is
  // refused.
  if (!target || !self->AcceptsInput() || format == GDK_NONE) {
    if (target) target->Release();
    gdk_drag_status(ctx, static_cast<GdkDragAction>(0), time);
    return TRUE;
  }
  self->DragUpdate(ctx, x, y);
  if (!self->drag_.entered) {
    // The target learns of the drag once the files are known.
    if (!self->drag_.dataRequested) {
      self->drag_.dataRequested = true;
      gtk_drag_get_data(widget, ctx, format, time);
    }
    gdk_drag_status(ctx, static_cast<GdkDragAction>(0), time);
  } else {
    DWORD effect = AllowedEffects(ctx);
    target->DragOver(self->drag_.keys, self->drag_.pt, &effect);
    self->DragStatus(ctx, effect, time);
  }
  target->Release();
  return TRUE;
}

// Turns the received data into the data object and calls DragEnter; data that arrives after a
// reset is ignored.
void SGtkHostWindow::OnDragDataReceived(GtkWidget*, GdkDragContext* ctx, gint x, gint y, GtkSelectionData* data,
                                        guint info, guint time, gpointer p) {
  auto* self = static_cast<SGtkHostWindow*>(p);
  if (!self->drag_.dataRequested) return;
  std::vector<std::wstring> paths;
  // info 0 is the text/uri-list entry of kDropTargets; text offers leave paths empty and get an
  // empty data object.
  if (info == 0) {
    if (gchar** uris = gtk_selection_data_get_uris(data)) {
      for (gchar** uri = uris; *uri; ++uri) {
        // Only local files have paths; other addresses are not files to open.
        if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
          paths.push_back(DecodeCodePage(CP_UTF8, path));
          g_free(path);
        }
      }
      g_strfreev(uris);
    }
  }
  if (self->drag_.data) self->drag_.data->Release();
  self->drag_.data = nullptr;
  if (!paths.empty()) CreateFileDropDataObject(paths, &self->drag_.data);
  else CreateEmptyDataObject(&self->drag_.data);
  // A drop that arrived before the data is finished right after DragEnter.
  self->DragEnterWithData(ctx, time);
  if (self->drag_.dropPending) self->DragFinishDrop(ctx, time);
}

// entered is set before DragEnter, and no status is sent while a drop is pending, because the drop
// is answered by gtk_drag_finish.
void SGtkHostWindow::DragEnterWithData(GdkDragContext* ctx, guint time) {
  IDropTarget* target = ::GetRegisteredDropTarget(hwnd_);
  if (!target) return;
  DWORD effect = AllowedEffects(ctx);
  drag_.entered = true;
  target->DragEnter(drag_.data, drag_.keys, drag_.pt, &effect);
  target->Release();
  if (!drag_.dropPending) DragStatus(ctx, effect, time);
  else drag_.effect = effect;
}

void SGtkHostWindow::OnDragLeave(GtkWidget*, GdkDragContext*, guint, gpointer p) {
  auto* self = static_cast<SGtkHostWindow*>(p);
  // GTK reports a leave before every drop: wait to see whether the drop follows.
  if (!self->drag_.leaveSource) self->drag_.leaveSource = g_idle_add(OnDragLeaveIdle, self);
}

// Runs only if no motion or drop removed it first; the target hears DragLeave only if it had heard
// DragEnter.
gboolean SGtkHostWindow::OnDragLeaveIdle(gpointer p) {
  auto* self = static_cast<SGtkHostWindow*>(p);
  self->drag_.leaveSource = 0;
  if (self->drag_.entered) {
    if (IDropTarget* target = ::GetRegisteredDropTarget(self->hwnd_)) {
      target->DragLeave();
      target->Release();
    }
  }
  self->DragReset();
  return G_SOURCE_REMOVE;
}

// Cancels the leave idle that GTK's leave before the drop started. An entered target receives the
// drop now; otherwise the data is requested, and OnDragDataReceived finishes the drop once it
// arrives.
gboolean SGtkHostWindow::OnDragDrop(GtkWidget* widget, GdkDragContext* ctx, gint x, gint y, guint time, gpointer p) {
  auto* self = static_cast<SGtkHostWindow*>(p);
  if (self->drag_.leaveSource) {
    g_source_remove(self->drag_.leaveSource);
    self->drag_.leaveSource = 0;
  }
  const GdkAtom format = gtk_drag_dest_find_target(widget, ctx, nullptr);
  IDropTarget* target = ::GetRegisteredDropTarget(self->hwnd_);
  const bool ok = target && self->AcceptsInput() && format != GDK_NONE;
  if (target) target->Release();
  if (!ok) {
    gtk_drag_finish(ctx, FALSE, FALSE, time);
    self->DragReset();
    return TRUE;
  }
  self->DragUpdate(ctx, x, y);
  self->drag_.dropPending = true;
  if (self->drag_.entered) {
    self->DragFinishDrop(ctx, time);
  } else if (!self->drag_.dataRequested) {
    self->drag_.dataRequested = true;
    gtk_drag_get_data(widget, ctx, format, time);
  }
  return TRUE;
}

void SGtkHostWindow::DragFinishDrop(GdkDragContext* ctx, guint time) {
  IDropTarget* target = ::GetRegisteredDropTarget(hwnd_);
  bool success = false;
  if (target) {
    DWORD effect = AllowedEffects(ctx);
    const HRESULT hr = target->Drop(drag_.data, drag_.keys, drag_.pt, &effect);
    target->Release();
    // The drop counts as done only for S_OK with an effect other than DROPEFFECT_NONE.
    success = hr == S_OK && effect != DROPEFFECT_NONE;
  }
  // The files stay where they are: a drop never asks the source to delete them.
  gtk_drag_finish(ctx, success, FALSE, time);
  // The drag is over either way, so the data and flags are cleared for the next one.
  DragReset();
}

}  // namespace SOUI
