// The plain system message box of start-up failures (system-modal, no owner), shown before or
// without any window of the program.
#pragma once

#include "platform/win32/types.h"

int ShowSystemBox(LPCWSTR text, LPCWSTR caption, UINT type = MB_OK | MB_SYSTEMMODAL);
