// Module handles of executables and shared libraries: the handle of a module is the address
// at which it is mapped, so a module finds its own handle from any address inside it.
#pragma once

#include <string>

#include "platform/win32/types.h"

// The module that contains address; null when no module does.
HMODULE GetModuleHandleFromAddress(const void* address);

// The module's file as the system mapped it (an absolute path); empty for an unknown handle.
std::wstring GetModuleFilePath(HMODULE module);
