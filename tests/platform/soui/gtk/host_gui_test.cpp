// Host windows on a real display: real X input (xdotool) reaches the controls as the window
// messages the toolkit expects, the screen shows what the host rendered (Chinese and English
// text), the window follows moves from both sides, maximises without a window manager, and the
// scale follows the screen's DPI.
#include <gtk/gtk.h>
#include <pango/pangocairo.h>

#include <filesystem>

#include "gui_fixture.h"
#include "platform/soui/srender.h"
#include "platform/win32/message.h"
#include "platform/win32/screen_dc.h"

using namespace guitest;
using SOUI::SGtkBackend;

namespace {

// Adds nothing to GuiTest; the tests below take the application, resources and GTK backend from
// its SetUp and TearDown.
class GtkHost : public GuiTest {};

// The messages of a kind the host got, in order.
std::vector<MSG> OfKind(const std::vector<MSG>& input, std::initializer_list<UINT> kinds) {
  // Keeps the order of input and drops every message whose kind is not listed; a kind listed twice
  // would add each of its messages twice.
  std::vector<MSG> out;
  for (const MSG& m : input)
    for (UINT k : kinds)
      if (m.message == k) out.push_back(m);
  return out;
}

}  // namespace

TEST_F(GtkHost, ClickingAButtonWithRealInputRaisesItsEvent) {
  RecordingHost host(L"LAYOUT:wnd_gui");
  ShowAndWait(host);
  ClickAt(ScreenCenter(host, L"btn_click"));
  // The click travels through the X server, so the test pumps until the host has recorded it;
  // afterwards exactly one click must be there, not one for the press and another for the release.
  ASSERT_TRUE(PumpUntil([&] { return !host.clicks.empty(); }));
  EXPECT_EQ(L"btn_click", host.clicks[0].ToStd());
  EXPECT_EQ(1u, host.clicks.size());
}

