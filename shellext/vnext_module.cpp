// The module of VNExt, the context-menu handler.
#include "shellext/context_menu_ext.h"
#include "shellext/shell_ext_module.h"

namespace {

// Handed to the shared module through ShellExtModuleInfo; CShellExtModule::CreateObject forwards
// each creation request here.
HRESULT CreateContextMenuExt(IUnknown* outer, REFIID riid, void** object) {
  return CreateComInstance<CContextMenuExt>(outer, riid, object);
}

}  // namespace

class CVNExtModule final : public CShellExtModule {
 public:
  // The info fields in order: class id, appId as the interface id's string, the type library with
  // its one interface, factory and registry updater.
  CVNExtModule()
      : CShellExtModule({CLSID_ContextMenuExt,
                         GuidToString(IID_IContextMenuExt),
                         {LIBID_VNExtLib, L"VNExtLib", 1, 0, 0x409,
                          {{IID_IContextMenuExt, L"IContextMenuExt"}}},
                         &CreateContextMenuExt,
                         &CContextMenuExt::UpdateRegistry}) {}
};

CVNExtModule _AtlModule;
