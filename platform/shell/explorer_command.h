// Commands that a file manager shows for a selection (IExplorerCommand) and the enumerator
// of a command's sub-commands.
#pragma once

#include "platform/shell/com_base.h"
#include "platform/shell/shell_item.h"

// Only passed by pointer to Invoke, so no definition is needed.
struct IBindCtx;

using EXPCMDSTATE = DWORD;
// GetState's answer: zero is enabled; disabled and hidden are separate bits.
inline constexpr EXPCMDSTATE ECS_ENABLED = 0x0;
inline constexpr EXPCMDSTATE ECS_DISABLED = 0x1;
inline constexpr EXPCMDSTATE ECS_HIDDEN = 0x2;

using EXPCMDFLAGS = DWORD;
inline constexpr EXPCMDFLAGS ECF_DEFAULT = 0x0;
// Reported by GetFlags for a command whose children come from EnumSubCommands.
inline constexpr EXPCMDFLAGS ECF_HASSUBCOMMANDS = 0x1;

inline constexpr IID IID_IExplorerCommand{0xa08ce4d0, 0xfa25, 0x44ab, {0xb5, 0x7c, 0xc7, 0xb1, 0xc3, 0x23, 0xe0, 0xb9}};
inline constexpr IID IID_IEnumExplorerCommand{0xa88826f8, 0x186f, 0x4987, {0xaa, 0xde, 0xea, 0x0c, 0xef, 0x8f, 0xbf, 0xe8}};

// Declared ahead because IExplorerCommand::EnumSubCommands names it first.
struct IEnumExplorerCommand;

struct IExplorerCommand : IUnknown {
  virtual HRESULT GetTitle(IShellItemArray* items, LPWSTR* title) = 0;
  virtual HRESULT GetIcon(IShellItemArray* items, LPWSTR* icon) = 0;
  virtual HRESULT GetToolTip(IShellItemArray* items, LPWSTR* tip) = 0;
  virtual HRESULT GetCanonicalName(GUID* name) = 0;
  virtual HRESULT GetState(IShellItemArray* items, BOOL okToBeSlow, EXPCMDSTATE* state) = 0;
  virtual HRESULT Invoke(IShellItemArray* items, IBindCtx* bindContext) = 0;
  virtual HRESULT GetFlags(EXPCMDFLAGS* flags) = 0;
  virtual HRESULT EnumSubCommands(IEnumExplorerCommand** commands) = 0;

 protected:
  // The protected non-virtual destructor stops deletion through an interface pointer; objects end
  // through Release.
  ~IExplorerCommand() = default;
};

struct IEnumExplorerCommand : IUnknown {
  // Fills up to count entries of commands and reports in fetched how many it filled.
  virtual HRESULT Next(ULONG count, IExplorerCommand** commands, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumExplorerCommand** copy) = 0;

 protected:
  ~IEnumExplorerCommand() = default;
};
