// The general settings dialog: the check boxes show the settings, OK writes all three keys,
// posts 1232 and shows the toast, close changes nothing, a failed write is reported, and the
// dialog keeps its design size at 150 % centred on its owner.
#include <filesystem>

#include "app/app_messages.h"
#include "app/dlg_file_com_set.h"
#include "app_fixture.h"
#include "core/global_setting.h"
#include "modal_driver.h"
#include "platform/win32/profile.h"
#include "tests/support/temp_dir.h"
#include "ui/dlg_tip_china.h"
#include "ui/dlg_toast.h"

using namespace SOUI;
using uitest::ModalDriver;

namespace {

// Turns a path into the wide form that GlobalSetting and the profile calls take, by passing its
// narrow string through XmlToW.
std::wstring W(const std::filesystem::path& p) { return SOUI::XmlToW(p.string().c_str()).ToStd(); }

// Each test gets an owner window and the toast singleton, created and sent WM_INITDIALOG so
// ToastLines can read its line windows. The GlobalSetting fields the dialog reads or writes are
// saved here and restored in TearDown, so one test's values never reach the next.
class SettingsDialog : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    owner_ = uitest::MakePlainWindow();
    auto* toast = SDlgToastOwn::Instance();
    ASSERT_TRUE(toast->Create(nullptr, WS_POPUP, 0, 0, 0, 0, 0));
    toast->SendMessage(WM_INITDIALOG);
    GlobalSetting& s = GlobalSetting::Instance();
    saved_ = {s.filePath, s.doneOpenFile, s.doneCreatDir, s.videoHw};
    // Sends every write to a config.ini in the test's own folder, which starts out absent, so a
    // test can check that nothing was written.
    s.filePath = W(ini_);
  }
  void TearDown() override {
    GlobalSetting& s = GlobalSetting::Instance();
    s.filePath = saved_.path;
    s.doneOpenFile = saved_.open;
    s.doneCreatDir = saved_.dir;
    s.videoHw = saved_.hw;
    // Both destroyed and released, so the next SetUp's Create builds a fresh toast rather than
    // reusing this one.
    SDlgToastOwn::Instance()->DestroyWindow();
    SDlgToastOwn::Release();
    DestroyWindow(owner_);
    AppTest::TearDown();
  }
  std::wstring Key(const wchar_t* key) {
    wchar_t value[32] = {};
    GetPrivateProfileStringW(L"PUBLIC", key, L"<none>", value, 32, W(ini_).c_str());
    return value;
  }
  // Takes every UM_OUTPUT_CHANGED message queued for the owner off the queue and counts them,
  // leaving wp holding the wParam of the last one. Removing them means the next case starts with
  // an empty queue.
  int Posted1232(WPARAM* wp) {
    int n = 0;
    MSG m;
    while (PeekMessageW(&m, owner_, UM_OUTPUT_CHANGED, UM_OUTPUT_CHANGED, PM_REMOVE)) {
      ++n;
      *wp = m.wParam;
    }
    return n;
  }
  std::vector<std::string> ToastLines() {
    std::vector<std::string> out;
    for (SWindow* w : SDlgToastOwn::Instance()->GetLineWindows()) out.push_back(apptest::U8(w->GetWindowText(TRUE)));
    return out;
  }

  HWND owner_ = nullptr;
  // dir_ is declared before ini_ because members are initialised in declaration order, and ini_ is
  // built from dir_'s path.
  qxtest::TempDir dir_{"qxset"};
  std::filesystem::path ini_ = dir_.path() / "config.ini";
  struct {
    std::wstring path;
    bool open, dir, hw;
  } saved_;
};

}  // namespace

