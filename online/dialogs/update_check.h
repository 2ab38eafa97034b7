// The update check. The program never downloads or installs anything itself: when the online
// configuration announces a newer version than the running one, CheckUpdate asks the user (or,
// when the configuration forces the update, only informs) and starts the updater "QvUp.exe"
// from the program folder with the update's description:
//
//   /appfile="<program path>" /oversea="1" /ppid="<process id>" /urlbasemain="<base>" /verinfo="<version info>"
//
// (each a separate argument of the updater; the program folder's updater only, never one found
// elsewhere). The caller closes the main window without the close question when it returns true.
#pragma once

#include <string>

#include "platform/win32/types.h"

inline constexpr wchar_t kUpdaterFileName[] = L"QvUp.exe";

// owner: the window of the error boxes; baseUrl: the updater's "/urlbasemain"; manual: the
// menu's check (which says so when nothing is newer). True exactly when the updater was
// started.
bool CheckUpdate(HWND owner, const std::wstring& baseUrl, bool manual);

// The updater's arguments as one text, in key order; empty when a value cannot be passed as
// one argument.
std::wstring BuildUpdaterCommandLine(const std::wstring& programPath, DWORD processId, const std::wstring& baseUrl,
                                     const std::wstring& versionInfo);
