/*
 * Keeps a process-wide registry of windows keyed by handle value and implements the Win32 window
 * calls on top of it: creation, destruction, show and size state, position, text, long values,
 * focus, activation and capture. Entries are held by shared_ptr, so a caller can keep using one
 * after it leaves the table, and the dead flag tells it so. Changes to registered entries take the
 * registry mutex, and handlers are called after that lock is released, so a handler may call these
 * functions again. Entries flagged remote stand for windows of other processes; most calls reject
 * them or forward a request to come to the front.
 */
#include "platform/win32/window.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cwctype>
#include <map>

#include "platform/win32/last_error.h"
#include "platform/win32/message.h"
#include "platform/win32/process.h"
#include "platform/win32/window_internal.h"

namespace qxwin {
namespace {

// One instance for the whole process: the window table, the handles holding focus, activation,
// foreground and capture, the lazily made desktop window, and the screen size that
// GetSystemMetrics and the desktop's rectangle report.
struct Registry {
  std::mutex mu;
  // Ordered by handle value, which grows with every window: creation order.
  std::map<std::uintptr_t, std::shared_ptr<WindowEntry>> windows;
  // Handles start at 0x10010 and step by 4, so the first three windows get 0x10010, 0x10014 and
  // 0x10018; the counter only grows, so a destroyed window's value is not handed out again.
  std::uintptr_t next = 0x10010;
  // DestroyWindow and ForgetWindowsOfThread set focus, active, foreground and capture back to null
  // when they name the window going away; desktop is never reset.
  HWND focus = nullptr;
  HWND active = nullptr;
  HWND foreground = nullptr;
  HWND capture = nullptr;
  HWND desktop = nullptr;
  int screenWidth = 1920;
  int screenHeight = 1080;
};

// Never destroyed: threads that end during process exit still find it.
Registry& Reg() {
  static Registry* reg = new Registry;
  return *reg;
}

// Reads and bumps next without locking, so the caller must already hold the registry mutex, as
// every caller here does.
HWND NewHandleLocked() {
  auto& reg = Reg();
  const auto value = reg.next;
  reg.next += 4;
  return reinterpret_cast<HWND>(value);
}

LONG Width(const RECT& r) { return r.right - r.left; }
LONG Height(const RECT& r) { return r.bottom - r.top; }

// Compares character by character through towlower, so L"Edit" matches L"EDIT"; strings of
// different length never match.
bool SameClassName(const std::wstring& a, const wchar_t* b) {
  const std::wstring_view vb(b);
  if (a.size() != vb.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::towlower(a[i]) != std::towlower(vb[i])) return false;
  }
  return true;
}

// Copies a text into a caller buffer the way GetWindowTextW does.
int CopyText(const std::wstring& text, LPWSTR buffer, int maxCount) {
  if (!buffer || maxCount <= 0) return 0;
  // Truncates to leave room for the terminator and returns the count copied without it: "Hello"
  // into a buffer of 4 gives "Hel" and 3.
  const int n = std::min<int>(static_cast<int>(text.size()), maxCount - 1);
  std::copy_n(text.data(), n, buffer);
  buffer[n] = L'\0';
  return n;
}

// Local windows only; nullptr for a dead handle or a stand-in of another process's window.
std::shared_ptr<WindowEntry> LocalEntry(HWND hwnd) {
  auto entry = FindWindowEntry(hwnd);
  // Both cases set ERROR_INVALID_WINDOW_HANDLE, so callers can simply return their own failure
  // value.
  if (!entry || entry->remote) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return entry;
}

// Asks a window of another process to come to the front.
BOOL RaiseRemote(const WindowEntry& proxy) {
  // The request travels as WM_SYSCOMMAND with SC_RESTORE, and any nonzero reply counts as success.
  return SendToRemoteWindow(proxy, WM_SYSCOMMAND, SC_RESTORE, 0) != 0 ? TRUE : FALSE;
}

}  // namespace

std::mutex& RegistryMutex() { return Reg().mu; }

// The caller holds the registry mutex; null, unknown and dead handles all give nullptr.
std::shared_ptr<WindowEntry> FindWindowEntryLocked(HWND hwnd) {
  if (!hwnd) return nullptr;
  auto& reg = Reg();
  auto it = reg.windows.find(reinterpret_cast<std::uintptr_t>(hwnd));
  if (it == reg.windows.end() || it->second->dead) return nullptr;
  return it->second;
}

