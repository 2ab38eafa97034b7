// The web-view control over WebKitGTK on a real (virtual) display, with pages served on
// 127.0.0.1: the page is painted in the program's window, the user's clicks and typing reach
// it, it calls the program's functions (only from a service host), and failed, refused and
// slow loads are reported as the program expects.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gui_fixture.h"
#include "online/wke_webkit.h"
#include "platform/web/gtk/wke_gtk_engine.h"
#include "platform/web/wke_engine.h"
#include "platform/win32/message.h"
#include "tests/support/http_server.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

using namespace SOUI;
using guitest::PumpFor;
using guitest::PumpUntil;

namespace {

// The sign-in page of the tests: a coloured box larger than the view, a field and a button that
// hand the field's text to the program, and the system information the page reads at once.
const char kLoginPage[] = R"html(<!doctype html>
<html><head><meta charset="utf-8"><style>
html, body { margin: 0; background: rgb(30, 111, 217); font: 16px sans-serif; color: white; }
#box { width: 600px; height: 500px; }
input { position: absolute; left: 20px; top: 60px; width: 200px; height: 30px; font-size: 18px; }
button { position: absolute; left: 240px; top: 60px; width: 80px; height: 34px; }
#info { position: absolute; left: 20px; top: 110px; }
</style></head>
<body><div id="box"><h3 style="margin:0;padding:16px 20px">登录 Sign in</h3>
<input id="name"><button id="go" onclick="jsLoginDlgNotify(12, document.getElementById('name').value)">OK</button>
<p id="info"></p></div>
<script>
document.cookie = "session=abc; max-age=3600";
document.getElementById('info').textContent = 'info: ' + jsGetSystemInfo();
jsLoginDlgNotify(7, jsGetSystemInfo());
</script></body></html>)html";

// A page off the service hosts that forges the sign-in page's notice every 20 ms (through the
// event the engine's relay listens for), goes to its own server with the program's version
// should it ever get it (a navigation: its fetches are held while the view navigates), and
// opens a page of the service when clicked.
const char kForgerPage[] = R"html(<!doctype html>
<html><body style="margin:0"><div style="width:400px;height:300px"
 onclick="window.open('http://127.0.0.1:' + location.port + '/late')">forger</div><script>
setInterval(function () {
  document.dispatchEvent(new CustomEvent('qxbridge-call', {detail: JSON.stringify({n: 'jsLoginDlgNotify', a: [666, 'forged']})}));
  if (typeof window.jsGetVersion === 'function') location.href = '/leak?' + jsGetVersion();
}, 20);
</script></body></html>)html";

struct PageCall {
  int code;
  std::wstring text;
};
std::vector<PageCall> g_calls;

jsValue LoginNotify(jsExecState es, void*) {
  g_calls.push_back(PageCall{jsToInt(es, jsArg(es, 0)), jsToTempStringW(es, jsArg(es, 1))});
  return jsUndefined();
}

jsValue SystemInfo(jsExecState es) { return jsString(es, "Debian 12 \"bookworm\" 'x64'"); }
jsValue Version(jsExecState es) { return jsString(es, "v2"); }

class WebHost : public SHostWnd {
 public:
  BOOL HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result, DWORD id = 0) override {
    if (msg == UM_WKE_LOAD_RESULT) {
      results.push_back(static_cast<int>(static_cast<INT_PTR>(wp)));
      return TRUE;
    }
    return SHostWnd::HandleWindowMessage(hwnd, msg, wp, lp, result, id);
  }
  std::vector<int> results;
};

class WkeWebkitGui : public guitest::GuiTest {
 protected:
  void SetUp() override {
    guitest::GuiTest::SetUp();
    if (HasFatalFailure()) return;
    app_->RegisterWindowClass<SWkeWebkit>();
    auto engine = CreateWkeGtkEngine();
    ASSERT_TRUE(engine);
    WkeInstallEngine(std::move(engine));
    wkeInitializeEx(nullptr);
    g_calls.clear();
    jsBindFunction("jsGetSystemInfo", SystemInfo, 0);
    wkeJsBindFunction("jsLoginDlgNotify", LoginNotify, nullptr, 2);
    wkeSetBridgeHosts({L"127.0.0.1"});
    server_ = std::make_unique<qxtest::HttpServer>([](const qxtest::HttpRequest& r) {
      const std::vector<std::pair<std::string, std::string>> html{{"Content-Type", "text/html; charset=utf-8"}};
      if (r.target == "/login") return qxtest::HttpResponse(200, kLoginPage, html);
      if (r.target == "/slow") return qxtest::HttpResponse(200, "<p>late</p>", html, 8000);
      // The sign-in page after 3 seconds: the page before it keeps running meanwhile.
      if (r.target == "/late") return qxtest::HttpResponse(200, kLoginPage, html, 3000);
      if (r.target == "/forger") return qxtest::HttpResponse(200, kForgerPage, html);
      if (r.target.rfind("/bounce?to=", 0) == 0)
        return qxtest::HttpResponse(302, "", {{"Location", r.target.substr(11)}});
      return qxtest::HttpResponse(404, "<p>not here</p>", html);
    });
  }
  void TearDown() override {
    if (host_) {
      if (host_->m_hWnd) host_->DestroyWindow();
      host_.reset();
    }
    wkeShutdown();
    PumpFor(100);  // the engine's windows go in the main loop
    server_.reset();
    guitest::GuiTest::TearDown();
  }

