// A toolkit application as the program sets it up: the UI layer's controls, the program's
// resources with its UI definition, the global skins, styles, colours and theme styles, and
// (on request) the English tables; plus a small test pack (tests/ui/res). Input helpers drive
// hosts with synthetic messages, and RunModal runs a script inside a dialog's modal loop.
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/ui_hooks.h"
#include "platform/soui/sapp.h"
#include "platform/soui/sresprovider.h"
#include "platform/soui/sxml.h"
#include "platform/win32/message.h"
#include "platform/win32/window.h"
#include "tests/support/host_input.h"
#include "tests/support/message_pump.h"
#include "tests/support/proc_window.h"
#include "ui/dlg_base.h"
#include "ui/modal_dlg_stack.h"
#include "ui/theme_style.h"
#include "ui/ui_setup.h"

extern "C" {
extern const unsigned char ui_test_uires_begin[];
extern const unsigned char ui_test_uires_end[];
}

namespace uitest {

using qxtest::At;
using qxtest::CenterOf;
using qxtest::Pump;

// Sends (or, with post, posts for whatever loop runs next) a click on the named control of a
// host, laid out first.
inline void Click(SOUI::SHostWnd& host, const wchar_t* name, bool post = false) {
  host.Render();
  SOUI::SWindow* w = host.FindChildByName(name);
  ASSERT_TRUE(w) << SOUI::WToXml(name);
  qxtest::ClickCenter(host, w, post);
}
inline void PostClick(SOUI::SHostWnd& host, const wchar_t* name) { Click(host, name, true); }

// A plain window of the message core (no toolkit), for owners and stack entries.
inline HWND MakePlainWindow(bool visible = true, RECT rc = RECT{100, 100, 500, 400}) {
  WindowCreateInfo info;
  info.className = L"UiTestPlain";
  info.style = WS_POPUP | (visible ? WS_VISIBLE : 0);
  info.rect = rc;
  return CreateWindowW(info);
}

// Runs script(dialog) inside the dialog's modal loop, once the loop runs: a posted message to a
// helper window is handled there and finds the newest dialog of the modal-dialog stack.
class ModalDriver : public qxtest::ProcWindow {
 public:
  using Script = std::function<void(SOUI::SDlgBase&)>;
  ModalDriver() : ProcWindow(L"UiTestDriver") {}
  // Queues a script for the next modal loop.
  void Queue(Script script) {
    scripts_.push_back(std::move(script));
    PostMessageW(hwnd, WM_APP + 1, scripts_.size() - 1, 0);
  }
  LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg == WM_APP + 1) {
      const auto& open = CModalDlgStack::Instance()->GetOpenDialogs();
      auto* dlg = open.empty() ? nullptr : dynamic_cast<SOUI::SDlgBase*>(open.back());
      if (dlg) scripts_[wp](*dlg);
      else ADD_FAILURE() << "no dialog is running";
      return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
  }

 private:
  std::deque<Script> scripts_;  // a script may queue another while it runs: references stay valid
};

}  // namespace uitest

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = std::make_unique<SOUI::SApplication>(nullptr, L"UiTestHost");
    InitUiLayer(*app_);
    program_.Attach(new SOUI::SResProviderPE());
    ASSERT_TRUE(program_->Init(nullptr));
    app_->AddResProvider(program_, L"uidef:xml_init");
    tests_.Attach(new SOUI::SResProviderPack());
    ASSERT_TRUE(tests_->Init(ui_test_uires_begin, static_cast<size_t>(ui_test_uires_end - ui_test_uires_begin)));
    app_->AddResProvider(tests_, nullptr);
    LoadGlobalDefinitions();
  }
  void TearDown() override {
    uitest::Pump();
    SetTranslateHook(nullptr);
    SetTipBoxHook(nullptr);
    app_.reset();
  }

  // What the program's global loaders do: shared skins, classes, colours and theme classes.
  void LoadGlobalDefinitions() {
    pugi::xml_document doc;
    ASSERT_TRUE(app_->LoadXmlDocument(doc, L"UIDEFGLOBAL:global_skin"));
    app_->GetSkinPool().LoadSkins(doc.child("skin"));
    ASSERT_TRUE(app_->LoadXmlDocument(doc, L"UIDEFGLOBAL:global_style"));
    app_->GetStylePool().Init(doc.child("style"));
    ASSERT_TRUE(app_->LoadXmlDocument(doc, L"UIDEFGLOBAL:global_color"));
    app_->GetNamedColors().Init(doc.child("color"));
    ASSERT_TRUE(app_->LoadXmlDocument(doc, L"UIDEFGLOBAL:global_theme_style"));
    SelectThemeStyle(doc.child("themeStyle"), nullptr);
  }

  void InstallEnglish() {
    for (const wchar_t* id : {L"LANG:EN", L"LANGGLOBAL:EN"}) ASSERT_NO_FATAL_FAILURE(qxtest::InstallLanguage(*app_, id));
    app_->ApplyFontRules();
  }

  static std::string SnapshotPath(const std::string& name) {
    std::filesystem::create_directories(UI_SNAPSHOT_DIR);
    return std::string(UI_SNAPSHOT_DIR) + "/" + name + ".png";
  }

  std::unique_ptr<SOUI::SApplication> app_;
  SOUI::SAutoRefPtr<SOUI::SResProviderPE> program_;
  SOUI::SAutoRefPtr<SOUI::SResProviderPack> tests_;
};

using qxtest::U8;
