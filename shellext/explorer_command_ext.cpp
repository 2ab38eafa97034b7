/*
 * Supplies a root Explorer command whose sub-commands are the commands that fit the selected
 * files, and starts the program for the sub-command chosen. The root builds its sub-commands once,
 * from the selection passed to its first GetTitle, and holds one reference to each. GetFlags
 * reports sub-commands, and EnumSubCommands then hands out the root itself as the enumerator, so
 * every enumeration shares its cursor_. A sub-command reads the selection again when it is invoked
 * and passes it to LaunchMainProgram with true. ClassScript writes the class, the verb key under
 * AllFilesystemObjects and the shell-extension handler keys.
 */
#include "shellext/explorer_command_ext.h"

#include "shellext/extension_services.h"
#include "shellext/launcher.h"
#include "shellext/selection.h"
#include "shellext/shell_commands.h"
#include "shellext/shell_ext_module.h"

namespace {

constexpr wchar_t kVerbKey[] = L"QXPDFCompressExtShellOverSea";

HRESULT NotImplementedText(LPWSTR* text) {
  if (text) *text = nullptr;
  return E_NOTIMPL;
}

HRESULT NotImplementedName(GUID* name) {
  if (name) *name = GUID_NULL;
  return E_NOTIMPL;
}

}  // namespace

// --- Sub-command ---------------------------------------------------------------------------

HRESULT CExplorerCommandBase::CreateInstance(CExplorerCommandBase** object) {
  if (!object) return E_POINTER;
  *object = CComObjectRoot::CreateUnreferenced<CExplorerCommandBase>();
  return *object ? S_OK : E_OUTOFMEMORY;
}

void CExplorerCommandBase::Init(const std::wstring& title, const std::wstring& iconLocation,
                                int commandId) {
  title_ = title;
  iconLocation_ = iconLocation;
  commandId_ = commandId;
}

void* CExplorerCommandBase::GetInterface(REFIID riid) {
  return IsEqualIID(riid, IID_IExplorerCommand) ? static_cast<IExplorerCommand*>(this) : nullptr;
}

HRESULT CExplorerCommandBase::GetTitle(IShellItemArray*, LPWSTR* title) {
  return SHStrDupW(title_.c_str(), title);
}

HRESULT CExplorerCommandBase::GetIcon(IShellItemArray*, LPWSTR* icon) {
  return SHStrDupW(iconLocation_.c_str(), icon);
}

HRESULT CExplorerCommandBase::GetToolTip(IShellItemArray*, LPWSTR* tip) {
  return NotImplementedText(tip);
}

HRESULT CExplorerCommandBase::GetCanonicalName(GUID* name) { return NotImplementedName(name); }

HRESULT CExplorerCommandBase::GetState(IShellItemArray*, BOOL, EXPCMDSTATE* state) {
  if (!state) return E_POINTER;
  *state = ECS_ENABLED;
  return S_OK;
}

HRESULT CExplorerCommandBase::Invoke(IShellItemArray* items, IBindCtx*) {
  // The paths come from the items given at invoke time, not from the root's selection; with none,
  // the program is not started.
  paths_ = ReadSelectionPaths(items);
  if (paths_.empty()) return E_NOTIMPL;
  return LaunchMainProgram(commandId_, paths_, true);
}

HRESULT CExplorerCommandBase::GetFlags(EXPCMDFLAGS* flags) {
  if (!flags) return E_POINTER;
  *flags = ECF_DEFAULT;
  return S_OK;
}

HRESULT CExplorerCommandBase::EnumSubCommands(IEnumExplorerCommand** commands) {
  if (commands) *commands = nullptr;
  return E_NOTIMPL;
}

// --- Root command --------------------------------------------------------------------------

CExplorerCommandExt::CExplorerCommandExt() : iconCache_(GetExtensionInstance()) {}

CExplorerCommandExt::~CExplorerCommandExt() {
  // The held sub-command references are released before the cached bitmaps are deleted.
  ReleaseSubCommands();
  iconCache_.Clear();
}

HRESULT CExplorerCommandExt::FinalConstruct() {
  iconCache_.SetInstance(GetExtensionInstance());
  return S_OK;
}

void* CExplorerCommandExt::GetInterface(REFIID riid) {
  if (IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, IID_IExplorerCommandExt)) {
    return static_cast<IExplorerCommandExt*>(this);
  }
  if (IsEqualIID(riid, IID_IExplorerCommand)) return static_cast<IExplorerCommand*>(this);
  if (IsEqualIID(riid, IID_IEnumExplorerCommand)) return static_cast<IEnumExplorerCommand*>(this);
  return nullptr;
}

void CExplorerCommandExt::ReleaseSubCommands() {
  // This drops the one reference per entry taken in BuildSubCommands and puts the cursor back at
  // the start.
  for (IExplorerCommand* command : subCommands_) command->Release();
  subCommands_.clear();
  cursor_ = 0;
}

