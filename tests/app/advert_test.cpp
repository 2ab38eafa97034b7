// The advert view: the bottom bar over the program's advert layer and the real advert library
// of the program folder, on the headless web engine. The library's calls go to its log; its
// status texts come from its own thread.
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/online_links.h"
#include "app/part_bottom.h"
#include "app/web_addresses.h"
#include "app_fixture.h"
#include "online/advertise.h"
#include "online/user_service_mgr.h"
#include "online/wke_webkit.h"
#include "platform/web/wke_engine.h"
#include "platform/web/wke_headless.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

using namespace SOUI;
namespace fs = std::filesystem;

namespace {

const std::string kLibrary = std::string(QX_TEST_PROGRAM_DIR) + "/libadpanel.so";

class AdvertTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    fs::create_directories(data_);
    wkeInitializeEx(nullptr);
    wkeSetBridgeHosts({GetWebAddresses().advertBaseUrl});
    SetOnlineLinks(nullptr, &adverts_);
  }
  void TearDown() override {
    Stop();
    SetOnlineLinks(nullptr, nullptr);
    wkeShutdown();
    CUserServiceMgr::Destroy();
    AppTest::TearDown();
  }
  // The main window's layout with the bottom bar over the library, both configured.
  void Start(const std::string& userhub, const std::string& adpanel = "") {
    std::ofstream(data_ / "userhub.ini") << userhub;
    std::ofstream(data_ / "adpanel.ini") << adpanel;
    CUserServiceMgr* service = CUserServiceMgr::Instance();
    CUserServiceMgr::Identity id;
    id.settingsPath = (data_ / "config.ini").wstring();
    if (!CUserServiceMgr::IsInitialised()) service->Init(id);
    service->GetRoot()->SetConfigFile(id.settingsPath);
    ASSERT_EQ(adverts_.Loader().TryLoad(kLibrary), CBLLAdvertiseMgrLoader::Result::kLoaded);
    host_ = std::make_unique<SDlgBaseWnd>(L"LAYOUT:XML_MAINWND");
    ASSERT_TRUE(host_->Create(nullptr));
    auto* part = host_->FindChildByName2<SCtrlPart>(L"part_bottom");
    host_->GetPartWindows() = {part};
    bottom_ = new SPartBottomOvs(host_.get(), part);
    part->SetAttribute(L"src", L"LAYOUTGLOBAL:part_main_bottom_ovs", FALSE);
    part->SetHandler(bottom_);
    part->SSendMessage(WM_INITDIALOG);
    view_ = host_->FindChildByName2<SWkeWebkit>(L"ui_ad");
    ASSERT_TRUE(view_);
    engineView_ = static_cast<CWkeHeadlessView*>(view_->GetWebView());  // none while adverts are off
  }
  void Stop() {
    if (host_ && host_->m_hWnd) {
      host_->GetPartWindows().clear();
      host_->FindChildByName2<SCtrlPart>(L"part_bottom")->SetHandler(nullptr);
      host_->DestroyWindow();
    }
    delete bottom_;  // releases the library
    bottom_ = nullptr;
    host_.reset();
  }
  // What the advert page calls.
  bool Click(const std::vector<WkeScriptValue>& args) {
    return engineView_->CallFunction(view_->GetUrl().ToStd(), "adClick", args);
  }
  std::vector<std::string> Log() const {
    std::vector<std::string> lines;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  static bool AdClickBound() {
    for (const WkeBinding& b : WkeBindings())
      if (b.name == "adClick") return true;
    return false;
  }

  qxtest::TempDir home_{"advert"};
  qxtest::ScopedEnv homeEnv_{"QXPDF_DATA_HOME", home_.path().string()};
  fs::path data_ = home_.path() / "QXPDFCompressor";
  fs::path log_ = home_.path() / "adpanel.log";
  qxtest::ScopedEnv logEnv_{"QXPDF_ADPANEL_LOG", log_.string()};
  CBLLAdvertiseUI adverts_;
  std::unique_ptr<SDlgBaseWnd> host_;
  SPartBottomOvs* bottom_ = nullptr;
  SWkeWebkit* view_ = nullptr;
  CWkeHeadlessView* engineView_ = nullptr;
};

WkeScriptValue Str(const std::string& s) { return WkeScriptValue::Str(s); }

}  // namespace

