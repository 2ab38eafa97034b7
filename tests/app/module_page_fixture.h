// A module page inside the real main window (offscreen), as the program builds it: the page's
// settings folder emptied (and filled by the test before the page exists), the toast window,
// the page made by the module manager and shown, in English or in the layouts' Chinese;
// imports as a drop makes them, waits that serve modal loops, clicks, texts, choices in combo
// boxes, how much of a long file name a row shows, and snapshots of the window.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/app_messages.h"
#include "app/dlg_main.h"
#include "app/module_pages.h"
#include "core/global_setting.h"
#include "core/path_util.h"
#include "online/stat_event.h"
#include "platform/soui/controls/sitem_panel.h"
#include "platform/soui/controls/sprogress.h"
#include "platform/soui/sskin.h"
#include "tests/app/app_fixture.h"
#include "ui/controls/combobox_ex.h"
#include "ui/dlg_error_result.h"
#include "ui/dlg_toast.h"
#include "ui/mc_listview_ex.h"

namespace apptest {

// What the status cells every module list shares show for one row: the status text and its
// colour, the status icon (null: hidden), the progress bar, the failure tip and the start
// button's skin.
struct RowStatusLook {
  std::string text;
  COLORREF colour;
  const wchar_t* icon;
  bool progressShown;
  int progress;
  std::string tip;
  const wchar_t* startSkin;
};

inline void ExpectRowStatusCells(SOUI::SItemPanel* panel, const RowStatusLook& look) {
  SOUI::SWindow* text = panel->FindChildByName(L"itemTextStatus");
  EXPECT_EQ(U8(text->GetWindowText()), look.text);
  EXPECT_EQ(text->GetTextColor(), look.colour);
  SOUI::SWindow* icon = panel->FindChildByName(L"iconStatus");
  EXPECT_EQ(icon->IsVisible(FALSE) != FALSE, look.icon != nullptr);
  if (look.icon) {
    EXPECT_EQ(U8(icon->GetSkin()->GetName()), U8(look.icon));
  }
  EXPECT_EQ(panel->FindChildByName(L"winProgress")->IsVisible(FALSE) != FALSE, look.progressShown);
  EXPECT_EQ(dynamic_cast<SOUI::SProgress*>(panel->FindChildByName(L"proProgress"))->GetValue(), look.progress);
  EXPECT_EQ(U8(panel->FindChildByName(L"winStatus")->GetToolTipText()), look.tip);
  EXPECT_EQ(U8(panel->FindChildByName(L"btnLvStart")->GetSkin()->GetName()), U8(look.startSkin));
}

template <class Page>
class ModulePageTest : public AppTest {
 protected:
  // moduleId: the page's module; partName: its part window; settingsFolder: its folder in the
  // data folder ("module-pdf"); listName: its file list.
  ModulePageTest(int moduleId, const wchar_t* partName, const wchar_t* settingsFolder,
                 const wchar_t* listName = L"divListView")
      : moduleId_(moduleId), partName_(partName), settingsFolder_(settingsFolder), listName_(listName) {}

  // Settings written before the page exists (the page reads them when it is built).
  virtual void StoreSettings(const std::filesystem::path& configFile) {}
  // Once the page is made, before it is shown.
  virtual void OnPageMade() {}
  // Whether SetUp shows the page (a test of a page never shown says no).
  virtual bool ShowPage() { return true; }
  // Whether the window speaks English (the program's tables) or the layouts' own Chinese.
  virtual bool English() { return true; }

  void SetUp() override {
    const std::filesystem::path folder = std::filesystem::path(GetDataFolder().ToStd()) / settingsFolder_;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    StoreSettings(folder / "config.ini");
    GlobalSetting::Instance().doneCreatDir = false;
    AppTest::SetUp();
    if (!English()) {
      app_->GetTranslator().UninstallAll();
      app_->ApplyFontRules();
    }
    // The toast window, as the program's start-up makes it.
    SOUI::SDlgToastOwn* toast = SOUI::SDlgToastOwn::Instance();
    toast->Create(nullptr, WS_POPUP, 0, 0, 0, 0, 0);
    toast->SendMessage(WM_INITDIALOG);
    toast->ShowWindow(SW_HIDE);
    SetModulePageFactory(moduleId_, [this](SDlgMain* host, SOUI::SCtrlPart* part) -> IModulePart* {
      page_ = new Page(host, part);
      return page_;
    });
    wnd_ = SDlgMain::Instance();
    ASSERT_TRUE(wnd_);
    Pump();
    // A page is made on its module's first request.
    wnd_->GetModuleManager()->GetPage(moduleId_);
    ASSERT_TRUE(page_);
    OnPageMade();
    if (ShowPage()) {
      wnd_->SwitchModule(moduleId_, 0);
      Pump();
    }
    ClearRecordedStatEvents();
  }
  void TearDown() override {
    DeleteMainWindow(wnd_);
    SetModulePageFactory(moduleId_, nullptr);
    if (SOUI::SDlgToastOwn::Instance()->m_hWnd) SOUI::SDlgToastOwn::Instance()->DestroyWindow();
    SOUI::SDlgToastOwn::Release();
    AppTest::TearDown();
  }

