// The common part of a window container: routes the host's mouse and keyboard messages to the
// windows of a tree and keeps track of capture, focus, hover and accelerators.
//
// Mouse messages go to the window that holds the capture, else to the window under the
// pointer; a disabled window swallows them. When the window under the pointer changes, the old
// one gets WM_MOUSELEAVE and the new one WM_MOUSEHOVER (while a window holds the capture, only
// it is hovered, and only while the pointer is inside it). The wheel goes to the hovered window
// and up its parents until one takes it. Keys go first to the focused window when it asks for
// them (GetDialogCode), then to the accelerators, then to the focused window. Tab and Shift+Tab
// that the focused window does not want move the focus to the next or previous focusable
// window. IME text (WM_IME_CHAR, one message per character of the committed text) goes to the
// focused window.
#pragma once

#include <map>
#include <vector>

#include "platform/soui/swindow.h"
#include "platform/soui/swnd_container.h"

namespace SOUI {

// The modifier keys (kAccelCtrl, kAccelShift, kAccelAlt) held now on this thread, as the key
// messages routed through the containers tell them.
UINT GetKeyModifiers();

class SwndContainerImpl : public ISwndContainer {
 public:
  SwndContainerImpl() = default;
  ~SwndContainerImpl() override;

  SWindow* GetCapture() const override { return capture_; }
  void SetCapture(SWindow* wnd) override;
  void ReleaseCapture(SWindow* wnd) override;
  SWindow* GetFocus() const override { return focus_; }
  void SetFocus(SWindow* wnd) override;
  SWindow* GetHover() const override { return hover_; }
  void RegisterAccel(SWindow* wnd, UINT vk, UINT modifiers) override;
  void UnregisterAccel(SWindow* wnd) override;
  void OnWindowDestroyed(SWindow* wnd) override;
  BOOL RegisterDragDrop(SWindow* wnd, IDropTarget* target) override;
  BOOL UnregisterDragDrop(SWindow* wnd) override;
  // The drop target for a point (client coordinates): that of the window under it or of its
  // nearest registered parent; null when none. No reference is added.
  IDropTarget* DropTargetFromPoint(POINT pt);

 protected:
  void SetRootWindow(SWindow* root) { root_ = root; }
  // Routes a mouse message (WM_MOUSEFIRST..WM_MOUSELAST, points in client coordinates).
  // Returns whether a window took it.
  BOOL DispatchMouse(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);
  // The pointer left the container.
  void DispatchMouseLeave();
  // Routes WM_KEYDOWN/UP, WM_SYSKEYDOWN/UP, WM_CHAR. Returns whether anything took it.
  BOOL DispatchKey(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);
  // True when the focused window asks for this key itself.
  bool FocusWantsKey(UINT vk) const;
  // Clicks the window registered for the key with the modifiers held now.
  bool TryAccelerator(UINT vk);
  // Moves the focus to the next (or previous) visible, enabled, focusable window in tree order,
  // wrapping around. Returns whether the focus moved.
  bool MoveFocus(bool backward);

  // Hooks for the host: called before routing (lay out first), and when the window under
  // the pointer changes (tooltips, cursor).
  virtual void BeforeDispatch() {}
  virtual void OnHoverChanged(SWindow* hover, POINT pt) {}
  // The pointer moved inside the same hovered window (a list's rows may show other tips and
  // cursors under it).
  virtual void OnHoverMoved(SWindow* hover, POINT pt) {}
  // Native capture for the container while a window holds the capture.
  virtual void OnCaptureChanged(bool captured) {}

  SWindow* root_ = nullptr;

 private:
  void UpdateHover(SWindow* newHover, WPARAM wp, LPARAM lp);

  SWindow* capture_ = nullptr;
  SWindow* focus_ = nullptr;
  SWindow* hover_ = nullptr;
  struct Accel {
    SWindow* wnd;
    UINT vk;
    UINT modifiers;
  };
  std::vector<Accel> accels_;
  std::map<SWindow*, IDropTarget*> dropTargets_;  // each holds a reference
};

}  // namespace SOUI
