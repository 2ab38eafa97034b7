// Screen geometry for pop-ups: converting host client coordinates to the screen and back (a
// host's client area starts at its window rectangle's corner), and the work area pop-ups are
// kept in (the host backend's, the screen by default).
#pragma once

#include "platform/win32/types.h"

namespace SOUI {

class SWindow;

BOOL ClientToScreen(HWND host, POINT* pt);
BOOL ScreenToClient(HWND host, POINT* pt);
// A window's rectangle on the screen.
RECT GetScreenRect(const SWindow* wnd);
// The work area of the monitor that holds most of a screen rectangle.
RECT GetWorkAreaOf(const RECT& screenRect);

}  // namespace SOUI