TEST_F(SettingsDialog, OkWritesAllKeysPosts1232AndConfirms) {
  GlobalSetting& s = GlobalSetting::Instance();
  s.doneOpenFile = false;  // no control for it: written back as it is
  s.doneCreatDir = false;
  s.videoHw = true;

  struct Case {
    const char* what;
    std::vector<const wchar_t*> clicks;
    bool dir, hw;
  };
  // The first case presses nothing, so the keys echo the starting values. The second toggles both
  // boxes, so doneCreatDir becomes 1 and videoHw becomes 0.
  for (const Case& c : {Case{"unchanged", {}, false, true},
                        Case{"both toggled", {L"check_done_creatNewDir", L"check_video_openHW"}, true, false}}) {
    // Both start opposite to the values the settings hold, so the checks below only pass if the
    // script really read the boxes.
    bool shownDir = true, shownHw = false;
    ModalDriver driver;
    driver.Queue([&](SDlgBase& d) {
      shownDir = d.FindChildByName(L"check_done_creatNewDir")->IsChecked();
      shownHw = d.FindChildByName(L"check_video_openHW")->IsChecked();
      for (const wchar_t* name : c.clicks) uitest::Click(d, name);
      uitest::PostClick(d, L"btn_set_ok");
    });
    SDlgFileComSet dialog(owner_);
    // ShowModal returns 8 here whether the dialog ends through OK or, in the next test, through
    // close.
    EXPECT_EQ(dialog.ShowModal(owner_), 8) << c.what;
    EXPECT_EQ(shownDir, false) << c.what;
    EXPECT_EQ(shownHw, true) << c.what;
    WPARAM wp = 99;
    EXPECT_EQ(Posted1232(&wp), 1) << c.what;
    // The posted wParam follows the new doneCreatDir: 0 when unchanged, 1 after the toggle.
    EXPECT_EQ(wp, c.dir ? 1u : 0u) << c.what;
    EXPECT_EQ(Key(L"doneOpenFile"), L"0") << c.what;
    EXPECT_EQ(Key(L"doneCreatDir"), c.dir ? L"1" : L"0") << c.what;
    EXPECT_EQ(Key(L"videoHw"), c.hw ? L"1" : L"0") << c.what;
    EXPECT_EQ(ToastLines(), std::vector<std::string>{"配置成功"}) << c.what;
    // Back for the next case.
    s.doneCreatDir = false;
    s.videoHw = true;
  }
}

TEST_F(SettingsDialog, CloseChangesNothing) {
  ModalDriver driver;
  driver.Queue([](SDlgBase& d) {
    uitest::Click(d, L"check_video_openHW");
    uitest::PostClick(d, L"btn_close");
  });
  SDlgFileComSet dialog(owner_);
  EXPECT_EQ(dialog.ShowModal(owner_), 8);
  WPARAM wp = 0;
  EXPECT_EQ(Posted1232(&wp), 0);
  EXPECT_FALSE(std::filesystem::exists(ini_));
  EXPECT_TRUE(ToastLines().empty());
}

TEST_F(SettingsDialog, AFailedWriteIsReportedInsteadOfTheConfirmation) {
  std::filesystem::create_directory(ini_);  // a folder where the file should be: no write succeeds
  std::vector<std::string> lines;
  ModalDriver driver;
  driver.Queue([&](SDlgBase& d) {
    uitest::PostClick(d, L"btn_set_ok");
    // Handled after the click, inside the box that the click opens.
    driver.Queue([&](SDlgBase& box) {
      for (const auto& l : dynamic_cast<SDlgTipChina&>(box).GetLines()) lines.push_back(apptest::U8(l));
      // Ending the error box lets the OK handler finish, so the settings dialog's own ShowModal
      // can return.
      box.EndModal(IDOK);
    });
  });
  SDlgFileComSet dialog(owner_);
  EXPECT_EQ(dialog.ShowModal(owner_), 8);
  EXPECT_EQ(lines, std::vector<std::string>{"配置保存失败"});
  EXPECT_TRUE(ToastLines().empty());
}

TEST_F(SettingsDialog, KeepsItsDesignSizeAt150PercentCentredOnItsOwner) {
  app_->SetDefaultScale(150);
  RECT rc{}, border{};
  ModalDriver driver;
  driver.Queue([&](SDlgBase& d) {
    rc = d.GetWindowRect();
    border = d.GetRoot()->GetPadding();
    d.SaveSnapshot(apptest::SnapshotPath("settings_dialog_150"));
    d.EndModal(8);
  });
  SDlgFileComSet dialog(owner_);
  dialog.ShowModal(owner_);
  // The window must hold at least the design content size of 480 x 222 plus the root's padding on
  // both sides, even at the 150 % scale.
  EXPECT_GE(rc.right - rc.left, 480 + border.left + border.right);
  EXPECT_GE(rc.bottom - rc.top, 222 + border.top + border.bottom);
  RECT owner{};
  GetWindowRect(owner_, &owner);
  // Centres are compared within 1 pixel, since halving an odd extent rounds down.
  EXPECT_NEAR((rc.left + rc.right) / 2, (owner.left + owner.right) / 2, 1);
  EXPECT_NEAR((rc.top + rc.bottom) / 2, (owner.top + owner.bottom) / 2, 1);
}
