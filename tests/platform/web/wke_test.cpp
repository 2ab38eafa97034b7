// The wke interface over the headless engine: which addresses load, which pages may call the
// program, how script values convert, and that views survive the program's callbacks; where
// the engine's library is looked for.
#include <dlfcn.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/web/wke.h"
#include "platform/web/wke_engine.h"
#include "platform/web/wke_headless.h"
#include "platform/web/wke_library_engine.h"

namespace {

// The fixture installs the headless engine before initialising, so the created view is the one
// LastView returns, and the test drives loads and calls through it. Load failures and finishes are
// recorded as text in events. TearDown's wkeShutdown ends views and bindings between tests.
class Wke : public ::testing::Test {
 protected:
  void SetUp() override {
    WkeInstallEngine(std::make_unique<CWkeHeadlessEngine>());
    wkeInitializeEx(nullptr);
    view_ = wkeCreateWebView();
    ASSERT_TRUE(view_);
    headless_ = CWkeHeadlessEngine::LastView();
    // The fixture pointer goes in as user data, and the static callbacks cast it back to reach
    // events.
    wkeOnLoadUrlFail(view_, &Wke::OnFail, this);
    wkeOnLoadingFinish(view_, &Wke::OnFinish, this);
  }
  void TearDown() override { wkeShutdown(); }

  static void OnFail(wkeWebView, void* p, const wchar_t* url) { static_cast<Wke*>(p)->events.push_back(L"fail " + std::wstring(url)); }
  // A finish is recorded as "ok " on success and "end " otherwise, so a refused load shows as a
  // fail event followed by an end event. With destroyInFinish set, the view is destroyed from
  // inside its own callback.
  static void OnFinish(wkeWebView view, void* p, const wchar_t* url, wkeLoadingResult result, const wchar_t*) {
    auto* self = static_cast<Wke*>(p);
    self->events.push_back((result == WKE_LOADING_SUCCEEDED ? L"ok " : L"end ") + std::wstring(url));
    if (self->destroyInFinish) wkeDestroyWebView(view);
  }

