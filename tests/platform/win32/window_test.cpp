/*
 * Tests the window layer within one process: creation and destruction order, show states,
 * position, enabling, text, focus and activation, lookup, thread rules and the desktop window.
 * Each window gets a Named handler that writes the messages it tracks into a shared Log as
 * "name:what". One list therefore shows the order in which messages reached several windows. Tests
 * clear the log just before the step they check, then compare it with the exact expected list.
 */
#include "platform/win32/window.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/win32/message.h"

namespace {

// Records the messages of several windows in one list, as "name:message".
class Log {
 public:
  // Holds the messages from every Named that shares this log, in arrival order.
  std::vector<std::string> lines;
};

class Named : public IWindowProc {
 public:
  Named(Log& log, std::string name) : log_(log), name_(std::move(name)) {}
  // Only the listed messages are logged. Every message, logged or not, still goes to
  // DefWindowProcW, except a WM_CREATE that is made to fail.
  LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override {
    std::string what;
    switch (msg) {
      case WM_NCCREATE: what = "nccreate"; break;
      case WM_CREATE: what = "create"; break;
      case WM_DESTROY: what = "destroy"; break;
      case WM_NCDESTROY:
        // Marks whether the handle is still valid while its last message is handled.
        what = std::string("ncdestroy") + (IsWindow(hwnd) ? "(alive)" : "");
        break;
      // For WM_SHOWWINDOW, wParam is 1 when shown and 0 when hidden. For WM_SIZE it is the size
      // type: 0 restored, 1 minimized, 2 maximized.
      case WM_SHOWWINDOW: what = "show=" + std::to_string(wp); break;
      case WM_SIZE: what = "size=" + std::to_string(wp); break;
      case WM_MOVE: what = "move"; break;
      case WM_WINDOWPOSCHANGED: what = "poschanged"; break;
      case WM_ENABLE: what = "enable=" + std::to_string(wp); break;
      case WM_SETFOCUS: what = "setfocus"; break;
      case WM_KILLFOCUS: what = "killfocus"; break;
      case WM_ACTIVATE: what = "activate=" + std::to_string(wp); break;
      case WM_SETTEXT: what = "settext"; break;
      default: break;
    }
    if (!what.empty()) log_.lines.push_back(name_ + ":" + what);
    // Returning -1 from WM_CREATE makes the creation fail.
    if (msg == WM_CREATE && failCreate) return -1;
    return DefWindowProcW(hwnd, msg, wp, lp);
  }
  // Set before creating the window to make its WM_CREATE fail.
  bool failCreate = false;

