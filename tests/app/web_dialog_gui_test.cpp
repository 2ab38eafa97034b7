// The web dialog on a real (virtual) display with the real web engine and the service's pages
// served on 127.0.0.1: each page sizes the dialog to its content and gets the focus, the pages'
// own calls end the dialog or switch it, and failed, refused, untrusted and slow pages show the
// error box. Screenshots go to the snapshot folder to be looked at. Skipped without a display.
#include <cstdlib>
#include <memory>

#include "tests/app/web_dialog_fixture.h"
#include "app/online_links.h"
#include "app/part_caption.h"
#include "core/text_util.h"
#include "online/dialogs/dlg_wke.h"
#include "online/user_service_mgr.h"
#include "online/wke_webkit.h"
#include "platform/soui/gtk/sgtk_backend.h"
#include "platform/web/gtk/wke_gtk_engine.h"
#include "platform/web/wke_engine.h"
#include "tests/app/service_pages.h"
#include "tests/support/display_required.h"
#include "tests/support/http_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tls_server.h"
#include "tests/support/x11_drive.h"

using namespace SOUI;

namespace {

servicepages::Service g_service;

// One server for the process: the user-service bridge takes its address once per process.
qxtest::HttpServer& Server() {
  static qxtest::HttpServer server([](const qxtest::HttpRequest& r) { return g_service(r); });
  return server;
}

std::wstring W(const std::string& s) { return Utf8ToWide(s); }

class WebDialogGuiTest : public WebDialogFixture {
 protected:
  void SetUp() override {
    QX_REQUIRE_DISPLAY();
    ASSERT_TRUE(SGtkBackend::InitDisplay());
    setenv("GSETTINGS_BACKEND", "memory", 0);
    AppTest::SetUp();
    backend_ = std::make_unique<SGtkBackend>();
    app_->SetHostBackend(backend_.get());
    WkeInstallEngine(CreateWkeGtkEngine());
    StartService(W(Server().Url("/")));
    g_service.loginStatus = 200;
  }
  void TearDown() override {
    if (!app_) return;  // SetUp found no display
    StopService();
    app_->SetHostBackend(nullptr);
    backend_.reset();
    AppTest::TearDown();
  }

  // The dialog of the type, shown as ShowModal shows it.
  SDlgWke& Open(int type) {
    SDlgWke& dlg = Create(type);
    dlg.ShowWindow(SW_SHOWNORMAL);
    ::SetActiveWindow(dlg.m_hWnd);
    return dlg;
  }
  // Until the current page's load has ended (shown or failed).
  bool WaitLoaded(int result = 0, int timeoutMs = 20000) {
    return qxtest::PumpUntil(
        [&] { return dialog_->GetLoadResult() == result && !dialog_->IsLoadingShown() && dialog_->GetLayerAlpha() == 255; },
        timeoutMs);
  }
  bool WaitErrorBox(int timeoutMs = 20000) {
    return qxtest::PumpUntil([&] { return Shown(L"wnd_error") && dialog_->GetLayerAlpha() == 255; }, timeoutMs);
  }
  void Run(const std::wstring& script) { wkeRunJSW(dialog_->GetWebView()->GetWebView(), script.c_str()); }
  void ExpectFits(int width, int height) {
    const RECT pad = Padding();
    EXPECT_EQ(WindowSize().cx, width + pad.left + pad.right);
    EXPECT_EQ(WindowSize().cy, height + pad.top + pad.bottom);
    EXPECT_EQ(dialog_->GetFocus(), dialog_->GetWebView()) << "the page has the focus";
  }
  void Capture(const std::string& name) {
    qxtest::PumpFor(300);  // the page's last picture is painted
    SGtkBackend::Flush();
    const RECT rc = dialog_->GetWindowRect();
    EXPECT_TRUE(SGtkBackend::CaptureScreen(apptest::SnapshotPath(name), &rc));
  }
  size_t FailureReports() const { return CallCount("Send 3"); }

  std::unique_ptr<SGtkBackend> backend_;
};

}  // namespace

