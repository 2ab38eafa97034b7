// The image compression page inside the real main window (offscreen), on the shared module page
// fixture: its settings written into "config_img.ini" before the page exists, outputs kept away
// from the desktop, the output-folder checks over fake drives; imports that describe the
// failed-files dialog, typing into the option edits, and items added without an import.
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
#include "tests/app/module_page_fixture.h"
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

class ImgPageTest : public apptest::ModulePageTest<SPartMoudleImageController> {
 protected:
  ImgPageTest() : ModulePageTest(kModuleImageCompress, L"part_image", L"module-image") {}

  // Settings written into "config_img.ini" before the page (and its back end) exists.
  virtual std::map<std::wstring, std::wstring> StoredSettings() { return {}; }
  void StoreSettings(const fs::path&) override {
    for (const auto& [key, value] : StoredSettings())
      WritePrivateProfileStringW(L"IMGPARAM", key.c_str(), value.c_str(), CiBllMain::GetConfigPath().c_str());
  }
  // Outputs kept away from the desktop, the output-folder checks over fake drives.
  void OnPageMade() override {
    bll_ = CiBllMain::GetInstance();
    drives_.space = {{L"/", 1ull << 40}};
    bll_->SetOutputChecks(&prompts_, &drives_);
    if (!StoredSettings().count(L"dir")) bll_->Settings().working.dir = W(dir_.path()) + L"/";
  }
  void TearDown() override {
    if (bll_) bll_->TaskMgr().StopAll(true);
    apptest::Pump();
    apptest::DeleteMainWindow(wnd_);
    wnd_ = nullptr;
    CiBllMain::Release();
    ModulePageTest::TearDown();
  }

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
    ModulePageTest::Import(std::move(paths));
  }
  using ModulePageTest::Find;
  template <class T>
  T* Find(const wchar_t* name) {
    return dynamic_cast<T*>(Find(name));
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
  CiBllMain* bll_ = nullptr;
  qxtest::ScriptedPrompts prompts_;
  qxtest::FakeDrives drives_;
};

}  // namespace imgtest
