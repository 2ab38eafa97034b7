/*
 * Fakes the screen device context: one fixed handle whose only reported capability is the shared
 * pixel density.
 */
#include "platform/win32/screen_dc.h"

#include <atomic>

namespace {
std::atomic<int> g_dpi{96};
// One pseudo context stands for the screen.
HDC ScreenDc() { return reinterpret_cast<HDC>(static_cast<UINT_PTR>(0x5C12EE4)); }
}  // namespace

HDC GetDC(HWND) { return ScreenDc(); }

int ReleaseDC(HWND, HDC dc) { return dc == ScreenDc() ? 1 : 0; }

int GetDeviceCaps(HDC dc, int index) {
  if (dc != ScreenDc()) return 0;
  return index == LOGPIXELSX || index == LOGPIXELSY ? g_dpi.load() : 0;
}

// A zero or negative density resets it to 96.
void SetScreenDpi(int dpi) { g_dpi = dpi > 0 ? dpi : 96; }
