// The web-view control over the headless engine: what it asks of its view, what its host and
// subscribers hear of loads, the load time-out, input, painting and the script bridge.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "online/wke_webkit.h"
#include "platform/soui/sapp.h"
#include "platform/soui/shostwnd.h"
#include "platform/web/wke_engine.h"
#include "platform/web/wke_headless.h"
#include "platform/win32/message.h"
#include "platform/win32/tick.h"
#include "platform/win32/window.h"
#include "tests/support/message_pump.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

using namespace SOUI;

namespace {

// A host that records the load results it is sent and the notices of its web views.
class WebHost : public SHostWnd {
 public:
  // Load results arrive as UM_WKE_LOAD_RESULT, with the code in wParam and the sending control in
  // lParam. wParam goes through INT_PTR so that negative codes such as -9999 keep their sign when
  // narrowed to int. A handled message returns TRUE and does not reach the base host.
  BOOL HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result, DWORD id = 0) override {
    if (msg == UM_WKE_LOAD_RESULT) {
      results.push_back(static_cast<int>(static_cast<INT_PTR>(wp)));
      senders.push_back(lp);
      return TRUE;
    }
    return SHostWnd::HandleWindowMessage(hwnd, msg, wp, lp, result, id);
  }
  // Records the nCode of each EventWkeNotify that reaches the host. It returns FALSE, so every
  // event still takes its normal path.
  BOOL HandleEvent(EventArgs* evt) override {
    if (auto* n = sobj_cast<EventWkeNotify>(evt)) notices.push_back(n->nCode);
    return FALSE;
  }
  std::vector<int> results;
  std::vector<LPARAM> senders;
  std::vector<int> notices;
};

using qxtest::Pump;

