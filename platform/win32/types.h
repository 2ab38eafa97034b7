// Basic Windows-style types and constants used throughout the program, declared with the
// values the program's messages, files and peers expect. Declared here, on Linux, by us.
#pragma once

#include <cstddef>
#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using INT = int;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using BOOL = int;
using WCHAR = wchar_t;
using LPCWSTR = const wchar_t*;
using LPWSTR = wchar_t*;
using LPCSTR = const char*;
using LPSTR = char*;
using LPVOID = void*;
using LPCVOID = const void*;
using UINT_PTR = std::uintptr_t;
using INT_PTR = std::intptr_t;
using ULONG_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using DWORD_PTR = std::uintptr_t;
using SIZE_T = std::size_t;
using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;
using HRESULT = std::int32_t;
using ATOM = WORD;
using COLORREF = DWORD;

// Opaque handles. A window handle names an entry of the live-window registry.
struct HWND__;
using HWND = HWND__*;
// An incomplete tag type, like HWND__ above, so HINSTANCE is a pointer type of its own that cannot
// be passed where an HWND is expected without a cast; HMODULE is the same type, while HANDLE is
// plain void* and accepts either.
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
using HANDLE = void*;

#ifndef TRUE
// Guarded so a TRUE or FALSE already defined by an earlier header is kept; BOOL is int, so any
// nonzero value counts as true, while comparing a BOOL with TRUE matches only 1.
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// The all-ones pointer made from -1, distinct from nullptr; it is inline const rather than
// constexpr because reinterpret_cast cannot appear in a constant expression.
inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1));
// The largest DWORD, 4294967295; WAIT_FAILED below has the same bit pattern, so the two can only
// be told apart by where the value is used.
inline constexpr DWORD INFINITE = 0xFFFFFFFFu;

// Members default to zero, so a POINT declared without an initializer holds (0, 0).
struct POINT {
  LONG x = 0;
  LONG y = 0;
};

struct SIZE {
  LONG cx = 0;
  LONG cy = 0;
};

// Width is right - left and height bottom - top, as window.cpp computes them: {10, 20, 110, 70} is
// 100 by 50 placed at (10, 20).
struct RECT {
  LONG left = 0;
  LONG top = 0;
  LONG right = 0;
  LONG bottom = 0;
};

// HRESULT values.
inline constexpr HRESULT S_OK = 0;
// S_FALSE is positive, so SUCCEEDED treats it as success even though it differs from S_OK.
inline constexpr HRESULT S_FALSE = 1;
// Codes with the top bit set become negative after the cast, which is what FAILED tests:
// 0x80004005 is -2147467259 as an int32.
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
// The 0x8007 prefix wraps an error code in the low word: E_ACCESSDENIED carries 5
// (ERROR_ACCESS_DENIED) and E_INVALIDARG carries 0x57, which is 87 (ERROR_INVALID_PARAMETER).
inline constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);

// Only the sign is tested, so any non-negative value counts as success.
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// LOWORD and HIWORD take 16 bits each without sign: for 0x02580320 they give 0x0320 (800) and
// 0x0258 (600).
constexpr WORD LOWORD(DWORD_PTR v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(DWORD_PTR v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
// The inverse of the two above: MAKELONG(800, 600) is 0x02580320.
constexpr DWORD MAKELONG(WORD lo, WORD hi) { return static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16); }
// Built from the 32-bit DWORD, so where LPARAM is 64 bits wide the result is never negative:
// MAKELPARAM(0, 0x8000) is 0x80000000.
constexpr LPARAM MAKELPARAM(WORD lo, WORD hi) { return static_cast<LPARAM>(MAKELONG(lo, hi)); }
constexpr WPARAM MAKEWPARAM(WORD lo, WORD hi) { return static_cast<WPARAM>(MAKELONG(lo, hi)); }
// The short cast keeps the sign that LOWORD drops, so a low word of 0xFFFB gives -5 here but 65531
// from LOWORD; window.cpp packs WM_MOVE positions as WORDs, so -5 travels as 0xFFFB.
constexpr int GET_X_LPARAM(LPARAM lp) { return static_cast<short>(LOWORD(static_cast<DWORD_PTR>(lp))); }
constexpr int GET_Y_LPARAM(LPARAM lp) { return static_cast<short>(HIWORD(static_cast<DWORD_PTR>(lp))); }

// Red sits in the lowest byte: RGB(0x12, 0x34, 0x56) is 0x00563412, and GetRValue, GetGValue and
// GetBValue read the bytes back in that order.
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }

// Dialog and message-box result ids.
inline constexpr int IDOK = 1;
// The result ids run from 1 to 8 without gaps, so 0 is none of them.
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int IDCLOSE = 8;

// Window messages.
inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_ACTIVATE = 0x0006;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_ENABLE = 0x000A;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_ACTIVATEAPP = 0x001C;
inline constexpr UINT WM_SETCURSOR = 0x0020;
inline constexpr UINT WM_MOUSEACTIVATE = 0x0021;
inline constexpr UINT WM_GETMINMAXINFO = 0x0024;
inline constexpr UINT WM_WINDOWPOSCHANGING = 0x0046;
inline constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
inline constexpr UINT WM_COPYDATA = 0x004A;
inline constexpr UINT WM_NOTIFY = 0x004E;
inline constexpr UINT WM_NCCREATE = 0x0081;
inline constexpr UINT WM_NCDESTROY = 0x0082;
inline constexpr UINT WM_NCHITTEST = 0x0084;
inline constexpr UINT WM_NCPAINT = 0x0085;
inline constexpr UINT WM_NCACTIVATE = 0x0086;
inline constexpr UINT WM_GETDLGCODE = 0x0087;
inline constexpr UINT WM_NCMOUSEMOVE = 0x00A0;
inline constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
inline constexpr UINT WM_NCLBUTTONUP = 0x00A2;
inline constexpr UINT WM_NCLBUTTONDBLCLK = 0x00A3;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_SYSKEYDOWN = 0x0104;
inline constexpr UINT WM_SYSKEYUP = 0x0105;
inline constexpr UINT WM_SYSCHAR = 0x0106;
inline constexpr UINT WM_IME_STARTCOMPOSITION = 0x010D;
inline constexpr UINT WM_IME_ENDCOMPOSITION = 0x010E;
inline constexpr UINT WM_IME_COMPOSITION = 0x010F;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_HSCROLL = 0x0114;
inline constexpr UINT WM_VSCROLL = 0x0115;
// WM_MOUSEFIRST equals WM_MOUSEMOVE and WM_MOUSELAST equals WM_MOUSEHWHEEL, so first <= msg <=
// last covers every mouse message from 0x0200 to 0x020E, the wheel messages included.
inline constexpr UINT WM_MOUSEFIRST = 0x0200;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
inline constexpr UINT WM_MBUTTONDOWN = 0x0207;
inline constexpr UINT WM_MBUTTONUP = 0x0208;
inline constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
inline constexpr UINT WM_MOUSEWHEEL = 0x020A;
inline constexpr UINT WM_MOUSEHWHEEL = 0x020E;
inline constexpr UINT WM_MOUSELAST = 0x020E;
inline constexpr UINT WM_CAPTURECHANGED = 0x0215;
inline constexpr UINT WM_DROPFILES = 0x0233;
inline constexpr UINT WM_IME_CHAR = 0x0286;
inline constexpr UINT WM_MOUSEHOVER = 0x02A1;
inline constexpr UINT WM_MOUSELEAVE = 0x02A3;
// Numbers from WM_USER and from WM_APP upward are free for the program's own messages: WM_APP + 1
// is 0x8001.
inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT WM_APP = 0x8000;

// Mouse-key state flags carried in wParam.
inline constexpr WPARAM MK_LBUTTON = 0x0001;
// The MK_ flags are separate bits, so a wParam of 0x0009 means the left button is held together
// with Control.
inline constexpr WPARAM MK_RBUTTON = 0x0002;
inline constexpr WPARAM MK_SHIFT = 0x0004;
inline constexpr WPARAM MK_CONTROL = 0x0008;
inline constexpr WPARAM MK_MBUTTON = 0x0010;
// One notch of the wheel: a WM_MOUSEWHEEL delta of 240 is two notches, and -120 is one notch the
// other way.
inline constexpr int WHEEL_DELTA = 120;

