// The image compression page inside the real main window (offscreen), as the program builds
// it: a data folder of its own (settings written by the test before the page exists), the toast
// window, the page made by the module manager and shown, outputs kept away from the desktop,
// the output-folder checks over fake drives; imports as a drop makes them, waits that serve
// modal loops, clicks, typing, choices in combo boxes and snapshots.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/app_messages.h"
#include "app/dlg_main.h"
#include "app/module_ids.h"
#include "app/module_pages.h"
#include "core/global_setting.h"
#include "modules/image_compress/bll_main.h"
#include "modules/image_compress/img_part_controller.h"
#include "online/stat_event.h"
#include "platform/win32/profile.h"
#include "tests/app/app_fixture.h"
#include "tests/modules/image_compress/img_data_home.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/output_checks.h"
#include "tests/support/temp_dir.h"
#include "platform/soui/controls/srich_edit.h"
#include "ui/controls/combobox_ex.h"
#include "ui/dlg_error_result.h"
#include "ui/dlg_toast.h"
#include "ui/mc_listview_ex.h"

namespace imgtest {

namespace fs = std::filesystem;

inline std::wstring W(const fs::path& p) { return qxtest::WidePath(p); }

class ImgPageTest : public AppTest {
 protected:
  // Settings written into "config_img.ini" before the page (and its back end) exists.
  virtual std::map<std::wstring, std::wstring> StoredSettings() { return {}; }

  void SetUp() override {
    const fs::path folder = qxtest::PathFromWide(CiImgTaskMgr::ModuleFolder());
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const auto& [key, value] : StoredSettings())
      WritePrivateProfileStringW(L"IMGPARAM", key.c_str(), value.c_str(), (CiBllMain::GetConfigPath()).c_str());
    GlobalSetting::Instance().doneCreatDir = false;
    AppTest::SetUp();
    SOUI::SDlgToastOwn* toast = SOUI::SDlgToastOwn::Instance();
    toast->Create(nullptr, WS_POPUP, 0, 0, 0, 0, 0);
    toast->SendMessage(WM_INITDIALOG);
    toast->ShowWindow(SW_HIDE);
    SetModulePageFactory(kModuleImageCompress, [this](SDlgMain* host, SOUI::SCtrlPart* part) -> IModulePart* {
      page_ = new SPartMoudleImageController(host, part);
      return page_;
    });
    wnd_ = SDlgMain::Instance();
    ASSERT_TRUE(wnd_);
    apptest::Pump();
    ASSERT_TRUE(page_);
    bll_ = CiBllMain::GetInstance();
    drives_.space = {{L"/", 1ull << 40}};
    bll_->SetOutputChecks(&prompts_, &drives_);
    if (!StoredSettings().count(L"dir")) bll_->Settings().working.dir = W(dir_.path()) + L"/";
    if (ShowPage()) {
      wnd_->SwitchModule(kModuleImageCompress, 0);
      apptest::Pump();
    }
    ClearRecordedStatEvents();
  }
  void TearDown() override {
    if (bll_) bll_->TaskMgr().StopAll(true);
    apptest::Pump();
    apptest::DeleteMainWindow(wnd_);
    SetModulePageFactory(kModuleImageCompress, nullptr);
    CiBllMain::Release();
    if (SOUI::SDlgToastOwn::Instance()->m_hWnd) SOUI::SDlgToastOwn::Instance()->DestroyWindow();
    SOUI::SDlgToastOwn::Release();
    AppTest::TearDown();
  }
  // Whether SetUp shows the page (a test of a page never shown says no).
  virtual bool ShowPage() { return true; }

