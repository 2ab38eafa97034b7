/*
 * Implements a host's drop target as a reference-counted IDropTarget that forwards to one current
 * child target at a time. TargetAt maps each screen point into container coordinates for the
 * lookup. Switch moves the current target, and its reference, when the window under the point
 * changes. data_ holds the drag's data object from DragEnter until DragLeave or Drop ends the drag
 * through Reset, and Detach stops all later lookups.
 */
#include "platform/soui/sdrop_dispatcher.h"

#include "platform/soui/swnd_container_impl.h"
#include "platform/win32/window.h"

namespace SOUI {

SDropTargetDispatcher::SDropTargetDispatcher(SwndContainerImpl* container, HWND hostHwnd)
    : container_(container), hwnd_(hostHwnd) {}

SDropTargetDispatcher::~SDropTargetDispatcher() { Reset(); }

void SDropTargetDispatcher::Detach() {
  // The current target is told the drag left before the container is dropped, so it is not left
  // waiting for an end.
  if (current_) current_->DragLeave();
  Reset();
  container_ = nullptr;
}

void SDropTargetDispatcher::Reset() {
  SafeRelease(current_);
  SafeRelease(data_);
}

HRESULT SDropTargetDispatcher::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IDropTarget)) return E_NOINTERFACE;
  *object = static_cast<IDropTarget*>(this);
  AddRef();
  return S_OK;
}

// refs_ starts at 1, which is the creator's reference.
ULONG SDropTargetDispatcher::AddRef() { return ++refs_; }

ULONG SDropTargetDispatcher::Release() {
  const ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

IDropTarget* SDropTargetDispatcher::TargetAt(POINTL pt) {
  if (!container_) return nullptr;
  RECT rc{};
  ::GetWindowRect(hwnd_, &rc);
  // Subtracts the host's top-left corner, so screen (300,200) over a host at (100,50) looks up
  // (200,150). The targets still receive the screen point.
  return container_->DropTargetFromPoint(POINT{pt.x - rc.left, pt.y - rc.top});
}

HRESULT SDropTargetDispatcher::Switch(IDropTarget* target, DWORD keyState, POINTL pt, DWORD* effect) {
  if (current_) {
    // The old target may unregister itself while it leaves: hold it until then.
    IDropTarget* old = current_;
    current_ = nullptr;
    old->DragLeave();
    old->Release();
  }
  if (!target) {
    *effect = DROPEFFECT_NONE;
    return S_OK;
  }
  target->AddRef();
  current_ = target;
  // The new target gets the drag's data and the screen point, and its effect answer is passed back
  // to the source.
  return target->DragEnter(data_, keyState, pt, effect);
}

HRESULT SDropTargetDispatcher::DragEnter(IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect) {
  if (!effect) return E_INVALIDARG;
  // Drops anything left from an earlier drag that ended without DragLeave.
  Reset();
  if (data) data->AddRef();
  data_ = data;
  return Switch(TargetAt(pt), keyState, pt, effect);
}

HRESULT SDropTargetDispatcher::DragOver(DWORD keyState, POINTL pt, DWORD* effect) {
  if (!effect) return E_INVALIDARG;
  IDropTarget* target = TargetAt(pt);
  // When the window under the point changes, the old target gets DragLeave and the new one gets
  // DragEnter instead of DragOver.
  if (target != current_) return Switch(target, keyState, pt, effect);
  if (!current_) {
    *effect = DROPEFFECT_NONE;
    return S_OK;
  }
  IDropTarget* keep = current_;
  // The extra reference keeps the target alive through its own DragOver, even if current_ changes
  // during the call.
  keep->AddRef();
  const HRESULT hr = keep->DragOver(keyState, pt, effect);
  keep->Release();
  return hr;
}

HRESULT SDropTargetDispatcher::DragLeave() {
  if (current_) current_->DragLeave();
  Reset();
  return S_OK;
}

HRESULT SDropTargetDispatcher::Drop(IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect) {
  if (!effect) return E_INVALIDARG;
  // Drop may carry a different data object from DragEnter, so the references are swapped.
  if (data != data_) {
    if (data) data->AddRef();
    SafeRelease(data_);
    data_ = data;
  }
  IDropTarget* target = TargetAt(pt);
  HRESULT hr = S_OK;
  if (target != current_) {
    const DWORD allowed = *effect;
    hr = Switch(target, keyState, pt, effect);
    *effect = allowed;
  }
  if (!current_) {
    *effect = DROPEFFECT_NONE;
    Reset();
    return hr;
  }
  IDropTarget* keep = current_;
  // current_ is cleared before Drop, so calls made during the drop find no current target. keep
  // holds the reference until Drop returns.
  current_ = nullptr;
  hr = keep->Drop(data, keyState, pt, effect);
  keep->Release();
  Reset();
  return hr;
}

}  // namespace SOUI