// Virtual-key codes.
inline constexpr UINT VK_BACK = 0x08;
inline constexpr UINT VK_TAB = 0x09;
inline constexpr UINT VK_RETURN = 0x0D;
inline constexpr UINT VK_SHIFT = 0x10;
inline constexpr UINT VK_CONTROL = 0x11;
inline constexpr UINT VK_MENU = 0x12;
inline constexpr UINT VK_ESCAPE = 0x1B;
inline constexpr UINT VK_SPACE = 0x20;
inline constexpr UINT VK_PRIOR = 0x21;
inline constexpr UINT VK_NEXT = 0x22;
inline constexpr UINT VK_END = 0x23;
inline constexpr UINT VK_HOME = 0x24;
inline constexpr UINT VK_LEFT = 0x25;
inline constexpr UINT VK_UP = 0x26;
inline constexpr UINT VK_RIGHT = 0x27;
inline constexpr UINT VK_DOWN = 0x28;
inline constexpr UINT VK_INSERT = 0x2D;
inline constexpr UINT VK_DELETE = 0x2E;
inline constexpr UINT VK_F1 = 0x70;

// ShowWindow commands.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
// SW_MAXIMIZE and SW_SHOWMAXIMIZED share 3, so a switch may list only one of them; window.cpp's
// ShowWindow uses SW_SHOWMAXIMIZED.
inline constexpr int SW_MAXIMIZE = 3;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_SHOWMINNOACTIVE = 7;
inline constexpr int SW_SHOWNA = 8;
inline constexpr int SW_RESTORE = 9;

// SetWindowPos flags.
inline constexpr UINT SWP_NOSIZE = 0x0001;
// The SWP_ flags are separate bits to be ORed: SWP_NOMOVE | SWP_NOSIZE is 0x0003 and leaves the
// rectangle untouched.
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOREDRAW = 0x0008;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_FRAMECHANGED = 0x0020;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;
inline constexpr UINT SWP_NOOWNERZORDER = 0x0200;
// HWND_TOP is nullptr, so a null insertAfter means the top; these sentinels are inline const
// because reinterpret_cast cannot appear in a constant expression.
inline const HWND HWND_TOP = nullptr;
inline const HWND HWND_BOTTOM = reinterpret_cast<HWND>(1);
inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(-1);
inline const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(-2);

// Scroll-bar codes.
inline constexpr int SB_HORZ = 0;
inline constexpr int SB_VERT = 1;
// Horizontal and vertical codes share values (SB_LINEUP and SB_LINELEFT are both 0), so a handler
// learns the direction from the message, WM_HSCROLL or WM_VSCROLL, and not from the code.
inline constexpr int SB_LINEUP = 0;
inline constexpr int SB_LINELEFT = 0;
inline constexpr int SB_LINEDOWN = 1;
inline constexpr int SB_LINERIGHT = 1;
inline constexpr int SB_PAGEUP = 2;
inline constexpr int SB_PAGELEFT = 2;
inline constexpr int SB_PAGEDOWN = 3;
inline constexpr int SB_PAGERIGHT = 3;
inline constexpr int SB_THUMBPOSITION = 4;
inline constexpr int SB_THUMBTRACK = 5;
inline constexpr int SB_TOP = 6;
inline constexpr int SB_LEFT = 6;
inline constexpr int SB_BOTTOM = 7;
inline constexpr int SB_RIGHT = 7;
inline constexpr int SB_ENDSCROLL = 8;

// Message-box styles and icons.
inline constexpr UINT MB_OK = 0x00000000;
// The button set lives in the low four bits (MB_TYPEMASK) and the icon in the next four
// (MB_ICONMASK): MB_YESNO | MB_ICONQUESTION is 0x24, whose type part is 4 and whose icon part is
// 0x20.
inline constexpr UINT MB_OKCANCEL = 0x00000001;
inline constexpr UINT MB_YESNO = 0x00000004;
inline constexpr UINT MB_ICONERROR = 0x00000010;
inline constexpr UINT MB_ICONQUESTION = 0x00000020;
inline constexpr UINT MB_ICONWARNING = 0x00000030;
inline constexpr UINT MB_ICONINFORMATION = 0x00000040;
inline constexpr UINT MB_SYSTEMMODAL = 0x00001000;
inline constexpr UINT MB_TOPMOST = 0x00040000;

