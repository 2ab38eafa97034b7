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
#include "ui/dlg_base.h"
#include "ui/modal_dlg_stack.h"
#include "ui/theme_style.h"
#include "ui/ui_setup.h"

extern "C" {
extern const unsigned char ui_test_uires_begin[];
extern const unsigned char ui_test_uires_end[];
}

namespace uitest {

inline POINT CenterOf(SOUI::SWindow* w) {
  const RECT rc = w->GetWindowRect();
  return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
}

inline LPARAM At(POINT pt) { return MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y)); }

inline void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Sends (or, with post, posts for whatever loop runs next) a click on the named control of a
// host, laid out first.
inline void Click(SOUI::SHostWnd& host, const wchar_t* name, bool post = false) {
  host.Render();
  SOUI::SWindow* w = host.FindChildByName(name);
  ASSERT_TRUE(w) << SOUI::WToXml(name);
  const LPARAM at = At(CenterOf(w));
  auto deliver = [&](UINT msg, WPARAM wp) {
    if (post) PostMessageW(host.m_hWnd, msg, wp, at);
    else SendMessageW(host.m_hWnd, msg, wp, at);
  };
  deliver(WM_MOUSEMOVE, 0);
  deliver(WM_LBUTTONDOWN, MK_LBUTTON);
  deliver(WM_LBUTTONUP, 0);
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
class ModalDriver : public IWindowProc {
 public:
  using Script = std::function<void(SOUI::SDlgBase&)>;
  ModalDriver() {
    WindowCreateInfo info;
    info.className = L"UiTestDriver";
    info.proc = this;
    hwnd_ = CreateWindowW(info);
  }
  ~ModalDriver() override {
    if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
  }
  // Queues a script for the next modal loop.
  void Queue(Script script) {
    scripts_.push_back(std::move(script));
    PostMessageW(hwnd_, WM_APP + 1, scripts_.size() - 1, 0);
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
  HWND hwnd_ = nullptr;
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
    for (const wchar_t* id : {L"LANG:EN", L"LANGGLOBAL:EN"}) {
      pugi::xml_document doc;
      ASSERT_TRUE(app_->LoadXmlDocument(doc, id));
      SOUI::SAutoRefPtr<SOUI::SLang> lang;
      lang.Attach(new SOUI::SLang());
      ASSERT_TRUE(lang->Load(doc.child("language")));
      app_->GetTranslator().InstallLang(lang);
      app_->GetTranslator().SetLanguage(lang->GetName());
    }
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

inline std::string U8(const SOUI::SStringW& w) { return SOUI::WToXml(w); }
