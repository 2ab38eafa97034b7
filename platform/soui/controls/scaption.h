// "caption": the draggable title band of a host. Pressing it and moving the mouse moves the
// host window; a double click maximises or restores a resizable host.
#pragma once

#include "platform/soui/swindow.h"

namespace SOUI {

class SCaption : public SWindow {
  SOUI_CLASS_NAME(SCaption, SWindow, L"caption", Window)
 protected:
  void OnLButtonDown(UINT flags, POINT pt) override;
  void OnLButtonUp(UINT flags, POINT pt) override;
  void OnLButtonDblClk(UINT flags, POINT pt) override;
  void OnMouseMove(UINT flags, POINT pt) override;

 private:
  // The pointer in screen coordinates, from a point in the host's client area.
  POINT ToScreen(POINT pt) const;
  bool dragging_ = false;
  POINT last_{};
};

}  // namespace SOUI
