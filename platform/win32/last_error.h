// The calling thread's last error code, as GetLastError reports it after a failed call.
#pragma once

#include "platform/win32/types.h"

DWORD GetLastError();
void SetLastError(DWORD code);

// Maps an errno value to the nearest Windows error code (ERROR_FILE_NOT_FOUND for ENOENT, ...).
DWORD Win32ErrorFromErrno(int err);
