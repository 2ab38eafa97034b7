// OutputDebugStringW: the debugger's text sink. On Linux the text goes to stderr (as UTF-8)
// when QXPDF_DEBUG_LOG=1, and nowhere otherwise. Callers never pass secrets.
#pragma once

#include "platform/win32/types.h"

void OutputDebugStringW(LPCWSTR text);
