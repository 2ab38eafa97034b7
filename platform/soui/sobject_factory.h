// Object factories: the layout loader turns an element name into an object by asking the
// factory registered for that name (stored lower-cased, so the lookup ignores case).
#pragma once

#include <map>
#include <memory>
#include <utility>

#include "platform/soui/sobject.h"

namespace SOUI {

struct SObjectInfo {
  SStringW name;  // lower-cased tag
  int type = Undef;
};

class SObjectFactory {
 public:
  virtual ~SObjectFactory() = default;
  // A new object with one reference, owned by the caller.
  virtual SObject* NewControl() const = 0;
  virtual LPCWSTR GetBaseTagName() const = 0;
  virtual SObjectInfo GetTagInfo() const = 0;
  virtual SObjectFactory* Clone() const = 0;
};

template <class T>
class TplSObjectFactory : public SObjectFactory {
 public:
  SObject* NewControl() const override { return new T(); }
  LPCWSTR GetBaseTagName() const override { return T::BaseClass::GetClassName(); }
  SObjectInfo GetTagInfo() const override { return {SStringW(T::GetClassName()).MakeLower(), T::GetClassType()}; }
  SObjectFactory* Clone() const override { return new TplSObjectFactory<T>(); }
};

// The factory of an abstract class: it makes nothing, but keeps the class's tag in the chain of
// base tags (for default attributes and class tests of the classes derived from it).
template <class T>
class TplSAbstractFactory : public SObjectFactory {
 public:
  SObject* NewControl() const override { return nullptr; }
  LPCWSTR GetBaseTagName() const override { return T::BaseClass::GetClassName(); }
  SObjectInfo GetTagInfo() const override { return {SStringW(T::GetClassName()).MakeLower(), T::GetClassType()}; }
  SObjectFactory* Clone() const override { return new TplSAbstractFactory<T>(); }
};

class SObjectFactoryMgr {
 public:
  // Stores a clone of the factory under its lower-cased tag and kind. With replace off, an
  // existing factory of that tag and kind stays and the call returns false.
  bool RegisterFactory(const SObjectFactory& factory, bool replace = false);
  template <class T>
  bool Register(bool replace = false) {
    return RegisterFactory(TplSObjectFactory<T>(), replace);
  }
  bool UnregisterFactory(const SStringW& tag, int type);

  const SObjectFactory* GetFactory(const SStringW& tag, int type) const;
  // A new object for the tag, or null when no factory knows it.
  SObject* CreateObject(const SStringW& tag, int type) const;
  // The base tag of a registered tag ("" when unknown or at the top of the chain).
  SStringW GetBaseTagName(const SStringW& tag, int type) const;

 private:
  std::map<std::pair<SStringW, int>, std::unique_ptr<SObjectFactory>> factories_;
};

}  // namespace SOUI
