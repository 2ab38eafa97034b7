// The caption bar and the bottom bar on a host of the main window's layout, with the stand-in
// user-service library configured per test, a client on the splash pipe, and recorders for the
// web dialogs, the update check, the advert layer and the browser.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/app_messages.h"
#include "app/online_links.h"
#include "app/part_bottom.h"
#include "app/part_caption.h"
#include "app/splash_link.h"
#include "app_fixture.h"
#include "modal_driver.h"
#include "core/path_util.h"
#include "online/dump_catch_upload.h"
#include "online/user_service_mgr.h"
#include "platform/win32/kernel_handle.h"
#include "platform/win32/named_pipe.h"
#include "platform/win32/shellapi.h"
#include "tests/support/runtime_dir_fixture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "ui/controls/image_wnd_ex.h"
#include "ui/dlg_tip_china.h"

using namespace SOUI;
namespace fs = std::filesystem;
using uitest::ModalDriver;

namespace {

// One recorder stands behind both link interfaces, so web dialogs, update checks and advert layer
// calls all land in events as text lines in call order; the public fields set what the calls
// return and hold what the bar handed over.
class RecordingOnline : public IWebDialogs, public IAdvertLayer {
 public:
  // Returns webResult so a test can make the user page answer, e.g. kWebResultSignedOut; the page
  // type is logged as "web N", so "web 7" means page type 7 was asked for.
  int ShowWebDialog(SHostWnd*, int pageType, HWND) override {
    events.push_back("web " + std::to_string(pageType));
    return webResult;
  }
  // Logs whether the main window was visible at the moment of the check, which tells the start-up
  // check ("shown") from the menu check in a window never shown ("hidden"); host must be set
  // before the bars initialise, which Start does.
  bool CheckUpdate(HWND, const std::wstring&, bool manual) override {
    events.push_back(std::string(manual ? "manual" : "auto") + " check, window " +
                     (host && ::IsWindowVisible(host->m_hWnd) ? "shown" : "hidden"));
    return updaterStarted;
  }
  void Open() override { ++opened; }
  // Keeps the bar pointer so a test can check that the bottom bar attached itself and query it;
  // Detach clears it again.
  void Attach(SWindow*, HWND, IBLLAdvertiseUI* bar) override {
    events.push_back("attach");
    this->bar = bar;
  }
  void LoadPage(SWindow*, const std::wstring& url) override { events.push_back("load " + apptest::U8(url)); }
  void RunScript(SWindow*, const std::wstring& script) override { events.push_back("script " + apptest::U8(script)); }
  void Detach() override { bar = nullptr; }

