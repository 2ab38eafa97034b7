// The drop target of a host window: the backend sends it the drags over the host, and it
// hands each one to the drop target registered (ISwndContainer::RegisterDragDrop) for the
// window under the point, switching targets with DragLeave / DragEnter as the point moves
// between windows. Points stay in screen coordinates, as drop targets expect them.
#pragma once

#include <atomic>

#include "platform/shell/drop_target.h"

namespace SOUI {

class SwndContainerImpl;

class SDropTargetDispatcher final : public IDropTarget {
 public:
  // hostHwnd: whose window rectangle turns screen points into the container's points.
  SDropTargetDispatcher(SwndContainerImpl* container, HWND hostHwnd);
  SDropTargetDispatcher(const SDropTargetDispatcher&) = delete;
  SDropTargetDispatcher& operator=(const SDropTargetDispatcher&) = delete;

  // The host is going away: a drag still running ends with DragLeave, and later calls refuse.
  void Detach();

  HRESULT QueryInterface(REFIID riid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT DragEnter(IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect) override;
  HRESULT DragOver(DWORD keyState, POINTL pt, DWORD* effect) override;
  HRESULT DragLeave() override;
  HRESULT Drop(IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect) override;

 private:
  ~SDropTargetDispatcher();
  IDropTarget* TargetAt(POINTL pt);
  // Makes target the current one (leaving the old one, entering the new one); effect is the
  // new target's answer, or DROPEFFECT_NONE without a target.
  HRESULT Switch(IDropTarget* target, DWORD keyState, POINTL pt, DWORD* effect);
  void Reset();

  std::atomic<ULONG> refs_{1};
  SwndContainerImpl* container_;
  HWND hwnd_;
  IDropTarget* current_ = nullptr;  // with a reference
  IDataObject* data_ = nullptr;     // with a reference, while a drag runs
};

}  // namespace SOUI
