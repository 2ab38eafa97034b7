// The main window as message hub: its parts and their order, module switching and navigation,
// the busy overlay, imports through the loading dialog, and closing.
#include "app/dlg_main.h"

#include <condition_variable>
#include <filesystem>
#include <thread>
#include <set>

#include <gtest/gtest.h>

#include "app/app_messages.h"
#include "app/dlg_file_com_set.h"
#include "app/dlg_loading_files.h"
#include "app/file_types.h"
#include "app/module_ids.h"
#include "app/module_pages.h"
#include "app/module_skeleton.h"
#include "app/part_caption.h"
#include "core/path_util.h"
#include "core/text_util.h"
#include "online/stat_fields.h"
#include "platform/soui/controls/stab_ctrl.h"
#include "tests/app/app_fixture.h"
#include "tests/app/data_folder.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "ui/dlg_error_result.h"
#include "ui/dlg_tip_china.h"

using namespace SOUI;
namespace fs = std::filesystem;

namespace {

// Records what reaches it; claims the messages it is told to.
class RecordingPart : public ISCtrlPartHandler {
 public:
  RecordingPart(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
  void OnPartInit() override { log_.push_back(name_ + ":init"); }
  void OnPartCommand(UINT code, UINT id, HWND) override { Note("cmd" + std::to_string(id), WM_COMMAND); }
  LRESULT OnPartMessage(UINT msg, WPARAM, LPARAM) override {
    Note(std::to_string(msg), msg);
    return 0;
  }
  void OnPartCopyData(HWND, COPYDATASTRUCT*) override { Note("copydata", WM_COPYDATA); }
  void OnPartTimer(UINT_PTR id) override { Note("timer" + std::to_string(id), WM_TIMER); }
  std::set<UINT> claims;

 private:
  void Note(const std::string& what, UINT msg) {
    log_.push_back(name_ + ":" + what);
    if (claims.count(msg) && part) part->SetMsgHandled(TRUE);
  }
  std::string name_;
  std::vector<std::string>& log_;
};

// A module page that records its life cycle; its import is the skeleton's.
class RecordingPage : public CModulePageSkeleton {
 public:
  RecordingPage(SDlgMain* host, SCtrlPart* part, int id, std::vector<std::string>& log)
      : CModulePageSkeleton(host, part, id, [](const std::wstring& p) { return IsPdfFile(p); }), log_(log) {}
  void OnPartInit() override {
    log_.push_back(Name() + ":init");
    CModulePageSkeleton::OnPartInit();
  }
  LRESULT OnPartMessage(UINT msg, WPARAM, LPARAM) override {
    log_.push_back(Name() + ":" + std::to_string(msg));
    return 0;
  }
  void OnPartCommand(UINT, UINT id, HWND) override { log_.push_back(Name() + ":cmd" + std::to_string(id)); }
  void RefreshOutputDir(bool changed) override { log_.push_back(Name() + ":output" + (changed ? "1" : "0")); }
  bool OnActivate(int moduleId, int flag) override {
    log_.push_back(Name() + ":activate" + std::to_string(flag));
    return activates;
  }
  bool StopAll() override {
    log_.push_back(Name() + ":stop");
    return idle;
  }
  bool ConfirmSwitch(std::wstring) override {
    log_.push_back(Name() + ":confirm");
    // A page that agrees empties its list, as the module pages do.
    if (leaves) {
      std::lock_guard<std::mutex> lock(rowsMutex_);
      rows_.clear();
    }
    return leaves;
  }
  void RefreshListState() override {
    log_.push_back(Name() + ":list");
    CModulePageSkeleton::RefreshListState();
  }
  std::string Name() const { return "page" + std::to_string(GetModuleId()); }
  bool activates = true, idle = true, leaves = true;

