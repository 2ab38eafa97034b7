// The module of VNExtShell, the Explorer command handler.
#include "shellext/explorer_command_ext.h"
#include "shellext/shell_ext_module.h"

namespace {

// Handed to the shared module through ShellExtModuleInfo; CShellExtModule::CreateObject forwards
// each creation request here.
HRESULT CreateExplorerCommandExt(IUnknown* outer, REFIID riid, void** object) {
  return CreateComInstance<CExplorerCommandExt>(outer, riid, object);
}

}  // namespace

class CVNExtShellModule final : public CShellExtModule {
 public:
  // The info fields in order: class id, appId as the interface id's string, the type library with
  // its one interface, factory and registry updater.
  CVNExtShellModule()
      : CShellExtModule({CLSID_ExplorerCommandExt,
                         GuidToString(IID_IExplorerCommandExt),
                         {LIBID_VNExtShellLib, L"VNExtShellLib", 1, 0, 0x409,
                          {{IID_IExplorerCommandExt, L"IExplorerCommandExt"}}},
                         &CreateExplorerCommandExt,
                         &CExplorerCommandExt::UpdateRegistry}) {}
};

// The module's single global object; its construction registers the icon group on the module
// instance.
CVNExtShellModule _AtlModule;
