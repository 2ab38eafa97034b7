// What the two extension modules share: one registered class, an empty module script, the
// class script of the class, a type library that describes the class's dual interface, the
// APPID replacement and the icon group registered when the module loads.
#pragma once

#include <string>

#include "platform/shell/com_module.h"

struct ShellExtModuleInfo {
  CLSID clsid;
  std::wstring appId;
  TypeLibraryInfo typeLibrary;
  HRESULT (*createObject)(IUnknown* outer, REFIID riid, void** object);
  HRESULT (*updateRegistry)(bool doRegister);
};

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
