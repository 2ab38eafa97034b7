// The toolkit's object model: reference-counted objects with a tag name, a class test that
// walks up the chain of base tags, and attributes set by name.
#pragma once

#include <atomic>
#include <cwchar>

#include <pugixml.hpp>

#include "platform/soui/sstring.h"
#include "platform/win32/types.h"

namespace SOUI {

// Kinds of objects a factory can make (the "kind" of a tag).
enum SObjectType {
  Undef = 0,
  Window = 1,
  Skin = 2,
  Layout = 3,
  Event = 4,
};

class SObject {
 public:
  SObject() = default;
  virtual ~SObject() = default;
  SObject(const SObject&) = delete;
  SObject& operator=(const SObject&) = delete;

  long AddRef() { return ++refs_; }
  long Release() {
    const long left = --refs_;
    if (left == 0) {
      // Nobody holds the object now. A reference it takes on itself while it is torn down (a
      // window keeping itself alive while it raises an event) must not free it a second time.
      refs_ = kFinalReleasing;
      OnFinalRelease();
    }
    return left;
  }
  long RefCount() const { return refs_; }

  static LPCWSTR GetClassName() { return L""; }
  static int GetClassType() { return Undef; }
  // The object's own tag name as layouts write it.
  virtual LPCWSTR GetTagName() const { return GetClassName(); }
  virtual int GetObjectType() const { return Undef; }
  // True for the object's own tag and every base tag up its chain, compared exactly.
  virtual BOOL MatchesTag(LPCWSTR tag) const { return FALSE; }

  // S_OK: applied (and the object repaints); S_FALSE: applied, nothing to redraw;
  // E_FAIL: not an attribute of this object, or a value it refuses; E_INVALIDARG: malformed.
  virtual HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL loading);
  // Applies the element's attributes in document order, then OnInitFinished.
  virtual BOOL InitFromXml(pugi::xml_node node);
  virtual void OnInitFinished(pugi::xml_node node) {}

 protected:
  virtual void OnFinalRelease() { delete this; }

 private:
  static constexpr long kFinalReleasing = 1L << 30;
  std::atomic<long> refs_{1};
};

// Declares a class's tag, kind and place in the tag chain; goes first in the class body.
#define SOUI_CLASS_NAME(Class, Base, tag, kind)                                           \
 public:                                                                                  \
  using BaseClass = Base;                                                                 \
  static LPCWSTR GetClassName() { return tag; }                                           \
  static int GetClassType() { return kind; }                                              \
  LPCWSTR GetTagName() const override { return tag; }                                     \
  int GetObjectType() const override { return kind; }                                     \
  BOOL MatchesTag(LPCWSTR name) const override {                                          \
    return (name && std::wcscmp(name, tag) == 0) || Base::MatchesTag(name);               \
  }                                                                                       \
                                                                                          \
 private:

// The checked cast of the toolkit: null unless the object answers to T's tag.
template <class T>
T* sobj_cast(SObject* obj) {
  return obj && obj->MatchesTag(T::GetClassName()) ? dynamic_cast<T*>(obj) : nullptr;
}
template <class T>
const T* sobj_cast(const SObject* obj) {
  return obj && obj->MatchesTag(T::GetClassName()) ? dynamic_cast<const T*>(obj) : nullptr;
}

// Holds one reference to an object.
template <class T>
class SAutoRefPtr {
 public:
  SAutoRefPtr() = default;
  SAutoRefPtr(T* p, bool addRef = true) : p_(p) {  // NOLINT: implicit like a raw pointer
    if (p_ && addRef) p_->AddRef();
  }
  SAutoRefPtr(const SAutoRefPtr& o) : SAutoRefPtr(o.p_) {}
  SAutoRefPtr(SAutoRefPtr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  ~SAutoRefPtr() {
    if (p_) p_->Release();
  }
  SAutoRefPtr& operator=(SAutoRefPtr o) {
    std::swap(p_, o.p_);
    return *this;
  }
  // Takes over a reference the caller already owns.
  void Attach(T* p) { *this = SAutoRefPtr(p, false); }
  T* Detach() {
    T* p = p_;
    p_ = nullptr;
    return p;
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  operator T*() const { return p_; }  // NOLINT

 private:
  T* p_ = nullptr;
};

}  // namespace SOUI
