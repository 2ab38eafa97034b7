// The web dialog over the headless web engine, with the program's resources and the stand-in
// user-service library: the page types (addresses, titles, functions, sizes), the page's
// notices and the dialog's end codes, sizing to the content, failures with the error box and
// their statistics, refresh, the DPI change, and what pages may ask the program to open.
#include <cmath>

#include "tests/app/web_dialog_fixture.h"
#include "core/text_util.h"
#include "online/dialogs/dlg_wke.h"
#include "online/user_service_mgr.h"
#include "online/wke_webkit.h"
#include "platform/web/wke_engine.h"
#include "platform/web/wke_headless.h"
#include "platform/win32/shellapi.h"

using namespace SOUI;

namespace {

constexpr wchar_t kService[] = L"https://svc.example/";

std::vector<std::string> BoundNames() {
  std::vector<std::string> names;
  for (const WkeBinding& b : WkeBindings()) names.push_back(b.name);
  return names;
}

bool IsBound(const std::string& name) {
  const auto names = BoundNames();
  return std::find(names.begin(), names.end(), name) != names.end();
}

WkeScriptValue Str(const std::string& s) { return WkeScriptValue::Str(s); }
WkeScriptValue Num(double n) { return WkeScriptValue::Num(n); }

class WebDialogTest : public WebDialogFixture {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    StartService(kService);
  }
  void TearDown() override {
    StopService();
    AppTest::TearDown();
  }

  // A dialog of the type and its view.
  SDlgWke& Open(int type) {
    SDlgWke& dlg = Create(type);
    view_ = CWkeHeadlessEngine::LastView();
    return dlg;
  }
  // What the page at the dialog's address calls.
  bool Call(const std::string& name, const std::vector<WkeScriptValue>& args = {}) {
    return view_->CallFunction(dialog_->GetPageAddress(), name, args);
  }
  void Pump() { apptest::Pump(); }
  // The window is centred on its owner.
  void ExpectCentred() const {
    const RECT o = owner_->GetWindowRect(), d = dialog_->GetWindowRect();
    EXPECT_NEAR((o.left + o.right) / 2, (d.left + d.right) / 2, 1);
    EXPECT_NEAR((o.top + o.bottom) / 2, (d.top + d.bottom) / 2, 1);
  }

  CWkeHeadlessView* view_ = nullptr;
};

}  // namespace

// Each page type loads its builder's address with its own functions; the refresh gives the
// type's window size, scaled with the dialog.
TEST_F(WebDialogTest, PageTypesAddressesTitlesFunctionsAndRefreshSizes) {
  CUserServiceMgr* service = CUserServiceMgr::Instance();
  IUserServiceUrlBuilder* urls = service->GetUrlBuilder();
  const std::wstring registerUrl =
      urls->BuildPageUrl(LR"({"u_id":"","theme":"default","dev":"soui"})", kDefaultRegisterPath, kService);
  struct Case {
    int type;
    std::wstring address;
    std::vector<std::string> functions;
    SIZE refresh;
  };
  const Case cases[] = {
      {1, service->GetLoginPageUrl(), {"jsLoginDlgNotify"}, {400, 480}},
      {4, service->GetUserCenterPageUrl(), {"UserinfoDlgNotify"}, {460, 560}},
      {5, service->GetAboutPageUrl(), {"jsAboutDlgNotify"}, {750, 470}},
      {7, service->GetLoginPageUrl(), {"jsLoginDlgNotify"}, {400, 400}},
      {8, registerUrl, {"jsLoginDlgNotify"}, {400, 400}},
      {9, service->GetUserCenterPageUrl(), {"UserinfoDlgNotify"}, {400, 400}},
      {10, service->GetFeedbackPageUrl(), {"fb_close", "fb_OpenUrl"}, {568, 622}},
  };
  const std::vector<std::string> all = {"jsLoginDlgNotify", "UserinfoDlgNotify", "jsAboutDlgNotify", "fb_close",
                                        "fb_OpenUrl"};
  for (int scale : {100, 150}) {
    app_->SetDefaultScale(scale);
    for (const Case& c : cases) {
      SCOPED_TRACE("type " + std::to_string(c.type) + " at " + std::to_string(scale) + " %");
      wkeShutdown();  // bindings start afresh
      wkeInitializeEx(nullptr);
      wkeSetBridgeHosts({kService});
      SDlgWke& dlg = Open(c.type);
      ASSERT_TRUE(view_);
      ASSERT_FALSE(view_->loads.empty());
      EXPECT_EQ(view_->loads.back().url, c.address);
      EXPECT_FALSE(c.address.empty());
      for (const char* common : {"jsCopyTextData", "jsCommonTipDlg", "jsGetSystemInfo"}) EXPECT_TRUE(IsBound(common));
      for (const auto& name : all) {
        const bool wanted = std::find(c.functions.begin(), c.functions.end(), name) != c.functions.end();
        EXPECT_EQ(IsBound(name), wanted) << name;
      }
      // Type 7 names its title (translated); the caption stays hidden anyway.
      if (c.type == 7) {
        EXPECT_EQ(dlg.FindChildByName(L"title_name")->GetWindowText().ToStd(), L"Sign In");
      }
      EXPECT_FALSE(Shown(L"caption_wke"));
      // The loading box: a square of 140 and the shadow's padding.
      const RECT pad = Padding();
      const int box = static_cast<int>(std::floor(scale * 140 / 100.0 + 0.5));
      EXPECT_TRUE(dlg.IsLoadingShown());
      EXPECT_EQ(WindowSize().cx, box + pad.left + pad.right);
      EXPECT_EQ(WindowSize().cy, box + pad.top + pad.bottom);

      view_->FailLoad();
      Pump();
      ASSERT_TRUE(Shown(L"wnd_error"));
      dlg.Refresh();
      const int w = static_cast<int>(std::floor(scale * c.refresh.cx / 100.0 + 0.5));
      const int h = static_cast<int>(std::floor(scale * c.refresh.cy / 100.0 + 0.5));
      EXPECT_EQ(WindowSize().cx, w + pad.left + pad.right);
      EXPECT_EQ(WindowSize().cy, h + pad.top + pad.bottom);
      EXPECT_FALSE(Shown(L"wnd_error"));
      EXPECT_FALSE(dlg.IsLoadingShown());
      EXPECT_EQ(view_->loads.back().url, c.address) << "the same page again";
      ExpectCentred();
    }
  }
}