  // A host of 420 x 320 at 60,60 with the web view at 10,10, sized 400 x 300.
  SWkeWebkit* Show(const std::wstring& url, const wchar_t* extra = L"caption_height='0'") {
    host_ = std::make_unique<WebHost>();
    EXPECT_TRUE(host_->Create(nullptr, WS_POPUP, 0, 60, 60, 420, 320));
    host_->GetRoot()->CreateChildrenFromXml(L"<wkeWebkit name='web' pos='10,10' size='400,300' " +
                                            std::wstring(extra) + L"/>");
    host_->ShowWindow(SW_SHOWNORMAL);
    EXPECT_TRUE(WaitForPaint(host_->m_hWnd, 0));
    auto* web = host_->FindChildByName2<SWkeWebkit>(L"web");
    EXPECT_TRUE(web && web->GetWebView());
    if (web && !url.empty()) web->SetAttribute(L"url", url.c_str());
    return web;
  }
  bool WaitForResult(size_t count, int timeoutMs = 20000) {
    return PumpUntil([&] { return host_->results.size() >= count; }, timeoutMs);
  }
  std::wstring Url(const std::string& target) const {
    const std::string u = server_->Url(target);
    return std::wstring(u.begin(), u.end());
  }
  // The same page under the host name "localhost": off the service host 127.0.0.1.
  std::wstring OtherHostUrl(const std::string& target) const {
    return L"http://localhost:" + std::to_wstring(server_->port()) + std::wstring(target.begin(), target.end());
  }
  bool Requested(const std::string& target) const {
    for (const auto& r : server_->Requests())
      if (r.target == target) return true;
    return false;
  }
  // The host's pixel at a client point, as last painted.
  COLORREF HostPixel(int x, int y) {
    SAutoRefPtr<SBitmap> shot(host_->Render().Snapshot(), false);
    return shot->PixelAt(x, y);
  }
  static std::string SnapshotPath(const char* name) {
    std::filesystem::create_directories(GUI_SNAPSHOT_DIR);
    return std::string(GUI_SNAPSHOT_DIR) + "/" + name;
  }

  qxtest::TempDir data_{"wkegui"};
  qxtest::ScopedEnv dataHome_{"QXPDF_DATA_HOME", data_.path().string()};
  std::unique_ptr<qxtest::HttpServer> server_;
  std::unique_ptr<WebHost> host_;
};

TEST_F(WkeWebkitGui, APageLoadsIsPaintedAndReadsTheProgramsValues) {
  SWkeWebkit* web = Show(Url("/login"));
  ASSERT_TRUE(web);
  ASSERT_TRUE(WaitForResult(1));
  EXPECT_EQ(host_->results, (std::vector<int>{0}));
  // The content is larger than the view: its own size is reported.
  EXPECT_EQ(web->GetContentSize().cx, 600);
  EXPECT_EQ(web->GetContentSize().cy, 500);
  // The page read the value function at once, and its notice came after it.
  ASSERT_TRUE(PumpUntil([] { return !g_calls.empty(); }, 5000));
  EXPECT_EQ(g_calls[0].code, 7);
  EXPECT_EQ(g_calls[0].text, L"Debian 12 \"bookworm\" 'x64'");
  // The page's blue fills the control, and the host's white stays around it.
  ASSERT_TRUE(PumpUntil([&] { return HostPixel(300, 250) == RGBA(30, 111, 217, 255); }, 5000));
  EXPECT_EQ(HostPixel(5, 5), RGBA(255, 255, 255, 255));
  // What the screen shows (looked at by a person: nothing of it is checked in).
  SGtkBackend::Flush();
  const RECT rc = host_->GetWindowRect();
  EXPECT_TRUE(SGtkBackend::CaptureScreen(SnapshotPath("wke_login_page.png"), &rc));

  // A script the program runs changes the page, and the new picture is painted.
  wkeRunJSW(web->GetWebView(), L"document.body.style.background = 'rgb(200, 40, 40)';");
  EXPECT_TRUE(PumpUntil([&] { return HostPixel(300, 250) == RGBA(200, 40, 40, 255); }, 5000));

  // The page's cookie is kept in the data folder's cookie file.
  const auto cookies = data_.path() / "QXPDFCompressor" / "cookie.dat";
  EXPECT_TRUE(PumpUntil([&] { return std::filesystem::exists(cookies); }, 5000)) << cookies;
}

