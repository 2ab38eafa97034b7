/*
 * Puts the commands that fit the selected files into a classic context menu and starts the program
 * for the one chosen. Initialize stores the selected paths, QueryContextMenu builds the items from
 * them and records which command each menu offset stands for, and InvokeCommand turns the chosen
 * offset back into that command. InvokeCommand therefore depends on a prior QueryContextMenu on
 * the same object.
 */
#include "shellext/context_menu_ext.h"

#include "platform/shell/menu.h"
#include "shellext/launcher.h"
#include "shellext/selection.h"
#include "shellext/shell_commands.h"
#include "shellext/shell_ext_module.h"

namespace {

constexpr wchar_t kHandlerKey[] = L"QXPDFCompressor";

}  // namespace

bool InsertShellMenuItem(HMENU menu, UINT position, const std::wstring& title, UINT id,
                         HBITMAP bitmap) {
  MENUITEMINFOW info;
  info.cbSize = sizeof(MENUITEMINFOW);
  info.fMask = MIIM_ID | MIIM_STRING | MIIM_FTYPE;
  if (bitmap) info.fMask |= MIIM_BITMAP;
  info.fType = MFT_STRING;
  info.wID = id;
  // The title is copied because dwTypeData takes a writable pointer; the copy only has to live
  // until InsertMenuItemW returns.
  std::wstring text = title;
  info.dwTypeData = text.data();
  info.hbmpItem = bitmap;
  return InsertMenuItemW(menu, position, TRUE, &info) != FALSE;
}

CContextMenuExt::CContextMenuExt() : iconCache_(GetExtensionInstance()) {}

CContextMenuExt::~CContextMenuExt() { iconCache_.Clear(); }

HRESULT CContextMenuExt::FinalConstruct() {
  // This sets the instance again, which stores it and records the module path whenever one is
  // found.
  iconCache_.SetInstance(GetExtensionInstance());
  return S_OK;
}

void* CContextMenuExt::GetInterface(REFIID riid) {
  if (IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, IID_IContextMenuExt)) {
    return static_cast<IContextMenuExt*>(this);
  }
  if (IsEqualIID(riid, IID_IShellExtInit)) return static_cast<IShellExtInit*>(this);
  if (IsEqualIID(riid, IID_IContextMenu)) return static_cast<IContextMenu*>(this);
  return nullptr;
}

HRESULT CContextMenuExt::Initialize(PCIDLIST_ABSOLUTE, IDataObject* data, HKEY) {
  // Clearing first means paths from an earlier Initialize never stay behind when the new read adds
  // none.
  paths_.clear();
  return ReadDropPaths(data, &paths_);
}

HRESULT CContextMenuExt::QueryContextMenu(HMENU menu, UINT, UINT firstId, UINT, UINT flags) {
  // With CMF_DEFAULTONLY nothing is added, and a code of 0 reports that no ids were used.
  if (flags & CMF_DEFAULTONLY) return MAKE_HRESULT(SEVERITY_SUCCESS, 0, 0);
  offsetToCommand_.clear();
  std::vector<CShellMenuItem> items;
  BuildMenuItems(iconCache_, paths_, false, items);
  // Item i goes to position i, at the top of the menu, with id firstId + i, and offset i maps to
  // its command; three items take ids firstId to firstId + 2.
  for (size_t i = 0; i < items.size(); ++i) {
    offsetToCommand_[static_cast<int>(i)] = items[i].commandId;
    InsertShellMenuItem(menu, static_cast<UINT>(i), items[i].title,
                        firstId + static_cast<UINT>(i), items[i].bitmap);
  }
  // The code part of the result is the number of ids taken, for example 3 for three items.
  return MAKE_HRESULT(SEVERITY_SUCCESS, 0, static_cast<unsigned>(items.size()));
}

HRESULT CContextMenuExt::InvokeCommand(CMINVOKECOMMANDINFO* info) {
  // Only numeric verbs are accepted; a verb given as a string is refused.
  if (!info || !IS_INTRESOURCE(info->lpVerb)) return E_INVALIDARG;
  if (offsetToCommand_.empty()) return E_INVALIDARG;
  // The low word is the offset from firstId: with firstId 100, a click on id 102 arrives as offset
  // 2.
  const auto offset = static_cast<int>(LOWORD(reinterpret_cast<UINT_PTR>(info->lpVerb)));
  const auto it = offsetToCommand_.find(offset);
  if (it == offsetToCommand_.end()) return E_INVALIDARG;
  return LaunchMainProgram(it->second, paths_, false);
}

HRESULT CContextMenuExt::GetCommandString(UINT_PTR, UINT, UINT*, LPSTR, UINT) {
  return E_NOTIMPL;
}

RegScript CContextMenuExt::ClassScript() {
  std::vector<RegScriptKey> keys = {ClassRegistrationKey(
      CLSID_ContextMenuExt, L"QXPDFCompressor ContextMenuExt Class", LIBID_VNExtLib)};
  // Besides the class key, ContextMenuHandlerKeys adds the handler keys under "ShellEx" named
  // kHandlerKey, all below HKEY_CLASSES_ROOT.
  for (auto& key : ContextMenuHandlerKeys(L"ShellEx", kHandlerKey, CLSID_ContextMenuExt)) {
    keys.push_back(std::move(key));
  }
  return {RegScriptRoot{HKEY_CLASSES_ROOT, keys}};
}

HRESULT CContextMenuExt::UpdateRegistry(bool doRegister) {
  return UpdateCurrentModuleRegistry(ClassScript(), doRegister);
}
