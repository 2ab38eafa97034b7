// The GLib main loop drives the UI thread's messages: a nested loop (as a modal dialog runs)
// serves cross-thread sends, window timers, GLib sources and X events alike; input helpers map
// GDK values to the message values the program expects.
#include <gdk/gdkkeysyms.h>
#include <glib.h>

#include "gui_fixture.h"
#include "platform/shell/drop_target.h"
#include "platform/soui/gtk/sgtk_input.h"
#include "platform/soui/smsgloop.h"
#include "platform/win32/message.h"
#include "tests/support/proc_window.h"

using namespace guitest;
using namespace SOUI;

namespace {

// Adds nothing to GuiTest; it only groups the loop tests.
class GtkLoop : public GuiTest {};

// A window whose handler runs a nested loop when asked, counting what reaches it meanwhile.
class NestingWindow : public qxtest::ProcWindow {
 public:
  NestingWindow() : ProcWindow(L"NestingWindow") {}

  // WM_APP starts a repeating 20 ms window timer and a 30 ms GLib timeout, then blocks in a nested
  // loop inside this handler until MaybeQuit ends it.
  LRESULT WindowProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) override {
    switch (msg) {
      case WM_APP:  // run the nested loop
        SetTimer(hwnd, 5, 20, nullptr);
        // The lambda captures nothing, so it converts to a plain GLib callback; the window comes
        // in as data, and G_SOURCE_REMOVE makes the timeout fire once.
        g_timeout_add(30, [](gpointer p) -> gboolean {
          ++static_cast<NestingWindow*>(p)->glibTicks;
          static_cast<NestingWindow*>(p)->MaybeQuit();
          return G_SOURCE_REMOVE;
        }, this);
        // Run returns the code given to Quit, 7 here; the -1 sentinel of nestedResult is replaced
        // only once the loop has ended.
        nestedResult = loop.Run();
        // The timer is killed only after the nested loop ends, so ticks can still arrive while it
        // runs.
        KillTimer(hwnd, 5);
        return 0;
      case WM_APP + 1:  // sent from another thread
        ++sends;
        MaybeQuit();
        // 42 is the answer the sender thread checks for each send.
        return 42;
      case WM_TIMER:
        ++timerTicks;
        MaybeQuit();
        return 0;
      // hwnd is cleared when the window goes away, so nothing later uses a dead handle.
      case WM_NCDESTROY: hwnd = nullptr; return 0;
    }
    return DefWindowProcW(h, msg, wp, lp);
  }
  void MaybeQuit() {
    // Each event calls this, so whichever source reaches its count last ends the loop; the
    // IsRunning check keeps a send served before the nested loop starts from quitting anything.
    if (loop.IsRunning() && sends >= 3 && timerTicks >= 2 && glibTicks >= 1) loop.Quit(7);
  }

  SMessageLoop loop;
  int sends = 0, timerTicks = 0, glibTicks = 0, nestedResult = -1;
};

}  // namespace

TEST_F(GtkLoop, NestedLoopServesSendsTimersGlibSourcesAndPaints) {
  RecordingHost host(L"LAYOUT:wnd_gui");
  ShowAndWait(host);
  NestingWindow nesting;
  std::atomic<int> answered{0};
  // Each send waits 30 ms and then blocks until the UI thread serves it, so all three land while
  // the nested loop runs or just before it.
  std::thread sender([&] {
    for (int i = 0; i < 3; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      if (SendMessageW(nesting.hwnd, WM_APP + 1, 0, 0) == 42) ++answered;
    }
  });
  // While the nested loop runs, a repaint of the host reaches the screen too.
  const unsigned paints = backend_->GetPaintCount(host.m_hWnd);
  host.GetRoot()->Invalidate();
  // Posting WM_APP makes the nested loop start from inside the pump below, which returns only
  // after the handler has finished.
  PostMessageW(nesting.hwnd, WM_APP, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return nesting.nestedResult != -1; }));
  // The join comes after the loop ended, by which time all three sends have been answered.
  sender.join();
  EXPECT_EQ(7, nesting.nestedResult);
  EXPECT_EQ(3, answered.load());
  EXPECT_GE(nesting.timerTicks, 2);
  EXPECT_EQ(1, nesting.glibTicks);
  EXPECT_GT(backend_->GetPaintCount(host.m_hWnd), paints);
}