// Packs a point into mouse-message form, with x in the low word and y in the high word.
LPARAM At(int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

class WkeWebkitTest : public ::testing::Test {
 protected:
  // The window class is registered and the headless engine is installed before wkeInitializeEx and
  // before any markup names wkeWebkit, so every view the controls make comes from
  // CWkeHeadlessEngine.
  void SetUp() override {
    app_ = std::make_unique<SApplication>(nullptr, L"WkeWebkitTestHost");
    app_->RegisterWindowClass<SWkeWebkit>();
    WkeInstallEngine(std::make_unique<CWkeHeadlessEngine>());
    wkeInitializeEx(nullptr);
    host_ = std::make_unique<WebHost>();
    ASSERT_TRUE(host_->Create(nullptr, WS_POPUP, 0, 100, 80, 400, 300));
  }
  // Undoes SetUp in reverse order. The host and its controls, with their views, go before
  // wkeShutdown, and the application goes last. The test clock is switched off first so that no
  // test leaves fake time behind it.
  void TearDown() override {
    DisableTestClock();
    if (host_->m_hWnd) host_->DestroyWindow();
    host_.reset();
    wkeShutdown();
    app_.reset();
  }

  // Builds the control from markup inside the host, laid out at 20,30 with the given size.
  SWkeWebkit* Make(const std::wstring& attributes, int w = 300, int h = 200) {
    // With the default sizes the markup reads pos='20,30' size='300,200', which fits inside the
    // 400 by 300 host.
    host_->GetRoot()->CreateChildrenFromXml(L"<wkeWebkit name='web' pos='20,30' size='" + std::to_wstring(w) + L"," +
                                            std::to_wstring(h) + L"' " + attributes + L"/>");
    host_->Render();
    web_ = host_->FindChildByName2<SWkeWebkit>(L"web");
    // LastView is the view the engine made most recently. It belongs to this control only if a
    // control was found; with no control, no view is kept.
    view_ = web_ ? CWkeHeadlessEngine::LastView() : nullptr;
    return web_;
  }

  // Pumps the queue first so that load results still waiting in it are counted, then returns every
  // result the host has heard since SetUp.
  std::vector<int> Results() {
    Pump();
    return host_->results;
  }

  // Members start in declaration order, so the temporary folder exists before QXPDF_DATA_HOME is
  // pointed at it. The cookie paths checked below are built from that folder.
  qxtest::TempDir data_{"wkeweb"};
  qxtest::ScopedEnv dataHome_{"QXPDF_DATA_HOME", data_.path().string()};
  std::unique_ptr<SApplication> app_;
  std::unique_ptr<WebHost> host_;
  // Each Make resets web_ and view_. After a DestroyWindow they still name the old control and
  // view until the next Make.
  SWkeWebkit* web_ = nullptr;
  CWkeHeadlessView* view_ = nullptr;
};

TEST_F(WkeWebkitTest, CreationSetsUpTheViewAndLoadsTheLayoutsAddress) {
  ASSERT_TRUE(Make(L"url='https://svc.example/login' colorBkgnd='#10203040'"));
  ASSERT_TRUE(view_);
  // The control and its view map to each other in both directions, and a null view maps to no
  // control.
  EXPECT_EQ(web_->GetWebView(), static_cast<wkeWebView>(view_));
  EXPECT_EQ(SWkeWebkit::FromWebView(view_), web_);
  EXPECT_EQ(SWkeWebkit::FromWebView(nullptr), nullptr);
  EXPECT_FALSE(view_->newWindows);
  // Cookies and local storage go to the data folder's cookie file.
  const std::wstring cookies = (data_.path() / "QXPDFCompressor" / "cookie.dat").wstring();
  EXPECT_EQ(view_->cookiePath, cookies);
  EXPECT_EQ(view_->storagePath, cookies);
  // The style's background in the engine's byte order (alpha, red, green, blue).
  EXPECT_EQ(view_->background, 0x40102030u);
  // The markup's address is loaded exactly once at creation, and that load is the one watched for
  // a time-out.
  ASSERT_EQ(view_->loads.size(), 1u);
  EXPECT_EQ(view_->loads[0].url, L"https://svc.example/login");
  EXPECT_TRUE(web_->IsLoadWatched());
  EXPECT_TRUE(web_->IsFocusable());
  EXPECT_EQ(web_->GetDialogCode(), SC_WANTALLKEYS);
  // At the default scale the view has the control's own size in pixels, 300 by 200.
  EXPECT_EQ(wkeGetWidth(view_), 300);
  EXPECT_EQ(wkeGetHeight(view_), 200);

  // Without a style colour the page is transparent over the control.
  web_->DestroyWindow();
  EXPECT_TRUE(CWkeHeadlessEngine::Views().empty()) << "the view goes with the control";
  ASSERT_TRUE(Make(L""));
  EXPECT_TRUE(view_->transparent);
  // Only the top byte, the alpha, is checked; zero means the page covers nothing.
  EXPECT_EQ(view_->background >> 24, 0u);
  EXPECT_TRUE(view_->loads.empty()) << "no address, no load";
  EXPECT_FALSE(web_->IsLoadWatched());
}

TEST_F(WkeWebkitTest, LoadEndsReachTheHostAndTheSubscribers) {
  ASSERT_TRUE(Make(L"url='https://svc.example/a'"));
  // A successful end reports code 0 once, names the control itself as the sender, and ends the
  // watch.
  view_->FinishLoad(640, 480);
  EXPECT_EQ(Results(), (std::vector<int>{0}));
  EXPECT_EQ(host_->senders, (std::vector<LPARAM>{reinterpret_cast<LPARAM>(web_)}));
  EXPECT_FALSE(web_->IsLoadWatched());

  // A failure is reported once: the engine's end report after it adds nothing.
  web_->SetAttribute(L"url", L"https://svc.example/b");
  // The new url attribute starts a second load at once. FailLoad ends it with -9999, which is
  // added after the first load's 0.
  view_->FailLoad();
  EXPECT_EQ(Results(), (std::vector<int>{0, -9999}));
  // The address-changed notice (6) of the first load comes before its end.
  EXPECT_EQ(host_->notices, (std::vector<int>{6, 1, 2}));
}

TEST_F(WkeWebkitTest, ASlowLoadIsGivenUpAfter31SecondsOfFramesAndReportedOnce) {
  // Fake time starts at 1000 and moves only through AdvanceTestClock below.
  EnableTestClock(1000);
  ASSERT_TRUE(Make(L"url='https://svc.example/slow'"));
  // 3099 steps of 10 ms, 30.99 s in all, each pumped so that the control sees its frame; the load
  // is still running after every one of them.
  for (int frame = 1; frame < 3100; ++frame) {
    AdvanceTestClock(10);
    Pump();
  }
  EXPECT_TRUE(Results().empty());
  EXPECT_EQ(view_->stops, 0);
  // The 3100th step reaches 31 s. The control stops the engine's load once, reports -9998 to the
  // host, sends notice 7 to subscribers and stops watching.
  AdvanceTestClock(10);
  Pump();
  EXPECT_EQ(view_->stops, 1);
  EXPECT_EQ(Results(), (std::vector<int>{-9998}));
  EXPECT_EQ(host_->notices, (std::vector<int>{7}));
  EXPECT_FALSE(web_->IsLoadWatched());
  // The engine's own end of the stopped load is swallowed.
  view_->FailLoad(L"cancelled");
  // Neither list grows: the end of a load that was already reported as timed out sends nothing
  // more.
  EXPECT_EQ(Results(), (std::vector<int>{-9998}));
  EXPECT_EQ(host_->notices, (std::vector<int>{7}));
  // The next load is watched and reported again.
  web_->SetAttribute(L"url", L"https://svc.example/next");
  view_->FinishLoad();
  EXPECT_EQ(Results(), (std::vector<int>{-9998, 0}));
}

TEST_F(WkeWebkitTest, LoadsThatAreNeverTimedOut) {
  // Local pages (the prefix in any case) are not watched; the engine refuses them outright.
  ASSERT_TRUE(Make(L"url='FILE:///C:/Page.html'"));
  EXPECT_FALSE(web_->IsLoadWatched());
  EXPECT_TRUE(view_->loads.empty());
  // A refused load still gets a result, -9999, even though the view records no load.
  EXPECT_EQ(Results(), (std::vector<int>{-9999}));

  // With watching switched off (the web dialog's refresh), a slow page is never given up.
  web_->EnableLoadTimeout(false);
  web_->SetAttribute(L"url", L"https://svc.example/slow");
  EXPECT_FALSE(web_->IsLoadWatched());
  // 4000 frames is well past the 3100 that end a watched load, yet nothing is stopped and no
  // result is added.
  for (int frame = 0; frame < 4000; ++frame) web_->OnNextFrame();
  EXPECT_EQ(view_->stops, 0);
  EXPECT_EQ(Results(), (std::vector<int>{-9999}));
}

// A load given up on whose engine never reports its stop (it is replaced first): the next
// load, watched or not, reports its own end.
TEST_F(WkeWebkitTest, ALoadAfterATimeOutReportsItsEndWatchedOrNot) {
  // Each pass builds a fresh control, times out its load with 3100 frames and destroys the control
  // at the end, so the next Make finds a new web. Results pile up across passes, hence back().
  for (bool watched : {true, false}) {
    SCOPED_TRACE(watched ? "watched" : "not watched");
    ASSERT_TRUE(Make(L"url='https://svc.example/slow'"));
    for (int frame = 0; frame < 3100; ++frame) web_->OnNextFrame();
    ASSERT_EQ(Results().back(), -9998);
    web_->EnableLoadTimeout(watched);
    web_->SetAttribute(L"url", L"https://svc.example/about");
    // The timed-out load never reported its own end. The new load's 0 must still come through
    // rather than be taken for the stopped load's end.
    view_->FinishLoad(300, 200);
    EXPECT_EQ(Results().back(), 0);
    web_->DestroyWindow();
  }
}

TEST_F(WkeWebkitTest, SameAddressReloadsUnlessChangeLoadIsSet) {
  // With url_changeLoad 1, setting the same address again loads nothing; with 0 it loads again. A
  // different address loads in both cases.
  struct Case {
    const wchar_t* changeLoad;
    size_t loadsAfterSameAddress;
  } cases[] = {{L"1", 1}, {L"0", 2}};
  for (const Case& c : cases) {
    ASSERT_TRUE(Make(std::wstring(L"url_changeLoad='") + c.changeLoad + L"' url='https://svc.example/p'"));
    // The attribute name is matched regardless of case: URL acts as url here, as the extra load in
    // the second case shows.
    web_->SetAttribute(L"URL", L"https://svc.example/p");
    EXPECT_EQ(view_->loads.size(), c.loadsAfterSameAddress) << c.changeLoad;
    web_->SetAttribute(L"url", L"https://svc.example/P");  // compared exactly
    EXPECT_EQ(view_->loads.size(), c.loadsAfterSameAddress + 1) << c.changeLoad;
    web_->DestroyWindow();
  }
}

TEST_F(WkeWebkitTest, APressInTheCaptionBandMovesTheHostAndThePageSeesNoRelease) {
  ASSERT_TRUE(Make(L"caption_height='40'"));
  const RECT before = host_->GetWindowRect();
  // Control at 20,30: a press 10 px into it is in the band.
  host_->SendMessage(WM_MOUSEMOVE, 0, At(60, 40));
  // Host point 60,40 is 40,10 in the control. y 10 lies inside caption_height 40, so the press
  // starts a move of the host instead of going to the page as a drag.
  host_->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(60, 40));
  EXPECT_TRUE(web_->IsFocused());
  host_->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, At(90, 60));  // the pointer moved 30, 20
  host_->SendMessage(WM_LBUTTONUP, 0, At(60, 40));             // the window followed it
  const RECT after = host_->GetWindowRect();
  // The host moved by the pointer's offset from the press: 90-60 across and 60-40 down.
  EXPECT_EQ(after.left - before.left, 30);
  EXPECT_EQ(after.top - before.top, 20);
  std::vector<UINT> seen;
  for (const auto& in : view_->input) seen.push_back(in.message);
  EXPECT_EQ(seen, (std::vector<UINT>{WM_MOUSEMOVE, WM_LBUTTONDOWN})) << "no release, no drag moves";
  // The page got the press in the control's own coordinates, y 10 rather than the host's 40.
  EXPECT_EQ(view_->input[1].y, 10);

  // Below the band the page gets press and release, and the control holds the capture between.
  view_->input.clear();
  // y 100 is 70 pixels into the control, below the 40-pixel band.
  host_->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(60, 100));
  EXPECT_EQ(host_->GetCapture(), web_);
  host_->SendMessage(WM_LBUTTONUP, 0, At(60, 100));
  EXPECT_EQ(host_->GetCapture(), nullptr);
  ASSERT_EQ(view_->input.size(), 2u);
  EXPECT_EQ(view_->input[0].message, WM_LBUTTONDOWN);
  EXPECT_EQ(view_->input[1].message, WM_LBUTTONUP);
  EXPECT_EQ(host_->GetWindowRect().left, after.left);
}

