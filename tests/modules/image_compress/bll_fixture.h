// The image module's back end as its page drives it, headless: the toolkit on its offscreen
// backend (message boxes are real dialogs), a main window that hands conversion results (1227)
// and the pool's idle notice (1956) to the back end and records what the back end posts, a
// recording page, the boxes answered as they open, real images made by the tests, and the
// output-folder checks over fake drives.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/app_messages.h"
#include "core/global_setting.h"
#include "core/text_util.h"
#include "modules/image_compress/bll_main.h"
#include "modules/image_compress/convert_task.h"
#include "online/stat_event.h"
#include "tests/modules/image_compress/img_data_home.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/output_checks.h"
#include "tests/support/proc_window.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/ui_fixture.h"
#include "tools/QvmImageConvert2022/QvmImageConvert2022.h"
#include "ui/dlg_error_result.h"
#include "ui/dlg_tip_china.h"
#include "ui/dlg_tip_h.h"
#include "ui/dlg_toast.h"

namespace imgtest {

namespace fs = std::filesystem;

inline std::wstring W(const fs::path& p) { return qxtest::WidePath(p); }
inline fs::path P(const std::wstring& w) { return qxtest::PathFromWide(w); }
inline std::string U8(const std::wstring& w) { return WideToUtf8(w); }

// The page as the back end sees it, every call kept.
class RecordingPage : public IImgPageView {
 public:
  HWND GetMainWnd() override { return mainWnd; }
  void EnableControls(int value) override { enabled.push_back(value); }
  void SetStatusText(const std::wstring& text) override { statusText = text; }
  void RefreshList(int row) override {
    ++refreshes;
    lastRow = row;
  }
  void SetOutputDir(int index) override {
    outputDir.push_back(index);
    choice = index;
  }
  int GetOutputDirChoice() override { return choice; }
  void SetStopFinished() override { stopFinished = true; }

  HWND mainWnd = nullptr;
  std::vector<int> enabled;
  std::vector<int> outputDir;
  std::wstring statusText = L"批量压缩";
  int refreshes = 0;
  int lastRow = IImgPageView::kKeepSelection;
  int choice = 1;
  bool stopFinished = false;
};

// The main window: 1227 and 1956 go to the back end as the page forwards them; what the back
// end posts is recorded ("1035", "1036", "1232 <wParam>", "1334", "close").
class MainWindow : public qxtest::ProcWindow {
 public:
  MainWindow() : ProcWindow(L"ImgBackEndMain") {}
  LRESULT WindowProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) override {
    switch (msg) {
      case WM_IMG_TASK_RESULT: {
        std::unique_ptr<CImgTaskResult> result(reinterpret_cast<CImgTaskResult*>(wp));
        ++results;
        CiBllMain::GetInstance()->OnTaskResult(result.get(), this);
        return 0;
      }
      case WM_TASKPOOL_NO_RUNNING:
        ++idles;
        CiBllMain::GetInstance()->OnConvertFinished();
        return 0;
      case UM_SHOW_BUSY:
        posted.push_back("1035");
        return 0;
      case UM_HIDE_BUSY:
        posted.push_back("1036");
        return 0;
      case UM_OUTPUT_CHANGED:
        posted.push_back("1232 " + std::to_string(wp));
        return 0;
      case UM_IMPORT_FILES: {
        std::unique_ptr<std::vector<std::wstring>> files(reinterpret_cast<std::vector<std::wstring>*>(wp));
        posted.push_back("1334");
        imports.push_back(*files);
        importModule = static_cast<int>(lp);
        return 0;
      }
      case WM_CLOSE:
        posted.push_back("close");
        return 0;
    }
    return DefWindowProcW(h, msg, wp, lp);
  }
  int Count(const std::string& what) const { return static_cast<int>(std::count(posted.begin(), posted.end(), what)); }

  std::vector<std::string> posted;
  std::vector<std::vector<std::wstring>> imports;
  int importModule = 0;
  int results = 0;
  int idles = 0;
};