// Keypad and main-block keys map to the same virtual key but differ in the extended flag: Left is
// extended and keypad Left is not, while keypad Enter is and Return is not; a dead key maps to 0.
TEST(GtkInput, KeysMapToVirtualKeys) {
  struct Case {
    guint keyval;
    UINT vk;
    bool extended;
  } cases[] = {
      {GDK_KEY_a, 'A', false},          {GDK_KEY_Z, 'Z', false},         {GDK_KEY_7, '7', false},
      {GDK_KEY_F1, VK_F1, false},       {GDK_KEY_F12, VK_F1 + 11, false}, {GDK_KEY_Return, VK_RETURN, false},
      {GDK_KEY_KP_Enter, VK_RETURN, true}, {GDK_KEY_Escape, VK_ESCAPE, false}, {GDK_KEY_BackSpace, VK_BACK, false},
      {GDK_KEY_ISO_Left_Tab, VK_TAB, false}, {GDK_KEY_Left, VK_LEFT, true}, {GDK_KEY_KP_Left, VK_LEFT, false},
      {GDK_KEY_Delete, VK_DELETE, true}, {GDK_KEY_Page_Down, VK_NEXT, true}, {GDK_KEY_Shift_R, VK_SHIFT, false},
      {GDK_KEY_Control_R, VK_CONTROL, true}, {GDK_KEY_Alt_L, VK_MENU, false}, {GDK_KEY_KP_3, VK_NUMPAD0 + 3, false},
      {GDK_KEY_KP_Divide, VK_DIVIDE, true}, {GDK_KEY_semicolon, VK_OEM_1, false}, {GDK_KEY_minus, VK_OEM_MINUS, false},
      {GDK_KEY_dead_acute, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.vk, gtkinput::VirtualKeyFromKeyval(c.keyval)) << gdk_keyval_name(c.keyval);
    EXPECT_EQ(c.extended, gtkinput::IsExtendedKeyval(c.keyval)) << gdk_keyval_name(c.keyval);
  }
}

// The scan code is the X key code minus 8: 38 gives 30 and 113 gives 105, shifted into bits 16 and
// up with a repeat count of 1 in the low word.
TEST(GtkInput, MessageValuesFromGdkState) {
  // X key code 38 is the kernel's 30, the scan code of 'A'.
  EXPECT_EQ(LPARAM{1 | (30 << 16)}, gtkinput::KeyLParam(38, false, false, false, false));
  EXPECT_EQ(LPARAM{1 | (30 << 16)} | KF_REPEAT_BIT | KF_UP_BIT, gtkinput::KeyLParam(38, false, false, true, true));
  EXPECT_EQ(LPARAM{1} | KF_EXTENDED_BIT | KF_ALTDOWN_BIT | (105 << 16), gtkinput::KeyLParam(113, true, true, false, false));

  // GDK_MOD2_MASK has no MK_ flag and is dropped; the middle button maps to MK_MBUTTON.
  EXPECT_EQ(MK_LBUTTON | MK_SHIFT, gtkinput::MouseKeyState(GDK_BUTTON1_MASK | GDK_SHIFT_MASK | GDK_MOD2_MASK));
  EXPECT_EQ(MK_RBUTTON | MK_MBUTTON | MK_CONTROL, gtkinput::MouseKeyState(GDK_BUTTON3_MASK | GDK_BUTTON2_MASK | GDK_CONTROL_MASK));
  // The drag key state also maps GDK_MOD1_MASK to MK_ALT.
  EXPECT_EQ(MK_LBUTTON | MK_ALT, gtkinput::DragKeyState(GDK_BUTTON1_MASK | GDK_MOD1_MASK));

  // Ctrl plus a letter gives the letter's position in the alphabet ('A' 0x01, 'Z' 0x1A);
  // Ctrl+Return gives '\n' where plain Return gives '\r'.
  EXPECT_EQ(L'\b', gtkinput::ControlCharForKey(VK_BACK, false));
  EXPECT_EQ(L'\r', gtkinput::ControlCharForKey(VK_RETURN, false));
  EXPECT_EQ(L'\n', gtkinput::ControlCharForKey(VK_RETURN, true));
  EXPECT_EQ(wchar_t{0x01}, gtkinput::ControlCharForKey('A', true));
  EXPECT_EQ(wchar_t{0x1A}, gtkinput::ControlCharForKey('Z', true));
  EXPECT_EQ(wchar_t{0}, gtkinput::ControlCharForKey('A', false));  // text comes from the input method
  EXPECT_EQ(wchar_t{0}, gtkinput::ControlCharForKey(VK_TAB, true));

  // Cursor names map to CSS cursor names, matched regardless of case ("IBeam"), and an unknown
  // name falls back to "default".
  EXPECT_STREQ("pointer", gtkinput::CursorCssName(L"hand"));
  EXPECT_STREQ("text", gtkinput::CursorCssName(L"IBeam"));
  EXPECT_STREQ("ew-resize", gtkinput::CursorCssName(L"sizewe"));
  EXPECT_STREQ("default", gtkinput::CursorCssName(L"no-such-cursor"));
}
