/*
 * Converts points between a host's client coordinates and the screen by adding or subtracting the
 * host window rectangle's top-left corner, and takes the work area from the application's host
 * backend, using the whole screen when there is none.
 */
#include "platform/soui/sscreen.h"

#include "platform/soui/sapp.h"
#include "platform/soui/shost_backend.h"
#include "platform/soui/srect.h"
#include "platform/soui/swindow.h"
#include "platform/win32/window.h"

namespace SOUI {

BOOL ClientToScreen(HWND host, POINT* pt) {
  RECT rc{};
  if (!pt || !::GetWindowRect(host, &rc)) return FALSE;
  // A host at (100, 50) turns the client point (10, 10) into the screen point (110, 60).
  pt->x += rc.left;
  pt->y += rc.top;
  return TRUE;
}

BOOL ScreenToClient(HWND host, POINT* pt) {
  RECT rc{};
  if (!pt || !::GetWindowRect(host, &rc)) return FALSE;
  pt->x -= rc.left;
  pt->y -= rc.top;
  return TRUE;
}

RECT GetScreenRect(const SWindow* wnd) {
  RECT host{};
  // If the host rectangle cannot be read, the window's host-relative rectangle is returned
  // unchanged; a null window gives an empty rectangle.
  if (!wnd || !::GetWindowRect(wnd->GetHostHwnd(), &host)) return wnd ? wnd->GetWindowRect() : RECT{};
  return RectOffset(wnd->GetWindowRect(), host.left, host.top);
}

RECT GetWorkAreaOf(const RECT& screenRect) {
  SApplication* app = SApplication::getSingletonPtr();
  IHostBackend* backend = app ? app->GetHostBackend() : nullptr;
  if (backend) return backend->GetWorkArea(screenRect);
  // With no application or no backend, the work area is the whole primary screen from the system
  // metrics.
  return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

}  // namespace SOUI