// Answers the boxes as they open, in order: each is described and ended with the next answer
// of the queue (closed, 8, when the queue is empty), so an unexpected box never stalls a test.
// Descriptions: "tip: <line>|<line>", "success", "errors 1: <message>" (kind 1, its button
// "确定") or "errors 2: <message>" (kind 2), each reason of a failed-files dialog after it.
class BoxAnswerer : public qxtest::ProcWindow {
 public:
  BoxAnswerer() : ProcWindow(L"ImgBoxAnswerer") { SetTimer(hwnd, 1, 10, nullptr); }
  ~BoxAnswerer() override { KillTimer(hwnd, 1); }
  void Answer(INT_PTR code) { answers.push_back(code); }
  LRESULT WindowProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg != WM_TIMER) return DefWindowProcW(h, msg, wp, lp);
    const auto& open = CModalDlgStack::Instance()->GetOpenDialogs();
    auto* dlg = open.empty() ? nullptr : dynamic_cast<SOUI::SDlgBase*>(open.back());
    // Told apart by their windows: a box may be built where the one before it was.
    if (!dlg || dlg->m_hWnd == answering_) return 0;
    answering_ = dlg->m_hWnd;
    seen.push_back(Describe(*dlg));
    if (onBox) onBox();
    INT_PTR code = 8;
    if (!answers.empty()) {
      code = answers.front();
      answers.pop_front();
    }
    dlg->EndModal(code);
    return 0;
  }
  static std::string Describe(SOUI::SDlgBase& dlg) {
    if (auto* tip = dynamic_cast<SOUI::SDlgTipChina*>(&dlg)) {
      std::string text = "tip: ";
      for (size_t i = 0; i < tip->GetLines().size(); ++i) text += (i ? "|" : "") + U8(tip->GetLines()[i].ToStd());
      return text;
    }
    if (dynamic_cast<SOUI::SDlgTipH*>(&dlg)) return "success";
    if (auto* errors = dynamic_cast<SOUI::SDlgErrorResult*>(&dlg)) {
      SOUI::SWindow* ok = dlg.FindChildByName(L"btn_ok");
      SOUI::SWindow* message = dlg.FindChildByName(L"text_message");
      const bool kind1 = ok && ok->GetWindowText().ToStd() == L"确定";
      std::string text = std::string(kind1 ? "errors 1: " : "errors 2: ") + (message ? U8(message->GetWindowText().ToStd()) : "");
      for (const auto& row : errors->GetAdapter()->GetRows())
        if (row.title) text += " [" + U8(row.text.ToStd()) + "]";
      return text;
    }
    return "other dialog";
  }

  std::deque<INT_PTR> answers;
  std::vector<std::string> seen;
  std::function<void()> onBox;  // called as each box is seen, before it is answered

 private:
  HWND answering_ = nullptr;
};

class ImgBackEndTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    std::error_code ec;
    fs::remove_all(P(CiImgTaskMgr::ModuleFolder()), ec);  // fresh settings for every test
    GlobalSetting::Instance().doneCreatDir = false;
    InitImageLibraryOnce();
    SOUI::SDlgToastOwn* toast = SOUI::SDlgToastOwn::Instance();
    toast->Create(nullptr, WS_POPUP, 0, 0, 0, 0, 0);
    toast->SendMessage(WM_INITDIALOG);
    toast->ShowWindow(SW_HIDE);
    bll_ = CiBllMain::GetInstance();
    page_.mainWnd = main_.hwnd;
    bll_->SetPage(&page_);
    drives_.drives = {};
    drives_.space = {{L"/", 1ull << 40}};
    bll_->SetOutputChecks(&prompts_, &drives_);
    // Outputs never go near the desktop folder of the machine.
    bll_->Settings().working.dir = W(dir_.path()) + L"/";
    ClearRecordedStatEvents();
  }
  void TearDown() override {
    bll_->TaskMgr().StopAll(true);
    qxtest::Pump();
    CiBllMain::Release();
    if (SOUI::SDlgToastOwn::Instance()->m_hWnd) SOUI::SDlgToastOwn::Instance()->DestroyWindow();
    SOUI::SDlgToastOwn::Release();
    UiTest::TearDown();
  }

  static void InitImageLibraryOnce() {
    static const bool done = [] {
      const std::wstring cache = CiImgTaskMgr::CacheFolder();
      fs::create_directories(P(cache));
      return OnInitMagick("/proc/self/exe", WideToUtf8(cache).c_str(), 0) == 1;
    }();
    ASSERT_TRUE(done);
  }

  // Files added as the page's import adds them: analysed, then listed.
  void Add(const std::vector<fs::path>& files) {
    for (const fs::path& f : files) {
      CiImgItem item;
      ASSERT_EQ(bll_->TaskMgr().AnalyzeFile(W(f), main_.hwnd, item), 0) << f;
      bll_->Items().AddOrUpdate(item);
    }
  }
  // Handles messages (and what workers send) until the predicate holds.
  bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 60000) {
    return qxtest::DispatchUntil(done, timeoutMs);
  }
  bool Converting() const { return bll_->HasFlags(CiBllMain::kFlagConverting); }
  // Starts a batch and handles messages until its end (the flags cleared, the pool idle).
  void RunBatch() {
    ASSERT_EQ(bll_->StartBatch(), 1);
    ASSERT_TRUE(PumpUntil([&] { return !Converting() && bll_->TaskMgr().IsIdle(); }));
    qxtest::Pump();
  }
  CiImgItem ItemAt(std::uint64_t i) { return bll_->Items().GetAt(i); }
  std::string ToastText() {
    const auto& lines = SOUI::SDlgToastOwn::Instance()->GetLineWindows();
    return lines.empty() ? std::string() : U8(lines[0]->GetWindowText().ToStd());
  }

  qxtest::TempDir dir_{"imgbll"};
  MainWindow main_;
  RecordingPage page_;
  BoxAnswerer boxes_;
  qxtest::ScriptedPrompts prompts_;
  qxtest::FakeDrives drives_;
  CiBllMain* bll_ = nullptr;
};

}  // namespace imgtest