  std::vector<std::string> events;
  int webResult = 0;
  bool updaterStarted = false;
  SHostWnd* host = nullptr;
  IBLLAdvertiseUI* bar = nullptr;
  int opened = 0;
};

// Each test gets its own runtime and data folders, a recorder as the online links, and a client
// end of the splash pipe; bars are built by Start and torn down by Stop, which a test may repeat.
class BarsTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // Start writes userhub.ini into this folder, so it has to exist first.
    fs::create_directories(home_.path() / "QXPDFCompressor");
    // Both arguments are the same recorder because it implements both interfaces; TearDown clears
    // them only after Stop has removed the bars.
    SetOnlineLinks(&online_, &online_);
    CSplashLink::Instance();  // the pipe exists before the client knocks
    // The client end is opened once per test; SplashLines reads from it everything the bars report
    // during start-up.
    splash_ = OpenNamedPipeW(kSplashPipeName, 0);
    ASSERT_NE(splash_, INVALID_HANDLE_VALUE);
  }
  void TearDown() override {
    // Stop must run while the links and the application still exist, so it comes before both are
    // reset.
    Stop();
    SetOnlineLinks(nullptr, nullptr);
    if (splash_ != INVALID_HANDLE_VALUE) CloseHandle(splash_);
    AppTest::TearDown();
  }
  // The main window's layout with both bars attached and initialised, over the user-service
  // library configured with these lines.
  void Start(const std::string& userhub) {
    // The config is rewritten on each Start, so one test can run the bars over several
    // configurations.
    std::ofstream(home_.path() / "QXPDFCompressor" / "userhub.ini") << userhub;
    // With the library still initialised from an earlier Start, only the config path is handed
    // over again; the sequence test expects that single SetConfigFile line then.
    if (CUserServiceMgr::IsInitialised()) CUserServiceMgr::Instance()->GetRoot()->SetConfigFile(GetConfigIniPathStd());
    host_ = std::make_unique<SDlgBaseWnd>(L"LAYOUT:XML_MAINWND");
    // An ASSERT inside this helper leaves only Start, not the test that called it.
    ASSERT_TRUE(host_->Create(nullptr));
    online_.host = host_.get();
    auto* c = host_->FindChildByName2<SCtrlPart>(L"part_caption");
    auto* b = host_->FindChildByName2<SCtrlPart>(L"part_bottom");
    // The hub offers messages to the parts in this list's order: caption first, then bottom.
    host_->GetPartWindows() = {c, b};
    caption_ = new SPartCaptionOvs(host_.get(), c);
    bottom_ = new SPartBottomOvs(host_.get(), b);
    // The handler objects exist before their layouts are loaded and each SetHandler precedes its
    // WM_INITDIALOG, so the init reaches the bar object that owns that layout.
    c->SetAttribute(L"src", L"LAYOUT:part_main_caption_own", FALSE);
    b->SetAttribute(L"src", L"LAYOUTGLOBAL:part_main_bottom_ovs", FALSE);
    bottom_->SetButtonSkins(L"own_btn_web", L"own_btn_customer", L"own_btn_update");
    c->SetHandler(caption_);
    c->SSendMessage(WM_INITDIALOG);
    b->SetHandler(bottom_);
    b->SSendMessage(WM_INITDIALOG);
  }
  // Ends the bars, their window and the user-service library (a later Start loads it again).
  void Stop() {
    // Handlers are detached and the list emptied before the window is destroyed, so its
    // destruction no longer calls into bar objects that are deleted next.
    if (host_ && host_->m_hWnd) {
      host_->GetPartWindows().clear();
      host_->FindChildByName2<SCtrlPart>(L"part_caption")->SetHandler(nullptr);
      host_->FindChildByName2<SCtrlPart>(L"part_bottom")->SetHandler(nullptr);
      host_->DestroyWindow();
    }
    delete caption_;
    delete bottom_;
    // Nulling the pointers lets TearDown call Stop again after a test's own Stop without deleting
    // twice.
    caption_ = nullptr;
    bottom_ = nullptr;
    host_.reset();
    // Cleared so the next Start's events begin with its own calls, e.g. "attach" first.
    online_.events.clear();
    CUserServiceMgr::Destroy();
  }
  HWND Main() const { return host_->m_hWnd; }
  LRESULT Send(UINT msg, WPARAM wp = 0, LPARAM lp = 0) { return ::SendMessageW(Main(), msg, wp, lp); }
  SWindow* Find(const wchar_t* name) const { return host_->FindChildByName(name); }
  // Takes the messages of these kinds that were posted to the window, in order.
  std::vector<UINT> Posted(std::initializer_list<UINT> kinds) {
    // Removes every queued message of the main window: kinds in the list are returned in order,
    // all others are dispatched so their effects happen; after after_start=0, asking for
    // {UM_AFTER_START, UM_READY, WM_CLOSE} yields {UM_READY}.
    std::vector<UINT> out;
    MSG m;
    while (PeekMessageW(&m, Main(), 0, 0, PM_REMOVE)) {
      if (std::find(kinds.begin(), kinds.end(), m.message) != kinds.end()) out.push_back(m.message);
      else DispatchMessageW(&m);
    }
    return out;
  }
  std::string SplashLines() {
    std::string text;
    char buf[256];
    DWORD available = 0, got = 0;
    // PeekNamedPipe reports the bytes waiting and the loop stops at zero, so the read never
    // blocks; text is gathered in 256-byte pieces, and each call returns only what arrived since
    // the previous call.
    while (PeekNamedPipe(splash_, nullptr, 0, nullptr, &available, nullptr) && available > 0 &&
           ReadFile(splash_, buf, sizeof buf, &got, nullptr) && got > 0) {
      text.append(buf, got);
    }
    return text;
  }

  // Members are built in order: each folder exists before the variable that points at it, and both
  // are restored in reverse order at the end.
  qxtest::TempDir runtime_{"qxbars"};
  qxtest::ScopedEnv runtimeEnv_{"XDG_RUNTIME_DIR", runtime_.path().string()};
  qxtest::TempDir home_{"qxbarshome"};
  qxtest::ScopedEnv homeEnv_{"QXPDF_DATA_HOME", home_.path().string()};
  RecordingOnline online_;
  std::unique_ptr<SDlgBaseWnd> host_;  // the main window's hub: it offers messages to the parts
  SPartCaptionOvs* caption_ = nullptr;
  SPartBottomOvs* bottom_ = nullptr;
  HANDLE splash_ = INVALID_HANDLE_VALUE;
};

}  // namespace

