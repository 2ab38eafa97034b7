// Reference counting, aggregation and module locking for the COM classes of an in-process
// server. A class derives from its interfaces and from CComObjectRoot, answers
// GetInterface for the identifiers it offers and puts QX_COM_IUNKNOWN in its body; it is
// created with CreateComInstance (which also handles an outer object) or, for objects that
// only the server itself hands out, with CComObjectRoot::CreateUnreferenced.
#pragma once

#include <atomic>
#include <new>

#include "platform/shell/com_base.h"

class CComObjectRoot {
 public:
  CComObjectRoot(const CComObjectRoot&) = delete;
  CComObjectRoot& operator=(const CComObjectRoot&) = delete;

  // IUnknown as every interface of the object sees it: the outer object's when the object
  // is aggregated, else the object's own.
  HRESULT OuterQueryInterface(REFIID riid, void** object);
  ULONG OuterAddRef();
  ULONG OuterRelease();

  // The object's own identity, which never delegates.
  IUnknown* GetInnerUnknown() { return &inner_; }
  bool IsAggregated() const { return outer_ != nullptr; }

  // Called once after construction, before the first interface is handed out.
  virtual HRESULT FinalConstruct() { return S_OK; }

  // A new object with no reference yet, or null when memory runs out.
  template <class T>
  static T* CreateUnreferenced() {
    return new (std::nothrow) T();
  }

 protected:
  // Every live object holds one lock on the module of the binary it belongs to.
  CComObjectRoot();
  virtual ~CComObjectRoot();

  // The interface offered for riid, without adding a reference; null when not offered.
  // IUnknown is answered by the root itself.
  virtual void* GetInterface(REFIID riid) = 0;

 private:
  class InnerUnknown final : public IUnknown {
   public:
    explicit InnerUnknown(CComObjectRoot* owner) : owner_(owner) {}
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

   private:
    CComObjectRoot* owner_;
  };

  template <class T>
  friend HRESULT CreateComInstance(IUnknown* outer, REFIID riid, void** object);

  InnerUnknown inner_{this};
  IUnknown* outer_ = nullptr;
  std::atomic<ULONG> refs_{0};
};

// Routes the IUnknown of all the class's interfaces through the root.
#define QX_COM_IUNKNOWN                                                                      \
  HRESULT QueryInterface(REFIID riid, void** object) override {                              \
    return OuterQueryInterface(riid, object);                                                \
  }                                                                                          \
  ULONG AddRef() override { return OuterAddRef(); }                                          \
  ULONG Release() override { return OuterRelease(); }

// Creates a T and hands out its riid. With an outer object only IUnknown may be asked for,
// and the inner (non-delegating) unknown is what comes back.
template <class T>
HRESULT CreateComInstance(IUnknown* outer, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (outer && !IsEqualIID(riid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
  T* created = new (std::nothrow) T();
  if (!created) return E_OUTOFMEMORY;
  CComObjectRoot* root = created;
  root->outer_ = outer;
  root->inner_.AddRef();  // keeps the object alive through FinalConstruct
  HRESULT hr = root->FinalConstruct();
  if (SUCCEEDED(hr)) hr = root->inner_.QueryInterface(riid, object);
  root->inner_.Release();  // the object goes away here when nothing was handed out
  return hr;
}

// IDispatch of a dual interface that declares no members of its own: there is no type
// information to give and no name to find.
template <class DualInterface>
class CEmptyDispatchImpl : public DualInterface {
 public:
  HRESULT GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return DISP_E_BADINDEX;
  }
  HRESULT GetIDsOfNames(REFIID, LPWSTR*, UINT, LCID, DISPID*) override {
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
};