 private:
  std::vector<std::string>& log_;
};

size_t Count(const std::vector<std::string>& log, const std::string& entry) {
  return static_cast<size_t>(std::count(log.begin(), log.end(), entry));
}

}  // namespace

class MainWndTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    fs::create_directories(dataHome_ / "QXPDFCompressor");
    for (int id : {kModulePdfCompress, kModuleVideoCompress})
      SetModulePageFactory(id, [this, id](SDlgMain* host, SCtrlPart* part) {
        auto* page = new RecordingPage(host, part, id, log_);
        pages_[id] = page;
        return page;
      });
    wnd_ = SDlgMain::Instance();
    ASSERT_TRUE(wnd_);
    // The recording pages are made now, not on their module's first request.
    for (int id : {kModulePdfCompress, kModuleVideoCompress}) wnd_->GetModuleManager()->GetPage(id);
    apptest::Pump();
    log_.clear();
  }
  void TearDown() override {
    apptest::DeleteMainWindow(wnd_);
    for (int id : kModuleIds) SetModulePageFactory(id, nullptr);
    AppTest::TearDown();
  }

  // Replaces the caption and bottom handlers with recorders.
  void RecordParts() {
    caption_ = std::make_unique<RecordingPart>("caption", log_);
    bottom_ = std::make_unique<RecordingPart>("bottom", log_);
    auto* c = wnd_->FindChildByName2<SCtrlPart>(L"part_caption");
    auto* b = wnd_->FindChildByName2<SCtrlPart>(L"part_bottom");
    caption_->part = c;
    bottom_->part = b;
    c->SetHandler(caption_.get());
    b->SetHandler(bottom_.get());
  }
  void Click(SWindow* w) { apptest::ClickWindow(*wnd_, w); }
  SWindow* Nav(int id) { return wnd_->FindChildByID(NavButtonId(id)); }
  int HomeTab() { return sobj_cast<STabCtrl>(wnd_->FindChildByName(L"tab_home"))->GetCurSel(); }
  int ModuleTabData() {
    auto* tab = sobj_cast<STabCtrl>(wnd_->FindChildByName(L"tab_moudle"));
    return static_cast<int>(tab->GetItem(tab->GetCurSel())->GetUserData());
  }

  qxtest::TempDir dataHome_{"mainwnd"};
  qxtest::ScopedEnv env_{"QXPDF_DATA_HOME", dataHome_.path().string()};
  SDlgMain* wnd_ = nullptr;
  std::vector<std::string> log_;
  std::map<int, RecordingPage*> pages_;
  std::unique_ptr<RecordingPart> caption_, bottom_;
  apptest::DialogScripts dialogs_;
};

TEST_F(MainWndTest, HomePageShowsTilesCaptionAndBottomBar) {
  EXPECT_TRUE(wnd_->SaveSnapshot(apptest::SnapshotPath("main_home")));
  EXPECT_EQ(HomeTab(), 0);
  EXPECT_EQ(apptest::U8(wnd_->FindChildByName(L"text_title")->GetWindowText()), "Tamblevort PDF File Compressor");
  EXPECT_EQ(apptest::U8(wnd_->FindChildByName(L"version")->GetWindowText()), "Version: v3.0.5");
  EXPECT_EQ(apptest::U8(wnd_->FindChildByID(TileId(4))->FindChildByName(L"btn_mainpart_start")->GetWindowText()),
            "Start");
  // The caption named the window; the start-up end (1165) makes it ready.
  wchar_t title[128] = {};
  GetWindowTextW(wnd_->m_hWnd, title, 128);
  EXPECT_STREQ(title, L"Tamblevort PDF File Compressor");
  EXPECT_TRUE(wnd_->IsReady());
  for (int id : kModuleIds) EXPECT_TRUE(wnd_->GetModuleManager()->GetPage(id)) << id;
  EXPECT_FALSE(wnd_->GetModuleManager()->GetCurrent());
}

