// The program's entry on the UI thread: brings up the process-wide services and the toolkit in
// a fixed order, decides through the single-instance guard whether this process is the first
// instance, and then runs the main window's message loop, or brings the first instance to the
// front and exits.
#pragma once

#include <string>
#include <vector>

#include "online/user_service_mgr.h"
#include "platform/win32/types.h"

class CDumpCatchObserverBase;

// Identity of the program.
inline constexpr wchar_t kMainWindowClass[] = L"MainClsVNPDFCompress";
inline constexpr wchar_t kSingleInstanceMutex[] = L"MUTEX_QXPDFCompressor";
inline constexpr DWORD kSingleInstanceWaitMs = 3000;

// Exit codes of a start that did not get the main window running.
inline constexpr int kExitIncompleteInstallation = 2;
inline constexpr int kExitHandOverLost = 3;  // a later instance found no running window to hand over to
inline constexpr int kExitNoRuntimeFolder = 4;  // no private runtime folder could be had

// The screen's horizontal DPI in percent of 96, set once at start-up.
inline int ScreenDpiPercent = 100;

// Runs the program. argv is the command line with the program path first.
int wWinMain(HINSTANCE instance, const std::vector<std::wstring>& argv);

// The identity the program hands to the user-service library once per run.
CUserServiceMgr::Identity ProgramIdentity();

// True when the data folder exists as a folder and holds "config.ini".
bool CheckInstallation();

// Loads the crash catcher from the program folder and registers the observer. Returns the
// Chinese source text of the failure ("无法加载DLL,faultkeeper.dll", ...), empty on success.
std::wstring LoadDumpCatcher(const std::string& libraryPath, CDumpCatchObserverBase* observer);

// Raises the soft limit of open files to at least 8192 (up to the hard limit).
void RaiseOpenFileLimit(unsigned long wanted = 8192);