// The page's notices end the dialog with its codes (-3 with 1, -1 with 8), 12 and 14 switch
// between registration and sign-in; the close button, WM_CLOSE and jsCommonTipDlg end it with
// 2, fb_close with 8.
TEST_F(WebDialogTest, NoticesAndEndCodes) {
  struct Case {
    int type;
    std::string function;
    std::vector<WkeScriptValue> args;
    int end;  // 1000: no end
  };
  const Case cases[] = {
      {7, "jsLoginDlgNotify", {Num(0), Str("")}, 0},
      {7, "jsLoginDlgNotify", {Num(1), Str("")}, 1},
      {7, "jsLoginDlgNotify", {Num(-3), Str("")}, 1},
      {7, "jsLoginDlgNotify", {Num(-1), Str("")}, 8},
      {9, "UserinfoDlgNotify", {Num(-2), Str("")}, -2},
      {9, "UserinfoDlgNotify", {Num(5), Str("")}, 1000},
      {5, "jsAboutDlgNotify", {Num(-1), Str("")}, 8},
      {5, "jsAboutDlgNotify", {Num(0), Str("")}, 1000},  // the about page's other codes do nothing
      {7, "jsCommonTipDlg", {Num(0)}, 2},
      {10, "fb_close", {}, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function + " on type " + std::to_string(c.type));
    SDlgWke& dlg = Open(c.type);
    view_->FinishLoad(300, 300);
    Pump();
    ASSERT_TRUE(Call(c.function, c.args));
    Pump();
    if (c.end == 1000) {
      EXPECT_FALSE(dlg.HasEndCode());
    } else {
      ASSERT_TRUE(dlg.HasEndCode());
      EXPECT_EQ(dlg.GetEndCode(), c.end);
    }
  }
  // The close buttons (the caption's and the error box's) and WM_CLOSE.
  for (int how = 0; how < 3; ++how) {
    SDlgWke& dlg = Open(7);
    if (how == 2) {
      dlg.SendMessage(WM_CLOSE);
    } else {
      view_->FailLoad();
      Pump();
      (how == 0 ? dlg.FindChildByName(L"caption_wke") : dlg.FindChildByName(L"wnd_error"))
          ->FindChildByName(L"btn_close")
          ->FireCommand();
    }
    ASSERT_TRUE(dlg.HasEndCode()) << how;
    EXPECT_EQ(dlg.GetEndCode(), 2) << how;
  }

  // 12 reloads as registration, 14 back to sign-in, each with the loading box first.
  SDlgWke& dlg = Open(7);
  view_->FinishLoad(300, 300);
  Pump();
  ASSERT_TRUE(Call("jsLoginDlgNotify", {Num(12), Str("")}));
  Pump();
  EXPECT_EQ(dlg.pageType, 8);
  EXPECT_TRUE(dlg.IsLoadingShown());
  EXPECT_NE(view_->loads.back().url.find(L"Index/UserLogin/DoRegister?"), std::wstring::npos);
  view_->FinishLoad(300, 300);
  Pump();
  ASSERT_TRUE(Call("jsLoginDlgNotify", {Num(14), Str("")}));
  Pump();
  EXPECT_EQ(dlg.pageType, 7);
  EXPECT_EQ(view_->loads.back().url, CUserServiceMgr::Instance()->GetLoginPageUrl());
  EXPECT_FALSE(dlg.HasEndCode());
}