// The payload of WM_COPYDATA.
struct COPYDATASTRUCT {
  // cbData is the size in bytes of the block that lpData points to; dwData is a free value sent
  // alongside it.
  ULONG_PTR dwData = 0;
  DWORD cbData = 0;
  LPVOID lpData = nullptr;
};

// Wait results.
inline constexpr DWORD WAIT_OBJECT_0 = 0;
// WAIT_OBJECT_0 is 0, so a successful wait on a single object returns 0.
inline constexpr DWORD WAIT_ABANDONED = 0x80;
inline constexpr DWORD WAIT_TIMEOUT = 258;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;

// Error codes of GetLastError that callers test.
inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_FILE_EXISTS = 80;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_ALREADY_EXISTS = 183;
inline constexpr DWORD ERROR_PIPE_CONNECTED = 535;

// ---- Windows and messages ----

struct HMENU__;
using HMENU = HMENU__*;

// A queued message as GetMessage and PeekMessage return it.
struct MSG {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD time = 0;
  POINT pt;
};

using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

// What WM_NCCREATE and WM_CREATE carry in lParam.
struct CREATESTRUCTW {
  // Field order puts cy before cx and y before x; window.cpp fills the fields by name from the
  // creation rectangle, so the order does not affect it.
  LPVOID lpCreateParams = nullptr;
  HINSTANCE hInstance = nullptr;
  HMENU hMenu = nullptr;
  HWND hwndParent = nullptr;
  int cy = 0;
  int cx = 0;
  int y = 0;
  int x = 0;
  LONG style = 0;
  LPCWSTR lpszName = nullptr;
  LPCWSTR lpszClass = nullptr;
  DWORD dwExStyle = 0;
};

// What WM_WINDOWPOSCHANGED carries in lParam.
struct WINDOWPOS {
  // SetWindowPos fills x and y with the new top-left, cx and cy with the size, and flags with the
  // caller's SWP_ flags unchanged.
  HWND hwnd = nullptr;
  HWND hwndInsertAfter = nullptr;
  int x = 0;
  int y = 0;
  int cx = 0;
  int cy = 0;
  UINT flags = 0;
};

inline constexpr UINT WM_DISPLAYCHANGE = 0x007E;
inline constexpr UINT WM_ENTERIDLE = 0x0121;
inline constexpr UINT WM_SIZING = 0x0214;
inline constexpr UINT WM_MOVING = 0x0216;

// Window styles.
inline constexpr DWORD WS_OVERLAPPED = 0x00000000u;
// WS_OVERLAPPED is 0, so style & WS_OVERLAPPED is always false and cannot be used as a test.
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000u;
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000u;
inline constexpr DWORD WS_THICKFRAME = 0x00040000u;
inline constexpr DWORD WS_SYSMENU = 0x00080000u;
inline constexpr DWORD WS_CAPTION = 0x00C00000u;
// WS_MAXIMIZE, WS_DISABLED, WS_VISIBLE and WS_MINIMIZE are kept by window.cpp as separate state
// flags: they are stripped from the stored style and added back when GWL_STYLE is read.
inline constexpr DWORD WS_MAXIMIZE = 0x01000000u;
inline constexpr DWORD WS_CLIPCHILDREN = 0x02000000u;
inline constexpr DWORD WS_CLIPSIBLINGS = 0x04000000u;
inline constexpr DWORD WS_DISABLED = 0x08000000u;
inline constexpr DWORD WS_VISIBLE = 0x10000000u;
inline constexpr DWORD WS_MINIMIZE = 0x20000000u;
inline constexpr DWORD WS_CHILD = 0x40000000u;
inline constexpr DWORD WS_POPUP = 0x80000000u;
// Evaluates to 0x00CF0000: the caption's 0x00C00000 plus 0x000F0000 for the system menu, the thick
// frame and both boxes.
inline constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
// window.cpp also keeps WS_EX_TOPMOST as a flag, which SetWindowPos changes and GWL_EXSTYLE
// reports.
inline constexpr DWORD WS_EX_TOPMOST = 0x00000008u;
inline constexpr DWORD WS_EX_ACCEPTFILES = 0x00000010u;
inline constexpr DWORD WS_EX_TRANSPARENT = 0x00000020u;
inline constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080u;
inline constexpr DWORD WS_EX_APPWINDOW = 0x00040000u;
inline constexpr DWORD WS_EX_LAYERED = 0x00080000u;
inline constexpr DWORD WS_EX_NOACTIVATE = 0x08000000u;