// Without after-start work, the splash runs from launching straight to exit and the only event is
// the advert layer attaching.
TEST_F(BarsTest, StartUpWithoutAfterStartWorkEndsTheSplashAndPostsReady) {
  Start("after_start=0\n");
  EXPECT_EQ(SplashLines(), "state:Launching...\nprogress:30\nprogress:60\nprogress:100\nexit:\n");
  EXPECT_EQ(Posted({UM_AFTER_START, UM_READY, WM_CLOSE}), std::vector<UINT>{UM_READY});
  EXPECT_EQ(online_.events, std::vector<std::string>{"attach"}) << "no update check";
  wchar_t title[128] = {};
  GetWindowTextW(Main(), title, 128);
  EXPECT_STREQ(title, L"Tamblevort PDF File Compressor");
}

// The user-service library sees the start-up in its contract's order; the statistics reporter
// starts only for a switch of exactly "1". The crash report's fields follow the user.
TEST_F(BarsTest, StartUpSequenceReachesTheLibraryInItsOrder) {
  // With this variable set the library writes one line per call into calls.txt.
  qxtest::ScopedEnv log("QXPDF_USERHUB_CALL_LOG", (home_.path() / "calls.txt").string());
  CBLLDumpCatchUpload crashObserver;
  SetProgramCrashObserver(&crashObserver);
  const std::vector<std::string> before = {"AttachWindow window", "SetWebService https://web.tamblevort.example/ 0",
                                           "GetContext 0", "CheckStart 1", "GetStatisticsSwitch"};
  const std::vector<std::string> reporter = {"SetProductCode 284305000", "SetAppKey", "Start", "SetMode 0"};
  const std::vector<std::string> after = {"SetLoginFlag 1", "SetAutoSync 1"};
  // Only exactly "1" adds the reporter calls; "0", empty, "11", "true" and "01" all leave them
  // out.
  for (const char* value : {"1", "0", "", "11", "true", "01"}) {
    SCOPED_TRACE(value);
    // Removing the log before Start makes calls.txt hold this round's calls only.
    fs::remove(home_.path() / "calls.txt");
    // Read before Start: only the round that initialises the library logs the product page and
    // identity lines ahead of the shared sequence.
    const bool first = !CUserServiceMgr::IsInitialised();
    Start(std::string("stat_switch=") + value + "\nuser_id=u9\nversion_info=V1\nmachine_code=MC\n");
    std::vector<std::string> calls;
    std::istringstream lines(qxtest::ReadFile(home_.path() / "calls.txt"));
    for (std::string line; std::getline(lines, line);) calls.push_back(line);
    std::vector<std::string> expected;
    if (first) {
      expected = {"SetConfigFile " + apptest::U8(GetConfigIniPathStd()), "SetProductPage https://tamblevort.example/pdf-compressor",
                  "SetIdentity 305 001 284 https://account.tamblevort.example/ 1 https://tamblevort.example/contact"};
    } else {
      expected = {"SetConfigFile " + apptest::U8(GetConfigIniPathStd())};
    }
    // The expected list is built as config lines, then before, then reporter only for "1", then
    // after.
    expected.insert(expected.end(), before.begin(), before.end());
    if (std::string(value) == "1") expected.insert(expected.end(), reporter.begin(), reporter.end());
    expected.insert(expected.end(), after.begin(), after.end());
    EXPECT_EQ(calls, expected);
    // The crash form takes machine code, user id and version from the config lines.
    EXPECT_EQ(crashObserver.Form(), (std::map<std::string, std::string>{{"mcode", "MC"}, {"uid", "u9"}, {"vform", "V1"}}));
    caption_->SignOut();
    EXPECT_EQ(crashObserver.Form().at("uid"), "");
    // Each round ends its bars so the next Start begins from a fresh window.
    Stop();
  }
  SetProgramCrashObserver(nullptr);
}

