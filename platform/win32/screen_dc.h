// The screen's device context as far as the program asks it: its pixel density. A GUI backend
// sets the density it finds on the screen (96 until then, and without a display).
#pragma once

#include "platform/win32/types.h"

// The screen's context for any window (the program only reads capabilities from it).
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC dc);
// LOGPIXELSX / LOGPIXELSY: dots per inch; 0 for anything else.
int GetDeviceCaps(HDC dc, int index);

void SetScreenDpi(int dpi);
