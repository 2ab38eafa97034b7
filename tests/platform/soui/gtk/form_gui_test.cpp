// Controls of a form on a real display: an edit takes real keys and input-method text and
// copies and pastes through the desktop's clipboard; a combo box opens its drop-down as a
// window of its own on the screen, selects with the mouse and closes on a press elsewhere.
#include <gtk/gtk.h>

#include <filesystem>

#include "gui_fixture.h"
#include "platform/soui/controls/scombo_box.h"
#include "platform/soui/controls/sdropdown_wnd.h"
#include "platform/soui/controls/sedit.h"
#include "platform/soui/srect.h"
#include "platform/soui/sscreen.h"

using namespace guitest;
using namespace SOUI;

namespace {

// Each test gets the form layout shown at (60, 60); it is destroyed before the base teardown.
class GtkForm : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    if (HasFatalFailure()) return;
    form_ = std::make_unique<RecordingHost>(L"LAYOUT:wnd_form");
    ShowAndWait(*form_, 60, 60);
  }
  void TearDown() override {
    form_.reset();
    GuiTest::TearDown();
  }
  std::unique_ptr<RecordingHost> form_;
};

// Returns the midpoint of a rectangle, rounded down by integer division.
POINT Center(const RECT& rc) { return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2}; }

}  // namespace

TEST_F(GtkForm, EditTakesTypedTextAndUsesTheDesktopClipboard) {
  auto* name = form_->FindChildByName2<SEdit>(L"ed_name");
  auto* other = form_->FindChildByName2<SEdit>(L"ed_other");
  ASSERT_TRUE(name && other);
  const POINT nameAt = ScreenCenter(*form_, L"ed_name"), otherAt = ScreenCenter(*form_, L"ed_other");
  UiCaller ui;
  ASSERT_TRUE(RunScript([&] {
    // The click puts the keyboard focus in the name edit before anything is typed.
    EXPECT_EQ(0, Xdotool({"mousemove", "--sync", Num(nameAt.x), Num(nameAt.y), "click", "1"}));
    // Letters through keys, the Chinese characters through the input method.
    EXPECT_EQ(0, Xdotool({"type", "--delay", "40", "Report 2024 报告"}));
    // BackSpace removes the last typed character, then Home and shift+End select the whole line,
    // and ctrl+c copies it.
    EXPECT_EQ(0, Xdotool({"key", "--delay", "40", "BackSpace", "Home", "shift+End", "ctrl+c"}));
    // The edits belong to the UI thread, so their text is read inside WaitFor.
    EXPECT_TRUE(ui.WaitFor([&] { return name->GetWindowText() == L"Report 2024 报"; }));
    EXPECT_EQ(0, Xdotool({"mousemove", "--sync", Num(otherAt.x), Num(otherAt.y), "click", "1"}));
    // Pasting into the second edit shows that the copied text went out to the clipboard and came
    // back.
    EXPECT_EQ(0, Xdotool({"key", "--delay", "40", "ctrl+v"}));
    EXPECT_TRUE(ui.WaitFor([&] { return other->GetWindowText() == L"Report 2024 报"; }));
  }));
  EXPECT_EQ(L"Report 2024 报", name->GetWindowText().ToStd());
  EXPECT_EQ(L"Report 2024 报", other->GetWindowText().ToStd());
  // The copy is on the desktop's clipboard, where other programs find it.
  gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
  ASSERT_TRUE(text);
  EXPECT_STREQ("Report 2024 报", text);
  g_free(text);
}