TEST_F(GtkHost, MouseInputBecomesWindowMessages) {
  RecordingHost host(L"LAYOUT:wnd_gui");
  ShowAndWait(host, 60, 50);
  const POINT at = ScreenCenter(host, L"wnd_drop");
  // Client coordinates are the screen point minus the origin passed to ShowAndWait, so the test
  // relies on the client area starting at the window's top-left corner: a centre at (260, 150)
  // gives (200, 100).
  const POINT client{at.x - 60, at.y - 50};
  // MAKELPARAM puts x in the low word and y in the high word, the packing the button messages are
  // compared against.
  const LPARAM clientLp = MAKELPARAM(static_cast<WORD>(client.x), static_cast<WORD>(client.y));
  // RunScript runs xdotool on its own thread while this thread pumps, so the X events are turned
  // into messages as they arrive.
  ASSERT_TRUE(RunScript([&] {
    EXPECT_EQ(0, Xdotool({"mousemove", "--sync", Num(at.x), Num(at.y)}));
    EXPECT_EQ(0, Xdotool({"click", "1"}));
    // The pause keeps the single click apart from the next two, which would otherwise be taken as
    // a double click.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Two clicks 80 ms apart make the double click expected below: down, up, double-click, up.
    EXPECT_EQ(0, Xdotool({"click", "--repeat", "2", "--delay", "80", "1"}));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(0, Xdotool({"keydown", "shift", "click", "3", "keyup", "shift"}));
    EXPECT_EQ(0, Xdotool({"keydown", "ctrl", "click", "1", "keyup", "ctrl"}));
    // X buttons 4 and 5 are the wheel notches; they must come out as WM_MOUSEWHEEL, not as button
    // messages.
    EXPECT_EQ(0, Xdotool({"click", "4", "click", "5"}));
    // Leaving the window is the last input, so the WM_MOUSELEAVE it produces tells the pump below
    // that everything before it has arrived.
    EXPECT_EQ(0, Xdotool({"mousemove", "--sync", "1", "1"}));
  }));
  ASSERT_TRUE(PumpUntil([&] { return !OfKind(host.input, {WM_MOUSELEAVE}).empty(); }));

  // The first move is at the point the pointer was moved to, so its lParam must equal the client
  // point.
  const auto moves = OfKind(host.input, {WM_MOUSEMOVE});
  ASSERT_FALSE(moves.empty());
  EXPECT_EQ(clientLp, moves.front().lParam) << "client coordinates of the pointer";

  struct Expect {
    UINT msg;
    WPARAM keys;
  };
  // The key state describes the buttons after the event: a down carries its button, the matching
  // up no longer does, while held Shift or Ctrl stays in both.
  const Expect expected[] = {
      {WM_LBUTTONDOWN, MK_LBUTTON},
      {WM_LBUTTONUP, 0},
      {WM_LBUTTONDOWN, MK_LBUTTON},  // a double click: down, up, double-click, up
      {WM_LBUTTONUP, 0},
      {WM_LBUTTONDBLCLK, MK_LBUTTON},
      {WM_LBUTTONUP, 0},
      {WM_RBUTTONDOWN, MK_RBUTTON | MK_SHIFT},
      {WM_RBUTTONUP, MK_SHIFT},
      {WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL},
      {WM_LBUTTONUP, MK_CONTROL},
  };
  // Wheel and move messages are left out, so exactly the ten messages of the table must remain.
  const auto buttons = OfKind(host.input, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN, WM_RBUTTONUP});
  ASSERT_EQ(std::size(expected), buttons.size());
  for (size_t i = 0; i < buttons.size(); ++i) {
    EXPECT_EQ(expected[i].msg, buttons[i].message) << "message " << i;
    EXPECT_EQ(expected[i].keys, buttons[i].wParam) << "key state of message " << i;
    EXPECT_EQ(clientLp, buttons[i].lParam) << "point of message " << i;
  }

  // The wheel: one notch away from the user, one towards, at the pointer's screen point.
  const auto wheels = OfKind(host.input, {WM_MOUSEWHEEL});
  ASSERT_EQ(2u, wheels.size());
  // HIWORD is cast to short so the delta keeps its sign: button 4 gives +WHEEL_DELTA, button 5
  // -WHEEL_DELTA.
  EXPECT_EQ(WHEEL_DELTA, static_cast<short>(HIWORD(wheels[0].wParam)));
  EXPECT_EQ(-WHEEL_DELTA, static_cast<short>(HIWORD(wheels[1].wParam)));
  // Unlike the button messages, the wheel message carries screen coordinates.
  EXPECT_EQ(MAKELPARAM(static_cast<WORD>(at.x), static_cast<WORD>(at.y)), wheels[0].lParam);
}

