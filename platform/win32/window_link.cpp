// Windows of other processes: not reachable yet.
#include "platform/win32/window_internal.h"

namespace qxwin {

void PublishWindowsOfThisProcess() {}
HWND FindRemoteWindow(const wchar_t*, const wchar_t*) { return nullptr; }
LRESULT SendToRemoteWindow(const WindowEntry&, UINT, WPARAM, LPARAM) { return 0; }
bool RemoteWindowAlive(const WindowEntry&) { return false; }

}  // namespace qxwin
