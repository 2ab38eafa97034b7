// One host's GTK window: mirrors the host's state, paints its surface, and turns the
// window's events into messages for the host (see sgtk_backend.h).
#pragma once

#include <gtk/gtk.h>

#include <set>
#include <string>

#include "platform/shell/drop_target.h"
#include "platform/soui/shostwnd.h"


namespace SOUI {

class SGtkBackend;

class SGtkHostWindow {
 public:
  SGtkHostWindow(SGtkBackend* backend, SHostWnd* host);
  ~SGtkHostWindow();
  SGtkHostWindow(const SGtkHostWindow&) = delete;
  SGtkHostWindow& operator=(const SGtkHostWindow&) = delete;

  SHostWnd* Host() const { return host_; }
  HWND Hwnd() const { return hwnd_; }
  GtkWindow* Window() const { return GTK_WINDOW(window_); }
  unsigned long XId() const;

  void Show(bool visible);
  void Move(const RECT& rc);
  void SetTitle(const SStringW& title);
  void Invalidate(const RECT& rc);
  void SetCursor(const SStringW& name);
  void Capture(bool captured);
  void Redraw() { gtk_widget_queue_draw(window_); }
  void SetSizeKind(UINT kind);
  void Activate();
  void SetZOrder(HWND insertAfter);

 private:
  static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer self);
  static gboolean OnConfigure(GtkWidget*, GdkEventConfigure* e, gpointer self);
  static gboolean OnWindowState(GtkWidget*, GdkEventWindowState* e, gpointer self);
  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean OnMotion(GtkWidget*, GdkEventMotion* e, gpointer self);
  static gboolean OnButton(GtkWidget*, GdkEventButton* e, gpointer self);
  static gboolean OnScroll(GtkWidget*, GdkEventScroll* e, gpointer self);
  static gboolean OnCrossing(GtkWidget*, GdkEventCrossing* e, gpointer self);
  static gboolean OnKey(GtkWidget*, GdkEventKey* e, gpointer self);
  static gboolean OnFocus(GtkWidget*, GdkEventFocus* e, gpointer self);
  static void OnRealize(GtkWidget*, gpointer self);
  static gboolean OnMapped(GtkWidget*, GdkEvent*, gpointer self);
  static void OnCommit(GtkIMContext*, const gchar* text, gpointer self);
  static gboolean OnDragMotion(GtkWidget*, GdkDragContext* ctx, gint x, gint y, guint time, gpointer self);
  static void OnDragLeave(GtkWidget*, GdkDragContext* ctx, guint time, gpointer self);
  static gboolean OnDragDrop(GtkWidget*, GdkDragContext* ctx, gint x, gint y, guint time, gpointer self);
  static void OnDragDataReceived(GtkWidget*, GdkDragContext* ctx, gint x, gint y, GtkSelectionData* data,
                                 guint info, guint time, gpointer self);
  static gboolean OnDragLeaveIdle(gpointer self);

  void Post(UINT msg, WPARAM wp, LPARAM lp);
  bool AcceptsInput() const;
  POINT ToClient(double xRoot, double yRoot) const;
  RECT CoreRect() const;
  // Brings the enabled window that disables this one (its modal dialog) to the front.
  void ActivateBlocker();
  // The border under a client point of a resizable host, as a GDK edge; -1: none.
  int ResizeEdgeAt(POINT pt) const;
  void ApplyCursor();
  void UpdateImCursor();

  // Drag and drop.
  void DragUpdate(GdkDragContext* ctx, gint x, gint y);
  void DragEnterWithData(GdkDragContext* ctx, guint time);
  void DragFinishDrop(GdkDragContext* ctx, guint time);
  void DragReset();
  void DragStatus(GdkDragContext* ctx, DWORD effect, guint time);

  SGtkBackend* backend_;
  SHostWnd* host_;
  HWND hwnd_;
  GtkWidget* window_ = nullptr;
  GtkIMContext* im_ = nullptr;
  bool rgba_ = false;

  // Geometry: a move we asked for that the server has not reported yet (reports of older
  // positions are then stale and ignored).
  RECT requested_{};
  bool pending_ = false;
  gint64 requestedAt_ = 0;
  int syncing_ = 0;  // > 0 while the core follows the window (nothing is echoed back)
  UINT sizeKind_ = SIZE_RESTORED;
  bool selfMaximized_ = false;
  RECT restoreRect_{};

  // Input.
  guint lastButton_ = 0;
  guint32 lastPressTime_ = 0;
  double lastPressX_ = 0, lastPressY_ = 0;
  bool lastWasDouble_ = false;
  std::set<guint16> keysDown_;
  std::string cursorName_ = "default";
  int edge_ = -1;
  bool grabbed_ = false;
  bool wantGrab_ = false;

  // A drag over the window.
  struct Drag {
    bool dataRequested = false;
    bool entered = false;
    bool dropPending = false;
    IDataObject* data = nullptr;
    POINTL pt{};
    DWORD keys = 0;
    DWORD effect = 0;
    guint leaveSource = 0;
  } drag_;
};

}  // namespace SOUI
