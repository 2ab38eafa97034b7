// Windows: handles of live windows, each served by a handler object on the thread that created
// it, with the state the program reads and sets (show state, enable, rectangle, title, class,
// owner, focus, foreground, z-order flag).
//
// How a host window registers itself:
//
//   class CMyHost : public IWindowProc {
//     LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override {
//       switch (msg) {
//         case WM_CLOSE: ...; return 0;
//         case WM_NCDESTROY: m_hwnd = nullptr; return 0;  // the last message this handler gets
//       }
//       return DefWindowProcW(hwnd, msg, wp, lp);
//     }
//   };
//   WindowCreateInfo info;
//   info.className = L"MainClsVNPDFCompress";
//   info.title = L"...";
//   info.proc = &host;        // not owned; must stay alive until WM_NCDESTROY
//   HWND hwnd = CreateWindowW(info);   // WM_NCCREATE and WM_CREATE reach the handler first
//
// The creating thread owns the window: SendMessageW from that thread calls the handler
// directly, from any other thread it waits until the owner pumps (see message.h).
// DestroyWindow (on the owner thread) destroys owned windows and child windows first, sends
// WM_DESTROY, removes the handle (IsWindow is false from then on, and sends still waiting for
// it return 0), and finally sends WM_NCDESTROY.
//
// The state setters update the registry and then notify the handler, so a host backend can
// mirror the change on its real window: ShowWindow sends WM_SHOWWINDOW when visibility changes
// and WM_SIZE (SIZE_MINIMIZED / SIZE_MAXIMIZED / SIZE_RESTORED) when the min/max state changes;
// SetWindowPos and MoveWindow send WM_WINDOWPOSCHANGED (lParam: WINDOWPOS*) and then WM_MOVE /
// WM_SIZE for what changed; EnableWindow sends WM_ENABLE; SetFocus sends WM_KILLFOCUS and
// WM_SETFOCUS; SetForegroundWindow and SetActiveWindow send WM_ACTIVATE (WA_INACTIVE to the
// window losing it first); SetWindowTextW sends WM_SETTEXT (lParam: the new text) after storing.
//
// Top-level windows (no parent) can be found by other processes of the same user through
// FindWindowW; see window_link.h.
#pragma once

#include <string>

#include "platform/win32/types.h"

class IWindowProc {
 public:
  virtual ~IWindowProc() = default;
  virtual LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) = 0;
};

struct WindowCreateInfo {
  std::wstring className;
  std::wstring title;
  DWORD style = 0;     // WS_*; WS_CHILD needs a parent; WS_VISIBLE shows it; WS_DISABLED
  DWORD exStyle = 0;   // WS_EX_*; WS_EX_TOPMOST sets the z-order flag
  RECT rect;           // screen rectangle (client and window rectangles are the same size)
  HWND parent = nullptr;  // parent of a child window, or owner of a top-level window
  IWindowProc* proc = nullptr;  // nullptr: DefWindowProcW handles everything
  LPVOID createParams = nullptr;  // CREATESTRUCTW::lpCreateParams
};

// Creates a window owned by the calling thread. Returns nullptr when WM_NCCREATE returns FALSE
// or WM_CREATE returns -1 (the window is then destroyed again) or a parent is not a window.
HWND CreateWindowW(const WindowCreateInfo& info);

BOOL IsWindow(HWND hwnd);
BOOL DestroyWindow(HWND hwnd);
LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
IWindowProc* GetWindowProc(HWND hwnd);

BOOL ShowWindow(HWND hwnd, int cmdShow);  // returns whether it was visible before
BOOL IsWindowVisible(HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
BOOL EnableWindow(HWND hwnd, BOOL enable);  // returns whether it was disabled before
BOOL IsWindowEnabled(HWND hwnd);

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL GetWindowRect(HWND hwnd, RECT* rect);
BOOL GetClientRect(HWND hwnd, RECT* rect);
BOOL IsWindowTopmost(HWND hwnd);

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text);
int GetWindowTextW(HWND hwnd, LPWSTR buffer, int maxCount);
int GetWindowTextLengthW(HWND hwnd);
std::wstring GetWindowTextString(HWND hwnd);
int GetClassNameW(HWND hwnd, LPWSTR buffer, int maxCount);

HWND GetParent(HWND hwnd);  // the parent of a child window, else the owner
HWND GetWindow(HWND hwnd, UINT cmd);  // GW_OWNER
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index);
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value);

HWND SetFocus(HWND hwnd);
HWND GetFocus();
BOOL SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow();
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
HWND SetCapture(HWND hwnd);
HWND GetCapture();
BOOL ReleaseCapture();
BOOL AttachThreadInput(DWORD attach, DWORD attachTo, BOOL doAttach);

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId);
DWORD GetCurrentThreadId();

// The desktop window: a pseudo window covering the screen. A host backend sets the screen
// size it finds (1920 x 1080 until then).
HWND GetDesktopWindow();
void SetScreenSize(int width, int height);
int GetSystemMetrics(int index);

// Finds a top-level window by class name and title (nullptr matches any): first among this
// process's windows, then among the windows of other processes of the same user. A window of
// another process is returned as a stand-in handle on which SendMessageW(WM_COPYDATA),
// IsWindow, GetWindowThreadProcessId and the raising calls (ShowWindow, SetForegroundWindow,
// SetWindowPos) work; other messages to it return 0 and PostMessageW to it fails.
HWND FindWindowW(LPCWSTR className, LPCWSTR windowName);

// Brings a window to the front: shows it, restores it when minimised (WM_SYSCOMMAND with
// SC_RESTORE, then SW_SHOWNORMAL), makes it the foreground window and puts it at the top of
// the z-order. For a window of another process this is one bring-to-front request, which that
// process carries out the same way on the window's thread.
void RaiseWindowToFront(HWND hwnd);