TEST_F(WkeWebkitTest, InputReachesTheEngineInItsPixels) {
  // The system runs at 150 % and the control at 100 %: the engine's pixels are 1.5 times the
  // control's.
  app_->SetDefaultScale(150);
  // 200 by 100 times 1.5 makes the view 300 by 150.
  ASSERT_TRUE(Make(L"caption_height='0'", 200, 100));
  EXPECT_EQ(wkeGetWidth(view_), 300);
  EXPECT_EQ(wkeGetHeight(view_), 150);
  view_->takesInput = true;
  // Host 60,50 is 40,20 in the control, which becomes 60,30 in the engine at 1.5.
  host_->SendMessage(WM_RBUTTONDOWN, MK_RBUTTON | MK_SHIFT, At(20 + 40, 30 + 20));
  host_->SendMessage(WM_MOUSEMOVE, MK_RBUTTON, At(20 + 10, 30 + 10));
  const RECT hostRect = host_->GetWindowRect();
  // Wheel points are in screen coordinates. Taking away the host's origin and the control's 20,30
  // leaves 100,50, which scales to 150,75. The delta is in wParam's high word and the key flags
  // are in its low word.
  host_->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, static_cast<WORD>(-120)),
                     At(hostRect.left + 20 + 100, hostRect.top + 30 + 50));
  // In lParam, bit 30 marks a key that was already down and bit 24 marks an extended key; they
  // arrive as WKE_REPEAT and WKE_EXTENDED. The repeat count is 1.
  host_->SendMessage(WM_KEYDOWN, 'A', static_cast<LPARAM>(0x4000u << 16 | 0x0100u << 16 | 1));
  host_->SendMessage(WM_CHAR, L'中', 1);
  // 0xC0000001 sets bits 31 and 30 but not bit 24, so the release carries WKE_REPEAT only.
  host_->SendMessage(WM_KEYUP, 'A', static_cast<LPARAM>(0xC0000001u));
  ASSERT_EQ(view_->input.size(), 6u);
  const auto& in = view_->input;
  EXPECT_EQ(in[0].message, WM_RBUTTONDOWN);
  EXPECT_EQ(in[0].x, 60);
  EXPECT_EQ(in[0].y, 30);
  EXPECT_EQ(in[0].flags, MK_RBUTTON | MK_SHIFT);
  // The move to host 30,40 is 10,10 in the control, so 15 in the engine.
  EXPECT_EQ(in[1].x, 15);
  EXPECT_EQ(in[2].message, WM_MOUSEWHEEL);
  EXPECT_EQ(in[2].x, 150);
  EXPECT_EQ(in[2].y, 75);
  EXPECT_EQ(in[2].code, -120);
  EXPECT_EQ(in[2].flags, MK_CONTROL);
  EXPECT_EQ(in[3].message, WM_KEYDOWN);
  EXPECT_EQ(in[3].code, 'A');
  EXPECT_EQ(in[3].flags, WKE_REPEAT | WKE_EXTENDED);
  EXPECT_FALSE(in[3].systemKey);
  EXPECT_EQ(in[4].message, WM_CHAR);
  EXPECT_EQ(in[4].code, L'中');
  EXPECT_EQ(in[5].message, WM_KEYUP);
  EXPECT_EQ(in[5].flags, WKE_REPEAT);
  EXPECT_TRUE(view_->focused) << "a press focuses the control and its page";
  host_->SetFocus(nullptr);
  EXPECT_FALSE(view_->focused);
  // Content size back in the control's pixels.
  view_->FinishLoad(900, 600);
  // 900 by 600 engine pixels divided by 1.5 give 600 by 400.
  EXPECT_EQ(web_->GetContentSize().cx, 600);
  EXPECT_EQ(web_->GetContentSize().cy, 400);
}

