/*
 * Gives host backends a screen-sized work area and a clipboard kept in the process by default, and
 * gives the offscreen backend a work area that tests can set and that falls back to the screen.
 */
#include "platform/soui/shost_backend.h"

#include "platform/win32/window.h"

namespace SOUI {

RECT IHostBackend::GetWorkArea(const RECT&) const {
  return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

void IHostBackend::SetClipboardText(const SStringW& text) { clipboard_ = text; }

SStringW IHostBackend::GetClipboardText() const { return clipboard_; }

RECT SOffscreenBackend::GetWorkArea(const RECT& near) const {
  // A rectangle with no width or height, such as the zero default, counts as unset.
  if (workArea_.right > workArea_.left && workArea_.bottom > workArea_.top) return workArea_;
  return IHostBackend::GetWorkArea(near);
}

}  // namespace SOUI
