/*
 * Moves the host window while the left button is held on the caption, by adding each pointer step,
 * taken in screen coordinates, to the window's position. The drag starts on the press and stops on
 * the release, which also gives the capture back. A double click maximises or restores a host that
 * has a maximise box.
 */
#include "platform/soui/controls/scaption.h"

#include "platform/win32/message.h"
#include "platform/win32/window.h"

namespace SOUI {

POINT SCaption::ToScreen(POINT pt) const {
  RECT rc{};
  ::GetWindowRect(GetHostHwnd(), &rc);
  return POINT{rc.left + pt.x, rc.top + pt.y};
}

void SCaption::OnLButtonDown(UINT flags, POINT pt) {
  const HWND host = GetHostHwnd();
  // Without a host there is nothing to move, and a maximised host is not dragged.
  if (!host || ::IsZoomed(host)) return;
  dragging_ = true;
  // The pointer is kept in screen terms because the host moves under it: a client-relative point
  // would barely change as the window follows the pointer.
  last_ = ToScreen(pt);
  SetCapture();
}

void SCaption::OnMouseMove(UINT flags, POINT pt) {
  if (!dragging_) return;
  const POINT now = ToScreen(pt);
  // The host moves by the pointer's step: from (100,50) to (110,47) on screen moves it 10 right
  // and 3 up.
  RECT rc{};
  ::GetWindowRect(GetHostHwnd(), &rc);
  ::SetWindowPos(GetHostHwnd(), nullptr, rc.left + now.x - last_.x, rc.top + now.y - last_.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  last_ = now;
}

void SCaption::OnLButtonUp(UINT flags, POINT pt) {
  dragging_ = false;
  ReleaseCapture();
}

void SCaption::OnLButtonDblClk(UINT flags, POINT pt) {
  const HWND host = GetHostHwnd();
  // Only a host with a maximise box reacts; an already maximised host gets SC_RESTORE instead.
  if (!host || !(::GetWindowLongPtrW(host, GWL_STYLE) & WS_MAXIMIZEBOX)) return;
  ::SendMessageW(host, WM_SYSCOMMAND, ::IsZoomed(host) ? SC_RESTORE : SC_MAXIMIZE, 0);
}

}  // namespace SOUI