// Loaded pages take their content's size plus the shadow: corner 17 for 7, 8 and 9, square
// otherwise, no caption; the view gets the focus. At 150 % the engine's pixels are the
// dialog's.
TEST_F(WebDialogTest, LoadedPagesFitTheirContent) {
  struct Case {
    int type;
    int corner;
  };
  for (int scale : {100, 150}) {
    app_->SetDefaultScale(scale);
    for (const Case c : {Case{7, 17}, Case{8, 17}, Case{9, 17}, Case{1, 0}, Case{4, 0}, Case{5, 0}, Case{10, 0}}) {
      SCOPED_TRACE("type " + std::to_string(c.type) + " at " + std::to_string(scale) + " %");
      SDlgWke& dlg = Open(c.type);
      view_->FinishLoad(380, 512);
      Pump();
      EXPECT_EQ(dlg.GetLoadResult(), 0);
      const RECT pad = Padding();
      EXPECT_EQ(WindowSize().cx, 380 + pad.left + pad.right);
      EXPECT_EQ(WindowSize().cy, 512 + pad.top + pad.bottom);
      EXPECT_EQ(dlg.GetWebView()->GetCorner(), c.corner);
      EXPECT_EQ(dlg.GetRoot()->GetSkin() ? dlg.GetRoot()->GetSkin()->GetName() : SStringW(),
                c.corner ? SStringW(L"gs_bg_round_shadow") : SStringW(L"gs_bg_border_shadow"));
      EXPECT_FALSE(dlg.IsLoadingShown());
      EXPECT_FALSE(Shown(L"caption_wke"));
      EXPECT_TRUE(Shown(L"wke_test"));
      EXPECT_TRUE(view_->focused);
      ExpectCentred();
    }
  }
}

