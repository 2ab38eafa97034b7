// Identities of the two shell extensions: their classes, type libraries and the dual
// interfaces those libraries describe (which add no methods of their own).
#pragma once

#include "platform/shell/com_base.h"

inline constexpr CLSID CLSID_ExplorerCommandExt{0x4AF8E26E, 0x856E, 0x450A, {0x83, 0x46, 0x5B, 0x6E, 0xA4, 0xB2, 0xD8, 0x2A}};
inline constexpr GUID LIBID_VNExtShellLib{0xA8452C7F, 0x0F90, 0x4CC7, {0xBA, 0xE8, 0x52, 0x3E, 0xF4, 0x7F, 0xD1, 0x79}};
inline constexpr IID IID_IExplorerCommandExt{0x65B3C177, 0xDC0C, 0x4DE5, {0x9F, 0x6D, 0x98, 0x86, 0xAF, 0xE5, 0x06, 0xD7}};

inline constexpr CLSID CLSID_ContextMenuExt{0xC21C54D6, 0x8947, 0x4674, {0x99, 0x95, 0xE4, 0x44, 0x3C, 0xBF, 0xCF, 0xF9}};
inline constexpr GUID LIBID_VNExtLib{0x6E3F7206, 0x4772, 0x40F0, {0xAF, 0xCE, 0xD8, 0x27, 0xB6, 0x60, 0x0C, 0xBB}};
inline constexpr IID IID_IContextMenuExt{0x3BF253D9, 0xF707, 0x4C63, {0xB5, 0x74, 0xFB, 0x12, 0xA1, 0x4C, 0x1D, 0x00}};

struct IExplorerCommandExt : IDispatch {
 protected:
  ~IExplorerCommandExt() = default;
};

struct IContextMenuExt : IDispatch {
 protected:
  ~IContextMenuExt() = default;
};

// The exports of each extension library, as a host looks them up.
using DllCanUnloadNowFn = HRESULT (*)();
using DllGetClassObjectFn = HRESULT (*)(REFCLSID clsid, REFIID riid, void** object);
using DllRegisterServerFn = HRESULT (*)();
using DllUnregisterServerFn = HRESULT (*)();
using DllInstallFn = HRESULT (*)(BOOL install, LPCWSTR commandLine);