TEST_F(MainWndTest, HubOffersMessagesToCaptionBottomThenPageUntilOneClaims) {
  RecordParts();
  Click(wnd_->FindChildByID(TileId(kModulePdfCompress)));
  apptest::Pump();
  log_.clear();

  // Nobody claims: every part in order.
  wnd_->SendMessage(2000, 1, 2);
  EXPECT_EQ(log_, (std::vector<std::string>{"caption:2000", "bottom:2000", "page4:2000"}));
  // The bottom bar claims: the page never sees it.
  log_.clear();
  bottom_->claims = {2001};
  wnd_->SendMessage(2001);
  EXPECT_EQ(log_, (std::vector<std::string>{"caption:2001", "bottom:2001"}));
  // WM_COMMAND, WM_TIMER and WM_COPYDATA travel the same way.
  log_.clear();
  wnd_->SendMessage(WM_COMMAND, MAKEWPARAM(77, 0));
  wnd_->SendMessage(WM_TIMER, 38);
  COPYDATASTRUCT cds{};
  wnd_->SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
  EXPECT_EQ(log_, (std::vector<std::string>{"caption:cmd77", "bottom:cmd77", "page4:cmd77", "caption:timer38",
                                            "bottom:timer38", "caption:copydata", "bottom:copydata"}));
  // Messages below WM_USER that the window does not forward stay with the host.
  log_.clear();
  wnd_->SendMessage(WM_USER - 1);
  EXPECT_TRUE(log_.empty());

  // 1232 and 1336 go to the current page only; 14 and 41 are the window's own and then still
  // offered to the parts.
  log_.clear();
  wnd_->SendMessage(UM_OUTPUT_CHANGED, 1);
  wnd_->SendMessage(UM_OUTPUT_CHANGED, 0);
  wnd_->SendMessage(UM_FILE_IMPORTED);
  EXPECT_EQ(log_, (std::vector<std::string>{"page4:output1", "page4:output0", "page4:list"}));
  log_.clear();
  ASSERT_TRUE(wnd_->IsWindowVisible());
  wnd_->SendMessage(WM_COMMAND, IDC_HIDE_MAIN);
  EXPECT_FALSE(wnd_->IsWindowVisible());
  EXPECT_EQ(log_, (std::vector<std::string>{"caption:cmd41", "bottom:cmd41", "page4:cmd41"}));
  wnd_->SendMessage(WM_COMMAND, IDC_TOGGLE_MAIN);
  EXPECT_TRUE(wnd_->IsWindowVisible());
  wnd_->SendMessage(WM_COMMAND, IDC_TOGGLE_MAIN);
  EXPECT_FALSE(wnd_->IsWindowVisible());
  wnd_->SendMessage(WM_COMMAND, IDC_TOGGLE_MAIN);
  EXPECT_TRUE(wnd_->IsWindowVisible());
  // A command with a notification code is only forwarded.
  log_.clear();
  wnd_->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_HIDE_MAIN, 1));
  EXPECT_TRUE(wnd_->IsWindowVisible());
  EXPECT_EQ(Count(log_, "caption:cmd41"), 1u);

  // After a switch the forwarding list holds the new page, not the old one.
  Click(Nav(kModuleVideoCompress));
  apptest::Pump();
  log_.clear();
  wnd_->SendMessage(2002);
  EXPECT_EQ(log_, (std::vector<std::string>{"caption:2002", "bottom:2002", "page2:2002"}));
}

TEST_F(MainWndTest, BusyOverlayCountsRequests) {
  SDlgMoDal* overlay = wnd_->GetOverlay();
  ASSERT_TRUE(overlay && overlay->m_hWnd);
  EXPECT_FALSE(overlay->IsWindowVisible());
  RECT main = wnd_->GetWindowRect(), over = overlay->GetWindowRect();
  EXPECT_EQ(over.left, main.left + 7);
  EXPECT_EQ(over.right, main.right - 7);
  EXPECT_EQ(over.bottom, main.bottom - 7);

  wnd_->SendMessage(UM_SHOW_BUSY);
  wnd_->SendMessage(UM_SHOW_BUSY);
  EXPECT_EQ(wnd_->SendMessage(UM_HIDE_BUSY), 1);
  EXPECT_TRUE(overlay->IsWindowVisible());
  EXPECT_EQ(wnd_->GetOverlayCount(), 1);
  wnd_->SendMessage(UM_HIDE_BUSY);
  EXPECT_FALSE(overlay->IsWindowVisible());
  wnd_->SendMessage(UM_HIDE_BUSY);
  EXPECT_FALSE(overlay->IsWindowVisible());
  EXPECT_EQ(wnd_->GetOverlayCount(), 0);

  // The overlay follows the window.
  RECT moved{200, 150, 900, 700};
  wnd_->SendMessage(WM_MOVING, 0, reinterpret_cast<LPARAM>(&moved));
  over = overlay->GetWindowRect();
  EXPECT_EQ(over.left, 207);
  EXPECT_EQ(over.top, 157);
  EXPECT_EQ(over.right - over.left, 686);
}

