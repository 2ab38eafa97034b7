// Named mutexes, used only for their existence: "does another process (or another handle of
// ours) hold this name?". The name is a file in the per-user runtime folder (runtime_dir.h)
// on which every holder keeps a lock; the name exists while any handle to it is open, in any
// process of the same user, and disappears with the last one (also when a holder dies).
#pragma once

#include "platform/win32/process.h"
#include "platform/win32/types.h"

// Returns a handle, with GetLastError ERROR_ALREADY_EXISTS when the name was held already and
// ERROR_SUCCESS when this call created it; nullptr on failure. initialOwner is accepted for
// the calling shape; waiting on these mutexes is not offered. A null name gives a private
// mutex that no one else can see.
HANDLE CreateMutexW(SECURITY_ATTRIBUTES* attributes, BOOL initialOwner, LPCWSTR name);
