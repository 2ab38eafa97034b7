// The real program on a real (virtual) display with the user service's pages and its adverts
// served on 127.0.0.1, driven as a user drives it: the advert strip in the bottom bar with a
// click and the library's status shown in it; a copy-data record from another process that
// the bar ignores; the user centre from the sign-in button and signing out on it; the sign-in
// page, the registration page from its button and back, and signing in; a page that fails with
// the error box, its "联系客服" and "刷新". Screenshots go to the snapshot folder to be looked
// at. Skipped without a display.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "app/app_entry.h"
#include "app/dlg_main.h"
#include "core/global_setting.h"
#include "core/text_util.h"
#include "online/dialogs/dlg_wke.h"
#include "platform/soui/gtk/sgtk_backend.h"
#include "platform/web/wke.h"
#include "platform/win32/message.h"
#include "platform/win32/profile.h"
#include "platform/win32/window.h"
#include "tests/app/app_fixture.h"
#include "tests/app/service_pages.h"
#include "tests/support/display_required.h"
#include "tests/support/http_server.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x11_drive.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace qxtest::x11;

namespace {

// The status the advert library sends after a click: quotes, a backslash, the end of a script
// and a line break (written with the library's escapes in its configuration).
const char kStatusConfig[] = "click_status=it's \\\\ \"best\" </script> offer\\nline 2";
const char kStatus[] = "it's \\ \"best\" </script> offer\nline 2";

std::string PercentDecode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      out.push_back(static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

void Capture(unsigned long window, const std::string& name) {
  const RECT rc = XWindowRect(window);
  SOUI::SGtkBackend::Flush();
  SOUI::SGtkBackend::CaptureScreen(apptest::SnapshotPath(name), &rc);
}

class WebDialogProgramGuiTest : public AppTest {
 protected:
  void SetUp() override {
    QX_REQUIRE_DISPLAY();
    ASSERT_TRUE(SOUI::SGtkBackend::InitDisplay());
    AppTest::SetUp();
    const fs::path data = home_ / "QXPDFCompressor";
    fs::create_directories(data);
    // The program's service addresses: this test's server.
    const std::wstring config = (data / "config.ini").wstring();
    const std::wstring base = Utf8ToWide(server_.Url("/"));
    for (const wchar_t* key : {L"appBaseUrl", L"webBaseUrl", L"advertBaseUrl", L"feedbackServiceUrl"})
      ASSERT_TRUE(WritePrivateProfileStringW(L"WEB", key, base.c_str(), config.c_str()));
    std::ofstream(data / "userhub.ini") << "account_enabled=1\nadvert_enabled=1\nstat_switch=1\n"
                                           "user_id=u7\ndisplay_name=Ada\n";
    std::ofstream(data / "adpanel.ini") << kStatusConfig << "\n";
    env_ = {{"QXPDF_DATA_HOME", home_.string()},
            {"XDG_RUNTIME_DIR", runtime_.path().string()},
            {"QXPDF_DEBUG_LOG", "1"},
            {"QXPDF_USERHUB_CALL_LOG", (files_ / "userhub.log").string()},
            {"QXPDF_ADPANEL_LOG", (files_ / "adpanel.log").string()}};
    Measure();
  }
  void TearDown() override {
    Stop(program_);
    if (app_) AppTest::TearDown();
  }

  // Where the menu button sits in the main window, and the error box's links in the web
  // dialog, at 100 %.
  void Measure() {
    SDlgMain* wnd = SDlgMain::Instance();
    wnd->Render();
    menu_ = wnd->FindChildByName(L"btn_menu")->GetWindowRect();
    apptest::DeleteMainWindow(wnd);
    SDlgWke box;
    box.pageType = 2;  // no page: the error box at once
    ASSERT_TRUE(box.Create(nullptr));
    box.SendMessage(WM_INITDIALOG);
    box.Render();
    flush_ = apptest::CenterOf(box.FindChildByName(L"btn_flush"));
    customer_ = apptest::CenterOf(box.FindChildByName(L"btn_fail_cutomer"));
    box.DestroyWindow();
  }

  std::string Log() const { return qxtest::ReadFile(files_ / "program.log"); }
  bool WaitLog(const std::string& text, size_t times = 1) {
    return WaitForText(files_ / "program.log", text, 30000ms, times);
  }
  void ClickAt(long x, long y) {
    Xdo({"mousemove", "--sync", N(x - 3), N(y - 3)});
    std::this_thread::sleep_for(50ms);
    Xdo({"mousemove", "--sync", N(x), N(y), "click", "1"});
    std::this_thread::sleep_for(300ms);
  }
  // The caption's sign-in button: its right end, just left of the menu button.
  void ClickSignIn() {
    const RECT rc = XWindowRect(main_);
    ClickAt(rc.left + menu_.left - 10 - 12, rc.top + (menu_.top + menu_.bottom) / 2);
  }
  // A button of the page shown in the dialog window (inside its shadow of 7).
  void ClickPage(unsigned long dialog, int x, int y) {
    const RECT rc = XWindowRect(dialog);
    ClickAt(rc.left + 7 + x + 60, rc.top + 7 + y + 18);
  }
  unsigned long Dialog() { return FindXWindow(program_.pid, "Sign In"); }
  // Until the web dialog that ended has gone and the main window takes clicks again.
  bool WaitDialogGone() {
    return WaitUntil([&] { return XWindowOf(program_.pid, "Sign In") == 0; });
  }
  // Until the window has this size (the X server may still be applying the program's move).
  bool WaitSize(unsigned long window, long width, long height) {
    return WaitUntil([&] {
      const RECT rc = XWindowRect(window);
      return rc.right - rc.left == width && rc.bottom - rc.top == height;
    });
  }
  // The dialog window has the page's size (inside its shadow of 7) and the focus.
  void ExpectDialog(unsigned long dialog, int width, int height, const std::string& shot) {
    EXPECT_TRUE(WaitSize(dialog, width + 14, height + 14)) << shot;
    const std::string focused = std::to_string(dialog) + "\n";
    EXPECT_TRUE(WaitUntil([&] { return RunTool({"xdotool", "getwindowfocus"}) == focused; })) << shot;
    std::this_thread::sleep_for(300ms);  // faded in and painted, for the screenshot
    Capture(dialog, shot);
  }
  std::vector<std::string> StatusRequests() const {
    std::vector<std::string> out;
    for (const auto& r : server_.Requests())
      if (r.target.rfind("/status?", 0) == 0) out.push_back(r.target);
    return out;
  }

  servicepages::Service service_;
  qxtest::HttpServer server_{[this](const qxtest::HttpRequest& r) { return service_(r); }};
  qxtest::TempDir homeDir_{"wdprog"};
  fs::path home_ = homeDir_.path();
  qxtest::TempDir runtime_{"wdprun"};
  qxtest::TempDir files_{"wdpfiles"};
  // The test's own look-ups of the program's windows share its folders.
  qxtest::ScopedEnv runtimeEnv_{"XDG_RUNTIME_DIR", runtime_.path().string()};
  qxtest::ScopedEnv homeEnv_{"QXPDF_DATA_HOME", home_.string()};
  std::map<std::string, std::string> env_;
  Child program_;
  unsigned long main_ = 0;
  RECT menu_{};
  POINT flush_{}, customer_{};
};

}  // namespace

TEST_F(WebDialogProgramGuiTest, AdvertsAndTheAccountPagesFromTheCaptionBar) {
  program_ = Spawn({std::string(QX_TEST_PROGRAM_DIR) + "/QXPDFCompressor"}, env_, false, (files_ / "program.log").string());
  ASSERT_GT(program_.pid, 0);
  main_ = FindXWindow(program_.pid, "Tamblevort PDF File Compressor");
  ASSERT_NE(main_, 0u) << Log();

  // ---- The advert strip: loaded and shown; its click reached the library with the user id,
  // and the library's status came back whole, as the one argument of adStatus.
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (StatusRequests().empty() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(50ms);
  ASSERT_EQ(StatusRequests().size(), 1u) << Log();
  const std::string status = StatusRequests()[0];
  EXPECT_EQ(status.substr(0, std::strlen("/status?n=1&t=")), "/status?n=1&t=");
  EXPECT_EQ(PercentDecode(status.substr(std::strlen("/status?n=1&t="))), kStatus);
  EXPECT_EQ(qxtest::ReadFile(files_ / "adpanel.log"), "SetUiInterface\nSetUserId u7\nOnAdClick start|strip|1\n");
  std::this_thread::sleep_for(500ms);
  Capture(main_, "program_advert_strip");

  // ---- A copy-data record of the status kind from this process: ignored by the bar.
  const HWND program = FindWindowW(kMainWindowClass, kProductTitle);
  ASSERT_TRUE(program);
  static const wchar_t kForged[] = L"adStatus('forged')";
  unsigned char record[536] = {};
  const int32_t type = 20002;
  std::memcpy(record, &type, sizeof type);
  const auto* pointer = kForged;
  std::memcpy(record + 528, &pointer, sizeof pointer);
  COPYDATASTRUCT cds{0, sizeof record, record};
  SendMessageW(program, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(StatusRequests().size(), 1u) << "no script ran";

  // ---- Signed in as Ada: the sign-in button opens the user centre; signing out on it ends it
  // with -2 and signs the user out.
  ClickSignIn();
  ASSERT_TRUE(WaitLog("Web dialog 9: loaded, 440 x 500")) << Log();
  const unsigned long centre = Dialog();
  ASSERT_NE(centre, 0u);
  ExpectDialog(centre, 440, 500, "program_user_centre");
  ClickPage(centre, servicepages::kButtonLeft, servicepages::kButtonTop);
  ASSERT_TRUE(WaitLog("Web dialog 9: ended with -2")) << Log();
  EXPECT_TRUE(WaitForText(files_ / "userhub.log", "SignOut"));

  // ---- Signed out: the sign-in page, its register button (notice 12), back (14), and
  // signing in (0).
  ASSERT_TRUE(WaitDialogGone());
  ClickSignIn();
  ASSERT_TRUE(WaitLog("Web dialog 7: loaded, 380 x 460")) << Log();
  unsigned long login = Dialog();
  ASSERT_NE(login, 0u);
  ExpectDialog(login, 380, 460, "program_login");
  ClickPage(login, servicepages::kButtonLeft, servicepages::kButtonTop);
  ASSERT_TRUE(WaitLog("Web dialog 8: loaded, 400 x 520")) << Log();
  ExpectDialog(login, 400, 520, "program_register");
  ClickPage(login, servicepages::kButtonLeft, servicepages::kButtonTop);
  ASSERT_TRUE(WaitLog("Web dialog 7: loaded, 380 x 460", 2)) << Log();
  EXPECT_TRUE(WaitSize(login, 380 + 14, 460 + 14));
  ClickPage(login, servicepages::kButtonRight, servicepages::kButtonTop);
  ASSERT_TRUE(WaitLog("Web dialog 7: ended with 0")) << Log();
  EXPECT_EQ(CountOf(qxtest::ReadFile(files_ / "userhub.log"), "Send 3"), 0u) << "no failure so far";

  // ---- The sign-in page fails: the error box, reported once; "联系客服" opens the service's
  // page; "刷新" loads the page again, whose own close ends the dialog with 2.
  service_.loginStatus = 404;
  ASSERT_TRUE(WaitDialogGone());
  ClickSignIn();
  ASSERT_TRUE(WaitLog("Web dialog 7: load failed (-9999)")) << Log();
  login = Dialog();
  ASSERT_NE(login, 0u);
  EXPECT_TRUE(WaitSize(login, 160, 160));
  const RECT box = XWindowRect(login);
  std::this_thread::sleep_for(300ms);  // faded in, for the screenshot
  Capture(login, "program_error_box");
  EXPECT_TRUE(WaitForText(files_ / "userhub.log", "Send 3"));
  ClickAt(box.left + customer_.x, box.top + customer_.y);
  EXPECT_TRUE(WaitForText(files_ / "userhub.log", "OpenPage pc_button"));
  service_.loginStatus = 200;
  ClickAt(box.left + flush_.x, box.top + flush_.y);
  // The page is loaded into the refresh's window of 400 x 400: it measures at least that.
  ASSERT_TRUE(WaitLog("Web dialog 7: loaded, 400 x 460")) << Log();
  EXPECT_TRUE(WaitSize(login, 400 + 14, 460 + 14));
  ClickPage(login, servicepages::kButtonLeft, servicepages::kButtonLow);
  ASSERT_TRUE(WaitLog("Web dialog 7: ended with 2")) << Log();
  EXPECT_EQ(CountOf(qxtest::ReadFile(files_ / "userhub.log"), "Send 3"), 1u);
}