  // Imports files as a drop would (1334 with the module id).
  void Import(std::vector<std::wstring> paths) {
    wnd_->SendMessage(UM_IMPORT_FILES, reinterpret_cast<WPARAM>(new std::vector<std::wstring>(std::move(paths))),
                      moduleId_);
    Pump();
    wnd_->Render();
  }
  // Handles messages until pred holds (modal loops started meanwhile run inside).
  bool PumpUntil(const std::function<bool()>& pred, int timeoutMs = 60000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
      if (std::chrono::steady_clock::now() > end) return false;
      Pump();
      WaitServingSentMessages(pred, 5);
    }
    Pump();
    return true;
  }
  SOUI::SWindow* Find(const wchar_t* name) { return wnd_->FindChildByName(partName_)->FindChildByName(name); }
  // The page's rows in list order, and the panel of one as the list shows it now.
  auto Rows() { return page_->Adapter()->GetRows(); }
  SOUI::SItemPanel* Panel(int row) {
    page_->Adapter()->Refresh();
    wnd_->Render();
    return dynamic_cast<SOUI::SMCListViewEx*>(Find(listName_))->GetItemPanel(row);
  }
  std::string Cell(int row, const wchar_t* name) { return U8(Panel(row)->FindChildByName(name)->GetWindowText()); }
  // Expects a row's name cell to show most of a long name (about 30 characters): at least 20
  // of its characters around the "..." that shortens it, drawn within the cell. The window is
  // saved as the snapshot "<page>_long_name_en" (or "_zh").
  void ExpectMostOfTheNameShown(SOUI::SItemPanel* panel, const std::string& page,
                                const wchar_t* cell = L"itemFileName") {
    ASSERT_TRUE(panel);
    SOUI::SWindow* text = panel->FindChildByName(cell);
    ASSERT_TRUE(text);
    const SOUI::SStringW shown = text->GetWindowText();
    const int characters = shown.GetLength() - (shown.Find(L"...") >= 0 ? 3 : 0);
    const RECT rc = text->GetClientRect();
    EXPECT_GE(characters, 20) << U8(shown) << " in " << rc.right - rc.left << " px";
    EXPECT_LE(text->MeasureText(shown).cx, rc.right - rc.left) << U8(shown);
    Snapshot(page + "_long_name_" + (English() ? "en" : "zh"));
  }
  // Answers the next failed-files dialog with `answer`, its file names collected by reason (the
  // dialog lists a title row per reason, then that reason's files) and its message kept.
  void OnFailedFiles(std::map<std::string, std::vector<std::string>>& byReason, int answer = IDOK,
                     std::string* message = nullptr) {
    dialogs_.Queue([&byReason, answer, message](SOUI::SDlgBase& dlg) {
      if (message) *message = U8(dlg.FindChildByName(L"text_message")->GetWindowText());
      std::string reason;
      for (const auto& row : dynamic_cast<SOUI::SDlgErrorResult&>(dlg).GetAdapter()->GetRows()) {
        if (row.title) reason = U8(row.text);
        else byReason[reason].push_back(std::filesystem::path(U8(row.text)).filename().string());
      }
      dlg.EndModal(answer);
    }, [](SOUI::SDlgBase& dlg) { return dynamic_cast<SOUI::SDlgErrorResult*>(&dlg) != nullptr; });
  }
  void Click(const wchar_t* name) { ClickWindow(*wnd_, Find(name)); }
  std::string Text(const wchar_t* name) { return U8(Find(name)->GetWindowText()); }
  SOUI::SComboBoxEx* Box(const wchar_t* name) { return dynamic_cast<SOUI::SComboBoxEx*>(Find(name)); }
  // A choice in a combo box as the user makes it: the selection, then the choice event.
  void Choose(const wchar_t* name, int index) {
    SOUI::SComboBoxEx* box = Box(name);
    const int old = box->GetCurrentIndex();
    box->SelectIndex(index);
    SOUI::EventCBSelChanging evt(box);
    evt.nOldSel = old;
    evt.nNewSel = index;
    box->FireEvent(evt);
    Pump();
  }
  void Snapshot(const std::string& name) {
    wnd_->Render();
    EXPECT_TRUE(wnd_->SaveSnapshot(SnapshotPath(name)));
  }

  const int moduleId_;
  const wchar_t* const partName_;
  const wchar_t* const settingsFolder_;
  const wchar_t* const listName_;
  SDlgMain* wnd_ = nullptr;
  Page* page_ = nullptr;
  DialogScripts dialogs_;
};

// A page fixture in the language its parameter names: English (true) or the layouts' Chinese.
template <class PageFixture>
class InLanguage : public PageFixture, public testing::WithParamInterface<bool> {
 protected:
  bool English() override { return this->GetParam(); }
};
inline std::string LanguageName(const testing::TestParamInfo<bool>& info) {
  return info.param ? "English" : "Chinese";
}

}  // namespace apptest