 private:
  Log& log_;
  std::string name_;
};

// Creates a 300 by 200 window at the origin; the class and title defaults let tests leave them
// out.
HWND Make(IWindowProc* proc, HWND parent = nullptr, DWORD style = 0,
          const wchar_t* cls = L"Cls", const wchar_t* title = L"Title") {
  WindowCreateInfo info;
  info.className = cls;
  info.title = title;
  info.proc = proc;
  info.parent = parent;
  info.style = style;
  info.rect = RECT{0, 0, 300, 200};
  return CreateWindowW(info);
}

using Lines = std::vector<std::string>;

TEST(Windows, CreateAndDestroyInOrder) {
  Log log;
  Named main(log, "main"), owned(log, "owned"), child(log, "child");
  HWND m = Make(&main);
  // Without WS_CHILD the given parent becomes the owner, yet GetParent still returns it, as
  // checked below.
  HWND o = Make(&owned, m);
  HWND c = Make(&child, m, WS_CHILD | WS_VISIBLE);
  EXPECT_EQ(GetParent(c), m);
  EXPECT_EQ(GetWindow(o, GW_OWNER), m);
  EXPECT_EQ(GetParent(o), m);
  EXPECT_TRUE(IsWindowVisible(c));
  log.lines.clear();
  ASSERT_TRUE(DestroyWindow(m));
  // Owned windows go first; then the window, its children, and its final message.
  EXPECT_EQ(log.lines, (Lines{"owned:destroy", "owned:ncdestroy", "main:destroy",
                              "child:destroy", "child:ncdestroy", "main:ncdestroy"}));
  EXPECT_FALSE(IsWindow(m));
  EXPECT_FALSE(IsWindow(o));
  EXPECT_FALSE(IsWindow(c));
  // A second destroy of the same handle fails.
  EXPECT_FALSE(DestroyWindow(m));
}

TEST(Windows, FailedCreateLeavesNoWindow) {
  Log log;
  Named w(log, "w");
  w.failCreate = true;
  EXPECT_EQ(Make(&w), nullptr);
  // Even a failed create sends WM_DESTROY and WM_NCDESTROY before returning null.
  EXPECT_EQ(log.lines, (Lines{"w:nccreate", "w:create", "w:destroy", "w:ncdestroy"}));
  WindowCreateInfo orphanChild;
  orphanChild.style = WS_CHILD;
  // A child style with no parent is refused.
  EXPECT_EQ(CreateWindowW(orphanChild), nullptr);
  Named ok(log, "ok");
  HWND dead = Make(&ok);
  DestroyWindow(dead);
  EXPECT_EQ(Make(&ok, dead), nullptr);  // a dead parent
}

TEST(Windows, ShowStatesNotifyTheHandler) {
  Log log;
  Named w(log, "w");
  HWND h = Make(&w);
  log.lines.clear();
  struct Step {
    int cmd;
    bool visible, iconic, zoomed;
    Lines notes;
  };
  // Each step gives a show command, the expected visible, minimized and maximized states, and the
  // log it must produce. A command that changes nothing logs nothing.
  const std::vector<Step> steps = {
      {SW_SHOW, true, false, false, {"w:show=1"}},
      {SW_SHOW, true, false, false, {}},
      {SW_SHOWMAXIMIZED, true, false, true, {"w:size=2"}},
      {SW_MINIMIZE, true, true, false, {"w:size=1"}},
      {SW_RESTORE, true, false, true, {"w:size=2"}},  // back to maximised
      {SW_RESTORE, true, false, false, {"w:size=0"}},
      {SW_HIDE, false, false, false, {"w:show=0"}},
      {SW_SHOWNORMAL, true, false, false, {"w:show=1"}},
  };
  for (const auto& s : steps) {
    log.lines.clear();
    ShowWindow(h, s.cmd);
    EXPECT_EQ(bool(IsWindowVisible(h)), s.visible) << s.cmd;
    EXPECT_EQ(bool(IsIconic(h)), s.iconic) << s.cmd;
    EXPECT_EQ(bool(IsZoomed(h)), s.zoomed) << s.cmd;
    EXPECT_EQ(log.lines, s.notes) << s.cmd;
  }
  // WM_SYSCOMMAND through the default handler.
  SendMessageW(h, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(IsIconic(h));
  SendMessageW(h, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(IsIconic(h));
  SendMessageW(h, WM_SYSCOMMAND, SC_CLOSE, 0);  // close -> destroy
  EXPECT_FALSE(IsWindow(h));
}

TEST(Windows, PositionEnableTextAndFocus) {
  Log log;
  Named a(log, "a"), b(log, "b");
  HWND ha = Make(&a);
  HWND hb = Make(&b);
  log.lines.clear();
  // Moving to 5,6 without resizing keeps the width of 300, so the right edge becomes 305. The
  // position change is logged before the move.
  ASSERT_TRUE(SetWindowPos(ha, HWND_TOPMOST, 5, 6, 0, 0, SWP_NOSIZE));
  EXPECT_EQ(log.lines, (Lines{"a:poschanged", "a:move"}));
  EXPECT_TRUE(IsWindowTopmost(ha));
  RECT r;
  GetWindowRect(ha, &r);
  EXPECT_EQ(r.left, 5);
  EXPECT_EQ(r.right, 305);
  log.lines.clear();
  // A resize logs WM_SIZE with 0 after the position change, and the client rectangle then measures
  // 40 by 30.
  MoveWindow(ha, 5, 6, 40, 30, TRUE);
  EXPECT_EQ(log.lines, (Lines{"a:poschanged", "a:size=0"}));
  GetClientRect(ha, &r);
  EXPECT_EQ(r.right, 40);
  EXPECT_EQ(r.bottom, 30);
  SetWindowPos(ha, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_FALSE(IsWindowTopmost(ha));

  log.lines.clear();
  // EnableWindow returns whether the window was disabled before the call, and only a real change
  // logs WM_ENABLE.
  EXPECT_FALSE(EnableWindow(ha, FALSE));  // was enabled
  EXPECT_TRUE(EnableWindow(ha, FALSE));   // was disabled; no second notice
  EXPECT_FALSE(IsWindowEnabled(ha));
  EXPECT_TRUE(EnableWindow(ha, TRUE));  // was disabled
  EXPECT_EQ(log.lines, (Lines{"a:enable=0", "a:enable=1"}));

  SetWindowTextW(ha, L"新标题");
  EXPECT_EQ(GetWindowTextString(ha), L"新标题");
  wchar_t buf[3];
  // Three wide characters hold two characters and a NUL, and the returned count leaves out the
  // NUL.
  EXPECT_EQ(GetWindowTextW(ha, buf, 3), 2);
  EXPECT_EQ(std::wstring(buf), L"新标");
  // The class name "Cls" is cut the same way.
  EXPECT_EQ(GetClassNameW(ha, buf, 3), 2);

  log.lines.clear();
  SetFocus(ha);
  SetFocus(hb);
  EXPECT_EQ(GetFocus(), hb);
  SetForegroundWindow(ha);
  SetForegroundWindow(hb);
  EXPECT_EQ(GetForegroundWindow(), hb);
  // Focus moves log killfocus on the old window before setfocus on the new one. Activation of a
  // goes from 1 to 0 before b gets 1.
  EXPECT_EQ(log.lines, (Lines{"a:setfocus", "a:killfocus", "b:setfocus", "a:activate=1",
                              "a:activate=0", "b:activate=1"}));
  DestroyWindow(hb);
  // Destroying the window that had focus and activation clears both.
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_EQ(GetForegroundWindow(), nullptr);
  DestroyWindow(ha);
}

TEST(Windows, FindWindowMatchesTopLevelWindowsOfThisProcess) {
  Log log;
  Named a(log, "a"), b(log, "b"), c(log, "c");
  HWND ha = Make(&a, nullptr, 0, L"MainClsTest", L"First");
  HWND hb = Make(&b, nullptr, 0, L"MainClsTest", L"Second");
  HWND hc = Make(&c, ha, WS_CHILD, L"ChildCls", L"Child");
  EXPECT_EQ(FindWindowW(L"mainclstest", nullptr), ha);  // class names ignore case
  EXPECT_EQ(FindWindowW(L"MainClsTest", L"Second"), hb);
  EXPECT_EQ(FindWindowW(nullptr, L"Second"), hb);
  EXPECT_EQ(FindWindowW(L"MainClsTest", L"second"), nullptr);  // titles do not
  EXPECT_EQ(FindWindowW(L"ChildCls", nullptr), nullptr);  // child windows are not top-level
  DestroyWindow(ha);
  // After the first match is destroyed, the lookup falls to the next window of that class.
  EXPECT_EQ(FindWindowW(L"MainClsTest", nullptr), hb);
  DestroyWindow(hb);
  (void)hc;
}

TEST(Windows, OnlyTheOwnerThreadDestroysAndNotificationsCrossThreads) {
  Log log;
  Named a(log, "a");
  HWND h = Make(&a);
  std::thread other([&] {
    // DestroyWindow fails from a thread that did not create the window.
    EXPECT_FALSE(DestroyWindow(h));
    EXPECT_FALSE(IsWindowVisible(h));
  });
  other.join();
  EXPECT_TRUE(IsWindow(h));
  // ShowWindow from another thread is a send: it waits until the owner pumps.
  log.lines.clear();
  std::thread shower([&] { ShowWindow(h, SW_SHOW); });
  // The owner keeps taking messages until the handler has logged something, so the other thread's
  // show is handled here.
  MSG msg;
  while (log.lines.empty()) PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
  shower.join();
  EXPECT_EQ(log.lines.back(), "a:show=1");
  DestroyWindow(h);
}

TEST(Windows, DesktopAndMetrics) {
  HWND d = GetDesktopWindow();
  EXPECT_TRUE(IsWindow(d));
  // The screen size can be set, and both the desktop rectangle and GetSystemMetrics follow it.
  SetScreenSize(1280, 1024);
  RECT r;
  ASSERT_TRUE(GetWindowRect(d, &r));
  EXPECT_EQ(r.right, 1280);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1024);
  // The desktop window answers 0 to user messages.
  EXPECT_EQ(SendMessageW(d, WM_USER, 0, 0), 0);
}

}  // namespace
