#include "shellext/shell_ext_module.h"

#include "shellext/shell_icon.h"

CShellExtModule::CShellExtModule(ShellExtModuleInfo info) : info_(std::move(info)) {
  RegisterShellIcon(GetModuleInstance());
}

HRESULT CShellExtModule::CreateObject(IUnknown* outer, REFIID riid, void** object) {
  return info_.createObject(outer, riid, object);
}

HRESULT CShellExtModule::UpdateClassRegistry(bool doRegister) {
  // The class declares no component categories, so its script is all there is.
  return info_.updateRegistry(doRegister);
}

RegScript CShellExtModule::GetModuleScript() const {
  // The module script writes nothing of its own.
  RegScriptRoot classes;
  classes.root = HKEY_CLASSES_ROOT;
  return RegScript{classes};
}

void CShellExtModule::AddCommonRGSReplacements(CRegistrar& registrar) const {
  registrar.AddReplacement(L"APPID", info_.appId);
}
