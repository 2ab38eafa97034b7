// What a window needs from the container it lives in (a host window, or a row panel of a
// list): mouse capture, keyboard focus, hover, repainting, timers, scale, the host's event
// hook and tooltips. SwndContainerImpl (swnd_container_impl.h) implements the common part.
#pragma once

#include "platform/soui/sevents.h"
#include "platform/win32/types.h"

struct IDropTarget;

namespace SOUI {

class SWindow;

class ISwndContainer {
 public:
  virtual ~ISwndContainer() = default;

  virtual HWND GetHostHwnd() const = 0;
  virtual int GetScale() const = 0;
  // The context in which the container's texts are translated.
  virtual SStringW GetTranslatorContext() const = 0;

  virtual SWindow* GetCapture() const = 0;
  virtual void SetCapture(SWindow* wnd) = 0;
  virtual void ReleaseCapture(SWindow* wnd) = 0;
  virtual SWindow* GetFocus() const = 0;
  virtual void SetFocus(SWindow* wnd) = 0;
  virtual SWindow* GetHover() const = 0;

  // A part of the container (its client coordinates) needs repainting.
  virtual void OnInvalidate(const RECT& rc) = 0;
  // Some window's size or position may have changed; lay out again before the next paint.
  virtual void OnRelayoutRequested() = 0;
  // An event that a window raised and that its own subscribers let bubble up.
  virtual BOOL OnFireEvent(EventArgs& evt) = 0;

  virtual bool SetWindowTimer(SWindow* wnd, UINT_PTR id, UINT elapseMs) = 0;
  virtual void KillWindowTimer(SWindow* wnd, UINT_PTR id) = 0;

  virtual void RegisterAccel(SWindow* wnd, UINT vk, UINT modifiers) = 0;
  virtual void UnregisterAccel(SWindow* wnd) = 0;

  // The pointer shape over the container ("arrow", "hand", "ibeam", ...).
  virtual void SetCursorName(const SStringW& cursor) = 0;

  // Drag and drop: drags over the window (and over windows below it without a target of
  // their own) go to the target; the container keeps a reference until the window is
  // unregistered or leaves. Containers without drop support refuse.
  virtual BOOL RegisterDragDrop(SWindow* wnd, IDropTarget* target) { return FALSE; }
  virtual BOOL UnregisterDragDrop(SWindow* wnd) { return FALSE; }

  // A window is leaving the tree: forget it wherever it is remembered.
  virtual void OnWindowDestroyed(SWindow* wnd) = 0;
};

}  // namespace SOUI
