/*
 * Every object holds one module lock from its construction to its deletion. The Outer calls
 * forward to the outer object when the object is aggregated, and otherwise to the inner unknown,
 * whose count lives in the owner and deletes the owner at zero.
 */
#include "platform/shell/com_object.h"

#include "platform/shell/com_module.h"

CComObjectRoot::CComObjectRoot() {
  if (CComDllModule* module = CComDllModule::Current()) module->Lock();
}

CComObjectRoot::~CComObjectRoot() {
  if (CComDllModule* module = CComDllModule::Current()) module->Unlock();
}

HRESULT CComObjectRoot::OuterQueryInterface(REFIID riid, void** object) {
  if (outer_) return outer_->QueryInterface(riid, object);
  return inner_.QueryInterface(riid, object);
}

ULONG CComObjectRoot::OuterAddRef() {
  if (outer_) return outer_->AddRef();
  return inner_.AddRef();
}

ULONG CComObjectRoot::OuterRelease() {
  if (outer_) return outer_->Release();
  return inner_.Release();
}

// IUnknown always yields this inner object, even when aggregated, so the outer object keeps a
// non-delegating handle.
HRESULT CComObjectRoot::InnerUnknown::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (IsEqualIID(riid, IID_IUnknown)) {
    *object = static_cast<IUnknown*>(this);
    AddRef();
    return S_OK;
  }
  void* found = owner_->GetInterface(riid);
  if (!found) return E_NOINTERFACE;
  // Every offered interface starts with its IUnknown part; its AddRef goes to whoever
  // controls the object's lifetime (the outer object when aggregated).
  static_cast<IUnknown*>(found)->AddRef();
  *object = found;
  return S_OK;
}

ULONG CComObjectRoot::InnerUnknown::AddRef() { return ++owner_->refs_; }

ULONG CComObjectRoot::InnerUnknown::Release() {
  const ULONG left = --owner_->refs_;
  // The virtual destructor runs here, so the module lock taken at construction is given back.
  if (left == 0) delete owner_;
  return left;
}