// Sign-in (with a click on its register button to registration and back), user centre, about
// and feedback: each fits its content (corners 17 for 7, 8 and 9) and has the focus; the
// sign-in page shows the system information, and copies it to the clipboard on request.
TEST_F(WebDialogGuiTest, PagesOpenFitTheirContentAndTakeTheFocus) {
  SDlgWke& login = Open(kWebPageLoginOvs);
  ASSERT_TRUE(WaitLoaded()) << "result " << login.GetLoadResult();
  ExpectFits(380, 460);
  EXPECT_EQ(login.GetWebView()->GetCorner(), 17);
  Capture("web_dialog_login");

  // The page read the system information at once; a copy of it goes to the clipboard.
  const std::wstring info = CUserServiceMgr::Instance()->GetUrlBuilder()->GetSystemInfo();
  Run(L"jsCopyTextData(document.getElementById('info').textContent)");
  EXPECT_TRUE(qxtest::PumpUntil([&] { return backend_->GetClipboardText() == info.c_str(); }, 5000))
      << WideToUtf8(backend_->GetClipboardText().ToStd());

  // The user clicks "注册": notice 12, the registration page.
  const RECT rc = login.GetWindowRect();
  const RECT pad = login.GetRoot()->GetPadding();
  const POINT button{rc.left + pad.left + servicepages::kButtonLeft + 60, rc.top + pad.top + servicepages::kButtonTop + 18};
  qxtest::x11::Xdo({"mousemove", "--sync", qxtest::x11::N(button.x), qxtest::x11::N(button.y)});
  qxtest::PumpFor(200);
  qxtest::x11::Xdo({"click", "1"});
  ASSERT_TRUE(qxtest::PumpUntil([&] { return login.pageType == kWebPageRegister; }, 10000));
  ASSERT_TRUE(WaitLoaded());
  ExpectFits(400, 520);
  EXPECT_EQ(login.GetWebView()->GetCorner(), 17);
  Capture("web_dialog_register");
  // Notice 14: back to sign-in.
  Run(L"jsLoginDlgNotify(14, '')");
  ASSERT_TRUE(qxtest::PumpUntil([&] { return login.pageType == kWebPageLoginOvs; }, 10000));
  ASSERT_TRUE(WaitLoaded());
  ExpectFits(380, 460);
  EXPECT_FALSE(login.HasEndCode());

  struct Case {
    int type;
    SIZE content;
    int corner;
    const char* shot;
  };
  for (const Case& c : {Case{kWebPageUserCentreOvs, {440, 500}, 17, "web_dialog_user_centre"},
                        Case{kWebPageAbout, {720, 430}, 0, "web_dialog_about"},
                        Case{kWebPageFeedback, {540, 600}, 0, "web_dialog_feedback"}}) {
    SCOPED_TRACE(c.shot);
    SDlgWke& dlg = Open(c.type);
    ASSERT_TRUE(WaitLoaded());
    ExpectFits(c.content.cx, c.content.cy);
    EXPECT_EQ(dlg.GetWebView()->GetCorner(), c.corner);
    Capture(c.shot);
  }
  EXPECT_EQ(FailureReports(), 0u);
}

// The pages' own calls end the dialog: 0 with 0, -3 with 1, -1 with 8, -2 (signed out) with
// -2, jsCommonTipDlg with 2 (the dialog was closed).
TEST_F(WebDialogGuiTest, ThePagesCallsEndTheDialog) {
  struct Case {
    int type;
    const wchar_t* call;
    int end;
  };
  for (const Case& c : {Case{7, L"jsLoginDlgNotify(0, '')", 0}, Case{7, L"jsLoginDlgNotify(-3, '')", 1},
                        Case{7, L"jsLoginDlgNotify(-1, '')", 8}, Case{9, L"UserinfoDlgNotify(-2, '')", -2},
                        Case{7, L"jsCommonTipDlg(0)", 2}, Case{10, L"fb_close(0)", 8}}) {
    SCOPED_TRACE(WideToUtf8(c.call));
    SDlgWke& dlg = Open(c.type);
    ASSERT_TRUE(WaitLoaded());
    Run(c.call);
    ASSERT_TRUE(qxtest::PumpUntil([&] { return dlg.HasEndCode(); }, 10000));
    EXPECT_EQ(dlg.GetEndCode(), c.end);
  }
}