void CExplorerCommandExt::BuildSubCommands(IShellItemArray* items) {
  if (built_) return;
  // The flag is set before any work, so later calls return at once even when the first one found
  // no paths; the sub-commands keep matching the first selection for the life of the object.
  built_ = true;
  ReleaseSubCommands();
  paths_ = ReadSelectionPaths(items);
  if (paths_.empty()) return;
  std::vector<CShellMenuItem> menuItems;
  BuildMenuItems(iconCache_, paths_, true, menuItems);
  for (const auto& item : menuItems) {
    CExplorerCommandBase* command = nullptr;
    // A sub-command that cannot be created is skipped, so the list may be shorter than the menu
    // items.
    if (FAILED(CExplorerCommandBase::CreateInstance(&command))) continue;
    command->Init(item.title, item.iconLocation, item.commandId);
    WriteDebugLine(item.iconLocation);
    // This reference belongs to subCommands_ and is released in ReleaseSubCommands.
    command->AddRef();
    subCommands_.push_back(command);
  }
}

HRESULT CExplorerCommandExt::GetTitle(IShellItemArray* items, LPWSTR* title) {
  BuildSubCommands(items);
  // With no sub-commands, the title is set to null and E_NOTIMPL is returned, which keeps the root
  // out of the menu.
  if (subCommands_.empty()) return NotImplementedText(title);
  return SHStrDupW(GetProductTitle().c_str(), title);
}

HRESULT CExplorerCommandExt::GetIcon(IShellItemArray*, LPWSTR* icon) {
  return SHStrDupW(GetIconLocation().c_str(), icon);
}

HRESULT CExplorerCommandExt::GetToolTip(IShellItemArray*, LPWSTR* tip) {
  return NotImplementedText(tip);
}

HRESULT CExplorerCommandExt::GetCanonicalName(GUID* name) { return NotImplementedName(name); }

HRESULT CExplorerCommandExt::GetState(IShellItemArray*, BOOL, EXPCMDSTATE* state) {
  if (!state) return E_POINTER;
  *state = ECS_ENABLED;
  return S_OK;
}

HRESULT CExplorerCommandExt::Invoke(IShellItemArray*, IBindCtx*) { return E_NOTIMPL; }

HRESULT CExplorerCommandExt::GetFlags(EXPCMDFLAGS* flags) {
  if (!flags) return E_POINTER;
  *flags = ECF_HASSUBCOMMANDS;
  return S_OK;
}

HRESULT CExplorerCommandExt::EnumSubCommands(IEnumExplorerCommand** commands) {
  if (!commands) return E_POINTER;
  *commands = nullptr;
  if (subCommands_.empty()) return E_NOTIMPL;
  // The cursor is reset so that each enumeration starts at the first sub-command; QueryInterface
  // adds the reference the caller receives.
  cursor_ = 0;
  return QueryInterface(IID_IEnumExplorerCommand, reinterpret_cast<void**>(commands));
}

HRESULT CExplorerCommandExt::Next(ULONG count, IExplorerCommand** commands, ULONG* fetched) {
  ULONG handed = 0;
  // Each command handed out gets its own AddRef. With three sub-commands, Next(2) gives two and
  // S_OK, and the following Next(2) gives one, sets fetched to 1 and returns S_FALSE.
  while (handed < count && cursor_ < subCommands_.size()) {
    IExplorerCommand* command = subCommands_[cursor_++];
    // With a null array, the cursor still moves forward and the count still grows.
    if (commands) {
      command->AddRef();
      commands[handed] = command;
    }
    ++handed;
  }
  if (fetched) *fetched = handed;
  return handed == count ? S_OK : S_FALSE;
}

HRESULT CExplorerCommandExt::Skip(ULONG) { return E_NOTIMPL; }

HRESULT CExplorerCommandExt::Reset() {
  cursor_ = 0;
  return S_OK;
}

HRESULT CExplorerCommandExt::Clone(IEnumExplorerCommand** copy) {
  if (copy) *copy = nullptr;
  return E_NOTIMPL;
}

// --- Registration --------------------------------------------------------------------------

RegScript CExplorerCommandExt::ClassScript() {
  using M = RegKeyMode;
  // The verb key under AllFilesystemObjects\shell gets an ExplorerCommandHandler value holding the
  // class id as a string; ContextMenuHandlerKeys then adds handler keys under "shellex" named by
  // the same verb.
  std::vector<RegScriptKey> keys = {
      ClassRegistrationKey(CLSID_ExplorerCommandExt,
                           L"QXPDFCompressExtShellOverSea ExplorerShell Ext Class", LIBID_VNExtShellLib),
      RegKey(M::kNoRemove, L"AllFilesystemObjects", std::nullopt,
             {RegKey(M::kNoRemove, L"shell", std::nullopt,
                     {RegKey(M::kNormal, kVerbKey, std::nullopt,
                             {RegKey(M::kForceRemove, L"ExplorerCommandHandler",
                                     GuidToString(CLSID_ExplorerCommandExt))})})})};
  for (auto& key : ContextMenuHandlerKeys(L"shellex", kVerbKey, CLSID_ExplorerCommandExt)) {
    keys.push_back(std::move(key));
  }
  return {RegScriptRoot{HKEY_CLASSES_ROOT, keys}};
}

HRESULT CExplorerCommandExt::UpdateRegistry(bool doRegister) {
  return UpdateCurrentModuleRegistry(ClassScript(), doRegister);
}