TEST_F(WkeWebkitGui, TheUsersClicksAndTypingReachThePage) {
  SWkeWebkit* web = Show(Url("/login"));
  ASSERT_TRUE(web);
  ASSERT_TRUE(WaitForResult(1));
  ASSERT_TRUE(PumpUntil([] { return !g_calls.empty(); }, 5000));
  const RECT hostRc = host_->GetWindowRect();
  // The field is at 20,60 in the page, the page at 10,10 in the host.
  const POINT field{hostRc.left + 10 + 60, hostRc.top + 10 + 75};
  ASSERT_TRUE(guitest::RunScript([&] {
    guitest::Xdotool({"mousemove", "--sync", guitest::Num(field.x), guitest::Num(field.y)});
    guitest::Xdotool({"mousemove", "--sync", guitest::Num(field.x + 2), guitest::Num(field.y)});
    guitest::Xdotool({"click", "1"});
    guitest::Xdotool({"type", "--delay", "40", "user1x"});
    guitest::Xdotool({"key", "BackSpace"});
  }));
  // The engine tells the cursor's shape when its page process has looked at the pointer.
  EXPECT_TRUE(PumpUntil([&] { return host_->GetCursorName() == L"ibeam"; }, 5000))
      << "the page's text cursor over its field, not " << host_->GetCursorName().ToStd();
  const POINT button{hostRc.left + 10 + 280, hostRc.top + 10 + 77};
  ASSERT_TRUE(guitest::RunScript([&] {
    guitest::Xdotool({"mousemove", "--sync", guitest::Num(button.x), guitest::Num(button.y), "click", "1"});
  }));
  ASSERT_TRUE(PumpUntil([] { return g_calls.size() >= 2; }, 5000));
  EXPECT_EQ(g_calls.back().code, 12);
  EXPECT_EQ(g_calls.back().text, L"user1");
  const RECT rc = host_->GetWindowRect();
  EXPECT_TRUE(SGtkBackend::CaptureScreen(SnapshotPath("wke_login_typed.png"), &rc));
}

// Pages off the service hosts, and plain-http pages of a service host that is no loopback
// address ("localhost" is a name), load but reach nothing of the program.
TEST_F(WkeWebkitGui, PagesOffTheServiceHostsCannotCallTheProgram) {
  wkeSetBridgeHosts({L"svc.example", L"localhost"});
  SWkeWebkit* web = Show(L"http://localhost:" + std::to_wstring(server_->port()) + L"/login");
  ASSERT_TRUE(web);
  ASSERT_TRUE(WaitForResult(1));
  web->SetAttribute(L"url", Url("/login").c_str());
  ASSERT_TRUE(WaitForResult(2));
  EXPECT_EQ(host_->results, (std::vector<int>{0, 0}));
  // The pages' calls would come right after their loads; none arrives.
  PumpFor(1000);
  EXPECT_TRUE(g_calls.empty());
  // Nor can a script of the page reach the engine's message handler directly.
  wkeRunJSW(web->GetWebView(),
            L"try { window.webkit.messageHandlers.qxbridge.postMessage('{\"n\":\"jsLoginDlgNotify\",\"a\":[1,\"x\"]}'); }"
            L" catch (e) {}");
  wkeSetBridgeHosts({L"127.0.0.1"});
  PumpFor(1000);
  EXPECT_TRUE(g_calls.empty());
}

// Calls and values are judged by the document that makes or gets them, which is the one last
// committed: a page that is being left keeps running until the page replacing it commits, and
// must not pass for it. The forger opens a slow service page in its place and posts all the
// while, and a value bound meanwhile is pushed into the pages shown: none of its posts arrives,
// it never gets the value, and the service page, once shown, calls the program.
TEST_F(WkeWebkitGui, APageBeingLeftCannotCallAsTheServicePageReplacingIt) {
  SWkeWebkit* web = Show(OtherHostUrl("/forger"));
  ASSERT_TRUE(web);
  ASSERT_TRUE(WaitForResult(1));
  const RECT rc = host_->GetWindowRect();
  ASSERT_TRUE(guitest::RunScript([&] {
    guitest::Xdotool({"mousemove", "--sync", guitest::Num(rc.left + 200), guitest::Num(rc.top + 150), "click", "1"});
  }));
  ASSERT_TRUE(PumpUntil([&] { return Requested("/late"); }, 5000)) << "the forger opened the service page";
  jsBindFunction("jsGetVersion", Version, 0);
  ASSERT_TRUE(WaitForResult(2));
  EXPECT_EQ(host_->results, (std::vector<int>{0, 0}));
  EXPECT_TRUE(PumpUntil([] { return !g_calls.empty() && g_calls.back().code == 7; }, 5000));
  size_t forged = 0;
  for (const PageCall& c : g_calls) forged += c.code == 666;
  EXPECT_EQ(forged, 0u);
  EXPECT_FALSE(Requested("/leak?v2"));
}

