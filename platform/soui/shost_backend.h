// The host backend: what turns host windows into something on a screen. The window-message
// core keeps every host's state (shown, position, enabled, title); the backend mirrors those
// changes on its real windows and presents the host's rendered surface. Input comes back as
// window messages sent to the host's handle.
//
// Two backends implement it: the offscreen one here (no display; hosts are image surfaces that
// tests render and save), and the GTK one, which gives every host a real top-level window.
#pragma once

#include "platform/soui/sstring.h"
#include "platform/win32/types.h"

namespace SOUI {

class SHostWnd;

class IHostBackend {
 public:
  virtual ~IHostBackend() = default;

  // The host's native window exists (its layout is loaded) / is going away.
  virtual void OnHostCreated(SHostWnd* host) = 0;
  virtual void OnHostDestroyed(SHostWnd* host) = 0;
  virtual void OnHostShow(SHostWnd* host, bool visible) = 0;
  // New screen rectangle of the host.
  virtual void OnHostMoved(SHostWnd* host, const RECT& rc) = 0;
  virtual void OnHostTitle(SHostWnd* host, const SStringW& title) = 0;
  virtual void OnHostEnabled(SHostWnd* host, bool enabled) = 0;
  // A part of the host (client coordinates) has to be drawn again: the backend calls
  // SHostWnd::Render when it presents.
  virtual void OnHostInvalidate(SHostWnd* host, const RECT& rc) = 0;
  virtual void OnHostCursor(SHostWnd* host, const SStringW& cursor) = 0;
  // Mouse capture of the host begins or ends.
  virtual void OnHostCapture(SHostWnd* host, bool captured) = 0;
  // Whole-window opacity of a translucent host.
  virtual void OnHostAlpha(SHostWnd* host, BYTE alpha) = 0;
  // The host was minimised, maximised or restored (SIZE_MINIMIZED, SIZE_MAXIMIZED,
  // SIZE_RESTORED); also called when it is resized in the same state.
  virtual void OnHostSizeKind(SHostWnd* host, UINT sizeKind) {}
  // The host became the active window (SetActiveWindow, SetForegroundWindow).
  virtual void OnHostActivate(SHostWnd* host) {}
  // The host moved in the z-order (insertAfter as SetWindowPos got it: HWND_TOP, HWND_TOPMOST,
  // HWND_NOTOPMOST, HWND_BOTTOM or a window).
  virtual void OnHostZOrder(SHostWnd* host, HWND insertAfter) {}

  // The work area (screen less panels and docks) of the monitor that holds most of a screen
  // rectangle; pop-ups (drop-down lists, menus) are placed inside it. By default the screen.
  virtual RECT GetWorkArea(const RECT& near) const;
  // The clipboard's text (edits cut, copy and paste through it). By default the text is kept
  // in the process.
  virtual void SetClipboardText(const SStringW& text);
  virtual SStringW GetClipboardText() const;

 private:
  SStringW clipboard_;
};

// No display: everything stays in the hosts' surfaces, rendered on demand.
class SOffscreenBackend : public IHostBackend {
 public:
  void OnHostCreated(SHostWnd*) override {}
  void OnHostDestroyed(SHostWnd*) override {}
  void OnHostShow(SHostWnd*, bool) override {}
  void OnHostMoved(SHostWnd*, const RECT&) override {}
  void OnHostTitle(SHostWnd*, const SStringW&) override {}
  void OnHostEnabled(SHostWnd*, bool) override {}
  void OnHostInvalidate(SHostWnd*, const RECT&) override {}
  void OnHostCursor(SHostWnd*, const SStringW&) override {}
  void OnHostCapture(SHostWnd*, bool) override {}
  void OnHostAlpha(SHostWnd*, BYTE) override {}

  // Tests set a work area smaller than the screen (an empty rectangle goes back to the screen).
  void SetWorkArea(const RECT& rc) { workArea_ = rc; }
  RECT GetWorkArea(const RECT& near) const override;

 private:
  RECT workArea_{};
};

}  // namespace SOUI