TEST_F(MainWndTest, WindowButtonsFollowTheSizeState) {
  SWindow* max = wnd_->FindChildByName(L"btn_max");
  SWindow* restore = wnd_->FindChildByName(L"btn_restore");
  wnd_->SendMessage(WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(800, 600));
  EXPECT_TRUE(restore->IsVisible());
  EXPECT_FALSE(max->IsVisible());
  wnd_->SendMessage(WM_SIZE, SIZE_MINIMIZED, 0);
  EXPECT_TRUE(restore->IsVisible());
  wnd_->SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(800, 600));
  EXPECT_FALSE(restore->IsVisible());
  EXPECT_TRUE(max->IsVisible());
}

TEST_F(MainWndTest, TilesNavigationAndHomeButtonSwitchModules) {
  // A tile opens its module: page initialised, activated, one 1337, statistics name.
  Click(wnd_->FindChildByID(TileId(kModulePdfCompress)));
  EXPECT_EQ(HomeTab(), 1);
  EXPECT_EQ(ModuleTabData(), kModulePdfCompress);
  EXPECT_TRUE(Nav(kModulePdfCompress)->IsChecked());
  EXPECT_EQ(wnd_->GetCurrentModuleId(), kModulePdfCompress);
  EXPECT_EQ(FillStatTriggerFields()[L"function_module"], L"PDF_compression");
  apptest::Pump();
  EXPECT_EQ(log_, (std::vector<std::string>{"page4:init", "page4:activate0", "page4:1337"}));
  EXPECT_TRUE(wnd_->SaveSnapshot(apptest::SnapshotPath("main_module_pdf")));

  // The checked button of the current module does nothing.
  log_.clear();
  Click(Nav(kModulePdfCompress));
  EXPECT_TRUE(log_.empty());

  // Another module: the old page is asked first.
  Click(Nav(kModuleVideoCompress));
  apptest::Pump();
  EXPECT_EQ(log_, (std::vector<std::string>{"page4:confirm", "page2:init", "page2:activate0", "page2:1337"}));
  EXPECT_FALSE(Nav(kModulePdfCompress)->IsChecked());
  EXPECT_TRUE(Nav(kModuleVideoCompress)->IsChecked());
  EXPECT_EQ(ModuleTabData(), kModuleVideoCompress);
  EXPECT_EQ(FillStatTriggerFields()[L"function_module"], L"Video_compression");

  // Home: the page agrees, no 1337, the current id stays, the button is no longer checked.
  log_.clear();
  Click(wnd_->FindChildByID(kHomeButtonId));
  apptest::Pump();
  EXPECT_EQ(log_, (std::vector<std::string>{"page2:confirm"}));
  EXPECT_EQ(HomeTab(), 0);
  EXPECT_EQ(wnd_->GetCurrentModuleId(), kModuleVideoCompress);
  EXPECT_FALSE(Nav(kModuleVideoCompress)->IsChecked());
  EXPECT_EQ(FillStatTriggerFields()[L"function_module"], L"");
  EXPECT_EQ(wnd_->GetModuleManager()->GetCurrentId(), 0);

  // The same module again, through the tile's start button this time.
  log_.clear();
  Click(wnd_->FindChildByID(TileId(kModuleVideoCompress))->FindChildByName(L"btn_mainpart_start"));
  apptest::Pump();
  EXPECT_EQ(log_, (std::vector<std::string>{"page2:init", "page2:activate0", "page2:1337"}));
  EXPECT_TRUE(Nav(kModuleVideoCompress)->IsChecked());

  // 1037: an id without a button does nothing; a module id switches with the argument.
  log_.clear();
  wnd_->SendMessage(UM_SWITCH_MODULE, 3, 7);
  EXPECT_TRUE(log_.empty());
  wnd_->SendMessage(UM_SWITCH_MODULE, kModulePdfCompress, 7);
  EXPECT_EQ(Count(log_, "page4:activate7"), 1u);

  // A page that refuses to be left keeps everything.
  pages_[kModulePdfCompress]->leaves = false;
  log_.clear();
  Click(Nav(kModuleVideoCompress));
  EXPECT_EQ(log_, (std::vector<std::string>{"page4:confirm"}));
  EXPECT_TRUE(Nav(kModulePdfCompress)->IsChecked());
  EXPECT_EQ(wnd_->GetModuleManager()->GetCurrentId(), kModulePdfCompress);
  EXPECT_EQ(ModuleTabData(), kModulePdfCompress);
}