TEST_F(GtkHost, KeysBecomeVirtualKeysAndCharacters) {
  RecordingHost host(L"LAYOUT:wnd_gui");
  ShowAndWait(host);
  ClickAt(ScreenCenter(host, L"wnd_drop"));  // activates the window (keyboard focus)
  // Waiting for the button-up makes sure the click's messages are all in before the list is
  // cleared, so only key messages follow.
  ASSERT_TRUE(PumpUntil([&] { return !OfKind(host.input, {WM_LBUTTONUP}).empty(); }));
  host.input.clear();
  ASSERT_TRUE(RunScript([] {
    EXPECT_EQ(0, Xdotool({"key", "--delay", "30", "a", "shift+b", "ctrl+c", "Return", "BackSpace", "F5", "Left", "alt+x"}));
  }));
  // The Alt combination comes last and ends with a system key-up; the key-up count keeps the pump
  // going until the plain releases have arrived too.
  ASSERT_TRUE(PumpUntil([&] { return !OfKind(host.input, {WM_SYSKEYUP}).empty() && OfKind(host.input, {WM_KEYUP}).size() >= 10; }));

  std::vector<UINT> downs;
  for (const MSG& m : OfKind(host.input, {WM_KEYDOWN, WM_SYSKEYDOWN})) downs.push_back(static_cast<UINT>(m.wParam));
  // Modifiers appear as key-downs of their own before the letter; VK_F1 + 4 is F5, and Alt is
  // VK_MENU. Both plain and system key-downs are collected.
  const std::vector<UINT> expectedDowns{'A', VK_SHIFT, 'B', VK_CONTROL, 'C', VK_RETURN, VK_BACK, VK_F1 + 4, VK_LEFT, VK_MENU, 'X'};
  EXPECT_EQ(expectedDowns, downs);

  std::vector<wchar_t> chars;
  for (const MSG& m : OfKind(host.input, {WM_CHAR})) chars.push_back(static_cast<wchar_t>(m.wParam));
  // Shift gives 'B'; Ctrl+C gives the control character 0x03, Return 0x0D and BackSpace 0x08,
  // while F5, Left, Alt+X and the modifiers themselves give no WM_CHAR.
  const std::vector<wchar_t> expectedChars{L'a', L'B', 0x03, 0x0D, 0x08};
  EXPECT_EQ(expectedChars, chars);

  // Left must be flagged extended, a first press of 'A' carries no flag, every key-up has both the
  // up and previous-state bits, and Alt+X carries the Alt bit.
  for (const MSG& m : host.input) {
    if (m.message == WM_KEYDOWN && m.wParam == VK_LEFT) {
      EXPECT_TRUE(m.lParam & KF_EXTENDED_BIT);
    }
    if (m.message == WM_KEYDOWN && m.wParam == 'A') {
      EXPECT_FALSE(m.lParam & (KF_EXTENDED_BIT | KF_REPEAT_BIT | KF_UP_BIT));
    }
    if (m.message == WM_KEYUP) {
      EXPECT_TRUE((m.lParam & KF_UP_BIT) && (m.lParam & KF_REPEAT_BIT));
    }
    if (m.message == WM_SYSKEYDOWN && m.wParam == 'X') {
      EXPECT_TRUE(m.lParam & KF_ALTDOWN_BIT);
    }
  }
}

TEST_F(GtkHost, InputMethodTextArrivesAsCharacters) {
  RecordingHost host(L"LAYOUT:wnd_gui");
  ShowAndWait(host);
  ClickAt(ScreenCenter(host, L"wnd_drop"));
  ASSERT_TRUE(PumpUntil([&] { return !OfKind(host.input, {WM_LBUTTONUP}).empty(); }));
  host.input.clear();
  // Characters that no key of the keyboard carries go through the input method's commit.
  ASSERT_TRUE(RunScript([] { EXPECT_EQ(0, Xdotool({"type", "--delay", "60", "文件 ok"})); }));
  const std::wstring want = L"文件 ok";
  std::wstring got;
  // The string is rebuilt from all WM_CHAR messages each round because the list keeps growing; the
  // pump stops once enough characters are in, and the exact compare then catches wrong or extra
  // ones.
  ASSERT_TRUE(PumpUntil([&] {
    got.clear();
    for (const MSG& m : OfKind(host.input, {WM_CHAR})) got += static_cast<wchar_t>(m.wParam);
    return got.size() >= want.size();
  }));
  EXPECT_EQ(want, got);
}

