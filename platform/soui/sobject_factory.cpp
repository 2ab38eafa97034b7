/*
 * Keeps one factory clone per lower-cased tag and kind. Every lookup lower-cases the query the
 * same way, so "Button" and "button" find one entry. Creation and base-tag queries go through
 * GetFactory and answer null or an empty string when nothing is registered.
 */
#include "platform/soui/sobject_factory.h"

namespace SOUI {

static std::pair<SStringW, int> Key(const SStringW& tag, int type) { return {SStringW(tag).MakeLower(), type}; }

bool SObjectFactoryMgr::RegisterFactory(const SObjectFactory& factory, bool replace) {
  const SObjectInfo info = factory.GetTagInfo();
  // operator[] inserts an empty slot for a new key, so slot is null exactly when nothing was
  // registered there.
  auto& slot = factories_[Key(info.name, info.type)];
  if (slot && !replace) return false;
  slot.reset(factory.Clone());
  return true;
}

bool SObjectFactoryMgr::UnregisterFactory(const SStringW& tag, int type) { return factories_.erase(Key(tag, type)) > 0; }

const SObjectFactory* SObjectFactoryMgr::GetFactory(const SStringW& tag, int type) const {
  const auto it = factories_.find(Key(tag, type));
  return it == factories_.end() ? nullptr : it->second.get();
}

SObject* SObjectFactoryMgr::CreateObject(const SStringW& tag, int type) const {
  const SObjectFactory* f = GetFactory(tag, type);
  // An abstract factory also yields null here.
  return f ? f->NewControl() : nullptr;
}

SStringW SObjectFactoryMgr::GetBaseTagName(const SStringW& tag, int type) const {
  const SObjectFactory* f = GetFactory(tag, type);
  return f ? SStringW(f->GetBaseTagName()) : SStringW();
}

}  // namespace SOUI