// A load that never commits leaves the page shown the caller: while a page off the service hosts
// is only requested (when a value bound meanwhile reaches the page too), after that load was
// stopped, and after a load that failed, the service page still calls the program. A redirect
// commits under its final address: off the service hosts onto the service's page, that page
// calls the program.
TEST_F(WkeWebkitGui, ThePageShownCallsUntilAnotherCommits) {
  SWkeWebkit* web = Show(Url("/login"));
  ASSERT_TRUE(web);
  ASSERT_TRUE(WaitForResult(1));
  ASSERT_TRUE(PumpUntil([] { return !g_calls.empty(); }, 5000));
  const auto calls = [&](int code) {
    wkeRunJSW(web->GetWebView(), (L"jsLoginDlgNotify(" + std::to_wstring(code) + L", 'shown')").c_str());
    return PumpUntil([&] { return !g_calls.empty() && g_calls.back().code == code; }, 5000);
  };

  web->SetAttribute(L"url", OtherHostUrl("/slow").c_str());
  ASSERT_TRUE(PumpUntil([&] { return Requested("/slow"); }, 5000));
  EXPECT_TRUE(calls(21)) << "while another page is only requested";
  jsBindFunction("jsGetVersion", Version, 0);
  wkeRunJSW(web->GetWebView(), L"jsLoginDlgNotify(31, typeof jsGetVersion === 'function' ? jsGetVersion() : 'none')");
  ASSERT_TRUE(PumpUntil([] { return g_calls.back().code == 31; }, 5000));
  EXPECT_EQ(g_calls.back().text, L"v2");
  for (int frame = 0; frame < 3100; ++frame) web->OnNextFrame();  // the load times out: stopped
  ASSERT_TRUE(WaitForResult(2));
  EXPECT_EQ(host_->results.back(), kWkeLoadTimedOut);
  EXPECT_TRUE(calls(22)) << "after that load was stopped";

  int closedPort = 0;
  {
    qxtest::HttpServer closed;
    closedPort = closed.port();
  }
  web->SetAttribute(L"url", (L"http://localhost:" + std::to_wstring(closedPort) + L"/login").c_str());
  ASSERT_TRUE(WaitForResult(3));
  EXPECT_EQ(host_->results.back(), kWkeLoadFailed);
  EXPECT_TRUE(calls(23)) << "after a load that failed";

  g_calls.clear();
  web->SetAttribute(L"url", OtherHostUrl("/bounce?to=" + server_->Url("/login")).c_str());
  ASSERT_TRUE(WaitForResult(4));
  EXPECT_EQ(host_->results.back(), 0);
  EXPECT_TRUE(PumpUntil([] { return !g_calls.empty(); }, 5000)) << "the redirect's final page";
}

TEST_F(WkeWebkitGui, FailedRefusedAndSlowLoadsAreReported) {
  SWkeWebkit* web = Show(Url("/missing"));  // an error answer of the server
  ASSERT_TRUE(web);
  ASSERT_TRUE(WaitForResult(1));
  EXPECT_EQ(host_->results.back(), -9999);

  // Nobody listens on the port any more.
  const std::wstring gone = Url("/login");
  server_.reset();
  web->SetAttribute(L"url", gone.c_str());
  ASSERT_TRUE(WaitForResult(2));
  EXPECT_EQ(host_->results.back(), -9999);

  server_ = std::make_unique<qxtest::HttpServer>([](const qxtest::HttpRequest&) {
    return qxtest::HttpResponse(200, "<p>late</p>", {{"Content-Type", "text/html"}}, 8000);
  });
  web->SetAttribute(L"url", Url("/slow").c_str());
  ASSERT_TRUE(PumpUntil([&] { return !server_->Requests().empty(); }, 5000));
  // 31 seconds of frames: the load is stopped and reported as timed out, once; the engine's
  // own report of the stopped load is swallowed.
  for (int frame = 0; frame < 3100; ++frame) web->OnNextFrame();
  PumpFor(50);
  EXPECT_EQ(host_->results.back(), -9998);
  PumpFor(1500);
  EXPECT_EQ(host_->results, (std::vector<int>{-9999, -9999, -9998}));
}

}  // namespace