  // Imports files as a drop would (1334 with the module id). With failures, the failed-files
  // dialog that follows is described into it ("reason <text>", then its files) and closed.
  void Import(std::vector<std::wstring> paths, std::vector<std::string>* failures = nullptr) {
    if (failures)
      dialogs_.Queue(
        [failures](SOUI::SDlgBase& dlg) {
          for (const auto& row : dynamic_cast<SOUI::SDlgErrorResult&>(dlg).GetAdapter()->GetRows())
            failures->push_back((row.title ? "reason " : "") + apptest::U8(row.text));
          dlg.EndModal(IDOK);
        },
        [](SOUI::SDlgBase& dlg) { return dynamic_cast<SOUI::SDlgErrorResult*>(&dlg) != nullptr; });
    wnd_->SendMessage(UM_IMPORT_FILES, reinterpret_cast<WPARAM>(new std::vector<std::wstring>(std::move(paths))),
                      kModuleImageCompress);
    apptest::Pump();
    wnd_->Render();
  }
  // Handles messages until pred holds (modal loops started meanwhile run inside).
  bool PumpUntil(const std::function<bool()>& pred, int timeoutMs = 60000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
      if (std::chrono::steady_clock::now() > end) return false;
      apptest::Pump();
      WaitServingSentMessages(pred, 5);
    }
    apptest::Pump();
    return true;
  }
  SOUI::SWindow* Find(const wchar_t* name) { return wnd_->FindChildByName(L"part_image")->FindChildByName(name); }
  template <class T>
  T* Find(const wchar_t* name) {
    return dynamic_cast<T*>(Find(name));
  }
  void Click(const wchar_t* name) { apptest::ClickWindow(*wnd_, Find(name)); }
  std::string Text(const wchar_t* name) { return apptest::U8(Find(name)->GetWindowText()); }
  SOUI::SComboBoxEx* Box(const wchar_t* name) { return Find<SOUI::SComboBoxEx>(name); }
  // A choice in a combo box as the user makes it: the selection, then the choice event.
  void Choose(const wchar_t* name, int index) {
    SOUI::SComboBoxEx* box = Box(name);
    const int old = box->GetCurrentIndex();
    box->SelectIndex(index);
    SOUI::EventCBSelChanging evt(box);
    evt.nOldSel = old;
    evt.nNewSel = index;
    box->FireEvent(evt);
    apptest::Pump();
  }
  // Typing into an edit: a click puts the focus (and the caret) there; keys are what the host
  // backend delivers (WM_KEYDOWN for navigation, WM_CHAR for characters and Backspace).
  void Type(const wchar_t* edit, const std::wstring& keys) {
    Click(edit);
    for (wchar_t c : keys) wnd_->SendMessage(WM_CHAR, c, 0);
    apptest::Pump();
  }
  void Key(UINT vk) { wnd_->SendMessage(WM_KEYDOWN, vk, 0); }
  // Selects everything in an edit and types over it.
  void Retype(const wchar_t* edit, const std::wstring& keys) {
    Click(edit);
    if (auto* e = Find<SOUI::SRichEdit>(edit)) e->SelectAll();
    for (wchar_t c : keys) wnd_->SendMessage(WM_CHAR, c, 0);
    apptest::Pump();
  }
  void Snapshot(const std::string& name) {
    wnd_->Render();
    EXPECT_TRUE(wnd_->SaveSnapshot(apptest::SnapshotPath(name)));
  }
  CiImgItem ItemAt(std::uint64_t i) { return bll_->Items().GetAt(i); }
  // Files added as the import adds them: analysed, then listed (no dialog).
  void Add(const std::vector<fs::path>& files) {
    for (const fs::path& f : files) {
      CiImgItem item;
      ASSERT_EQ(bll_->TaskMgr().AnalyzeFile(W(f), wnd_->m_hWnd, item), 0) << f;
      bll_->Items().AddOrUpdate(item);
    }
    page_->RefreshListState();
    wnd_->Render();
  }
  bool Converting() { return bll_->HasFlags(CiBllMain::kFlagConverting); }

  qxtest::TempDir dir_{"imgpage"};
  SDlgMain* wnd_ = nullptr;
  SPartMoudleImageController* page_ = nullptr;
  CiBllMain* bll_ = nullptr;
  qxtest::ScriptedPrompts prompts_;
  qxtest::FakeDrives drives_;
  apptest::DialogScripts dialogs_;
};

}  // namespace imgtest