TEST_F(GtkHost, ScreenShowsTheRenderedHostWithChineseAndEnglishText) {
  RecordingHost host(L"LAYOUT:wnd_gui");
  ShowAndWait(host, 100, 80);
  // Pending paints get time to finish and Flush runs before the screen is read, so the capture
  // shows the finished frame.
  PumpFor(200);
  SGtkBackend::Flush();
  const RECT rc = host.GetWindowRect();
  std::filesystem::create_directories(GUI_SNAPSHOT_DIR);
  const std::string shot = std::string(GUI_SNAPSHOT_DIR) + "/gtk_host_screen.png";
  // Only the window's rectangle of the screen is captured, to compare it with the host's own
  // rendering of the same size.
  ASSERT_TRUE(SGtkBackend::CaptureScreen(shot, &rc));
  const std::string rendered = std::string(GUI_SNAPSHOT_DIR) + "/gtk_host_surface.png";
  ASSERT_TRUE(host.SaveSnapshot(rendered));

  // What the screen shows is, pixel for pixel, what the host rendered.
  GdkPixbuf* a = gdk_pixbuf_new_from_file(shot.c_str(), nullptr);
  GdkPixbuf* b = gdk_pixbuf_new_from_file(rendered.c_str(), nullptr);
  ASSERT_TRUE(a && b);
  // Both images must have the same size because the pixel loop walks the second image with the
  // first one's width and height.
  ASSERT_EQ(gdk_pixbuf_get_width(a), gdk_pixbuf_get_width(b));
  ASSERT_EQ(gdk_pixbuf_get_height(a), gdk_pixbuf_get_height(b));
  int differing = 0, dark = 0;
  const int w = gdk_pixbuf_get_width(a), h = gdk_pixbuf_get_height(a);
  for (int y = 0; y < h; ++y) {
    // Rows may be padded, so each row starts at y times the rowstride, not at y times width times
    // channels.
    const guchar* ra = gdk_pixbuf_get_pixels(a) + y * gdk_pixbuf_get_rowstride(a);
    const guchar* rb = gdk_pixbuf_get_pixels(b) + y * gdk_pixbuf_get_rowstride(b);
    for (int x = 0; x < w; ++x) {
      // The channel count may differ between the two files; only the first three channels are
      // compared and alpha is ignored.
      const guchar* pa = ra + x * gdk_pixbuf_get_n_channels(a);
      const guchar* pb = rb + x * gdk_pixbuf_get_n_channels(b);
      // A difference above 2 in any colour channel counts the pixel as differing.
      if (std::abs(pa[0] - pb[0]) > 2 || std::abs(pa[1] - pb[1]) > 2 || std::abs(pa[2] - pb[2]) > 2) ++differing;
      // A pixel with all three channels below 80 counts as ink; more than 500 of them show that
      // text was drawn.
      if (pa[0] < 80 && pa[1] < 80 && pa[2] < 80) ++dark;
    }
  }
  g_object_unref(a);
  g_object_unref(b);
  EXPECT_EQ(0, differing);
  EXPECT_GT(dark, 500) << "text is drawn";
  // The Chinese characters are glyphs of an installed font, not boxes for missing ones.
  SOUI::SWindow* text = host.FindChildByName(L"txt_mixed");
  ASSERT_TRUE(text && text->GetFont());
  // The 8×8 surface only supplies a cairo context for the layout; nothing is drawn on it, so its
  // size does not matter.
  cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
  cairo_t* cr = cairo_create(scratch);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  pango_layout_set_font_description(layout, text->GetFont()->Pango());
  pango_layout_set_text(layout, "中文与 English 混排：文件已压缩 (68%)", -1);
  // An unknown-glyph count of 0 means Pango found a glyph for every character with the control's
  // font description.
  EXPECT_EQ(0, pango_layout_get_unknown_glyphs_count(layout));
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_destroy(scratch);
}