std::shared_ptr<WindowEntry> FindWindowEntry(HWND hwnd) {
  std::lock_guard<std::mutex> lk(Reg().mu);
  return FindWindowEntryLocked(hwnd);
}

// Drops each local window of the given thread without sending it any message. Each entry is marked
// dead so holders of its shared_ptr see it as gone, and any focus, active, foreground or capture
// slot naming it is cleared; remote proxies and the queue-less desktop entry are kept.
void ForgetWindowsOfThread(DWORD threadId) {
  auto& reg = Reg();
  std::lock_guard<std::mutex> lk(reg.mu);
  for (auto it = reg.windows.begin(); it != reg.windows.end();) {
    auto& e = it->second;
    if (!e->remote && e->queue && e->threadId == threadId) {
      e->dead = true;
      for (HWND* h : {&reg.focus, &reg.active, &reg.foreground, &reg.capture}) {
        if (*h == e->hwnd) *h = nullptr;
      }
      it = reg.windows.erase(it);
    } else {
      ++it;
    }
  }
}

// Reads the handler under the lock but calls it after the lock is released, so the handler may
// call back into the registry. A dead entry gives 0 without any call, and a null handler falls
// back to DefWindowProcW.
LRESULT CallWindowHandler(const std::shared_ptr<WindowEntry>& entry, UINT msg, WPARAM wParam,
                          LPARAM lParam) {
  IWindowProc* proc;
  {
    std::lock_guard<std::mutex> lk(Reg().mu);
    if (entry->dead) return 0;
    proc = entry->proc;
  }
  return proc ? proc->WindowProc(entry->hwnd, msg, wParam, lParam)
              : DefWindowProcW(entry->hwnd, msg, wParam, lParam);
}

// Gives each (pid, remote handle) pair one local handle: a repeat call finds the existing proxy by
// scanning the table, and otherwise a new proxy entry is made with a fresh handle.
HWND RemoteProxyHandle(int pid, std::uint64_t remoteHandle) {
  auto& reg = Reg();
  std::lock_guard<std::mutex> lk(reg.mu);
  for (auto& [value, e] : reg.windows) {
    if (e->remote && e->remotePid == pid && e->remoteHandle == remoteHandle) return e->hwnd;
  }
  auto e = std::make_shared<WindowEntry>();
  e->hwnd = NewHandleLocked();
  e->remote = true;
  e->remotePid = pid;
  e->remoteHandle = remoteHandle;
  reg.windows[reinterpret_cast<std::uintptr_t>(e->hwnd)] = e;
  return e->hwnd;
}

}  // namespace qxwin

using namespace qxwin;

// DestroyWindow compares this id with the entry's threadId and refuses calls from any other
// thread.
DWORD GetCurrentThreadId() { return static_cast<DWORD>(::syscall(SYS_gettid)); }