// A page the server does not have, a refused connection and a self-signed https page show the
// error box and are reported once each; a page that never answers is timed out after 31 s of
// frames and its late failure is swallowed; after "刷新" the same slow page is not timed out
// again. "联系客服" opens the service's page; an empty address shows the error box at once.
TEST_F(WebDialogGuiTest, FailedRefusedUntrustedAndSlowPages) {
  g_service.loginStatus = 404;
  SDlgWke& dlg = Open(kWebPageLoginOvs);
  ASSERT_TRUE(WaitErrorBox());
  EXPECT_EQ(dlg.GetLoadResult(), -9999);
  EXPECT_EQ(WindowSize().cx, 160);
  EXPECT_EQ(WindowSize().cy, 160);
  Capture("web_dialog_error_box");
  EXPECT_TRUE(qxtest::PumpUntil([&] { return FailureReports() == 1; }, 5000));

  // "联系客服": the service's contact page, through the library.
  dlg.FindChildByName(L"btn_fail_cutomer")->FireCommand();
  EXPECT_NE(qxtest::ReadFile(callLog_).find("OpenPage pc_button"), std::string::npos);

  // Refused: nobody listens on the port.
  std::string refused;
  {
    qxtest::HttpServer gone;
    refused = gone.Url("/Index/UserLogin/DoMergeLogin?x=1");
  }
  g_service.loginStatus = 200;
  SDlgWke& closed = Open(kWebPageAbout);
  closed.GetWebView()->SetAttribute(L"url", W(refused).c_str());
  ASSERT_TRUE(WaitErrorBox());
  EXPECT_TRUE(qxtest::PumpUntil([&] { return FailureReports() == 2; }, 5000));

  // A certificate that does not verify: never shown.
  qxtest::TlsServer tls;
  ASSERT_TRUE(tls.up());
  SDlgWke& untrusted = Open(kWebPageAbout);
  untrusted.GetWebView()->SetAttribute(L"url", W(tls.Url()).c_str());
  ASSERT_TRUE(WaitErrorBox());
  EXPECT_EQ(untrusted.GetLoadResult(), -9999);
  EXPECT_TRUE(qxtest::PumpUntil([&] { return FailureReports() == 3; }, 5000));

  // A page that never answers: 31 s of frames, then the error box once.
  SDlgWke& slow = Open(kWebPageAbout);
  auto slowRequests = [] {
    size_t n = 0;
    for (const auto& r : Server().Requests()) n += r.target == "/slow";
    return n;
  };
  slow.GetWebView()->SetAttribute(L"url", W(Server().Url("/slow")).c_str());
  ASSERT_TRUE(qxtest::PumpUntil([&] { return slowRequests() == 1; }, 10000));
  for (int frame = 0; frame < 3100; ++frame) slow.GetWebView()->OnNextFrame();
  ASSERT_TRUE(WaitErrorBox());
  qxtest::PumpFor(1500);  // the engine's own report of the stopped load comes and goes
  EXPECT_EQ(FailureReports(), 4u);
  Capture("web_dialog_timed_out");
  // "刷新": the about page again, and the slow page then is never timed out.
  slow.FindChildByName(L"btn_flush")->FireCommand();
  EXPECT_FALSE(slow.GetWebView()->IsLoadTimeoutEnabled());
  ASSERT_TRUE(WaitLoaded());
  slow.GetWebView()->SetAttribute(L"url", W(Server().Url("/slow")).c_str());
  ASSERT_TRUE(qxtest::PumpUntil([&] { return slowRequests() == 2; }, 10000));
  for (int frame = 0; frame < 3500; ++frame) slow.GetWebView()->OnNextFrame();
  qxtest::PumpFor(500);
  EXPECT_FALSE(slow.FindChildByName(L"wnd_error")->IsVisible());
  EXPECT_EQ(FailureReports(), 4u);

  // No address at all: the error box at once, nothing loaded.
  SDlgWke& none = Open(2);
  EXPECT_TRUE(none.FindChildByName(L"wnd_error")->IsVisible());
  EXPECT_FALSE(none.IsLoadingShown());
}

