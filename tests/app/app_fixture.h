// A toolkit application set up as the program's start-up does it (UI layer, the program's
// resources with its UI definition, the English tables, the global loaders), on the offscreen
// backend, plus helpers that drive hosts with synthetic messages.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "app/dlg_main.h"
#include "app/module_pages.h"
#include "app/res_loaders.h"
#include "core/ui_hooks.h"
#include "platform/soui/sapp.h"
#include "platform/soui/shostwnd.h"
#include "platform/soui/sxml.h"
#include "platform/win32/message.h"
#include "platform/win32/tick.h"
#include "platform/win32/window.h"
#include "tests/support/host_input.h"
#include "tests/support/message_pump.h"
#include "tests/support/proc_window.h"
#include "ui/dlg_base.h"
#include "ui/modal_dlg_stack.h"
#include "ui/ui_setup.h"

namespace apptest {

using qxtest::At;
using qxtest::CenterOf;
using qxtest::Pump;
using qxtest::U8;

// A click on a window of a host, laid out first; post delivers it to whatever loop runs next.
inline void ClickWindow(SOUI::SHostWnd& host, SOUI::SWindow* w, bool post = false) {
  host.Render();
  ASSERT_TRUE(w);
  qxtest::ClickCenter(host, w, post);
}

// Runs scripts inside the modal loops that come: each queued script runs, in order, on the
// newest dialog of the modal-dialog stack once one is open that the script's test accepts
// (checked from within the running loops, for about a minute at most: on a loaded machine a
// batch may take a while to reach its summary).
class DialogScripts : public qxtest::ProcWindow {
 public:
  using Script = std::function<void(SOUI::SDlgBase&)>;
  using Test = std::function<bool(SOUI::SDlgBase&)>;
  DialogScripts() : ProcWindow(L"AppTestDialogScripts") {}
  void Queue(Script script, Test test = nullptr) {
    scripts_.push_back({std::move(script), std::move(test)});
    PostMessageW(hwnd, WM_APP + 1, scripts_.size() - 1, 0);
  }
  // Ends the next dialog of type T (any dialog when T is SDlgBase) with a code.
  template <class T = SOUI::SDlgBase>
  void End(INT_PTR code) {
    Queue([code](SOUI::SDlgBase& dlg) { dlg.EndModal(code); }, [](SOUI::SDlgBase& dlg) {
      if constexpr (std::is_same_v<T, SOUI::SDlgBase>) return true;
      else return dynamic_cast<T*>(&dlg) != nullptr;
    });
  }
  int Ran() const { return ran_; }
  LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg != WM_APP + 1) return DefWindowProcW(hwnd, msg, wp, lp);
    const auto& open = CModalDlgStack::Instance()->GetOpenDialogs();
    auto* dlg = open.empty() ? nullptr : dynamic_cast<SOUI::SDlgBase*>(open.back());
    Entry& entry = scripts_[wp];
    if (!dlg || (entry.test && !entry.test(*dlg))) {
      if (lp < 60000) {
        Sleep(1);
        PostMessageW(hwnd, WM_APP + 1, wp, lp + 1);
      } else {
        ADD_FAILURE() << "the expected dialog did not run";
      }
      return 0;
    }
    ++ran_;
    entry.script(*dlg);
    return 0;
  }

 private:
  struct Entry {
    Script script;
    Test test;
  };
  std::vector<Entry> scripts_;
  int ran_ = 0;
};

// Deletes a main window (null: nothing) with what the program keeps until it ends: the module
// manager with its pages, and the busy overlay. A test process makes many main windows.
inline void DeleteMainWindow(SDlgMain* wnd) {
  if (!wnd) return;
  CModuleManager* manager = wnd->GetModuleManager();
  SOUI::SDlgMoDal* overlay = wnd->GetOverlay();
  delete wnd;
  if (manager) {
    for (auto& [id, page] : manager->pages) delete page;
    delete manager;
  }
  delete overlay;
}

// The offscreen main window of the program's resources with a module's page (made by the
// factory) shown and laid out, handed to read (where the real program's controls sit, at
// 100 %), then deleted again with the factory.
inline void ReadWithPageShown(int moduleId, ModulePageFactory factory, const std::function<void(SDlgMain&)>& read) {
  SetModulePageFactory(moduleId, std::move(factory));
  SDlgMain* wnd = SDlgMain::Instance();
  wnd->SwitchModule(moduleId, 0);
  Pump();
  wnd->Render();
  read(*wnd);
  DeleteMainWindow(wnd);
  SetModulePageFactory(moduleId, nullptr);
}

// ReadWithPageShown for a page class made as the shell makes it: the main window, the page's
// window (named pageName) and the page object are handed to read.
template <class Part>
void ReadPage(int moduleId, const wchar_t* pageName,
              const std::function<void(SDlgMain&, SOUI::SWindow& page, Part& part)>& read) {
  ReadWithPageShown(
      moduleId, [](SDlgMain* host, SOUI::SCtrlPart* part) -> IModulePart* { return new Part(host, part); },
      [&](SDlgMain& wnd) {
        SOUI::SWindow* page = wnd.FindChildByName(pageName);
        auto* part = dynamic_cast<Part*>(wnd.GetModuleManager()->GetPage(moduleId));
        ASSERT_TRUE(page && part) << "no page " << moduleId;
        read(wnd, *page, *part);
      });
}

inline std::string SnapshotPath(const std::string& name) {
  std::filesystem::create_directories(APP_SNAPSHOT_DIR);
  return std::string(APP_SNAPSHOT_DIR) + "/" + name + ".png";
}

}  // namespace apptest

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = std::make_unique<SOUI::SApplication>(nullptr, L"AppTestHost");
    InitUiLayer(*app_);
    program_.Attach(new SOUI::SResProviderPE());
    ASSERT_TRUE(program_->Init(nullptr));
    app_->AddResProvider(program_, L"uidef:xml_init");
    LoadLanguage(L"en", L"lang", L"en", L"LANGGLOBAL");
    loaders_ = std::make_unique<CGlobalResLoaders>();
    InitGlobalResLoaders(*loaders_, nullptr, L"default");
  }
  void TearDown() override {
    apptest::Pump();
    loaders_.reset();
    SetTranslateHook(nullptr);
    SetTipBoxHook(nullptr);
    app_.reset();
  }

  std::unique_ptr<SOUI::SApplication> app_;
  SOUI::SAutoRefPtr<SOUI::SResProviderPE> program_;
  std::unique_ptr<CGlobalResLoaders> loaders_;
};