  wkeWebView view_ = nullptr;
  CWkeHeadlessView* headless_ = nullptr;
  std::vector<std::wstring> events;
  bool destroyInFinish = false;
};

// What a bound function saw, for the tests below.
struct Seen {
  int calls = 0;
  wkeWebView view = nullptr;
  std::vector<int> ints;
  std::vector<std::wstring> texts;
};
// This is a global because bound functions get only the exec state and the bind parameter; each
// test resets it with g_seen = {}.
Seen g_seen;

// Each argument is recorded both as an int and as text, so one call shows both conversions.
jsValue RecordArgs(jsExecState es, void*) {
  ++g_seen.calls;
  g_seen.view = jsGetWebView(es);
  g_seen.ints.clear();
  g_seen.texts.clear();
  for (int i = 0; i < jsArgCount(es); ++i) {
    g_seen.ints.push_back(jsToInt(es, jsArg(es, i)));
    g_seen.texts.push_back(jsToTempStringW(es, jsArg(es, i)));
  }
  return jsUndefined();
}

// The returned text holds a quote, a newline and a closing script tag, so the test can check how
// the value is escaped when written into a page.
jsValue SystemInfo(jsExecState es) {
  ++g_seen.calls;
  return jsString(es, "os=\"linux\"\n</script>");
}

// Each case gives whether the address loads and the host WkeUrlHost extracts. The host is
// lowercased and drops the port, the user info and the path, while IPv6 keeps its brackets. Only
// http and https addresses that have a host load.
TEST_F(Wke, OnlyWebAddressesLoadAndOthersAreReportedAsFailed) {
  struct Case {
    const wchar_t* url;
    bool loads;
    const wchar_t* host;
  } cases[] = {
      {L"https://User.Example.com:8443/a?b#c", true, L"user.example.com"},
      {L"HTTP://127.0.0.1/x", true, L"127.0.0.1"},
      {L"http://u:p@svc.example/", true, L"svc.example"},
      {L"https://[::1]:9/", true, L"[::1]"},
      {L"file:///etc/passwd", false, L""},
      {L"FILE:///C:/page.html", false, L""},
      {L"javascript:alert(1)", false, L""},
      {L"data:text/html,<b>x</b>", false, L""},
      {L"about:blank", false, L""},
      {L"https:///nohost", false, L""},
      {L"ftp://example.com/", false, L""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wkeIsLoadableUrl(c.url), c.loads) << testing::PrintToString(std::wstring(c.url));
    EXPECT_EQ(WkeUrlHost(c.url), c.host);
    events.clear();
    // Comparing load counts shows whether the address reached the engine at all.
    const size_t before = headless_->loads.size();
    wkeLoadURLW(view_, c.url);
    if (c.loads) {
      EXPECT_EQ(headless_->loads.size(), before + 1);
      EXPECT_TRUE(events.empty());
    } else {
      EXPECT_EQ(headless_->loads.size(), before) << "never handed to the engine";
      // A refused address is reported through the callbacks as a fail and then an unsuccessful
      // finish, although the engine never sees it.
      EXPECT_EQ(events, (std::vector<std::wstring>{L"fail " + std::wstring(c.url), L"end " + std::wstring(c.url)}));
      EXPECT_FALSE(wkeIsLoadingSucceeded(view_));
    }
  }
  // No address at all: nothing is loaded and nothing reported.
  events.clear();
  // Empty and null addresses are ignored silently, unlike refused ones.
  wkeLoadURLW(view_, L"");
  wkeLoadURLW(view_, nullptr);
  EXPECT_TRUE(events.empty());
}

TEST_F(Wke, OnlyPagesOnTheServiceHostsReachBoundFunctions) {
  g_seen = {};
  int param = 0;
  // The last argument is the argument count. param is passed as user data, which RecordArgs does
  // not use.
  wkeJsBindFunction("jsLoginDlgNotify", RecordArgs, &param, 2);
  // Names a page could not call, or that would break the engine's scripts, are not bound.
  wkeJsBindFunction("bad name", RecordArgs, &param, 1);
  wkeJsBindFunction("x');alert(1);//", RecordArgs, &param, 1);
  // Only the valid name was kept; names with a space or with quote and bracket characters are
  // refused at bind time.
  EXPECT_EQ(WkeBindings().size(), 1u);

  const std::vector<WkeScriptValue> args{WkeScriptValue::Num(12), WkeScriptValue::Str("注册/path")};
  // With no bridge hosts configured, no page can reach a bound function.
  EXPECT_FALSE(headless_->CallFunction(L"https://user.example.com/login", "jsLoginDlgNotify", args)) << "no hosts yet";
  // Hosts may be given as full addresses or bare names; case and path are dropped, and the
  // unparsable entry adds nothing. Matching is on the exact host, so a host that appears in the
  // query, as the prefix of another domain or inside a file path does not count.
  wkeSetBridgeHosts({L"https://User.Example.com/api/", L"ads.example.com", L"not a url ://"});
  EXPECT_TRUE(wkeIsBridgePage(L"https://user.example.com:444/other"));
  EXPECT_FALSE(wkeIsBridgePage(L"https://evil.example.com/?u=https://user.example.com/"));
  EXPECT_FALSE(wkeIsBridgePage(L"https://user.example.com.evil.net/"));
  EXPECT_FALSE(wkeIsBridgePage(L"file:///home/user.example.com/page.html"));

  EXPECT_FALSE(headless_->CallFunction(L"https://evil.example.com/", "jsLoginDlgNotify", args));
  EXPECT_EQ(g_seen.calls, 0);
  EXPECT_FALSE(headless_->CallFunction(L"https://user.example.com/", "notBound", args));
  ASSERT_TRUE(headless_->CallFunction(L"https://user.example.com/login", "jsLoginDlgNotify", args));
  EXPECT_EQ(g_seen.calls, 1);
  EXPECT_EQ(g_seen.view, view_);
  // The number converts to 12 as an int and to "12" as text. The string is not numeric, so it
  // converts to 0.
  EXPECT_EQ(g_seen.ints, (std::vector<int>{12, 0}));
  EXPECT_EQ(g_seen.texts, (std::vector<std::wstring>{L"12", L"注册/path"}));
}

// A value function bound with jsBindFunction is called once when a bridge page starts loading. Its
// result is stored in that load's readyValues.
TEST_F(Wke, ValueFunctionsAreReadWhenAPageStarts) {
  g_seen = {};
  jsBindFunction("jsGetSystemInfo", SystemInfo, 0);
  wkeSetBridgeHosts({L"user.example.com"});
  wkeLoadURLW(view_, L"https://user.example.com/login");
  ASSERT_EQ(headless_->loads.size(), 1u);
  ASSERT_EQ(headless_->loads[0].readyValues.size(), 1u);
  EXPECT_EQ(headless_->loads[0].readyValues[0].first, "jsGetSystemInfo");
  const WkeScriptValue& value = headless_->loads[0].readyValues[0].second;
  EXPECT_EQ(value.text, "os=\"linux\"\n</script>");
  // Written into a page's script, the value stays one string and cannot end the script.
  EXPECT_EQ(value.ToScriptLiteral(), "\"os=\\\"linux\\\"\\n\\u003c/script>\"");
  EXPECT_EQ(g_seen.calls, 1);
  // A page cannot call it as a notice.
  EXPECT_FALSE(headless_->CallFunction(L"https://user.example.com/", "jsGetSystemInfo"));
  // The count stays at 1, so the refused call never ran the function.
  EXPECT_EQ(g_seen.calls, 1);
}

// A bridge page is an https page of a service host, or a plain http one only where the host is
// a loopback address (what anyone on the path could write never reaches the program). Only a
// bridge page reads the values when it starts and has its calls honoured.
TEST_F(Wke, BridgePagesAreHttpsPagesOfServiceHostsOrHttpOnLoopback) {
  g_seen = {};
  int param = 0;
  jsBindFunction("jsGetSystemInfo", SystemInfo, 0);
  wkeJsBindFunction("jsLoginDlgNotify", RecordArgs, &param, 2);
  // The scheme of a configured address does not matter.
  wkeSetBridgeHosts({L"http://svc.example/api/", L"10.0.0.5", L"http://127.0.0.1:8080/", L"[::1]", L"localhost"});
  struct Case {
    const wchar_t* url;
    bool bridge;
  } cases[] = {
      {L"https://svc.example/login", true},
      {L"HTTPS://SVC.example:8443/login", true},
      {L"http://svc.example/login", false},
      {L"https://10.0.0.5/", true},
      {L"http://10.0.0.5/", false},
      {L"http://127.0.0.1:40123/Index/UserLogin/DoMergeLogin", true},
      {L"https://127.0.0.1/", true},
      {L"http://127.0.0.2/", false},
      {L"http://127.0.0.1.evil.example/", false},
      {L"http://[::1]:9000/", true},
      {L"http://localhost:9000/", false},
      {L"https://localhost/", true},
      {L"https://other.example/", false},
      {L"http://other.example/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.url)));
    EXPECT_EQ(wkeIsBridgePage(c.url), c.bridge);
    const int before = g_seen.calls;
    wkeLoadURLW(view_, c.url);
    ASSERT_FALSE(headless_->loads.empty());
    EXPECT_EQ(headless_->loads.back().readyValues.size(), c.bridge ? 1u : 0u) << "the values it reads";
    EXPECT_EQ(headless_->CallFunction(c.url, "jsLoginDlgNotify", {WkeScriptValue::Num(1)}), c.bridge);
    // A bridge page adds two calls, SystemInfo when the page starts and RecordArgs for the notice;
    // any other page adds none.
    EXPECT_EQ(g_seen.calls - before, c.bridge ? 2 : 0) << "the value read and the call made";
  }
}

// Numbers truncate toward zero and wrap to 32 bits (4294967298 gives 2). Strings convert only when
// they are wholly numeric once the blanks are trimmed. Null and undefined give 0.
TEST_F(Wke, ScriptValuesConvertAsThePageLanguageDoes) {
  struct Case {
    WkeScriptValue value;
    int asInt;
    const wchar_t* asText;
  } cases[] = {
      {WkeScriptValue::Num(3.9), 3, L"3.9"},
      {WkeScriptValue::Num(-3.9), -3, L"-3.9"},
      {WkeScriptValue::Num(4294967298.0), 2, L"4294967298"},
      {WkeScriptValue::Str(" 42 "), 42, L" 42 "},
      {WkeScriptValue::Str("-1"), -1, L"-1"},
      {WkeScriptValue::Str("12abc"), 0, L"12abc"},
      {WkeScriptValue::Str(""), 0, L""},
      {WkeScriptValue::Bool(true), 1, L"true"},
      {WkeScriptValue::MakeNull(), 0, L"null"},
      {WkeScriptValue{}, 0, L"undefined"},
  };
  // A bare exec state holds the arguments directly, so jsArg reads them by index without any page.
  jsExecStateRec es;
  for (const Case& c : cases) es.args.push_back(c.value);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const jsValue v = jsArg(&es, static_cast<int>(i));
    EXPECT_EQ(jsToInt(&es, v), cases[i].asInt) << i;
    EXPECT_STREQ(jsToTempStringW(&es, v), cases[i].asText) << i;
  }
  // An index past the last argument reads as undefined, which converts to 0.
  EXPECT_EQ(jsToInt(&es, jsArg(&es, 99)), 0) << "past the last argument: undefined";
  EXPECT_EQ(jsToInt(&es, jsInt(-7)), -7);
  EXPECT_TRUE(jsIsString(jsStringW(&es, L"x")));
  EXPECT_STREQ(jsToTempString(&es, jsStringW(&es, L"中文")), "中文");
}

// The view is destroyed from inside its own finish callback. The event is still recorded, and once
// the callback returns no headless view remains.
TEST_F(Wke, AViewDestroyedInItsOwnCallbackGoesAwayAfterIt) {
  destroyInFinish = true;
  wkeLoadURLW(view_, L"https://user.example.com/");
  // FinishLoad drives the finish callback from the headless view.
  headless_->FinishLoad(10, 20);
  EXPECT_EQ(events, (std::vector<std::wstring>{L"ok https://user.example.com/"}));
  EXPECT_TRUE(CWkeHeadlessEngine::Views().empty());
  // The handle is stale now: every call ignores it.
  wkeLoadURLW(view_, L"https://user.example.com/again");
  EXPECT_EQ(wkeContentsWidth(view_), 0);
  EXPECT_FALSE(wkeFireMouseEvent(view_, WM_LBUTTONDOWN, 1, 1, 0));
  // Destroying the stale handle again is also ignored; TearDown then shuts down.
  wkeDestroyWebView(view_);
}

TEST_F(Wke, ShutdownEndsViewsAndForgetsBindings) {
  int param = 0;
  wkeJsBindFunction("fb_close", RecordArgs, &param, 1);
  wkeSetBridgeHosts({L"user.example.com"});
  // Shutdown drops views, bindings and bridge hosts. No view can be created until wkeInitializeEx
  // runs again.
  wkeShutdown();
  EXPECT_FALSE(wkeIsInitialize());
  EXPECT_TRUE(CWkeHeadlessEngine::Views().empty());
  EXPECT_TRUE(WkeBindings().empty());
  EXPECT_FALSE(wkeIsBridgePage(L"https://user.example.com/"));
  EXPECT_EQ(wkeCreateWebView(), nullptr) << "no engine runs";
  // Started again without an installed engine: the headless one.
  wkeInitializeEx(nullptr);
  EXPECT_TRUE(wkeCreateWebView());
}

// CreateWkeLibraryEngine gets an empty program folder and a library name the loader could find by
// itself. It opens nothing, and the reason reaches the callback once although two views are
// requested.
TEST(WkeLibraryEngine, WithoutTheProgramFolderNothingIsOpenedAndTheReasonIsGivenOnce) {
  // A library the loader would find by its bare name (on the system's search path), which
  // nothing in this process loads.
  const std::string bareName = "libpoppler-cpp.so.0";
  // RTLD_NOLOAD only reports whether the library is already loaded, without loading it. The handle
  // is closed to drop the reference that was taken.
  const auto loaded = [&] {
    void* handle = dlopen(bareName.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
  };
  ASSERT_FALSE(loaded());
  std::vector<std::string> reasons;
  auto engine = CreateWkeLibraryEngine("", bareName, [&](const std::string& why) { reasons.push_back(why); });
  EXPECT_FALSE(engine->CreateView());
  EXPECT_FALSE(engine->CreateView());
  EXPECT_EQ(reasons, std::vector<std::string>{bareName + ": the program folder cannot be found"});
  // It is still not loaded, so the engine did not fall back to the system search path.
  EXPECT_FALSE(loaded());
}

}  // namespace