// Window long indexes.
inline constexpr int GWL_STYLE = -16;
// These indexes are negative; GetWindowLongPtrW answers these five and fails any other with
// ERROR_INVALID_PARAMETER.
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr int GWLP_USERDATA = -21;
inline constexpr int GWLP_ID = -12;
inline constexpr int GWLP_HWNDPARENT = -8;

// GetWindow relations.
inline constexpr UINT GW_OWNER = 4;

// WM_SYSCOMMAND codes.
inline constexpr WPARAM SC_SIZE = 0xF000;
// The low four bits of each SC_ code are zero; DefWindowProcW masks wParam with 0xFFF0, so 0xF062
// is handled as SC_CLOSE.
inline constexpr WPARAM SC_MOVE = 0xF010;
inline constexpr WPARAM SC_MINIMIZE = 0xF020;
inline constexpr WPARAM SC_MAXIMIZE = 0xF030;
inline constexpr WPARAM SC_CLOSE = 0xF060;
inline constexpr WPARAM SC_RESTORE = 0xF120;

// WM_SIZE kinds.
inline constexpr WPARAM SIZE_RESTORED = 0;
// window.cpp sends SIZE_MINIMIZED while a window is minimised, SIZE_MAXIMIZED while it is
// maximised, and SIZE_RESTORED otherwise.
inline constexpr WPARAM SIZE_MINIMIZED = 1;
inline constexpr WPARAM SIZE_MAXIMIZED = 2;

// WM_ACTIVATE states.
inline constexpr WPARAM WA_INACTIVE = 0;
// window.cpp's SetActiveWindow sends only WA_ACTIVE and WA_INACTIVE.
inline constexpr WPARAM WA_ACTIVE = 1;
inline constexpr WPARAM WA_CLICKACTIVE = 2;

// PeekMessage options.
inline constexpr UINT PM_NOREMOVE = 0x0000;
// PM_NOREMOVE is 0, so leaving PM_REMOVE out keeps the message in the queue.
inline constexpr UINT PM_REMOVE = 0x0001;
inline constexpr UINT PM_NOYIELD = 0x0002;

// SendMessageTimeout options.
inline constexpr UINT SMTO_NORMAL = 0x0000;
// SMTO_NORMAL is 0, the value to pass when neither flag is wanted.
inline constexpr UINT SMTO_BLOCK = 0x0001;
inline constexpr UINT SMTO_ABORTIFHUNG = 0x0002;

// The smallest timer interval; shorter ones (0 included) are raised to it.
inline constexpr UINT USER_TIMER_MINIMUM = 0x0000000A;
// The largest positive 32-bit int, 2147483647 ms, which is about 24.8 days.
inline constexpr UINT USER_TIMER_MAXIMUM = 0x7FFFFFFF;

// System metrics.
inline constexpr int SM_CXSCREEN = 0;
// window.cpp's GetSystemMetrics answers the screen and icon indexes (32 for SM_CXICON, 16 for
// SM_CXSMICON) and returns 0 for any other, SM_SERVERR2 included.
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_CXICON = 11;
inline constexpr int SM_CYICON = 12;
inline constexpr int SM_CXSMICON = 49;
inline constexpr int SM_CYSMICON = 50;
inline constexpr int SM_SERVERR2 = 89;

inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_INVALID_DATA = 13;
inline constexpr DWORD ERROR_NOT_SUPPORTED = 50;
inline constexpr DWORD ERROR_BROKEN_PIPE = 109;
inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr DWORD ERROR_INVALID_NAME = 123;
inline constexpr DWORD ERROR_BAD_EXE_FORMAT = 193;
inline constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr DWORD ERROR_BAD_PIPE = 230;
inline constexpr DWORD ERROR_PIPE_BUSY = 231;
inline constexpr DWORD ERROR_NO_DATA = 232;
inline constexpr DWORD ERROR_PIPE_NOT_CONNECTED = 233;
inline constexpr DWORD ERROR_PIPE_LISTENING = 536;
inline constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
// ERROR_TIMEOUT, 1460, is not WAIT_TIMEOUT, 258: the first is a GetLastError code, the second a
// wait result.
inline constexpr DWORD ERROR_TIMEOUT = 1460;

// Registry and enumeration results.
inline constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
inline constexpr DWORD ERROR_BADDB = 1009;
inline constexpr DWORD ERROR_CANTREAD = 1012;
inline constexpr DWORD ERROR_CANTWRITE = 1013;
inline constexpr DWORD ERROR_KEY_DELETED = 1018;

// Handles of the shell layer (platform/shell): registry keys, bitmaps and icons.
struct HKEY__;
using HKEY = HKEY__*;
struct HBITMAP__;
using HBITMAP = HBITMAP__*;
struct HICON__;
using HICON = HICON__*;

// Scroll bar information (SetScrollInfo / GetScrollInfo).
inline constexpr UINT SIF_RANGE = 0x0001;
// SIF_ALL is 0x17, covering range, page, position and track position but not SIF_DISABLENOSCROLL
// (0x8).
inline constexpr UINT SIF_PAGE = 0x0002;
inline constexpr UINT SIF_POS = 0x0004;
inline constexpr UINT SIF_DISABLENOSCROLL = 0x0008;
inline constexpr UINT SIF_TRACKPOS = 0x0010;
inline constexpr UINT SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;
// Unlike the structs above, SCROLLINFO has no default member initializers, so a local one holds
// indeterminate values until each field is set.
struct SCROLLINFO {
  UINT cbSize;
  UINT fMask;
  int nMin;
  int nMax;
  UINT nPage;
  int nPos;
  int nTrackPos;
};

// Edit-control notification codes (rich-edit notify events carry them).
inline constexpr UINT EN_SETFOCUS = 0x0100;
// The first four EN_ codes step by 0x0100 from 0x0100 to 0x0400; EN_MAXTEXT is 0x0501.
inline constexpr UINT EN_KILLFOCUS = 0x0200;
inline constexpr UINT EN_CHANGE = 0x0300;
inline constexpr UINT EN_UPDATE = 0x0400;
inline constexpr UINT EN_MAXTEXT = 0x0501;

// Pop-up menu tracking flags.
inline constexpr UINT TPM_LEFTALIGN = 0x0000;
// Horizontal alignment uses 0x4 and 0x8, vertical alignment 0x10 and 0x20; left and top are 0, so
// they apply when no alignment bit is set, and one horizontal value may be ORed with one vertical
// value.
inline constexpr UINT TPM_CENTERALIGN = 0x0004;
inline constexpr UINT TPM_RIGHTALIGN = 0x0008;
inline constexpr UINT TPM_TOPALIGN = 0x0000;
inline constexpr UINT TPM_VCENTERALIGN = 0x0010;
inline constexpr UINT TPM_BOTTOMALIGN = 0x0020;
inline constexpr UINT TPM_NONOTIFY = 0x0080;
// TPM_NONOTIFY and TPM_RETURNCMD are separate bits that combine with an alignment: TPM_RETURNCMD |
// TPM_RIGHTALIGN is 0x0108.
inline constexpr UINT TPM_RETURNCMD = 0x0100;

inline constexpr UINT WM_CONTEXTMENU = 0x007B;
// WM_KEYFIRST to WM_KEYLAST spans 0x0100 to 0x0109, covering WM_KEYDOWN through WM_SYSCHAR.
inline constexpr UINT WM_KEYFIRST = 0x0100;
inline constexpr UINT WM_KEYLAST = 0x0109;
inline constexpr UINT WM_NCRBUTTONDOWN = 0x00A4;
inline constexpr UINT WM_NCMBUTTONDOWN = 0x00A7;

// Per-monitor DPI change: HIWORD(wParam) the new DPI, lParam the suggested window RECT*.
inline constexpr UINT WM_DPICHANGED = 0x02E0;

