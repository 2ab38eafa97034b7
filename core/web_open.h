// Opening a web address in the user's browser. Addresses come from the configuration and from
// web pages, so only http and https addresses are opened: another scheme, a local path or a
// program is refused.
#pragma once

#include <string>

#include "platform/win32/types.h"

// True when the text starts with "http://" or "https://" (in any case).
bool HasWebScheme(const std::wstring& address);

// Opens an http or https address in the browser; any other address (another scheme, a local
// path, an empty text) is refused. True when the browser was asked to open it.
bool OpenWebAddress(HWND owner, const std::wstring& address);
