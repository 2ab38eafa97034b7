/*
 * A registry of page factories keyed by module id, kept in a function-local static map. Ids
 * without a factory fall back to CreateModuleSkeleton.
 */
#include "app/module_pages.h"

#include <map>

#include "app/module_skeleton.h"

namespace {

std::map<int, ModulePageFactory>& Factories() {
  static std::map<int, ModulePageFactory> factories;
  return factories;
}

}  // namespace

void SetModulePageFactory(int moduleId, ModulePageFactory factory) {
  // An empty factory removes the entry.
  if (factory) Factories()[moduleId] = std::move(factory);
  else Factories().erase(moduleId);
}

IModulePart* CreateModulePage(int moduleId, SDlgMain* host, SOUI::SCtrlPart* part) {
  const auto it = Factories().find(moduleId);
  return it != Factories().end() ? it->second(host, part) : CreateModuleSkeleton(moduleId, host, part);
}
