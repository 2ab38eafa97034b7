// The message box, the failed-files dialog and a toast on a real (virtual) display: each is
// shown over an owner window by the GTK backend, captured from the screen (PNG files in the
// build folder, to be looked at) and checked for the dimmed owner and the window's colours.
#include <cstdlib>
#include <filesystem>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include "platform/soui/gtk/sgtk_backend.h"
#include "ui/dlg_error_result.h"
#include "ui/dlg_tip_china.h"
#include "ui/dlg_toast.h"
#include "tests/support/display_required.h"
#include "tests/support/message_pump.h"
#include "tests/support/temp_dir.h"
#include "../ui_fixture.h"

using namespace SOUI;

namespace {

// The UI thread's pumps: their waits run the GLib main loop.
using qxtest::PumpFor;
using qxtest::PumpUntil;

// A capture of a screen area, read back as pixels.
class Shot {
 public:
  // Flushes the backend first so everything drawn so far is on the screen, then captures the area
  // to a PNG and reads it back only when the capture worked; the area's corner is kept to turn
  // screen points into picture points.
  Shot(const std::string& name, const RECT& area) {
    std::filesystem::create_directories(UI_SNAPSHOT_DIR);
    path = std::string(UI_SNAPSHOT_DIR) + "/screen_" + name + ".png";
    SGtkBackend::Flush();
    ok_ = SGtkBackend::CaptureScreen(path, &area);
    // With no error pointer passed, a file that cannot be read just leaves the pixbuf null, which
    // Ok reports.
    if (ok_) pb_ = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
    left_ = area.left, top_ = area.top;
  }
  ~Shot() {
    if (pb_) g_object_unref(pb_);
  }
  // A shot is usable only when both the capture and the read-back worked.
  bool Ok() const { return ok_ && pb_; }
  // The colour at a screen point as 0xRRGGBB.
  unsigned At(POINT screen) const {
    const int x = screen.x - left_, y = screen.y - top_;
    // The pixel sits y rows of rowstride bytes down and x pixels of n_channels bytes across; its
    // first three bytes are red, green and blue. For an area at (60, 60), the screen point (70,
    // 80) reads pixel (10, 20).
    const guchar* p = gdk_pixbuf_read_pixels(pb_) + y * gdk_pixbuf_get_rowstride(pb_) + x * gdk_pixbuf_get_n_channels(pb_);
    return (p[0] << 16) | (p[1] << 8) | p[2];
  }
  std::string path;

 private:
  bool ok_ = false;
  GdkPixbuf* pb_ = nullptr;
  LONG left_ = 0, top_ = 0;
};

// The mean of the three channels, 0 to 255: white gives 255, so the checks below call above 240
// white, below 200 dimmed and below 80 dark.
int Brightness(unsigned rgb) { return static_cast<int>(((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF)) / 3; }

// Integer midpoint of the rectangle, rounded down.
POINT CentreOf(const RECT& rc) { return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2}; }

}  // namespace

