/*
 * Builds the registry script pieces both extension modules share and adapts CComDllModule to a
 * per-extension ShellExtModuleInfo. Object creation and class registration are forwarded to the
 * function pointers in that info, while the class key and context-menu handler entries are
 * assembled here as RegScriptKey trees. Constructing a module registers the painted icon group on
 * its instance, so the resource is in place from then on.
 */
#include "shellext/shell_ext_module.h"

#include "shellext/shell_icon.h"

RegScriptKey ClassRegistrationKey(const CLSID& clsid, const std::wstring& description,
                                  const GUID& libid) {
  using M = RegKeyMode;
  // The shared CLSID key is kNoRemove while the class's own key is kForceRemove, so only the
  // class's subtree is marked for removal.
  return RegKey(M::kNoRemove, L"CLSID", std::nullopt,
                {RegKey(M::kForceRemove, GuidToString(clsid), description,
                        {RegKey(M::kForceRemove, L"Programmable"),
                         RegKey(M::kNormal, L"InprocServer32", L"%MODULE%", {},
                                {RegScriptValue{L"ThreadingModel", L"Apartment"}}),
                         RegKey(M::kNormal, L"TypeLib", GuidToString(libid)),
                         RegKey(M::kNormal, L"Version", L"1.0")})});
}

std::vector<RegScriptKey> ContextMenuHandlerKeys(const std::wstring& shellex,
                                                 const std::wstring& handler, const CLSID& clsid) {
  using M = RegKeyMode;
  std::vector<RegScriptKey> keys;
  // Each file type gets its own copy of the same nested chain, in which only the handler key
  // itself is force-removed and the shared parent keys are kept.
  for (const wchar_t* type : {L"*", L"Directory", L"Folder", L"Drive"}) {
    keys.push_back(RegKey(
        M::kNoRemove, type, std::nullopt,
        {RegKey(M::kNoRemove, shellex, std::nullopt,
                {RegKey(M::kNoRemove, L"ContextMenuHandlers", std::nullopt,
                        {RegKey(M::kForceRemove, handler, GuidToString(clsid))})})}));
  }
  return keys;
}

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
  // Both modules fill appId with the string form of their interface id.
  registrar.AddReplacement(L"APPID", info_.appId);
}