// With after-start work the splash stops at 60 and only UM_AFTER_START is posted; handling it
// finishes the splash, runs the automatic check with the window shown, then posts UM_READY.
TEST_F(BarsTest, AfterStartWorkShowsTheWindowChecksForUpdatesThenPostsReady) {
  Start("after_start=1\n");
  EXPECT_EQ(SplashLines(), "state:Launching...\nprogress:30\nprogress:60\n");
  ASSERT_EQ(Posted({UM_AFTER_START, UM_READY}), std::vector<UINT>{UM_AFTER_START});
  Send(UM_AFTER_START);  // offered to the caption bar as the main window's hub does
  EXPECT_EQ(SplashLines(), "progress:80\nprogress:100\nexit:\n");
  EXPECT_EQ(online_.events.back(), "auto check, window shown");
  EXPECT_EQ(Posted({UM_READY, WM_CLOSE}), std::vector<UINT>{UM_READY});
  EXPECT_FALSE(caption_->closingForUpdate);
}

// CheckUpdate returning true means an updater is running: the bar posts WM_CLOSE instead of
// UM_READY and marks the close as one for the update.
TEST_F(BarsTest, AnUpdaterStartedAtStartUpClosesTheWindowWithoutReady) {
  online_.updaterStarted = true;
  Start("after_start=1\n");
  // Drains the posted UM_AFTER_START so the send below is the only time it is handled.
  Posted({UM_AFTER_START});
  Send(UM_AFTER_START);
  EXPECT_EQ(Posted({UM_READY, WM_CLOSE}), std::vector<UINT>{WM_CLOSE});
  EXPECT_TRUE(caption_->closingForUpdate);
}

TEST_F(BarsTest, MenuCommandsAndTheManualUpdateCheck) {
  Start("jcurl=https://help.example/guide\n");
  Posted({UM_READY});
  // Requests() lists every address asked to be opened while browser is in scope.
  ShellOpenRecorder browser;
  Send(WM_COMMAND, MAKEWPARAM(IDC_MENU_GUIDE, 0));
  Send(WM_COMMAND, MAKEWPARAM(IDC_MENU_GUIDE, 1));  // a notification: nothing
  ASSERT_EQ(browser.Requests().size(), 1u);
  EXPECT_EQ(browser.Requests()[0].target, L"https://help.example/guide");

  // Feedback and About open web pages 10 and 5; the manual check runs with the window hidden and,
  // as no updater starts, posts no WM_CLOSE.
  Send(WM_COMMAND, IDC_MENU_FEEDBACK);
  Send(WM_COMMAND, IDC_MENU_ABOUT);
  Send(WM_COMMAND, IDC_CHECK_UPDATE);
  EXPECT_EQ(online_.events, (std::vector<std::string>{"attach", "web 10", "web 5", "manual check, window hidden"}));
  EXPECT_TRUE(Posted({WM_CLOSE}).empty());
  // The bottom bar's update button asks for exactly this check.
  online_.updaterStarted = true;
  // The update button posts the command instead of checking itself; dispatching it with an updater
  // started closes for the update.
  bottom_->OnUpdateButton(nullptr);
  MSG m;
  ASSERT_TRUE(PeekMessageW(&m, Main(), WM_COMMAND, WM_COMMAND, PM_REMOVE));
  EXPECT_EQ(m.wParam, IDC_CHECK_UPDATE);
  DispatchMessageW(&m);
  EXPECT_TRUE(caption_->closingForUpdate);
  EXPECT_EQ(Posted({WM_CLOSE}), std::vector<UINT>{WM_CLOSE});
}

// An address from the config that is not a web address is never handed to the shell.
TEST_F(BarsTest, GuideAddressesOtherThanWebAddressesAreNotOpened) {
  Start("jcurl=file:///etc/passwd\n");
  ShellOpenRecorder browser;
  Send(WM_COMMAND, IDC_MENU_GUIDE);
  EXPECT_TRUE(browser.Requests().empty());
}