TEST_F(MainWndTest, FailedActivationShowsTheBoxAndKeepsButtonsAndTabs) {
  Click(Nav(kModulePdfCompress));  // from the modules page of the home tab
  Click(wnd_->FindChildByID(TileId(kModulePdfCompress)));
  ASSERT_TRUE(Nav(kModulePdfCompress)->IsChecked());
  pages_[kModuleVideoCompress]->activates = false;
  std::vector<SStringW> lines;
  dialogs_.Queue([&](SDlgBase& dlg) {
    if (auto* box = dynamic_cast<SDlgTipChina*>(&dlg)) lines = box->GetLines();
    dlg.EndModal(IDOK);
  });
  Click(Nav(kModuleVideoCompress));
  EXPECT_EQ(dialogs_.Ran(), 1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(apptest::U8(lines[0]), "Failed to initialize the module");
  EXPECT_TRUE(Nav(kModulePdfCompress)->IsChecked());
  EXPECT_FALSE(Nav(kModuleVideoCompress)->IsChecked());
  EXPECT_EQ(ModuleTabData(), kModulePdfCompress);
  EXPECT_EQ(wnd_->GetCurrentModuleId(), kModulePdfCompress);
  // The manager has switched the page all the same.
  EXPECT_EQ(wnd_->GetModuleManager()->GetCurrentId(), kModuleVideoCompress);
}

namespace {

std::vector<std::wstring>* NewList(std::initializer_list<const wchar_t*> paths) {
  auto* list = new std::vector<std::wstring>();
  for (const wchar_t* p : paths) list->push_back(p);
  return list;
}

}  // namespace

TEST_F(MainWndTest, ImportShowsProgressFailuresAndSwitchesToTheModule) {
  std::vector<std::pair<std::wstring, std::vector<std::wstring>>> shown;
  SStringW message;
  dialogs_.Queue(
      [&](SDlgBase& dlg) {
        auto& result = dynamic_cast<SDlgErrorResult&>(dlg);
        message = result.FindChildByName(L"text_message")->GetWindowText();
        for (const auto& row : result.GetAdapter()->GetRows()) shown.push_back({row.text.ToStd(), {}});
        dlg.EndModal(IDOK);
      },
      [](SDlgBase& dlg) { return dynamic_cast<SDlgErrorResult*>(&dlg) != nullptr; });
  const LRESULT r = wnd_->SendMessage(UM_IMPORT_FILES,
                                      reinterpret_cast<WPARAM>(NewList({L"/d/a.pdf", L"/d/note.txt", L"/d/b.PDF",
                                                                        L"/d/a.pdf"})),
                                      kModulePdfCompress);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(dialogs_.Ran(), 1);
  EXPECT_FALSE(wnd_->GetLoadingDialog());
  EXPECT_EQ(apptest::U8(message), "2 file(s) failed to import. Please check the reasons.");
  // Reasons in order, each followed by its files.
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(apptest::U8(shown[0].first), "不支持该文件格式");
  EXPECT_EQ(apptest::U8(shown[1].first), "1. /d/note.txt");
  EXPECT_EQ(apptest::U8(shown[2].first), "已存在重复文件");
  EXPECT_EQ(apptest::U8(shown[3].first), "1. /d/a.pdf");

  // The rows arrived and the window switched to the module.
  RecordingPage* page = pages_[kModulePdfCompress];
  EXPECT_EQ(page->GetFiles(), (std::vector<std::wstring>{L"/d/a.pdf", L"/d/b.PDF"}));
  EXPECT_EQ(wnd_->GetModuleManager()->GetCurrentId(), kModulePdfCompress);
  EXPECT_EQ(HomeTab(), 1);
  EXPECT_EQ(page->loadedCount, 4);
  EXPECT_EQ(page->loading, 0);
  EXPECT_EQ(page->stopRequested, 0);
  apptest::Pump();
  EXPECT_TRUE(wnd_->SaveSnapshot(apptest::SnapshotPath("main_module_rows")));
}

TEST_F(MainWndTest, ImportRequestsThatImportNothing) {
  // An empty list: the box, no dialog.
  std::vector<SStringW> lines;
  dialogs_.Queue([&](SDlgBase& dlg) {
    lines = dynamic_cast<SDlgTipChina&>(dlg).GetLines();
    dlg.EndModal(IDOK);
  });
  EXPECT_EQ(wnd_->SendMessage(UM_IMPORT_FILES, reinterpret_cast<WPARAM>(NewList({})), kModulePdfCompress), 1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(apptest::U8(lines[0]), "No recognizable file format!");
  // No module behind the id: nothing.
  EXPECT_EQ(wnd_->SendMessage(UM_IMPORT_FILES, reinterpret_cast<WPARAM>(NewList({L"/d/a.pdf"})), kModuleOther), 0);
  EXPECT_EQ(wnd_->SendMessage(UM_IMPORT_FILES, reinterpret_cast<WPARAM>(NewList({L"/d/a.pdf"})), 3), 0);
  EXPECT_EQ(dialogs_.Ran(), 1);
  EXPECT_TRUE(pages_[kModulePdfCompress]->GetFiles().empty());

  // Nothing added: failures are shown, the module is not switched.
  dialogs_.End<SDlgErrorResult>(IDOK);
  wnd_->SendMessage(UM_IMPORT_FILES, reinterpret_cast<WPARAM>(NewList({L"/d/x.txt"})), kModulePdfCompress);
  EXPECT_EQ(dialogs_.Ran(), 2);
  EXPECT_EQ(wnd_->GetModuleManager()->GetCurrentId(), kModuleHome);
  EXPECT_EQ(HomeTab(), 0);
}

namespace {

// An import target whose files are handed out one at a time by the test.
class SteppedTarget : public ILoadingFilePart {
 public:
  explicit SteppedTarget(HWND mainWnd) : mainWnd_(mainWnd) {}
  void LoadFiles(std::vector<std::wstring> paths) override {
    LoadSteps steps;
    steps.moduleId = kModulePdfCompress;
    steps.mainWnd = mainWnd_;
    steps.addRow = [this](const std::wstring& path, std::wstring& reason) {
      std::unique_lock<std::mutex> lock(mu_);
      cv_.wait(lock, [&] { return allowed_ > 0 || stopRequested; });
      if (allowed_ > 0) --allowed_;
      added.push_back(path);
      return true;
    };
    steps.hasRows = [this] { return !added.empty(); };
    RunLoadSteps(paths, steps);
  }
  void Allow(int n) {
    std::lock_guard<std::mutex> lock(mu_);
    allowed_ += n;
    cv_.notify_all();
  }
  void Wake() { cv_.notify_all(); }
  std::vector<std::wstring> added;

 private:
  HWND mainWnd_;
  std::mutex mu_;
  std::condition_variable cv_;
  int allowed_ = 0;
};

}  // namespace

TEST_F(MainWndTest, LoadingDialogShowsProgressAndStopsAfterTheCurrentFile) {
  SteppedTarget target(wnd_->m_hWnd);
  SDlgLoadingFiles dialog({L"/d/one.pdf", L"/d/two.pdf", L"/d/three.pdf", L"/d/four.pdf"}, 4, kModulePdfCompress,
                          &target);
  dialogs_.Queue([&](SDlgBase& dlg) {
    EXPECT_EQ(apptest::U8(dlg.FindChildByName(L"labelCurrentFileName")->GetWindowText()), "one");
    EXPECT_EQ(apptest::U8(dlg.FindChildByName(L"labelCurrentFileIndex")->GetWindowText()), "1/4");
    target.Allow(2);
    // Let the timer show the third file.
    for (int i = 0; i < 500 && target.loadedCount < 2; ++i) Sleep(2);
    dlg.SendMessage(WM_TIMER, kLoadingTimerId);
    EXPECT_EQ(apptest::U8(dlg.FindChildByName(L"labelCurrentFileIndex")->GetWindowText()), "3/4");
    EXPECT_EQ(apptest::U8(dlg.FindChildByName(L"labelCurrentFileName")->GetWindowText()), "three");
    EXPECT_TRUE(dlg.SaveSnapshot(apptest::SnapshotPath("loading_dialog")));
    // The close button stops the import after the file being handled.
    std::thread waker([&] {
      while (!target.stopRequested) Sleep(1);
      target.Wake();
    });
    apptest::ClickWindow(dlg, dlg.FindChildByName(L"btn_close"));
    waker.join();
  });
  EXPECT_EQ(dialog.ShowModal(wnd_->m_hWnd), IDCLOSE);
  EXPECT_EQ(target.added, (std::vector<std::wstring>{L"/d/one.pdf", L"/d/two.pdf", L"/d/three.pdf"}));
  EXPECT_EQ(target.loadedCount, 3);
  EXPECT_EQ(target.stopRequested, 0);
  EXPECT_EQ(target.loading, 0);
  EXPECT_FALSE(dialog.IsRunning());
}

TEST_F(MainWndTest, CloseAsksStopsTheBusyPageAndDeletesTheTemporaryFoldersLast) {
  const fs::path data = dataHome_ / "QXPDFCompressor";
  fs::create_directories(data / "temp" / "inner");
  fs::create_directories(data / "tempOffice");
  Click(wnd_->FindChildByID(TileId(kModulePdfCompress)));
  HWND hwnd = wnd_->m_hWnd;

  // "Cancel" keeps everything.
  std::vector<SStringW> lines;
  dialogs_.Queue([&](SDlgBase& dlg) {
    lines = dynamic_cast<SDlgTipChina&>(dlg).GetLines();
    dlg.EndModal(IDCANCEL);
  });
  apptest::ClickWindow(*wnd_, wnd_->FindChildByName(L"btn_close"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(apptest::U8(lines[0]), "Are you sure you want to close the program?");
  EXPECT_TRUE(IsWindow(hwnd));
  EXPECT_FALSE(wnd_->IsForcedClose());

  // "OK" while the page works: the page is told to stop, the window stays until it has.
  pages_[kModulePdfCompress]->idle = false;
  log_.clear();
  dialogs_.End(IDOK);
  wnd_->SendMessage(WM_CLOSE);
  EXPECT_EQ(Count(log_, "page4:stop"), 1u);
  EXPECT_TRUE(IsWindow(hwnd));
  EXPECT_TRUE(wnd_->IsForcedClose());
  EXPECT_TRUE(fs::exists(data / "temp"));

  // The page's stop finished: it closes the window again, without a second question.
  pages_[kModulePdfCompress]->stopFinished = true;
  wnd_->PostMessage(WM_CLOSE);
  apptest::Pump();
  EXPECT_EQ(dialogs_.Ran(), 2);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_FALSE(fs::exists(data / "temp"));
  EXPECT_FALSE(fs::exists(data / "tempOffice"));
  EXPECT_TRUE(fs::exists(data));
}

TEST_F(MainWndTest, CloseWithoutQuestionForAnUpdateOrWhenForced) {
  HWND hwnd = wnd_->m_hWnd;
  wnd_->GetCaption()->closingForUpdate = true;
  wnd_->SendMessage(WM_COMMAND, IDC_CLOSE_MAIN);
  EXPECT_EQ(dialogs_.Ran(), 0);
  EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(MainWndTest, CloseOrShowMessage) {
  HWND hwnd = wnd_->m_hWnd;
  Click(wnd_->FindChildByID(TileId(kModulePdfCompress)));
  wnd_->ShowWindow(SW_HIDE);
  wnd_->SendMessage(UM_CLOSE_OR_SHOW, 0, 0);
  EXPECT_FALSE(wnd_->IsWindowVisible());
  wnd_->SendMessage(UM_CLOSE_OR_SHOW, 0, 1);
  EXPECT_TRUE(wnd_->IsWindowVisible());
  // With no page current it closes without asking.
  Click(wnd_->FindChildByID(kHomeButtonId));
  wnd_->SendMessage(UM_CLOSE_OR_SHOW, 0, 1);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(dialogs_.Ran(), 0);
}

TEST_F(MainWndTest, ModuleTitlesAndASwitchToAnIdWithoutPage) {
  EXPECT_EQ(apptest::U8(GetModuleTitle(kModulePdfCompress)), "Compress PDF");
  EXPECT_EQ(apptest::U8(GetModuleTitle(kModuleHome)), "Home");
  EXPECT_EQ(apptest::U8(GetModuleTitle(kModuleOther)), "Home");
  EXPECT_EQ(apptest::U8(GetModuleTitle(3)), "Home");

  CModuleManager* manager = wnd_->GetModuleManager();
  ASSERT_TRUE(manager->SwitchModule(kModulePdfCompress));
  SWindow* part = wnd_->FindChildByName(L"part_pdf");
  auto& parts = wnd_->GetPartWindows();
  EXPECT_EQ(std::count(parts.begin(), parts.end(), part), 1);
  // An id without a page changes nothing: the current page stays on the forwarding list.
  log_.clear();
  EXPECT_FALSE(manager->SwitchModule(3));
  EXPECT_EQ(std::count(parts.begin(), parts.end(), part), 1);
  EXPECT_EQ(manager->GetCurrent(), pages_[kModulePdfCompress]);
  EXPECT_EQ(manager->GetCurrentId(), kModulePdfCompress);
  EXPECT_TRUE(log_.empty());
}

TEST_F(MainWndTest, AModuleWhosePageCannotBeMadeLeavesTheCurrentPageAsItWas) {
  // The image module's factory gives no page, as a module library that fails to open (its
  // factory shows the box on each request).
  int requests = 0;
  SetModulePageFactory(kModuleImageCompress, [&requests](SDlgMain*, SCtrlPart*) -> IModulePart* {
    ++requests;
    return nullptr;
  });
  // The PDF page with rows, current.
  wnd_->SendMessage(UM_IMPORT_FILES, reinterpret_cast<WPARAM>(NewList({L"/d/a.pdf", L"/d/b.pdf"})),
                    kModulePdfCompress);
  RecordingPage* page = pages_[kModulePdfCompress];
  const std::vector<std::wstring> rows{L"/d/a.pdf", L"/d/b.pdf"};
  ASSERT_EQ(page->GetFiles(), rows);
  ASSERT_EQ(wnd_->GetModuleManager()->GetCurrent(), page);
  apptest::Pump();
  const auto expectPdfPageAsItWas = [&](const char* after) {
    EXPECT_EQ(Count(log_, "page4:confirm"), 0u) << after;
    EXPECT_EQ(page->GetFiles(), rows) << after;
    EXPECT_EQ(wnd_->GetModuleManager()->GetCurrent(), page) << after;
    EXPECT_EQ(wnd_->GetModuleManager()->GetCurrentId(), kModulePdfCompress) << after;
    EXPECT_TRUE(Nav(kModulePdfCompress)->IsChecked()) << after;
    EXPECT_FALSE(Nav(kModuleImageCompress)->IsChecked()) << after;
    EXPECT_EQ(ModuleTabData(), kModulePdfCompress) << after;
    // Its messages (its timer, its workers' notices) still reach it.
    log_.clear();
    wnd_->PostMessage(2003);
    apptest::Pump();
    EXPECT_EQ(Count(log_, "page4:2003"), 1u) << after;
  };

  log_.clear();
  Click(Nav(kModuleImageCompress));
  EXPECT_EQ(requests, 1);
  expectPdfPageAsItWas("the navigation button");

  // A launch for the module: one request (one box), nothing imported.
  dataHome_.Write("QXPDFCompressor/temp/ImageLaunch12345", apptest::ListLine(L"/d/c.png") + "\r\n");
  ASSERT_TRUE(wnd_->GetHandOver().StoreArrivedArgs({L"compressimage", L"ImageLaunch12345"}));
  log_.clear();
  wnd_->ProcessLaunchArgs();
  EXPECT_EQ(requests, 2);
  EXPECT_TRUE(wnd_->GetHandOver().PendingLaunches().empty());
  expectPdfPageAsItWas("the launch");
}

TEST_F(MainWndTest, SettingsCommandOpensTheSettingsDialogOverTheWindow) {
  RecordParts();
  bool settings = false;
  dialogs_.Queue([&](SDlgBase& dlg) {
    settings = dynamic_cast<SDlgFileComSet*>(&dlg) != nullptr;
    dlg.EndModal(IDCLOSE);
  });
  wnd_->SendMessage(WM_COMMAND, IDC_SETTINGS);
  EXPECT_TRUE(settings);
  // Then the parts see the command too.
  EXPECT_EQ(Count(log_, "caption:cmd14"), 1u);
}
