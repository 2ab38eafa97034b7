// The Explorer command handler of VNExtShell: one root entry titled with the product title
// whose sub-entries are the commands that fit the selection. The root stays out of the menu
// when none fits. Choosing a sub-entry hands the selection to the program.
#pragma once

#include <string>
#include <vector>

#include "platform/shell/com_module.h"
#include "platform/shell/com_object.h"
#include "platform/shell/explorer_command.h"
#include "platform/shell/registrar.h"
#include "shellext/icon_bitmap_cache.h"
#include "shellext/shellext_ids.h"

// One sub-entry; created only by the root.
class CExplorerCommandBase final : public IExplorerCommand, public CComObjectRoot {
 public:
  QX_COM_IUNKNOWN

  // A new object with no reference yet, empty texts and command id 0.
  static HRESULT CreateInstance(CExplorerCommandBase** object);
  void Init(const std::wstring& title, const std::wstring& iconLocation, int commandId);

  HRESULT GetTitle(IShellItemArray* items, LPWSTR* title) override;
  HRESULT GetIcon(IShellItemArray* items, LPWSTR* icon) override;
  HRESULT GetToolTip(IShellItemArray* items, LPWSTR* tip) override;
  HRESULT GetCanonicalName(GUID* name) override;
  HRESULT GetState(IShellItemArray* items, BOOL okToBeSlow, EXPCMDSTATE* state) override;
  HRESULT Invoke(IShellItemArray* items, IBindCtx* bindContext) override;
  HRESULT GetFlags(EXPCMDFLAGS* flags) override;
  HRESULT EnumSubCommands(IEnumExplorerCommand** commands) override;

 protected:
  void* GetInterface(REFIID riid) override;

 private:
  std::wstring title_;
  std::wstring iconLocation_;
  int commandId_ = 0;
  std::vector<std::wstring> paths_;
};

// The registered root command; it enumerates its own sub-commands.
class CExplorerCommandExt final : public CEmptyDispatchImpl<IExplorerCommandExt>,
                                  public IExplorerCommand,
                                  public IEnumExplorerCommand,
                                  public CComObjectRoot {
 public:
  QX_COM_IUNKNOWN

  CExplorerCommandExt();
  ~CExplorerCommandExt() override;
  HRESULT FinalConstruct() override;

  // Registers or removes the class (its keys below HKEY_CLASSES_ROOT).
  static HRESULT UpdateRegistry(bool doRegister);
  static RegScript ClassScript();

  // IExplorerCommand
  HRESULT GetTitle(IShellItemArray* items, LPWSTR* title) override;
  HRESULT GetIcon(IShellItemArray* items, LPWSTR* icon) override;
  HRESULT GetToolTip(IShellItemArray* items, LPWSTR* tip) override;
  HRESULT GetCanonicalName(GUID* name) override;
  HRESULT GetState(IShellItemArray* items, BOOL okToBeSlow, EXPCMDSTATE* state) override;
  HRESULT Invoke(IShellItemArray* items, IBindCtx* bindContext) override;
  HRESULT GetFlags(EXPCMDFLAGS* flags) override;
  HRESULT EnumSubCommands(IEnumExplorerCommand** commands) override;

  // IEnumExplorerCommand
  HRESULT Next(ULONG count, IExplorerCommand** commands, ULONG* fetched) override;
  HRESULT Skip(ULONG count) override;
  HRESULT Reset() override;
  HRESULT Clone(IEnumExplorerCommand** copy) override;

 protected:
  void* GetInterface(REFIID riid) override;

 private:
  // Builds the sub-commands from the selection the first time only.
  void BuildSubCommands(IShellItemArray* items);
  void ReleaseSubCommands();

  bool built_ = false;
  std::vector<IExplorerCommand*> subCommands_;
  size_t cursor_ = 0;
  std::vector<std::wstring> paths_;
  CIconBitmapCache iconCache_;
};