class DialogsOnScreen : public UiTest {
 protected:
  void SetUp() override {
    // Without a display the test stops here, before anything else is set up.
    QX_REQUIRE_DISPLAY();
    // The last argument 0 keeps a value already set; the XDG folders below are overwritten.
    setenv("GSETTINGS_BACKEND", "memory", 0);
    // Static, so it is made once and all tests in the process share the same temporary home.
    static qxtest::TempDir home("qx-ui-gui");
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    // The display is opened before the base fixture creates the application.
    ASSERT_TRUE(SGtkBackend::InitDisplay());
    UiTest::SetUp();
    InstallEnglish();
    backend_ = std::make_unique<SGtkBackend>();
    app_->SetHostBackend(backend_.get());
    owner_ = std::make_unique<SDlgBaseWnd>(L"LAYOUT:gui_owner");
    // The owner is created, moved to (60, 60), shown, and awaited until painted, so captures show
    // its content rather than an empty window.
    ASSERT_TRUE(owner_->Create(nullptr, WS_POPUP | WS_CLIPCHILDREN));
    owner_->SetWindowPos(nullptr, 60, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    owner_->ShowWindow(SW_SHOWNORMAL);
    ASSERT_TRUE(PumpUntil([&] { return backend_->GetPaintCount(owner_->m_hWnd) > 0; }));
    // Registering the owner lets the modal stack return it as the window the dialogs are shown
    // over.
    CModalDlgStack::Instance()->AddOwnerWindow(owner_->m_hWnd);
  }
  void TearDown() override {
    // The application is missing when set-up stopped early; otherwise the owner goes first, its
    // destruction gets 50 ms to be processed, and the backend is detached from the application
    // before it is destroyed.
    if (app_) {
      owner_.reset();
      PumpFor(50);
      app_->SetHostBackend(nullptr);
      backend_.reset();
    }
    UiTest::TearDown();
  }
  // True once the window has been painted at least once, within the pump's wait.
  bool Painted(HWND hwnd) { return PumpUntil([&] { return backend_->GetPaintCount(hwnd) > 0; }); }
  // An owner point away from the dialog that sits in its middle: it shows the owner's white,
  // dimmed while a dialog is open.
  POINT OwnerCorner() const {
    const RECT rc = owner_->GetWindowRect();
    // 20 px in from the left and 30 px up from the bottom, well away from the centred dialog.
    return POINT{rc.left + 20, rc.bottom - 30};
  }

  std::unique_ptr<SGtkBackend> backend_;
  std::unique_ptr<SDlgBaseWnd> owner_;
};

TEST_F(DialogsOnScreen, MessageBoxOverItsDimmedOwner) {
  {
    Shot before("owner_alone", owner_->GetWindowRect());
    ASSERT_TRUE(before.Ok());
    // The owner's corner is white before any dialog is open, which makes the dimmed reading later
    // meaningful.
    EXPECT_GT(Brightness(before.At(OwnerCorner())), 240);
  }
  SDlgTipChina box(L"提示", L"确定", L"取消");
  box.AddLine(L"输出目录剩余空间不足，继续处理可能导致部分任务失败，推荐导出至");
  box.AddLine(L"/home/user/Documents/output");
  uitest::ModalDriver driver;
  // The queued step runs while the box is modal and gets the box; it waits for the box and its
  // mask to be painted before capturing the mask's area.
  driver.Queue([&](SDlgBase& d) {
    ASSERT_TRUE(Painted(d.m_hWnd));
    ASSERT_TRUE(d.GetMask());
    ASSERT_TRUE(Painted(d.GetMask()->m_hWnd));
    // Gives the display 200 ms before the capture.
    PumpFor(200);
    RECT area = d.GetMask()->GetWindowRect();
    Shot shot("message_box", area);
    ASSERT_TRUE(shot.Ok());
    EXPECT_LT(Brightness(shot.At(OwnerCorner())), 200) << "the owner is dimmed";
    // Child rectangles are relative to the dialog, so the dialog's corner is added to reach screen
    // points.
    const RECT box = d.GetWindowRect();
    EXPECT_GT(Brightness(shot.At(POINT{box.left + 40, box.top + 70})), 240) << "the box is white";
    const RECT ok = d.FindChildByName(L"btn_ok")->GetWindowRect();
    // Read 4 px inside the button's top-left corner; 0x017FFF is the accent blue.
    EXPECT_EQ(shot.At(POINT{box.left + ok.left + 4, box.top + ok.top + 4}), 0x017FFFu) << "the blue OK button";
    uitest::PostClick(d, L"btn_ok");
  });
  // The click on OK ends the modal loop, and 1 is the value IDOK has.
  EXPECT_EQ(box.ShowModal(CModalDlgStack::Instance()->GetOwnerWindow()), 1);
}

TEST_F(DialogsOnScreen, FailedFilesDialog) {
  const FailureMap failures = {
      {L"已存在重复文件", {L"/home/user/文档/年度报告 2024.pdf", L"/home/user/文档/合同扫描件.pdf"}},
      {L"不支持该文件格式", {L"/home/user/Downloads/notes.xyz"}},
  };
  SDlgErrorResult dlg(2, L"3 个文件处理失败", failures, L"", L"提示");
  uitest::ModalDriver driver;
  driver.Queue([&](SDlgBase& d) {
    ASSERT_TRUE(Painted(d.m_hWnd));
    PumpFor(200);
    // With no mask the dialog's own rectangle is captured instead.
    Shot shot("failed_files", d.GetMask() ? d.GetMask()->GetWindowRect() : d.GetWindowRect());
    ASSERT_TRUE(shot.Ok());
    EXPECT_LT(Brightness(shot.At(OwnerCorner())), 200) << "the owner is dimmed";
    const RECT rc = d.GetWindowRect();
    const RECT ok = d.FindChildByName(L"btn_ok")->GetWindowRect();
    EXPECT_EQ(shot.At(POINT{rc.left + ok.left + 4, rc.top + ok.top + 4}), 0x017FFFu);
    uitest::PostClick(d, L"btn_ok");
  });
  EXPECT_EQ(dlg.ShowModal(CModalDlgStack::Instance()->GetOwnerWindow()), 1);
}

TEST_F(DialogsOnScreen, ToastOverTheOwner) {
  SDlgToastOwn* toast = SDlgToastOwn::Instance();
  // The toast is a singleton made with zero size, initialised by hand and kept hidden until
  // ShowToast shows it.
  ASSERT_TRUE(toast->Create(nullptr, WS_POPUP, 0, 0, 0, 0, 0));
  toast->SendMessage(WM_INITDIALOG);
  toast->ShowWindow(SW_HIDE);
  // Focus goes to the owner first so the check further down shows the toast did not take it.
  SetFocus(owner_->m_hWnd);
  toast->ShowToast(tr(L"文件不存在：文件可能被删除/重命名/被移动到其他路径", L"text"), L"");
  ASSERT_TRUE(Painted(toast->m_hWnd));
  PumpFor(100);
  const RECT rc = toast->GetWindowRect();
  // The toast is centred on the owner across, within 1 px for integer halves.
  EXPECT_NEAR(CentreOf(rc).x, CentreOf(owner_->GetWindowRect()).x, 1);
  RECT area = rc;
  // The capture reaches 20 px beyond the toast on every side so the owner around it can be read.
  area.left -= 20, area.top -= 20, area.right += 20, area.bottom += 20;
  {
    Shot shot("toast", area);
    ASSERT_TRUE(shot.Ok());
    // 12 px inside the left edge at mid height is the toast's dark body.
    EXPECT_LT(Brightness(shot.At(POINT{rc.left + 12, CentreOf(rc).y})), 80) << "the dark toast";
    EXPECT_GT(Brightness(shot.At(POINT{rc.left - 10, rc.top - 10})), 240) << "the owner around it";
  }
  EXPECT_EQ(GetFocus(), owner_->m_hWnd);
  // It fades and goes on real timers.
  EXPECT_TRUE(PumpUntil([&] { return !toast->IsWindowVisible(); }, 5000));
  toast->DestroyWindow();
  // The window goes first, then the singleton instance.
  SDlgToastOwn::Release();
}
