// The GTK 3 host backend: every host window is a real top-level GTK window on an X display.
//
// - The window mirrors the host's state kept by the window-message core (shown, rectangle,
//   title, z-order, minimised/maximised) and paints the host's rendered Cairo surface
//   (translucent hosts through an alpha visual when the screen has one).
// - Mouse, wheel, crossing, keyboard, input-method and focus events become the window
//   messages the hosts expect, posted to the host's queue (as input arrives on Windows), with
//   client points, MK_* key states, VK codes and WM_CHAR for text. Windows that are disabled
//   (a modal dialog runs over them) get no input.
// - Drops of files (text/uri-list) from any program become the calls of the drop target
//   registered for the host window, with screen points and a CF_HDROP data object.
// - The GLib main loop runs the UI thread's message queue: whenever our loops (the main loop
//   and every nested modal loop) have nothing to do they iterate the default main context
//   once, woken by posted and sent messages, by timers and by X events.
//
// Start-up: InitDisplay() on the UI thread before the first host; false means no display (the
// program then keeps the offscreen backend, and message boxes go to stderr). It also installs
// the GTK message box and the GTK file chooser.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/soui/shost_backend.h"

typedef struct _GtkWindow GtkWindow;

namespace SOUI {

class SGtkHostWindow;

class SGtkBackend : public IHostBackend {
 public:
  // Opens the display once per process (the X11 backend of GDK) and binds the calling thread's
  // message queue to the GLib main loop. Returns whether a display is available.
  static bool InitDisplay();
  static bool HasDisplay();
  // The screen's dots per inch (96 without a display) and the matching scale in percent.
  static int GetScreenDpi();
  static int GetScreenScalePercent();
  // The work area of the primary monitor (the screen less panels), in screen coordinates.
  static RECT GetWorkArea();

  // The backend the hosts use; at most one exists.
  SGtkBackend();
  ~SGtkBackend() override;
  static SGtkBackend* Instance();

  // The GTK window of a host window, or null.
  GtkWindow* GetGtkWindow(HWND hwnd) const;
  // The X window id of a host window (for outside tools such as xdotool); 0 when unmapped.
  unsigned long GetXWindowId(HWND hwnd) const;
  // How often a host window has been painted on the screen (tests wait for a new paint).
  unsigned GetPaintCount(HWND hwnd) const;
  void CountPaint(HWND hwnd) { ++paints_[hwnd]; }
  // A visible, enabled window owned by hwnd (the modal dialog that disables it), or null.
  HWND FindEnabledOwnedWindow(HWND hwnd) const;

  // Handles the pending X events and redraws without waiting, and waits until the X server
  // has processed every request so far.
  static void Flush();
  // Writes what the screen shows (the whole screen, or the part given in screen coordinates)
  // as a PNG file.
  static bool CaptureScreen(const std::string& pngPath, const RECT* area = nullptr);

  // IHostBackend
  void OnHostCreated(SHostWnd* host) override;
  void OnHostDestroyed(SHostWnd* host) override;
  void OnHostShow(SHostWnd* host, bool visible) override;
  void OnHostMoved(SHostWnd* host, const RECT& rc) override;
  void OnHostTitle(SHostWnd* host, const SStringW& title) override;
  void OnHostEnabled(SHostWnd* host, bool enabled) override;
  void OnHostInvalidate(SHostWnd* host, const RECT& rc) override;
  void OnHostCursor(SHostWnd* host, const SStringW& cursor) override;
  void OnHostCapture(SHostWnd* host, bool captured) override;
  void OnHostAlpha(SHostWnd* host, BYTE alpha) override;
  void OnHostSizeKind(SHostWnd* host, UINT sizeKind) override;
  void OnHostActivate(SHostWnd* host) override;
  void OnHostZOrder(SHostWnd* host, HWND insertAfter) override;
  // The work area of the monitor under the rectangle's centre.
  RECT GetWorkArea(const RECT& near) const override;
  // The desktop's clipboard (the CLIPBOARD selection).
  void SetClipboardText(const SStringW& text) override;
  SStringW GetClipboardText() const override;

 private:
  SGtkHostWindow* Find(SHostWnd* host) const;
  SGtkHostWindow* FindByHwnd(HWND hwnd) const;

  std::map<SHostWnd*, std::unique_ptr<SGtkHostWindow>> windows_;
  std::map<HWND, unsigned> paints_;
};

}  // namespace SOUI
