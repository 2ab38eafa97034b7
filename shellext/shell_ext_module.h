// What the two extension modules share: one registered class, an empty module script, the
// class script of the class, a type library that describes the class's dual interface, the
// APPID replacement and the icon group registered when the module loads.
#pragma once

#include <string>
#include <vector>

#include "platform/shell/com_module.h"

struct ShellExtModuleInfo {
  CLSID clsid;
  std::wstring appId;
  TypeLibraryInfo typeLibrary;
  HRESULT (*createObject)(IUnknown* outer, REFIID riid, void** object);
  HRESULT (*updateRegistry)(bool doRegister);
};

// The class key both extensions register: CLSID\{clsid} with its description, its server
// (the module, apartment-threaded), its type library and version.
RegScriptKey ClassRegistrationKey(const CLSID& clsid, const std::wstring& description,
                                  const GUID& libid);
// A context-menu handler entry below each of the four file-system types ("*", Directory,
// Folder, Drive), with the given spelling of the "shellex" key.
std::vector<RegScriptKey> ContextMenuHandlerKeys(const std::wstring& shellex,
                                                 const std::wstring& handler, const CLSID& clsid);

class CShellExtModule : public CComDllModule {
 public:
  explicit CShellExtModule(ShellExtModuleInfo info);

 protected:
  const CLSID& GetObjectClsid() const override { return info_.clsid; }
  HRESULT CreateObject(IUnknown* outer, REFIID riid, void** object) override;
  HRESULT UpdateClassRegistry(bool doRegister) override;
  RegScript GetModuleScript() const override;
  const TypeLibraryInfo& GetTypeLibrary() const override { return info_.typeLibrary; }
  void AddCommonRGSReplacements(CRegistrar& registrar) const override;

 private:
  ShellExtModuleInfo info_;
};
