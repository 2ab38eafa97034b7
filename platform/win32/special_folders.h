// Special folders. The "common application-data folder" is a per-user folder on Linux:
// $QXPDF_DATA_HOME when set, else $XDG_DATA_HOME, else ~/.local/share (relative values are
// ignored, as the XDG rules say). The desktop is the XDG desktop folder when it exists, else
// the home folder; it is never created.
#pragma once

#include <string>

#include "platform/win32/types.h"

inline constexpr int CSIDL_DESKTOP = 0x0000;
inline constexpr int CSIDL_COMMON_APPDATA = 0x0023;

// The folder without a trailing separator. With create set, a missing application-data
// folder is created (with its parents, permissions 0700). False (out unchanged) when the
// folder cannot be named or created.
BOOL SHGetSpecialFolderPathW(HWND owner, std::wstring& out, int csidl, BOOL create);

// The user's home folder ($HOME, else the password database); empty when unknown.
std::wstring GetHomeFolder();