TEST_F(BarsTest, AccountAreaFollowsTheUserAndTheDeviceLimitBox) {
  // With accounts enabled the sign button shows the display name and the head image is visible.
  Start("account_enabled=1\nuser_id=u42\ndisplay_name=Lei\ndevice_limit=1\n");
  SWindow* sign = Find(L"btn_sign");
  SWindow* head = Find(L"img_head");
  EXPECT_EQ(apptest::U8(sign->GetWindowText()), "Lei");
  EXPECT_TRUE(head->IsVisible());
  host_->SaveSnapshot(apptest::SnapshotPath("caption_signed_in"));

  // 31028 with -10: the box names the device limit; OK signs in again, Cancel does not.
  for (INT_PTR answer : {IDOK, IDCANCEL}) {
    // For each answer the script reads the box's lines and ends it; only IDOK opens the login page
    // (web 7).
    std::vector<std::string> lines;
    ModalDriver driver;
    driver.Queue([&](SDlgBase& d) {
      for (const auto& l : dynamic_cast<SDlgTipChina&>(d).GetLines()) lines.push_back(apptest::U8(l));
      d.EndModal(answer);
    });
    online_.events.clear();
    Send(UM_USERHUB_SYNC_RESULT, 0, -10);
    EXPECT_EQ(lines, std::vector<std::string>{"当前账号已达到最大的同时登录设备数"});
    EXPECT_EQ(online_.events, answer == IDOK ? std::vector<std::string>{"web 7"} : std::vector<std::string>{});
  }
  // Signed out before the box: the header shows the sign-in button.
  EXPECT_EQ(apptest::U8(sign->GetWindowText()), "Sign In");
  EXPECT_FALSE(head->IsVisible());
  online_.events.clear();
  Send(UM_USERHUB_SYNC_RESULT, 0, -3);  // other values are ignored
  EXPECT_TRUE(online_.events.empty());

  // A result of 1 returns false without a box, so no script is queued for it.
  EXPECT_FALSE(caption_->OnUserInfoSyncResult(1)) << "1 shows nothing";
  std::vector<std::string> lines;
  ModalDriver driver;
  driver.Queue([&](SDlgBase& d) {
    for (const auto& l : dynamic_cast<SDlgTipChina&>(d).GetLines()) lines.push_back(apptest::U8(l));
    d.EndModal(IDCLOSE);
  });
  // An unknown code such as -777 shows the generic box and still returns false.
  EXPECT_FALSE(caption_->OnUserInfoSyncResult(-777));
  EXPECT_EQ(lines, std::vector<std::string>{"未知的错误，请联系客服"});
}

TEST_F(BarsTest, SigningOutOnTheUserCentreRefreshesTheHeader) {
  Start("account_enabled=1\nuser_id=u42\ndisplay_name=Lei\n");
  // A signed-out result from the user page signs the caption out, so the header shows the sign-in
  // text at once.
  online_.webResult = kWebResultSignedOut;
  caption_->OnUserButton(nullptr);
  EXPECT_EQ(online_.events.back(), "web 9");
  EXPECT_EQ(apptest::U8(Find(L"btn_sign")->GetWindowText()), "Sign In");
  online_.webResult = 0;
  caption_->OnUserButton(nullptr);  // not signed in now: the login page
  EXPECT_EQ(online_.events.back(), "web 7");

  Stop();
  // With accounts disabled neither the sign button nor the head image is shown.
  Start("account_enabled=0\n");
  EXPECT_FALSE(Find(L"btn_sign")->IsVisible());
  EXPECT_FALSE(Find(L"img_head")->IsVisible());
}

TEST_F(BarsTest, CaptionMenuOpensTenScaledPixelsBelowItsButton) {
  Start("");
  SWindow* menu = Find(L"btn_menu");
  host_->Render();
  RECT hostRect{};
  GetWindowRect(Main(), &hostRect);
  // The point is in screen coordinates: host origin plus the button's left edge, and its bottom
  // plus a gap of 10 at 100 %.
  POINT at = caption_->MenuPoint(menu);
  EXPECT_EQ(at.x, hostRect.left + menu->GetWindowRect().left);
  EXPECT_EQ(at.y, hostRect.top + menu->GetWindowRect().bottom + 10);
  host_->SetScale(150);
  host_->Render();
  GetWindowRect(Main(), &hostRect);
  at = caption_->MenuPoint(menu);
  // At 150 % the gap scales to 15 (10 × 150 / 100).
  EXPECT_EQ(at.y, hostRect.top + menu->GetWindowRect().bottom + 15);
}