// With adverts on, the page of the advert service loads in the bar: shown once loaded, hidden
// when it fails. With them off no page is asked for, and "adClick" is bound all the same.
TEST_F(AdvertTest, TheAdvertPageLoadsShowsAndHides) {
  Start("advert_enabled=1\n");
  ASSERT_TRUE(engineView_);
  ASSERT_EQ(engineView_->loads.size(), 1u);
  const std::wstring url = engineView_->loads[0].url;
  EXPECT_EQ(url.rfind(GetWebAddresses().advertBaseUrl + L"Index/Ad/newClientAd?", 0), 0u) << apptest::U8(url);
  EXPECT_FALSE(view_->IsVisible());
  engineView_->FinishLoad(600, 30);
  EXPECT_TRUE(view_->IsVisible());
  view_->SetAttribute(L"url", url.c_str());  // the page again, and this time it fails
  engineView_->FailLoad();
  EXPECT_FALSE(view_->IsVisible());
  EXPECT_TRUE(AdClickBound());
  EXPECT_EQ(Log().front(), "SetUiInterface") << "the bar registered with the manager at its construction";

  Stop();
  wkeShutdown();
  wkeInitializeEx(nullptr);
  Start("advert_enabled=0\n");
  EXPECT_FALSE(view_->GetWebView()) << "no page asked for, not even a view made";
  EXPECT_FALSE(view_->IsVisible());
  EXPECT_TRUE(AdClickBound());
  Stop();
  EXPECT_EQ(Log().back(), "Release") << "the bar's end releases the library";
}

// A click's user id always reaches the manager, the click only with a first text.
TEST_F(AdvertTest, ClicksReachTheManager) {
  Start("advert_enabled=1\nuser_id=u7\n");
  ASSERT_TRUE(engineView_);
  engineView_->FinishLoad(600, 30);
  ASSERT_TRUE(Click({Str(""), Str("x"), Str("y")}));
  ASSERT_TRUE(Click({Str("banner-3"), Str("https://ad.example/offer"), Str("位置 1")}));
  EXPECT_EQ(Log(), (std::vector<std::string>{"SetUiInterface", "SetUserId u7", "SetUserId u7",
                                             "OnAdClick banner-3|https://ad.example/offer|位置 1"}));
  // Another host's page cannot click.
  EXPECT_FALSE(engineView_->CallFunction(L"https://other.example/ad", "adClick", {Str("z")}));
  EXPECT_EQ(Log().size(), 4u);
}

// The library's status, sent from its own thread, reaches the page as the one string
// argument of adStatus, whatever it holds; before the bar asked for its page, status is
// dropped.
TEST_F(AdvertTest, StatusFromTheLibrarysThreadReachesThePageWhole) {
  CBLLAdvertiseUI early;
  early.SetAdStatus(L"too early");  // no window yet: nothing is posted, nothing leaks
  Start("advert_enabled=1\n", "click_status=it's \\\\ \"done\" </script><b>\\nline 2\n");
  ASSERT_TRUE(engineView_);
  engineView_->FinishLoad(600, 30);
  ASSERT_TRUE(Click({Str("go"), Str(""), Str("")}));
  ASSERT_TRUE(qxtest::PumpUntil([&] { return !engineView_->scripts.empty(); }, 5000));
  ASSERT_EQ(engineView_->scripts.size(), 1u);
  EXPECT_EQ(engineView_->scripts[0], L"adStatus('it\\'s \\\\ \\\"done\\\" \\x3C/script>\\x3Cb>\\nline 2')");
}

// The loader: a missing library, one without the four exports, and the real one.
TEST_F(AdvertTest, LoaderFindsTheFourExports) {
  CBLLAdvertiseMgrLoader loader;
  EXPECT_EQ(loader.TryLoad((home_.path() / "libadpanel.so").string()), CBLLAdvertiseMgrLoader::Result::kNoLibrary);
  EXPECT_EQ(loader.TryLoad(std::string(QX_TEST_PROGRAM_DIR) + "/libuserhub.so"), CBLLAdvertiseMgrLoader::Result::kNoExport);
  EXPECT_FALSE(loader.IsLoaded());
  ASSERT_EQ(loader.TryLoad(kLibrary), CBLLAdvertiseMgrLoader::Result::kLoaded);
  EXPECT_TRUE(loader.getMgr && loader.getMgr2 && loader.releaseMgr && loader.releaseMgr2);
  ASSERT_TRUE(loader.getMgr());
  loader.Unload();
  EXPECT_FALSE(loader.IsLoaded());
  EXPECT_EQ(Log(), std::vector<std::string>{"Release"});
}

// The status script's escapes: nothing in the text can end the string or the page's script.
TEST(AdvertScript, EscapeScriptString) {
  EXPECT_EQ(EscapeScriptString(L"it's \\ \"done\"\n\r</script>\t\x2028"),
            L"it\\'s \\\\ \\\"done\\\"\\n\\r\\x3C/script>\\x09\\u2028");
  EXPECT_EQ(EscapeScriptString(L"普通文本 plain"), L"普通文本 plain");
}