// A page of another host name than the service's ("localhost" where the service is 127.0.0.1)
// neither reads the program's values nor calls it, whether the service's page went there by
// itself or the program opened it: no system information, no notice functions, no end, no
// clipboard. A service page that page goes to by itself has them again.
TEST_F(WebDialogGuiTest, PagesOfAnotherHostCallNothing) {
  SDlgWke& dlg = Open(kWebPageLoginOvs);
  ASSERT_TRUE(WaitLoaded());
  backend_->SetClipboardText(L"mine");
  const std::string port = std::to_string(Server().port());
  // The next report of what a page read (servicepages::kReportScript).
  size_t reports = 0;
  auto nextReport = [&] {
    std::string body;
    const bool came = qxtest::PumpUntil(
        [&] {
          size_t n = 0;
          for (const auto& r : Server().Requests())
            if (r.target == "/seen" && n++ == reports) body = r.body;
          return !body.empty();
        },
        10000);
    ++reports;
    return came ? body : "(no report)";
  };
  const std::string nothing = "localhost|undefined|undefined";

  Run(W("location.href = 'http://localhost:" + port + "/other'"));
  EXPECT_EQ(nextReport(), nothing) << "reached from the service's page";
  qxtest::PumpFor(1500);
  EXPECT_FALSE(dlg.HasEndCode());
  EXPECT_EQ(backend_->GetClipboardText(), L"mine");

  Run(W("location.href = 'http://127.0.0.1:" + port + "/peek'"));
  EXPECT_EQ(nextReport(), "127.0.0.1|function|" + WideToUtf8(CUserServiceMgr::Instance()->GetUrlBuilder()->GetSystemInfo()))
      << "the service's page again";

  dlg.GetWebView()->SetAttribute(L"url", W("http://localhost:" + port + "/peek").c_str());
  EXPECT_EQ(nextReport(), nothing) << "opened by the program";
  EXPECT_FALSE(dlg.HasEndCode());
}

// The caption bar's menu commands "问题反馈" and "关于我们" run the program's web dialog
// modally: the feedback and about pages load, fit their content, and their own close buttons
// end the dialog.
TEST_F(WebDialogGuiTest, TheCaptionMenuOpensFeedbackAndAbout) {
  InstallOnlineServices();
  SPartCaption caption(owner_.get(), nullptr);
  apptest::DialogScripts scripts;
  struct Case {
    UINT command;
    SIZE content;
    const char* shot;
  };
  for (const Case& c : {Case{IDC_MENU_FEEDBACK, {540, 600}, "web_dialog_menu_feedback"},
                        Case{IDC_MENU_ABOUT, {720, 430}, "web_dialog_menu_about"}}) {
    SCOPED_TRACE(c.shot);
    bool ended = false;
    scripts.Queue([&](SDlgBase& d) {
      auto& dlg = dynamic_cast<SDlgWke&>(d);
      ASSERT_TRUE(qxtest::PumpUntil([&] { return dlg.GetLoadResult() == 0 && dlg.GetLayerAlpha() == 255; }, 20000));
      const RECT rc = dlg.GetWindowRect(), pad = dlg.GetRoot()->GetPadding();
      EXPECT_EQ(rc.right - rc.left, c.content.cx + pad.left + pad.right);
      EXPECT_EQ(rc.bottom - rc.top, c.content.cy + pad.top + pad.bottom);
      EXPECT_EQ(dlg.GetFocus(), dlg.GetWebView());
      qxtest::PumpFor(300);
      SGtkBackend::Flush();
      EXPECT_TRUE(SGtkBackend::CaptureScreen(apptest::SnapshotPath(c.shot), &rc));
      // The page's own close button.
      qxtest::x11::Xdo({"mousemove", "--sync", qxtest::x11::N(rc.left + pad.left + servicepages::kButtonLeft + 60),
                        qxtest::x11::N(rc.top + pad.top + servicepages::kButtonTop + 18), "click", "1"});
      ended = qxtest::PumpUntil([&] { return dlg.HasEndCode(); }, 10000);
      EXPECT_EQ(dlg.GetEndCode(), kWkeEndPageClosed);
    });
    caption.OnPartCommand(0, c.command, nullptr);
    EXPECT_TRUE(ended);
  }
  EXPECT_EQ(scripts.Ran(), 2);
  SetOnlineLinks(nullptr, nullptr);
}