TEST_F(GtkForm, ComboDropDownOpensOnTheScreenAndSelectsWithTheMouse) {
  auto* combo = form_->FindChildByName2<SComboBox>(L"cb_format");
  ASSERT_TRUE(combo);
  const POINT boxAt = ScreenCenter(*form_, L"cb_format");
  HWND dropDown = nullptr;
  POINT itemAt{};
  std::string shot;
  UiCaller ui;
  ASSERT_TRUE(RunScript([&] {
    EXPECT_EQ(0, Xdotool({"mousemove", "--sync", Num(boxAt.x), Num(boxAt.y), "click", "1"}));
    ASSERT_TRUE(ui.WaitFor([&] {
      // Being open is not enough: the drop-down must have been painted at least once before its
      // position is read and the screen is captured.
      return combo->IsDropdown() && backend_->GetPaintCount(combo->GetDropDownWnd()->m_hWnd) > 0;
    }));
    ui.Call([&] {
      SDropDownWnd* dd = combo->GetDropDownWnd();
      dropDown = dd->m_hWnd;
      const RECT item = combo->GetListBox()->GetItemRect(2);  // drop-down client coordinates
      const RECT rc = dd->GetWindowRect();
      // The item's centre, given in client coordinates, is shifted by the drop-down's window
      // origin to give a screen point.
      itemAt = POINT{rc.left + Center(item).x, rc.top + Center(item).y};
      // The form with its drop-down, as the screen shows it.
      SGtkBackend::Flush();
      const RECT formRc = form_->GetWindowRect();
      // The captured area spans both the form and the drop-down, which may reach past the form's
      // right or bottom edge.
      const RECT area{formRc.left, formRc.top, std::max(formRc.right, rc.right), std::max(formRc.bottom, rc.bottom)};
      std::filesystem::create_directories(GUI_SNAPSHOT_DIR);
      shot = std::string(GUI_SNAPSHOT_DIR) + "/gtk_combo_open.png";
      EXPECT_TRUE(SGtkBackend::CaptureScreen(shot, &area));
    });
    EXPECT_EQ(0, Xdotool({"mousemove", "--sync", Num(itemAt.x), Num(itemAt.y)}));
    // The pause lets the hover reach the list before the click.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(0, Xdotool({"click", "1"}));
    EXPECT_TRUE(ui.WaitFor([&] { return !combo->IsDropdown(); }));

    // Open again: a press outside every window of the program closes it and selects nothing.
    EXPECT_EQ(0, Xdotool({"mousemove", "--sync", Num(boxAt.x), Num(boxAt.y), "click", "1"}));
    EXPECT_TRUE(ui.WaitFor([&] { return combo->IsDropdown(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(0, Xdotool({"mousemove", "--sync", "1100", "900", "click", "1"}));
    EXPECT_TRUE(ui.WaitFor([&] { return !combo->IsDropdown(); }));
  }));
  // The handle from the first opening is no longer a window, so closing destroyed the drop-down
  // and did not just hide it.
  EXPECT_FALSE(IsWindow(dropDown));
  // The press outside kept the selection made with the mouse, index 2.
  EXPECT_EQ(2, combo->GetCurrentIndex());
  EXPECT_EQ(L"PNG 图片", combo->GetWindowText().ToStd());
  EXPECT_FALSE(shot.empty());
}

TEST_F(GtkForm, ResizableHostResizesFromItsBorder) {
  const RECT before = form_->GetWindowRect();
  // Two pixels in from the bottom-right corner, inside the resize border.
  const POINT corner{before.right - 2, before.bottom - 2};
  ASSERT_TRUE(RunScript([&] {
    EXPECT_EQ(0, Xdotool({"mousemove", "--sync", Num(corner.x), Num(corner.y)}));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(0, Xdotool({"mousedown", "1"}));
    // Four steps of 15 right and 10 down move the pointer 60 by 40 in all, so the expected 520 by
    // 370 is a 460 by 330 form plus that movement.
    for (int step = 1; step <= 4; ++step) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      EXPECT_EQ(0, Xdotool({"mousemove", "--sync", Num(corner.x + 15 * step), Num(corner.y + 10 * step)}));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(0, Xdotool({"mouseup", "1"}));
  }));
  // The resize arrives through the display asynchronously, so the loop pumps until the size
  // matches; on a time-out the actual size is printed.
  ASSERT_TRUE(PumpUntil([&] {
    const RECT rc = form_->GetWindowRect();
    return rc.right - rc.left == 520 && rc.bottom - rc.top == 370;
  })) << form_->GetWindowRect().right - form_->GetWindowRect().left << "x"
      << form_->GetWindowRect().bottom - form_->GetWindowRect().top;
  // Dragging the bottom-right corner must leave the left edge in place.
  EXPECT_EQ(before.left, form_->GetWindowRect().left);
  EXPECT_EQ(520, form_->GetRoot()->GetWindowRect().right) << "laid out at the new size";
}