TEST_F(BarsTest, BottomBarVersionUpdateButtonAndLinks) {
  struct Case {
    const char* latest;
    bool shown;
  };
    // Numbers compare as numbers: 3010 is newer than 305.
  for (const Case& c : {Case{"306", true}, Case{"305", false}, Case{"", false}, Case{"3010", true}, Case{"99", false}}) {
    // Each round starts fresh bars; the version text stays "v3.0.5" whatever latest_version says,
    // and only a newer number shows the button.
    Start(std::string("latest_version=") + c.latest + "\n");
    EXPECT_EQ(Find(L"btn_update")->IsVisible(), c.shown) << c.latest;
    EXPECT_EQ(apptest::U8(Find(L"version")->GetWindowText()), "Version: v3.0.5");
    Stop();
  }
  Start("home_page_url=https://home.example/\n");
  ShellOpenRecorder browser;
  bottom_->OnWebButton(nullptr);
  bottom_->OnCustomerButton(nullptr);  // no "kfurl": the contact page
  ASSERT_EQ(browser.Requests().size(), 2u);
  EXPECT_EQ(browser.Requests()[0].target, L"https://home.example/");
  EXPECT_EQ(browser.Requests()[1].target, L"https://tamblevort.example/contact");
  // Neither call opens anything: a script address with a web default, and an empty address whose
  // default is a path, both return false.
  EXPECT_FALSE(OpenUrlOrDefault(nullptr, L"javascript:alert(1)", L"https://x.example/"));
  EXPECT_FALSE(OpenUrlOrDefault(nullptr, L"", L"/etc/passwd"));
  EXPECT_EQ(browser.Requests().size(), 2u);
}

TEST_F(BarsTest, AdvertViewStatusAndSkins) {
  // Adverts disabled: the view is hidden, yet the layer is opened once and attached, with the
  // bottom bar answering the user id from the config.
  Start("advert_enabled=0\nuser_id=u7\n");
  SWindow* view = Find(L"ui_ad");
  EXPECT_FALSE(view->IsVisible());
  EXPECT_EQ(online_.events, std::vector<std::string>{"attach"}) << "no page requested, the layer attached all the same";
  EXPECT_EQ(online_.opened, 1) << "the bar opened the layer once";
  ASSERT_EQ(online_.bar, bottom_);
  EXPECT_EQ(online_.bar->QueryUserId(), L"u7");
  // Notices 1 and 3 show the view; 2 hides it.
  bottom_->OnAdvertNotify(1);
  EXPECT_TRUE(view->IsVisible());
  bottom_->OnAdvertNotify(3);
  EXPECT_TRUE(view->IsVisible());
  bottom_->OnAdvertNotify(2);
  EXPECT_FALSE(view->IsVisible());

  // A status script handed over inside the process runs in the view; the bar takes it.
  auto* script = new std::wstring(L"adStatus('x')");
  // Reset before each call so IsMsgHandled afterwards reflects that call alone.
  bottom_->part->SetMsgHandled(FALSE);
  bottom_->OnPartMessage(UM_AD_STATUS, 0, reinterpret_cast<LPARAM>(script));
  EXPECT_EQ(online_.events.back(), "script adStatus('x')");
  EXPECT_TRUE(bottom_->part->IsMsgHandled());
  // A copy-data record is not taken by the bar (no pointer crosses): it goes on to the others.
  COPYDATASTRUCT record{0, 536, nullptr};
  bottom_->part->SetMsgHandled(FALSE);
  bottom_->OnPartCopyData(nullptr, &record);
  EXPECT_FALSE(bottom_->part->IsMsgHandled());

  // Empty names leave the earlier skins in place; a non-empty name replaces its skin.
  bottom_->SetButtonSkins(L"", L"", L"gs_os_btn_update");
  EXPECT_EQ(bottom_->customerSkin, L"own_btn_customer");
  EXPECT_EQ(bottom_->updateSkin, L"gs_os_btn_update");

  Stop();
  Start("advert_enabled=1\n");
  // Adverts enabled: the page load is requested before the layer attaches; rfind with position 0
  // checks only the address's prefix.
  ASSERT_EQ(online_.events.size(), 2u);
  EXPECT_EQ(online_.events[0].rfind("load https://ad.tamblevort.example/Index/Ad/newClientAd?", 0), 0u)
      << online_.events[0];
  EXPECT_EQ(online_.events[1], "attach");
}