HWND CreateWindowW(const WindowCreateInfo& info) {
  auto entry = std::make_shared<WindowEntry>();
  entry->queue = CurrentQueue();
  entry->threadId = entry->queue->threadId;
  entry->proc = info.proc;
  entry->className = info.className;
  entry->title = info.title;
  // WS_VISIBLE is dropped here and applied at the end through ShowWindow, so the handler sees
  // WM_NCCREATE and WM_CREATE while the window is hidden and WM_SHOWWINDOW afterwards.
  entry->style = info.style & ~WS_VISIBLE;
  entry->exStyle = info.exStyle;
  entry->rect = info.rect;
  // Disabled, minimised, maximised and topmost state lives in flags from here on;
  // GetWindowLongPtrW rebuilds the style bits from them.
  entry->enabled = (info.style & WS_DISABLED) == 0;
  entry->iconic = (info.style & WS_MINIMIZE) != 0;
  entry->zoomed = (info.style & WS_MAXIMIZE) != 0;
  entry->topmost = (info.exStyle & WS_EX_TOPMOST) != 0;
  const bool child = (info.style & WS_CHILD) != 0;
  {
    auto& reg = Reg();
    std::lock_guard<std::mutex> lk(reg.mu);
    // A parent handle, when given, must be live, and a WS_CHILD window needs one; either failure
    // returns null before anything is registered or any message is sent.
    if (info.parent && !FindWindowEntryLocked(info.parent)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    if (child && !info.parent) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    (child ? entry->parent : entry->owner) = info.parent;
    // The entry is registered before WM_NCCREATE so the handler can already use its handle;
    // info.parent was stored as the parent of a WS_CHILD window and as the owner of any other
    // window.
    entry->hwnd = NewHandleLocked();
    reg.windows[reinterpret_cast<std::uintptr_t>(entry->hwnd)] = entry;
  }
  const HWND hwnd = entry->hwnd;

  // Position and size come from the rectangle, so {10, 20, 110, 70} gives x 10, y 20, cx 100 and
  // cy 50; style keeps WS_VISIBLE as passed, and the name pointers refer to the entry's own
  // strings.
  CREATESTRUCTW cs;
  cs.lpCreateParams = info.createParams;
  cs.hwndParent = info.parent;
  cs.x = info.rect.left;
  cs.y = info.rect.top;
  cs.cx = Width(info.rect);
  cs.cy = Height(info.rect);
  cs.style = static_cast<LONG>(info.style);
  cs.dwExStyle = info.exStyle;
  cs.lpszName = entry->title.c_str();
  cs.lpszClass = entry->className.c_str();
  // A zero reply aborts creation: the entry is unregistered and the handler receives WM_NCDESTROY
  // directly, with no WM_DESTROY.
  if (!CallWindowHandler(entry, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    {
      std::lock_guard<std::mutex> lk(Reg().mu);
      entry->dead = true;
      Reg().windows.erase(reinterpret_cast<std::uintptr_t>(hwnd));
    }
    if (info.proc) info.proc->WindowProc(hwnd, WM_NCDESTROY, 0, 0);
    return nullptr;
  }
  // A reply of -1 destroys the window the usual way, so the handler then gets WM_DESTROY and
  // WM_NCDESTROY.
  if (CallWindowHandler(entry, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  // The handler may have destroyed the window while handling WM_CREATE, and creation then returns
  // null.
  if (!IsWindow(hwnd)) return nullptr;
  // PublishWindowsOfThisProcess runs only for top-level windows, and only after creation has
  // succeeded.
  if (!child) PublishWindowsOfThisProcess();
  if (info.style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOWNA);
  return hwnd;
}

BOOL IsWindow(HWND hwnd) {
  auto entry = FindWindowEntry(hwnd);
  if (!entry) return FALSE;
  // A remote proxy is checked with RemoteWindowAlive on each call, so a registered proxy can still
  // report FALSE.
  if (entry->remote) return RemoteWindowAlive(*entry) ? TRUE : FALSE;
  return TRUE;
}

BOOL DestroyWindow(HWND hwnd) {
  auto entry = LocalEntry(hwnd);
  // Only a local window with a queue can be destroyed, and only by the thread whose queue it has;
  // the desktop entry has no queue and is refused.
  if (!entry || !entry->queue) return FALSE;
  if (entry->threadId != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  auto& reg = Reg();
  // Collects the matching handles under the lock and hands them back, because the recursive
  // DestroyWindow calls below take the lock themselves; owned selects windows by owner, otherwise
  // by parent.
  auto related = [&](bool owned) {
    std::vector<HWND> found;
    std::lock_guard<std::mutex> lk(reg.mu);
    for (auto& [value, e] : reg.windows) {
      if (!e->dead && (owned ? e->owner : e->parent) == hwnd) found.push_back(e->hwnd);
    }
    return found;
  };
  {
    std::lock_guard<std::mutex> lk(reg.mu);
    // A second call for the same window, such as one made by its handler during WM_DESTROY,
    // returns TRUE at once instead of sending the messages again.
    if (entry->destroying) return TRUE;
    entry->destroying = true;
  }
  // Owned windows go first, then this window gets WM_DESTROY, then its children are destroyed, so
  // the children still exist while the parent handles WM_DESTROY.
  for (HWND owned : related(true)) DestroyWindow(owned);
  CallWindowHandler(entry, WM_DESTROY, 0, 0);
  for (HWND child : related(false)) DestroyWindow(child);
  IWindowProc* proc;
  {
    std::lock_guard<std::mutex> lk(reg.mu);
    entry->dead = true;
    reg.windows.erase(reinterpret_cast<std::uintptr_t>(hwnd));
    for (HWND* h : {&reg.focus, &reg.active, &reg.foreground, &reg.capture}) {
      if (*h == hwnd) *h = nullptr;
    }
    proc = entry->proc;
  }
  // Runs after the entry has left the table and before WM_NCDESTROY.
  PurgeWindowFromQueue(*entry->queue, hwnd);
  if (proc) {
    // Sent straight to the handler because the entry is now dead and CallWindowHandler would skip
    // it.
    proc->WindowProc(hwnd, WM_NCDESTROY, 0, 0);
  }
  return TRUE;
}

// The fallback reply for messages a handler leaves unhandled; any message not listed returns 0.
LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCCREATE:
      // TRUE lets CreateWindowW go on; a handler that returns 0 for WM_NCCREATE cancels the
      // window.
      return TRUE;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits are masked off, so 0xF062 is handled as SC_CLOSE; SC_CLOSE goes through
      // WM_CLOSE, so a handler can still refuse to close.
      switch (wParam & 0xFFF0) {
        case SC_CLOSE: SendMessageW(hwnd, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); break;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
        default: break;
      }
      return 0;
    case WM_SETTEXT:
      // SetWindowTextW has already stored the title before it sends this message.
      return TRUE;
    case WM_GETTEXT:
      // wParam is the buffer length in characters and lParam the buffer.
      return CopyText(GetWindowTextString(hwnd), reinterpret_cast<LPWSTR>(lParam),
                      static_cast<int>(wParam));
    default:
      return 0;
  }
}

IWindowProc* GetWindowProc(HWND hwnd) {
  auto entry = LocalEntry(hwnd);
  if (!entry) return nullptr;
  std::lock_guard<std::mutex> lk(Reg().mu);
  return entry->proc;
}

BOOL ShowWindow(HWND hwnd, int cmdShow) {
  auto entry = FindWindowEntry(hwnd);
  if (!entry) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // For another process's window only the showing commands act, by asking that window to come to
  // the front; hiding and minimising are ignored, and TRUE is returned either way.
  if (entry->remote) {
    if (cmdShow != SW_HIDE && cmdShow != SW_MINIMIZE && cmdShow != SW_SHOWMINIMIZED &&
        cmdShow != SW_SHOWMINNOACTIVE) {
      RaiseRemote(*entry);
    }
    return TRUE;
  }
  bool wasVisible, visibleChanged, sizeKindChanged;
  WPARAM sizeKind;
  RECT rect;
  {
    std::lock_guard<std::mutex> lk(Reg().mu);
    wasVisible = entry->visible;
    const bool wasIconic = entry->iconic;
    // zoomed is kept while a window is minimised, so a maximised window that is minimised and then
    // restored comes back maximised.
    const bool wasZoomed = entry->zoomed && !entry->iconic;
    switch (cmdShow) {
      case SW_HIDE:
        entry->visible = false;
        break;
      case SW_SHOWNORMAL:
        entry->visible = true;
        entry->iconic = false;
        entry->zoomed = false;
        break;
      // Restoring undoes one level: for a window maximised and then minimised, a first SW_RESTORE
      // clears iconic and sends SIZE_MAXIMIZED, and a second one clears zoomed and sends
      // SIZE_RESTORED.
      case SW_RESTORE:
        entry->visible = true;
        if (entry->iconic) {
          entry->iconic = false;  // back to maximised when it was maximised before
        } else {
          entry->zoomed = false;
        }
        break;
      case SW_SHOWMINIMIZED:
      case SW_MINIMIZE:
      case SW_SHOWMINNOACTIVE:
        entry->visible = true;
        entry->iconic = true;
        break;
      case SW_SHOWMAXIMIZED:
        entry->visible = true;
        entry->iconic = false;
        entry->zoomed = true;
        break;
      default:  // SW_SHOW, SW_SHOWNA, SW_SHOWNOACTIVATE
        entry->visible = true;
        break;
    }
    visibleChanged = wasVisible != entry->visible;
    const bool isZoomed = entry->zoomed && !entry->iconic;
    sizeKindChanged = wasIconic != entry->iconic || wasZoomed != isZoomed;
    // Minimised wins over maximised, and neither state gives SIZE_RESTORED.
    sizeKind = entry->iconic ? SIZE_MINIMIZED : isZoomed ? SIZE_MAXIMIZED : SIZE_RESTORED;
    rect = entry->rect;
  }
  if (visibleChanged) SendMessageW(hwnd, WM_SHOWWINDOW, wasVisible ? FALSE : TRUE, 0);
  if (sizeKindChanged) {
    // Width and height travel in 16-bit halves: 800 by 600 becomes 0x02580320.
    SendMessageW(hwnd, WM_SIZE, sizeKind,
                 MAKELPARAM(static_cast<WORD>(Width(rect)), static_cast<WORD>(Height(rect))));
  }
  // Reports the visibility before the call, not whether the call worked.
  return wasVisible ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
  auto entry = LocalEntry(hwnd);
  if (!entry) return FALSE;
  std::lock_guard<std::mutex> lk(Reg().mu);
  return entry->visible ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd) {
  auto entry = LocalEntry(hwnd);
  if (!entry) return FALSE;
  std::lock_guard<std::mutex> lk(Reg().mu);
  return entry->iconic ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd) {
  auto entry = LocalEntry(hwnd);
  if (!entry) return FALSE;
  std::lock_guard<std::mutex> lk(Reg().mu);
  return entry->zoomed && !entry->iconic ? TRUE : FALSE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  auto entry = LocalEntry(hwnd);
  if (!entry) return FALSE;
  bool wasEnabled;
  {
    std::lock_guard<std::mutex> lk(Reg().mu);
    wasEnabled = entry->enabled;
    entry->enabled = enable != FALSE;
  }
  // WM_ENABLE is sent only when the state actually changes.
  if (wasEnabled != (enable != FALSE)) SendMessageW(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  // TRUE means the window was disabled before; FALSE means it was enabled, or that the handle was
  // bad.
  return wasEnabled ? FALSE : TRUE;
}

BOOL IsWindowEnabled(HWND hwnd) {
  auto entry = LocalEntry(hwnd);
  if (!entry) return FALSE;
  std::lock_guard<std::mutex> lk(Reg().mu);
  return entry->enabled ? TRUE : FALSE;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  auto entry = FindWindowEntry(hwnd);
  if (!entry) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (entry->remote) {
    // For a remote window only a move to the top, HWND_TOP or HWND_TOPMOST without SWP_NOZORDER,
    // does anything: it asks that window to come forward.
    if (!(flags & SWP_NOZORDER) && (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST)) {
      return RaiseRemote(*entry);
    }
    return TRUE;
  }
  RECT before, after;
  {
    std::lock_guard<std::mutex> lk(Reg().mu);
    before = entry->rect;
    after = before;
    // Moving keeps the size, and resizing keeps the new top-left: {0, 0, 100, 50} moved to (10,
    // 20) becomes {10, 20, 110, 70}, and then cx 200 and cy 80 make it {10, 20, 210, 100}.
    if (!(flags & SWP_NOMOVE)) {
      after.left = x;
      after.top = y;
      after.right = x + Width(before);
      after.bottom = y + Height(before);
    }
    if (!(flags & SWP_NOSIZE)) {
      after.right = after.left + cx;
      after.bottom = after.top + cy;
    }
    entry->rect = after;
    if (!(flags & SWP_NOZORDER)) {
      // Of the insertAfter values, only HWND_TOPMOST and HWND_NOTOPMOST change state here: they
      // set and clear the topmost flag.
      if (insertAfter == HWND_TOPMOST) entry->topmost = true;
      if (insertAfter == HWND_NOTOPMOST) entry->topmost = false;
    }
  }
  // Visibility changes are applied after the new rectangle is stored, so a WM_SIZE sent by
  // ShowWindow already sees it.
  if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, SW_SHOWNA);
  if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
  WINDOWPOS pos;
  pos.hwnd = hwnd;
  pos.hwndInsertAfter = insertAfter;
  pos.x = after.left;
  pos.y = after.top;
  pos.cx = Width(after);
  pos.cy = Height(after);
  pos.flags = flags;
  // WM_WINDOWPOSCHANGED goes out on every local call, even when nothing changed; WM_MOVE and
  // WM_SIZE follow only when the position or the size differs.
  SendMessageW(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  if (after.left != before.left || after.top != before.top) {
    // Coordinates are packed as WORDs, so a left of -5 travels as 0xFFFB and GET_X_LPARAM reads it
    // back as -5.
    SendMessageW(hwnd, WM_MOVE, 0,
                 MAKELPARAM(static_cast<WORD>(after.left), static_cast<WORD>(after.top)));
  }
  if (Width(after) != Width(before) || Height(after) != Height(before)) {
    // The size kind comes from IsZoomed after the change, so resizing a maximised window reports
    // SIZE_MAXIMIZED.
    SendMessageW(hwnd, WM_SIZE, IsZoomed(hwnd) ? SIZE_MAXIMIZED : SIZE_RESTORED,
                 MAKELPARAM(static_cast<WORD>(Width(after)), static_cast<WORD>(Height(after))));
  }
  return TRUE;
}

// The repaint flag is ignored, and the flags passed leave topmost state alone.
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  auto entry = LocalEntry(hwnd);
  if (!entry || !rect) return FALSE;
  auto& reg = Reg();
  // The desktop entry reports the screen from its origin instead of a stored rectangle.
  std::lock_guard<std::mutex> lk(reg.mu);
  *rect = hwnd == reg.desktop ? RECT{0, 0, reg.screenWidth, reg.screenHeight} : entry->rect;
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  RECT r;
  // The client area is the window's size placed at the origin with no frame subtracted, so a
  // window at {10, 20, 110, 70} has the client rectangle {0, 0, 100, 50}.
  if (!rect || !GetWindowRect(hwnd, &r)) return FALSE;
  *rect = RECT{0, 0, Width(r), Height(r)};
  return TRUE;
}

BOOL IsWindowTopmost(HWND hwnd) {
  auto entry = LocalEntry(hwnd);
  if (!entry) return FALSE;
  std::lock_guard<std::mutex> lk(Reg().mu);
  return entry->topmost ? TRUE : FALSE;
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  auto entry = LocalEntry(hwnd);
  if (!entry) return FALSE;
  // A null text is stored as an empty title.
  std::wstring copy = text ? text : L"";
  {
    std::lock_guard<std::mutex> lk(Reg().mu);
    entry->title = copy;
  }
  // lParam points to a local copy that lives only until this call returns; the stored title does
  // not depend on the reply.
  SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(copy.c_str()));
  return TRUE;
}

std::wstring GetWindowTextString(HWND hwnd) {
  auto entry = LocalEntry(hwnd);
  if (!entry) return {};
  std::lock_guard<std::mutex> lk(Reg().mu);
  return entry->title;
}

int GetWindowTextW(HWND hwnd, LPWSTR buffer, int maxCount) {
  return CopyText(GetWindowTextString(hwnd), buffer, maxCount);
}

// Counts characters without the terminator; it is 0 both for an empty title and for a bad handle.
int GetWindowTextLengthW(HWND hwnd) { return static_cast<int>(GetWindowTextString(hwnd).size()); }

int GetClassNameW(HWND hwnd, LPWSTR buffer, int maxCount) {
  auto entry = LocalEntry(hwnd);
  if (!entry) return 0;
  std::wstring name;
  {
    std::lock_guard<std::mutex> lk(Reg().mu);
    name = entry->className;
  }
  return CopyText(name, buffer, maxCount);
}

HWND GetParent(HWND hwnd) {
  auto entry = LocalEntry(hwnd);
  if (!entry) return nullptr;
  std::lock_guard<std::mutex> lk(Reg().mu);
  // The parent of a child window, otherwise the owner, otherwise null.
  return entry->parent ? entry->parent : entry->owner;
}

HWND GetWindow(HWND hwnd, UINT cmd) {
  auto entry = LocalEntry(hwnd);
  // Only GW_OWNER is answered; any other relation gives null without setting an error code.
  if (!entry || cmd != GW_OWNER) return nullptr;
  std::lock_guard<std::mutex> lk(Reg().mu);
  return entry->owner;
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
  auto entry = LocalEntry(hwnd);
  if (!entry) return 0;
  std::lock_guard<std::mutex> lk(Reg().mu);
  switch (index) {
    case GWL_STYLE:
      // The stored style plus the state bits rebuilt from flags: a visible, maximised
      // WS_OVERLAPPEDWINDOW reads 0x00CF0000 | 0x10000000 | 0x01000000 = 0x11CF0000.
      return static_cast<LONG_PTR>(entry->style | (entry->visible ? WS_VISIBLE : 0) |
                                   (entry->enabled ? 0 : WS_DISABLED) |
                                   (entry->iconic ? WS_MINIMIZE : 0) |
                                   (entry->zoomed && !entry->iconic ? WS_MAXIMIZE : 0));
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(entry->exStyle | (entry->topmost ? WS_EX_TOPMOST : 0));
    case GWLP_USERDATA: return entry->userData;
    case GWLP_ID: return entry->id;
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(entry->owner);
    // An unknown index returns 0 with ERROR_INVALID_PARAMETER, the same return a valid index gives
    // for a zero value.
    default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
  }
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  auto entry = LocalEntry(hwnd);
  if (!entry) return 0;
  std::lock_guard<std::mutex> lk(Reg().mu);
  LONG_PTR old = 0;
  switch (index) {
    case GWL_STYLE:
      old = static_cast<LONG_PTR>(entry->style);
      // The four state bits are stripped, so setting them through GWL_STYLE does not show,
      // disable, minimise or maximise the window; the old style returned lacks them as well.
      entry->style = static_cast<DWORD>(value) & ~(WS_VISIBLE | WS_DISABLED | WS_MINIMIZE | WS_MAXIMIZE);
      break;
    case GWL_EXSTYLE:
      old = static_cast<LONG_PTR>(entry->exStyle);
      entry->exStyle = static_cast<DWORD>(value);
      break;
    case GWLP_USERDATA:
      old = entry->userData;
      entry->userData = value;
      break;
    case GWLP_ID:
      old = entry->id;
      entry->id = value;
      break;
    case GWLP_HWNDPARENT:
      old = reinterpret_cast<LONG_PTR>(entry->owner);
      entry->owner = reinterpret_cast<HWND>(value);
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      break;
  }
  return old;
}

HWND SetFocus(HWND hwnd) {
  if (hwnd && !LocalEntry(hwnd)) return nullptr;
  HWND old;
  {
    std::lock_guard<std::mutex> lk(Reg().mu);
    old = Reg().focus;
    // Setting focus to the window that already has it sends nothing.
    if (old == hwnd) return old;
    Reg().focus = hwnd;
  }
  // The window losing focus hears first, with the new holder in wParam, and then the gaining
  // window gets the old one; a null hwnd just clears focus.
  if (old) SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  if (hwnd) SendMessageW(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND GetFocus() {
  std::lock_guard<std::mutex> lk(Reg().mu);
  return Reg().focus;
}

HWND SetActiveWindow(HWND hwnd) {
  if (hwnd && !LocalEntry(hwnd)) return nullptr;
  HWND old;
  {
    std::lock_guard<std::mutex> lk(Reg().mu);
    old = Reg().active;
    // Activation and foreground always move together here.
    Reg().active = hwnd;
    Reg().foreground = hwnd;
  }
  // WM_ACTIVATE messages go out only on a change, each naming the other window in lParam.
  if (old != hwnd) {
    if (old) SendMessageW(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(hwnd));
    if (hwnd) SendMessageW(hwnd, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
  }
  return old;
}

HWND GetActiveWindow() {
  std::lock_guard<std::mutex> lk(Reg().mu);
  return Reg().active;
}

BOOL SetForegroundWindow(HWND hwnd) {
  auto entry = FindWindowEntry(hwnd);
  if (!entry) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (entry->remote) return RaiseRemote(*entry);
  // A local window becomes active and foreground, and focus is left where it was.
  SetActiveWindow(hwnd);
  return TRUE;
}

HWND GetForegroundWindow() {
  std::lock_guard<std::mutex> lk(Reg().mu);
  return Reg().foreground;
}

HWND SetCapture(HWND hwnd) {
  if (hwnd && !LocalEntry(hwnd)) return nullptr;
  HWND old;
  {
    std::lock_guard<std::mutex> lk(Reg().mu);
    old = Reg().capture;
    Reg().capture = hwnd;
  }
  // Only the window losing capture is told, with the new holder in lParam; the new holder gets no
  // message.
  if (old && old != hwnd) SendMessageW(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  return old;
}

HWND GetCapture() {
  std::lock_guard<std::mutex> lk(Reg().mu);
  return Reg().capture;
}

BOOL ReleaseCapture() {
  SetCapture(nullptr);
  return TRUE;
}

// Accepts the request, ignores it and reports success.
BOOL AttachThreadInput(DWORD, DWORD, BOOL) { return TRUE; }

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
  auto entry = FindWindowEntry(hwnd);
  if (processId) *processId = 0;
  if (!entry) return 0;
  // For a remote window only the process id is filled in, and the thread id returned is 0; a bad
  // handle gives 0 for both.
  if (entry->remote) {
    if (processId) *processId = static_cast<DWORD>(entry->remotePid);
    return 0;
  }
  if (processId) *processId = GetCurrentProcessId();
  return entry->threadId;
}

HWND GetDesktopWindow() {
  auto& reg = Reg();
  std::lock_guard<std::mutex> lk(reg.mu);
  // Made on the first call, under the lock, as a visible entry with a class name and no queue, so
  // DestroyWindow refuses it and FindLocalTopLevelWindow skips it.
  if (!reg.desktop) {
    auto e = std::make_shared<WindowEntry>();
    e->hwnd = NewHandleLocked();
    e->className = L"#32769";
    e->visible = true;
    reg.windows[reinterpret_cast<std::uintptr_t>(e->hwnd)] = e;
    reg.desktop = e->hwnd;
  }
  return reg.desktop;
}

void SetScreenSize(int width, int height) {
  std::lock_guard<std::mutex> lk(Reg().mu);
  Reg().screenWidth = width;
  Reg().screenHeight = height;
}

int GetSystemMetrics(int index) {
  std::lock_guard<std::mutex> lk(Reg().mu);
  switch (index) {
    case SM_CXSCREEN: return Reg().screenWidth;
    case SM_CYSCREEN: return Reg().screenHeight;
    case SM_CXICON:
    // Icon sizes are fixed, 32 for large and 16 for small; any index not listed returns 0.
    case SM_CYICON: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    default: return 0;
  }
}

HWND qxwin::FindLocalTopLevelWindow(const wchar_t* className, const wchar_t* windowName) {
  auto& reg = Reg();
  std::lock_guard<std::mutex> lk(reg.mu);
  for (auto& [value, e] : reg.windows) {
    // Only live local windows with a queue and no parent are searched, owned windows included; the
    // first match in creation order wins.
    if (e->dead || e->remote || !e->queue || e->parent) continue;
    // A null class or name matches anything; the class compares case-insensitively and the title
    // exactly.
    if (className && !SameClassName(e->className, className)) continue;
    if (windowName && e->title != windowName) continue;
    return e->hwnd;
  }
  return nullptr;
}

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
  // A local window wins over a remote one with the same class and name.
  if (HWND local = FindLocalTopLevelWindow(className, windowName)) return local;
  return FindRemoteWindow(className, windowName);
}

void RaiseWindowToFront(HWND hwnd) {
  auto entry = FindWindowEntry(hwnd);
  if (!entry) return;
  if (entry->remote) {
    RaiseRemote(*entry);
    return;
  }
  ShowWindow(hwnd, SW_SHOW);
  // A minimised window gets SC_RESTORE, which a handler that falls through to DefWindowProcW turns
  // into SW_RESTORE, and then SW_SHOWNORMAL, which also drops any maximised state.
  if (IsIconic(hwnd)) {
    SendMessageW(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
    ShowWindow(hwnd, SW_SHOWNORMAL);
  }
  SetForegroundWindow(hwnd);
  // With SWP_NOMOVE and SWP_NOSIZE this changes nothing stored and only sends WM_WINDOWPOSCHANGED.
  SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}