TEST_F(GtkHost, WindowFollowsMovesFromTheCaptionAndFromOutside) {
  RecordingHost host(L"LAYOUT:wnd_gui");
  ShowAndWait(host, 50, 50);
  // A drag of the caption moves the window by the pointer's way.
  const POINT grip = ScreenCenter(host, L"caption");
  // One xdotool call moves to the caption and presses the button, so the drag starts on the
  // caption.
  ASSERT_EQ(0, Xdotool({"mousemove", "--sync", Num(grip.x), Num(grip.y), "mousedown", "1"}));
  // Five steps of (20, 12) move the pointer 100 right and 60 down; pumping between steps lets the
  // host follow each motion.
  for (int step = 1; step <= 5; ++step) {
    PumpFor(30);
    ASSERT_EQ(0, Xdotool({"mousemove", "--sync", Num(grip.x + 20 * step), Num(grip.y + 12 * step)}));
  }
  PumpFor(50);
  ASSERT_EQ(0, Xdotool({"mouseup", "1"}));
  // From the origin (50, 50) the drag ends the window at (150, 110); on failure the actual
  // position is printed.
  ASSERT_TRUE(PumpUntil([&] { return host.GetWindowRect().left == 150 && host.GetWindowRect().top == 110; }))
      << host.GetWindowRect().left << "," << host.GetWindowRect().top;
  PumpFor(100);
  SGtkBackend::Flush();
  gint x = 0, y = 0;
  // gdk_window_get_origin asks the display where the toplevel really is, so the real window must
  // agree with the host's rectangle, not only the host with itself.
  gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(backend_->GetGtkWindow(host.m_hWnd))), &x, &y);
  EXPECT_EQ(150, x);
  EXPECT_EQ(110, y);

  // Moved and resized by someone else (as a window manager does): the host follows.
  const std::string id = Num(static_cast<long>(backend_->GetXWindowId(host.m_hWnd)));
  // The X window id goes to xdotool as a decimal string; a move to (300, 200) and size 600×450
  // give the rectangle (300, 200, 900, 650).
  ASSERT_EQ(0, Xdotool({"windowmove", id, "300", "200", "windowsize", id, "600", "450"}));
  ASSERT_TRUE(PumpUntil([&] {
    const RECT rc = host.GetWindowRect();
    return rc.left == 300 && rc.top == 200 && rc.right == 900 && rc.bottom == 650;
  }));
  // Laid out again at the new size.
  const RECT root = host.GetRoot()->GetWindowRect();
  // The root's width equals the new window width, which shows the host laid itself out again after
  // the outside resize.
  EXPECT_EQ(600, root.right - root.left);
}

TEST_F(GtkHost, MaximiseFillsTheWorkAreaAndRestoreGoesBack) {
  RecordingHost host(L"LAYOUT:wnd_gui");
  ShowAndWait(host, 70, 60);
  // The rectangle before maximising is kept so restore can be checked against it.
  const RECT before = host.GetWindowRect();
  host.ShowWindow(SW_MAXIMIZE);
  // The target is the backend's work area; the rectangle must match it exactly, on all four sides.
  const RECT area = SGtkBackend::GetWorkArea();
  ASSERT_TRUE(PumpUntil([&] {
    const RECT rc = host.GetWindowRect();
    return rc.left == area.left && rc.top == area.top && rc.right == area.right && rc.bottom == area.bottom;
  }));
  EXPECT_TRUE(IsZoomed(host.m_hWnd));
  host.ShowWindow(SW_RESTORE);
  ASSERT_TRUE(PumpUntil([&] {
    const RECT rc = host.GetWindowRect();
    return rc.left == before.left && rc.top == before.top && rc.right == before.right && rc.bottom == before.bottom;
  }));
  EXPECT_FALSE(IsZoomed(host.m_hWnd));
}

TEST_F(GtkHost, ScaleFollowsTheScreenDensity) {
  EXPECT_EQ(SGtkBackend::GetScreenDpi(), GetDeviceCaps(GetDC(nullptr), LOGPIXELSX));
  // The percent is dpi × 100 / 96 in integer arithmetic: 144 dpi gives 150.
  EXPECT_EQ(SGtkBackend::GetScreenDpi() * 100 / 96, SGtkBackend::GetScreenScalePercent());
  // A screen at twice the density (GDK's scale 2) gives 192 dpi and 200 percent.
  std::string out;
  // The helper runs as its own process so GDK_SCALE affects only it; it prints three numbers on
  // one line.
  ASSERT_EQ(0, RunProgram({GTK_TEST_HELPER, "dpi"}, {"GDK_SCALE=2"}, &out));
  EXPECT_EQ("192 200 192\n", out);
  out.clear();
  // Scale 1 gives the baseline 96, 100 and 96, so the doubled result is not just the environment's
  // default.
  ASSERT_EQ(0, RunProgram({GTK_TEST_HELPER, "dpi"}, {"GDK_SCALE=1"}, &out));
  EXPECT_EQ("96 100 96\n", out);
}
