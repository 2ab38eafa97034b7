// A window of the message core whose procedure is the object itself, for tests that receive
// messages (an owner, a main window's part, a sink of results): made by the constructor under
// the given class name, destroyed by the destructor. A test window overrides WindowProc and
// passes what it leaves to DefWindowProcW. While the base constructs and destroys the window,
// its messages reach the default procedure only.
#pragma once

#include "platform/win32/window.h"

namespace qxtest {

class ProcWindow : public IWindowProc {
 public:
  explicit ProcWindow(const wchar_t* className);
  ~ProcWindow() override;
  ProcWindow(const ProcWindow&) = delete;
  ProcWindow& operator=(const ProcWindow&) = delete;

  LRESULT WindowProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) override;

  HWND hwnd = nullptr;
};

}  // namespace qxtest
