/*
 * Implements the COM drop target that forwards file drags to an IFileDropHandler. Reference
 * counting deletes the object at zero, and a subclass can widen interface lookup through
 * OnQueryInterface. Each drag callback records the cursor on the handler before forwarding. Drop
 * fetches the CF_HDROP list as global memory and locks it only for the handler's call.
 */
#include "app/file_drop_handler.h"

#include "ui/wnd_helpers.h"

HRESULT CDropTarget::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (IsEqualIID(riid, IID_IUnknown)) {
    *object = static_cast<IUnknown*>(this);
  } else {
    const HRESULT hr = OnQueryInterface(riid, object);
    // On a failed lookup *object stays null and no reference is taken.
    if (hr != S_OK) return hr;
  }
  // Every interface handed out carries its own reference.
  AddRef();
  return S_OK;
}

HRESULT CDropTarget::OnQueryInterface(REFIID riid, void** object) {
  if (!IsEqualIID(riid, IID_IDropTarget)) return E_NOINTERFACE;
  *object = static_cast<IDropTarget*>(this);
  return S_OK;
}

ULONG CDropTarget::AddRef() { return static_cast<ULONG>(++refs_); }

ULONG CDropTarget::Release() {
  // The decremented value is read once from the atomic, so only one caller sees zero and deletes.
  const LONG left = --refs_;
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

HRESULT CDropTarget::DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) {
  if (effect) *effect = DROPEFFECT_LINK;
  if (handler_) {
    handler_->lastDropPoint = point;
    handler_->OnDragEnter(data, keyState, point);
  }
  return S_OK;
}

HRESULT CDropTarget::DragOver(DWORD, POINTL, DWORD* effect) {
  if (effect) *effect = DROPEFFECT_LINK;
  return S_OK;
}

HRESULT CDropTarget::DragLeave() {
  if (handler_) handler_->OnDragLeave();
  return S_OK;
}

HRESULT CDropTarget::Drop(IDataObject* data, DWORD, POINTL point, DWORD* effect) {
  FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium;
  // Data without a file list, such as dragged text, still reaches the handler as a null drop, and
  // S_FALSE is returned.
  if (!data || data->GetData(&format, &medium) != S_OK) {
    if (handler_) {
      handler_->lastDropPoint = point;
      handler_->OnDropFiles(nullptr);
    }
    return S_FALSE;
  }
  auto drop = static_cast<HDROP>(GlobalLock(medium.hGlobal));
  if (!drop) {
    ReleaseStgMedium(&medium);
    return S_FALSE;
  }
  if (handler_) {
    handler_->lastDropPoint = point;
    handler_->OnDropFiles(drop);
  }
  GlobalUnlock(medium.hGlobal);
  ReleaseStgMedium(&medium);
  if (effect) *effect = DROPEFFECT_LINK;
  return S_OK;
}

void RegisterFileDropHandler(SOUI::SWindow* wnd, IFileDropHandler* handler) {
  if (!wnd) return;
  auto* target = new CDropTarget(handler);
  RegisterDropTargetTree(wnd, target);
  // Gives up the reference the constructor started with.
  target->Release();
}