TEST_F(WkeWebkitTest, InputTheEngineDoesNotTakeGoesToTheControlItself) {
  ASSERT_TRUE(Make(L"caption_height='0'"));
  int leaves = 0;
  // Counts the control's own mouse-leave events, which are raised only while the engine refuses
  // input.
  web_->SubscribeEvent(EventSwndMouseLeave::EventID, [&](EventArgs*) {
    ++leaves;
    return true;
  });
  view_->takesInput = false;
  host_->SendMessage(WM_MOUSEMOVE, 0, At(60, 60));
  host_->SendMessage(WM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(leaves, 1);
  view_->takesInput = true;
  host_->SendMessage(WM_MOUSEMOVE, 0, At(60, 60));
  host_->SendMessage(WM_MOUSELEAVE, 0, 0);
  // This time the engine took the leave, so the control raised no event of its own.
  EXPECT_EQ(leaves, 1);
  EXPECT_EQ(view_->input.back().message, WM_MOUSELEAVE);
}

TEST_F(WkeWebkitTest, PaintsThePagesPictureInsideRoundedCorners) {
  ASSERT_TRUE(Make(L"corner='20'", 100, 80));
  // The page paints its whole area, and subscribers get notice 5 for the repaint.
  view_->Repaint(0xFFFF0000, 0, 0, 100, 80);  // an opaque red page
  EXPECT_EQ(host_->notices, (std::vector<int>{5}));
  SRenderTarget& rt = host_->Render();
  SAutoRefPtr<SBitmap> shot(rt.Snapshot(), false);
  EXPECT_EQ(shot->PixelAt(20 + 50, 30 + 40), RGBA(255, 0, 0, 255));
  // Point 1,1 lies outside a corner arc of radius 20, so the host's white shows there, and 99,79
  // does the same at the opposite corner. 50,1, on the top edge between the corners, is still
  // page.
  EXPECT_EQ(shot->PixelAt(20 + 1, 30 + 1), RGBA(255, 255, 255, 255)) << "outside the corner's curve";
  EXPECT_EQ(shot->PixelAt(20 + 99, 30 + 79), RGBA(255, 255, 255, 255));
  EXPECT_EQ(shot->PixelAt(20 + 50, 30 + 1), RGBA(255, 0, 0, 255));
  // A page with nothing painted shows the host through it.
  view_->Repaint(0x00000000, 0, 0, 100, 80);
  // With alpha 0 the page adds nothing, and the host's white shows through.
  SAutoRefPtr<SBitmap> clear(host_->Render().Snapshot(), false);
  EXPECT_EQ(clear->PixelAt(20 + 50, 30 + 40), RGBA(255, 255, 255, 255));
}

TEST_F(WkeWebkitTest, PagesCursorBecomesTheHostsCursor) {
  ASSERT_TRUE(Make(L""));
  // Different engine cursor types may give the same host cursor; for example, 6 and 19 both give
  // sizewe.
  struct Case {
    int type;
    const wchar_t* cursor;
  } cases[] = {{0, L"arrow"},   {1, L"cross"},    {2, L"hand"},     {3, L"ibeam"},    {4, L"wait"},
               {5, L"help"},    {6, L"sizewe"},   {19, L"sizewe"},  {7, L"sizens"},   {18, L"sizens"},
               {8, L"sizenesw"}, {16, L"sizenesw"}, {9, L"sizenwse"}, {17, L"sizenwse"}, {29, L"sizeall"},
               {22, L"arrow"}};
  for (const Case& c : cases) {
    view_->cursorType = c.type;
    EXPECT_TRUE(web_->UpdateCursor(POINT{60, 60}));
    EXPECT_EQ(host_->GetCursorName(), c.cursor) << c.type;
  }
}

TEST_F(WkeWebkitTest, EngineNoticesBecomeEvents) {
  ASSERT_TRUE(Make(L"url='https://svc.example/'"));
  view_->BeginResource("https://svc.example/a.png");
  view_->EndResource("https://svc.example/a.png");
  view_->ChangeUrl(L"https://svc.example/moved");
  EXPECT_EQ(web_->GetUrl(), L"https://svc.example/") << "the address that was set stays";
  // A page that opens a window gets it in place.
  EXPECT_TRUE(view_->OpenWindow(L"https://svc.example/popup"));
  EXPECT_EQ(view_->loads.back().url, L"https://svc.example/popup");
  EXPECT_FALSE(view_->OpenWindow(L"file:///etc/passwd")) << "only web addresses open";
  // The list is in arrival order, and the address change adds 6, as in the load test.
  EXPECT_EQ(host_->notices, (std::vector<int>{3, 4, 6, 0, 0}));
}

TEST_F(WkeWebkitTest, PagesCallBoundFunctionsAndTheProgramRunsScripts) {
  ASSERT_TRUE(Make(L"url='https://svc.example/'"));
  struct Call {
    SWkeWebkit* control = nullptr;
    int code = 0;
    std::wstring text;
  };
  // The variable is static because a lambda without captures, which is what the bind takes, can
  // only reach it that way. It is cleared so that a repeated run starts empty.
  static Call call;
  call = {};
  wkeJsBindFunction(
      "jsLoginDlgNotify",
      [](jsExecState es, void*) -> jsValue {
        // The calling control is found through the view that belongs to the script state.
        call.control = SWkeWebkit::FromWebView(jsGetWebView(es));
        call.code = jsToInt(es, jsArg(es, 0));
        call.text = jsToTempStringW(es, jsArg(es, 1));
        return jsUndefined();
      },
      nullptr, 2);
  // Only pages under the listed address may call bound functions.
  wkeSetBridgeHosts({L"https://svc.example/"});
  EXPECT_TRUE(view_->CallFunction(L"https://svc.example/login", "jsLoginDlgNotify",
                                  {WkeScriptValue::Num(12), WkeScriptValue::Str("Index/UserLogin/DoRegister")}));
  EXPECT_EQ(call.control, web_);
  EXPECT_EQ(call.code, 12);
  EXPECT_EQ(call.text, L"Index/UserLogin/DoRegister");
  // A page on another host is refused and the callback does not run, so the code stays 12.
  EXPECT_FALSE(view_->CallFunction(L"https://ads.other.example/", "jsLoginDlgNotify", {WkeScriptValue::Num(0)}));
  EXPECT_EQ(call.code, 12);

  // The script reaches the view exactly as written, escapes included.
  wkeRunJSW(web_->GetWebView(), L"adStatus('it\\'s')");
  EXPECT_EQ(view_->scripts, (std::vector<std::wstring>{L"adStatus('it\\'s')"}));
}

TEST_F(WkeWebkitTest, ASubscriberMayDestroyTheControlWhileALoadIsReported) {
  ASSERT_TRUE(Make(L"url='https://svc.example/'"));
  web_->SubscribeEvent(EventWkeNotify::EventID, [&](EventArgs* e) {
    // The control is destroyed from inside the notice of its own finished load.
    if (static_cast<EventWkeNotify*>(e)->nCode == kWkeNotifyLoaded) web_->DestroyWindow();
    return true;
  });
  view_->FinishLoad();
  // The control and its view are gone, yet the host still receives the load's result 0.
  EXPECT_EQ(host_->FindChildByName(L"web"), nullptr);
  EXPECT_TRUE(CWkeHeadlessEngine::Views().empty());
  EXPECT_EQ(Results(), (std::vector<int>{0}));
}

TEST_F(WkeWebkitTest, WithoutAnEngineViewTheControlStaysInert) {
  // From here on the engine makes no views, so the control is created without one.
  CWkeHeadlessEngine::RefuseViews(true);
  ASSERT_TRUE(Make(L"url='https://svc.example/' corner='4'"));
  EXPECT_EQ(web_->GetWebView(), nullptr);
  EXPECT_FALSE(web_->IsLoadWatched());
  // Loading, clicks and painting without a view do nothing: the content size stays 0 and no result
  // is reported.
  web_->LoadUrl();
  host_->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(60, 60));
  host_->SendMessage(WM_LBUTTONUP, 0, At(60, 60));
  host_->Render();
  EXPECT_EQ(web_->GetContentSize().cx, 0);
  EXPECT_TRUE(Results().empty());
}

}  // namespace
