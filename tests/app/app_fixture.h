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

#include "app/res_loaders.h"
#include "core/ui_hooks.h"
#include "platform/soui/sapp.h"
#include "platform/soui/shostwnd.h"
#include "platform/soui/sxml.h"
#include "platform/win32/message.h"
#include "platform/win32/tick.h"
#include "platform/win32/window.h"
#include "ui/dlg_base.h"
#include "ui/modal_dlg_stack.h"
#include "ui/ui_setup.h"

namespace apptest {

inline void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

inline POINT CenterOf(SOUI::SWindow* w) {
  const RECT rc = w->GetWindowRect();
  return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
}

inline LPARAM At(POINT pt) { return MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y)); }

// A click on a window of a host, laid out first; post delivers it to whatever loop runs next.
inline void ClickWindow(SOUI::SHostWnd& host, SOUI::SWindow* w, bool post = false) {
  host.Render();
  ASSERT_TRUE(w);
  const LPARAM at = At(CenterOf(w));
  auto deliver = [&](UINT msg, WPARAM wp) {
    if (post) PostMessageW(host.m_hWnd, msg, wp, at);
    else SendMessageW(host.m_hWnd, msg, wp, at);
  };
  deliver(WM_MOUSEMOVE, 0);
  deliver(WM_LBUTTONDOWN, MK_LBUTTON);
  deliver(WM_LBUTTONUP, 0);
}

inline std::string U8(const SOUI::SStringW& w) { return SOUI::WToXml(w); }

// Runs scripts inside the modal loops that come: each queued script runs, in order, on the
// newest dialog of the modal-dialog stack once one is open that the script's test accepts
// (checked from within the running loops, for at most about 5 s).
class DialogScripts : public IWindowProc {
 public:
  using Script = std::function<void(SOUI::SDlgBase&)>;
  using Test = std::function<bool(SOUI::SDlgBase&)>;
  DialogScripts() {
    WindowCreateInfo info;
    info.className = L"AppTestDialogScripts";
    info.proc = this;
    hwnd_ = CreateWindowW(info);
  }
  ~DialogScripts() override {
    if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
  }
  void Queue(Script script, Test test = nullptr) {
    scripts_.push_back({std::move(script), std::move(test)});
    PostMessageW(hwnd_, WM_APP + 1, scripts_.size() - 1, 0);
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
      if (lp < 5000) {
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
  HWND hwnd_ = nullptr;
  std::vector<Entry> scripts_;
  int ran_ = 0;
};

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
