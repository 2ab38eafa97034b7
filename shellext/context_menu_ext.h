// The classic context-menu handler of VNExt: initialised with the selection as a file list,
// it puts the fitting commands at the top of the context menu, each with the extension's
// icon as a bitmap, and starts the program for the chosen one.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/shell/com_module.h"
#include "platform/shell/com_object.h"
#include "platform/shell/context_menu.h"
#include "platform/shell/registrar.h"
#include "shellext/icon_bitmap_cache.h"
#include "shellext/shellext_ids.h"

class CContextMenuExt final : public CEmptyDispatchImpl<IContextMenuExt>,
                              public IShellExtInit,
                              public IContextMenu,
                              public CComObjectRoot {
 public:
  QX_COM_IUNKNOWN

  CContextMenuExt();
  ~CContextMenuExt() override;
  HRESULT FinalConstruct() override;

  // Registers or removes the class (its keys below HKEY_CLASSES_ROOT).
  static HRESULT UpdateRegistry(bool doRegister);
  static RegScript ClassScript();

  // IShellExtInit
  HRESULT Initialize(PCIDLIST_ABSOLUTE folder, IDataObject* data, HKEY progIdKey) override;

  // IContextMenu
  HRESULT QueryContextMenu(HMENU menu, UINT index, UINT firstId, UINT lastId, UINT flags) override;
  HRESULT InvokeCommand(CMINVOKECOMMANDINFO* info) override;
  HRESULT GetCommandString(UINT_PTR command, UINT kind, UINT* reserved, LPSTR name,
                           UINT size) override;

 protected:
  void* GetInterface(REFIID riid) override;

 private:
  std::vector<std::wstring> paths_;
  std::map<int, int> offsetToCommand_;
  CIconBitmapCache iconCache_;
};

// Inserts a text entry (with the bitmap when there is one) at a position of the menu.
bool InsertShellMenuItem(HMENU menu, UINT position, const std::wstring& title, UINT id,
                         HBITMAP bitmap);
