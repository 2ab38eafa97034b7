/*
 * Ties a window's lifetime to this object, with the object itself as the window's procedure.
 */
#include "tests/support/proc_window.h"

#include "platform/win32/message.h"

namespace qxtest {

ProcWindow::ProcWindow(const wchar_t* className) {
  WindowCreateInfo info;
  info.className = className;
  info.proc = this;
  hwnd = CreateWindowW(info);
}

ProcWindow::~ProcWindow() {
  // Skips a window that is already gone, such as one the test destroyed itself.
  if (IsWindow(hwnd)) DestroyWindow(hwnd);
}

LRESULT ProcWindow::WindowProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProcW(h, msg, wp, lp); }

}  // namespace qxtest