// A failed, a timed-out and an empty page show the error box (a square of 160, centred); each
// failure is reported once. After "刷新" the page is never timed out again; a DPI change shows
// the failure again (and reports it), one while the page still loads changes nothing.
TEST_F(WebDialogTest, FailuresRefreshAndDpiChange) {
  SDlgWke& dlg = Open(5);
  const std::wstring page = dlg.GetPageAddress();
  view_->FailLoad();
  Pump();
  EXPECT_TRUE(Shown(L"wnd_error"));
  EXPECT_FALSE(Shown(L"wke_test"));
  EXPECT_EQ(WindowSize().cx, 160);
  EXPECT_EQ(WindowSize().cy, 160);
  ExpectCentred();
  EXPECT_EQ(CallCount("Send 3"), 1u);

  // Refresh: the page again, without the load watch.
  dlg.Refresh();
  EXPECT_FALSE(dlg.GetWebView()->IsLoadTimeoutEnabled());
  for (int frame = 0; frame < 3200; ++frame) dlg.GetWebView()->OnNextFrame();
  Pump();
  EXPECT_FALSE(Shown(L"wnd_error")) << "not timed out after the refresh";
  view_->FinishLoad(700, 440);
  Pump();
  EXPECT_EQ(dlg.GetLoadResult(), 0);
  EXPECT_EQ(CallCount("Send 3"), 1u);

  // Timed out: the error box once; the engine's own late report is swallowed.
  SDlgWke& slow = Open(7);
  for (int frame = 0; frame < 3100; ++frame) slow.GetWebView()->OnNextFrame();
  Pump();
  EXPECT_TRUE(Shown(L"wnd_error"));
  view_->FailLoad();
  Pump();
  EXPECT_EQ(CallCount("Send 3"), 2u);

  // A DPI change while the error box shows: shown and reported again, at the new scale.
  RECT suggested = slow.GetWindowRect();
  slow.SendMessage(WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  EXPECT_EQ(slow.GetScale(), 150);
  EXPECT_TRUE(Shown(L"wnd_error"));
  EXPECT_EQ(WindowSize().cx, 240);
  EXPECT_EQ(CallCount("Send 3"), 3u);

  // A DPI change while a page loads: the loading box stays, nothing is reported.
  SDlgWke& loading = Open(7);
  suggested = loading.GetWindowRect();
  loading.SendMessage(WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  EXPECT_TRUE(loading.IsLoadingShown());
  EXPECT_FALSE(Shown(L"wnd_error"));
  EXPECT_EQ(CallCount("Send 3"), 3u);
  // ... and once loaded, a DPI change fits the content again at the new scale.
  view_->FinishLoad(300, 360);  // engine pixels at the screen's 100 %
  Pump();
  EXPECT_EQ(WindowSize().cx, 450 + Padding().left + Padding().right);

  // A type without a page has no address: the error box at once, nothing loaded or reported.
  SDlgWke& none = Open(2);
  EXPECT_TRUE(none.GetPageAddress().empty());
  EXPECT_TRUE(Shown(L"wnd_error"));
  EXPECT_FALSE(none.IsLoadingShown());
  EXPECT_EQ(CallCount("Send 3"), 3u);

  // "联系客服" opens the service's page through the library.
  none.FindChildByName(L"btn_fail_cutomer")->FireCommand();
  EXPECT_EQ(CallCount("OpenPage pc_button"), 1u);
}

// The registration path a page names is taken only as a plain relative path, and stays for the
// rest of the process; an empty text leaves it.
TEST_F(WebDialogTest, RegisterPathFromTheLoginPage) {
  struct Case {
    std::string text;
    std::wstring path;  // the register path afterwards
  };
  const Case cases[] = {
      {"", kDefaultRegisterPath},
      {"Index/Account/Register_v2-b", L"Index/Account/Register_v2-b?"},
      {"//other.example/x", L"Index/Account/Register_v2-b?"},
      {"../x", L"Index/Account/Register_v2-b?"},
      {"a?b", L"Index/Account/Register_v2-b?"},
      {"https://other.example/reg", L"Index/Account/Register_v2-b?"},
      {"/Index/Abs", L"Index/Account/Register_v2-b?"},
      {"Index/%2e%2e/x", L"Index/Account/Register_v2-b?"},
      {std::string(SDlgWke::kMaxRegisterPath + 1, 'a'), L"Index/Account/Register_v2-b?"},
      {"New/Reg", L"New/Reg?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SDlgWke& dlg = Open(7);
    view_->FinishLoad(300, 300);
    Pump();
    ASSERT_TRUE(Call("jsLoginDlgNotify", {Num(12), Str(c.text)}));
    Pump();
    EXPECT_EQ(SDlgWke::RegisterPath(), c.path);
    EXPECT_EQ(dlg.pageType, 8);
    const std::wstring url = view_->loads.back().url;
    EXPECT_EQ(url.rfind(std::wstring(kService) + c.path + L"params=", 0), 0u) << WideToUtf8(url);
  }
  // A later dialog of type 8 uses it too.
  Open(8);
  EXPECT_EQ(view_->loads.back().url.rfind(std::wstring(kService) + L"New/Reg?", 0), 0u);
}

// Addresses that pages ask to open: only http and https reach the browser.
TEST_F(WebDialogTest, PagesOpenOnlyWebAddresses) {
  ShellOpenRecorder browser;
  struct Case {
    int type;
    std::string function;
    bool withCode;
    int code;
  };
  const Case cases[] = {
      {7, "jsLoginDlgNotify", true, 11},
      {9, "UserinfoDlgNotify", true, 2},
      {5, "jsAboutDlgNotify", true, 2},
      {10, "fb_OpenUrl", false, 0},
  };
  const char* refused[] = {"file:///etc/passwd", "/usr/bin/xterm", "javascript:alert(1)", "ftp://files.example/x",
                           "xterm", ""};
  size_t expected = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function);
    SDlgWke& dlg = Open(c.type);
    view_->FinishLoad(300, 300);
    Pump();
    auto args = [&](const std::string& address) {
      return c.withCode ? std::vector<WkeScriptValue>{Num(c.code), Str(address)} : std::vector<WkeScriptValue>{Str(address)};
    };
    for (const char* address : refused) ASSERT_TRUE(Call(c.function, args(address)));
    ASSERT_TRUE(Call(c.function, args("https://help.example/page?x=1")));
    ASSERT_TRUE(Call(c.function, args("HTTP://help.example/")));
    Pump();
    expected += 2;
    ASSERT_EQ(browser.Requests().size(), expected);
    EXPECT_EQ(browser.Requests()[expected - 2].target, L"https://help.example/page?x=1");
    EXPECT_EQ(browser.Requests()[expected - 2].kind, ShellOpenRequest::Kind::OpenUrl);
    EXPECT_FALSE(dlg.HasEndCode()) << "opening ends nothing";
  }
}

// The common functions: the system information is a value the page reads at once, the copy
// goes to the clipboard; pages off the service hosts call nothing.
TEST_F(WebDialogTest, CommonFunctionsAndServiceHosts) {
  SDlgWke& dlg = Open(7);
  const std::wstring info = CUserServiceMgr::Instance()->GetUrlBuilder()->GetSystemInfo();
  ASSERT_FALSE(info.empty());
  bool found = false;
  for (const auto& [name, value] : view_->loads.back().readyValues) {
    if (name != "jsGetSystemInfo") continue;
    found = true;
    EXPECT_EQ(value, Str(WideToUtf8(info)));
  }
  EXPECT_TRUE(found);
  view_->FinishLoad(300, 300);
  Pump();
  ASSERT_TRUE(Call("jsCopyTextData", {Str("账号 user-42 \"copied\"")}));
  EXPECT_EQ(app_->GetHostBackend()->GetClipboardText(), L"账号 user-42 \"copied\"");

  // Another host's page: refused, nothing happens.
  EXPECT_FALSE(view_->CallFunction(L"https://other.example/login", "jsLoginDlgNotify", {Num(0), Str("")}));
  EXPECT_FALSE(view_->CallFunction(L"https://other.example/login", "jsCopyTextData", {Str("x")}));
  Pump();
  EXPECT_FALSE(dlg.HasEndCode());
  EXPECT_EQ(app_->GetHostBackend()->GetClipboardText(), L"账号 user-42 \"copied\"");
}

// A page in a view outside a web dialog: jsCommonTipDlg and fb_close do nothing, the notices
// go to the window that hosts the view.
TEST_F(WebDialogTest, FunctionsCalledOutsideADialog) {
  Open(9);  // binds UserinfoDlgNotify
  SDlgWke& dlg = Open(10);  // and the feedback page's functions
  view_->FinishLoad(300, 300);
  Pump();
  struct Host : SHostWnd {
    std::vector<UINT> got;
    BOOL HandleWindowMessage(HWND h, UINT m, WPARAM w, LPARAM l, LRESULT& r, DWORD id) override {
      if (m == UM_WKE_PAGE_NOTICE || m == WM_CLOSE) {
        got.push_back(m == WM_CLOSE ? 0 : static_cast<UINT>(w));
        return TRUE;
      }
      return SHostWnd::HandleWindowMessage(h, m, w, l, r, id);
    }
  } host;
  ASSERT_TRUE(host.Create(nullptr, WS_POPUP, 0, 0, 0, 300, 200));
  host.GetRoot()->CreateChildrenFromXml(L"<wkeWebkit name='web' size='-2,-2'/>");
  CWkeHeadlessView* other = CWkeHeadlessEngine::LastView();
  ASSERT_NE(other, view_);
  const std::wstring page = std::wstring(kService) + L"elsewhere";
  EXPECT_TRUE(other->CallFunction(page, "jsCommonTipDlg", {Num(0)}));
  EXPECT_TRUE(other->CallFunction(page, "fb_close", {Num(0)}));
  EXPECT_TRUE(other->CallFunction(page, "UserinfoDlgNotify", {Num(3), Str("")}));
  Pump();
  EXPECT_EQ(host.got, std::vector<UINT>{3u});
  EXPECT_FALSE(dlg.HasEndCode());
  host.DestroyWindow();
}

// The program's dialogs through the caption bar's seam: ShowWebDialog runs the dialog modally
// and returns its end code.
TEST_F(WebDialogTest, ShowModalReturnsTheEndCode) {
  apptest::DialogScripts scripts;
  scripts.Queue([&](SDlgBase& d) {
    auto& dlg = static_cast<SDlgWke&>(d);
    CWkeHeadlessView* view = CWkeHeadlessEngine::LastView();
    view->FinishLoad(320, 400);
    apptest::Pump();
    EXPECT_TRUE(view->CallFunction(dlg.GetPageAddress(), "UserinfoDlgNotify", {Num(-2), Str("")}));
  });
  SDlgWke dlg;
  dlg.pageType = kWebPageUserCentreOvs;
  EXPECT_EQ(dlg.ShowModal(owner_->m_hWnd), -2);
  EXPECT_EQ(scripts.Ran(), 1);
}
