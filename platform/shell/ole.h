// The OLE entry points the program calls: initialisation (nothing to set up here) and
// CoCreateInstance for the built-in system classes (the file-open dialog).
#pragma once

#include "platform/shell/com_base.h"

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
inline constexpr DWORD CLSCTX_ALL = 0x17;
inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);

HRESULT OleInitialize(LPVOID reserved);
void OleUninitialize();
// REGDB_E_CLASSNOTREG for a class that is not built in; aggregation is not offered.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object);