// Further virtual-key codes (letters and digits are their upper-case ASCII codes; F1..F24 are
// VK_F1 + n).
inline constexpr UINT VK_CLEAR = 0x0C;
inline constexpr UINT VK_PAUSE = 0x13;
inline constexpr UINT VK_CAPITAL = 0x14;
inline constexpr UINT VK_SNAPSHOT = 0x2C;
inline constexpr UINT VK_LWIN = 0x5B;
inline constexpr UINT VK_RWIN = 0x5C;
inline constexpr UINT VK_APPS = 0x5D;
// Numeric-pad digits follow VK_NUMPAD0, so digit n is 0x60 + n and digit 9 is 0x69, just below
// VK_MULTIPLY.
inline constexpr UINT VK_NUMPAD0 = 0x60;
inline constexpr UINT VK_MULTIPLY = 0x6A;
inline constexpr UINT VK_ADD = 0x6B;
inline constexpr UINT VK_SEPARATOR = 0x6C;
inline constexpr UINT VK_SUBTRACT = 0x6D;
inline constexpr UINT VK_DECIMAL = 0x6E;
inline constexpr UINT VK_DIVIDE = 0x6F;
// VK_F4 is VK_F1 + 3, and VK_F10 below is VK_F1 + 9.
inline constexpr UINT VK_F4 = 0x73;
inline constexpr UINT VK_F10 = 0x79;
// VK_F1 + 23, the last function key.
inline constexpr UINT VK_F24 = 0x87;
inline constexpr UINT VK_NUMLOCK = 0x90;
inline constexpr UINT VK_SCROLL = 0x91;
inline constexpr UINT VK_OEM_1 = 0xBA;       // ';:'
inline constexpr UINT VK_OEM_PLUS = 0xBB;    // '=+'
inline constexpr UINT VK_OEM_COMMA = 0xBC;   // ',<'
inline constexpr UINT VK_OEM_MINUS = 0xBD;   // '-_'
inline constexpr UINT VK_OEM_PERIOD = 0xBE;  // '.>'
inline constexpr UINT VK_OEM_2 = 0xBF;       // '/?'
inline constexpr UINT VK_OEM_3 = 0xC0;       // '`~'
inline constexpr UINT VK_OEM_4 = 0xDB;       // '[{'
inline constexpr UINT VK_OEM_5 = 0xDC;       // '\|'
inline constexpr UINT VK_OEM_6 = 0xDD;       // ']}'
inline constexpr UINT VK_OEM_7 = 0xDE;       // quote

// Key-message lParam bits.
inline constexpr LPARAM KF_EXTENDED_BIT = 1L << 24;
// Single-bit masks at bits 24, 29, 30 and 31 of a key message's lParam, to be tested with &; for
// example, 1L << 24 is 0x01000000.
inline constexpr LPARAM KF_ALTDOWN_BIT = 1L << 29;
inline constexpr LPARAM KF_REPEAT_BIT = 1L << 30;
inline constexpr LPARAM KF_UP_BIT = 1L << 31;

// Message-box buttons and results beyond the basic ones.
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
// More button sets for the MB_TYPEMASK nibble, 2, 3 and 5, alongside MB_OK 0, MB_OKCANCEL 1 and
// MB_YESNO 4.
inline constexpr UINT MB_YESNOCANCEL = 0x00000003;
inline constexpr UINT MB_RETRYCANCEL = 0x00000005;
inline constexpr UINT MB_TYPEMASK = 0x0000000F;
inline constexpr UINT MB_ICONMASK = 0x000000F0;
// Modality sits above the icon nibble: MB_APPLMODAL is 0, MB_SYSTEMMODAL 0x1000 and MB_TASKMODAL
// 0x2000.
inline constexpr UINT MB_APPLMODAL = 0x00000000;
inline constexpr UINT MB_TASKMODAL = 0x00002000;

// Screen device capabilities.
struct HDC__;
using HDC = HDC__*;
// Index values for a screen device-capability query, 88 for the horizontal one and 90 for the
// vertical one.
inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;
// A GetLastError code, 1223, not to be confused with the message-box result IDCANCEL.
inline constexpr DWORD ERROR_CANCELLED = 1223;
