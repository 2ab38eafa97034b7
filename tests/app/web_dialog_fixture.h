// The web dialog's tests: the program's resources (AppTest), the stand-in user-service library
// answering for a service at a base address (once per process) with its call log in the test's
// folder, an owner window, and a dialog started as ShowModal starts it (the tests pump instead
// of its loop). The web engine is the test's choice.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app_fixture.h"
#include "online/dialogs/dlg_wke.h"
#include "online/user_service_mgr.h"
#include "platform/web/wke.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

class WebDialogFixture : public AppTest {
 protected:
  // The bridge with the service at base, statistics on; then the engine started as it is
  // installed, with the service as the one host whose pages may call the program.
  void StartService(const std::wstring& base) {
    std::filesystem::create_directories(home_ / "QXPDFCompressor");
    std::ofstream(home_ / "QXPDFCompressor" / "userhub.ini") << "stat_switch=1\n";
    CUserServiceMgr::Identity id;
    id.programId = L"QXPDFCompressor";
    id.settingsPath = (home_ / "QXPDFCompressor" / "config.ini").wstring();
    id.version = L"305";
    id.appBaseUrl = id.webBaseUrl = id.feedbackServiceUrl = base;
    ASSERT_TRUE(!CUserServiceMgr::IsInitialised() || CUserServiceMgr::Instance()->GetIdentity().appBaseUrl == base)
        << "one service per process: run each test in its own process, as ctest does";
    CUserServiceMgr::Instance()->Init(id);
    CUserServiceMgr::Instance()->GetRoot()->SetConfigFile(id.settingsPath);
    wkeInitializeEx(nullptr);
    wkeSetBridgeHosts({base});
    owner_ = std::make_unique<SOUI::SDlgBaseWnd>(L"");
    ASSERT_TRUE(owner_->Create(nullptr, WS_POPUP, 0, 100, 100, 1000, 800));
    owner_->ShowWindow(SW_SHOWNORMAL);
  }
  void StopService() {
    if (dialog_ && dialog_->m_hWnd) dialog_->DestroyWindow();
    dialog_.reset();
    if (owner_ && owner_->m_hWnd) owner_->DestroyWindow();
    owner_.reset();
    wkeShutdown();
    apptest::Pump();
    SDlgWke::SetRegisterPath(kDefaultRegisterPath);
    CUserServiceMgr::Destroy();
  }

  // A new dialog of the type (the one before goes), initialised and centred on the owner.
  SDlgWke& Create(int type) {
    if (dialog_ && dialog_->m_hWnd) dialog_->DestroyWindow();
    dialog_ = std::make_unique<SDlgWke>();
    dialog_->pageType = type;
    EXPECT_TRUE(dialog_->Create(owner_->m_hWnd));
    dialog_->SendMessage(WM_INITDIALOG);
    dialog_->CenterWindow(owner_->m_hWnd);
    return *dialog_;
  }
  SIZE WindowSize() const {
    const RECT rc = dialog_->GetWindowRect();
    return SIZE{rc.right - rc.left, rc.bottom - rc.top};
  }
  RECT Padding() const { return dialog_->GetRoot()->GetPadding(); }
  bool Shown(const wchar_t* name) const { return dialog_->FindChildByName(name)->IsVisible(); }
  // Lines of the library's call log that start with the text.
  size_t CallCount(const std::string& prefix) const {
    size_t n = 0;
    std::ifstream in(callLog_);
    for (std::string line; std::getline(in, line);) n += line.rfind(prefix, 0) == 0;
    return n;
  }

  qxtest::TempDir homeDir_{"webdlg"};
  std::filesystem::path home_ = homeDir_.path();
  qxtest::ScopedEnv homeEnv_{"QXPDF_DATA_HOME", home_.string()};
  std::filesystem::path callLog_ = home_ / "calls.txt";
  qxtest::ScopedEnv callLogEnv_{"QXPDF_USERHUB_CALL_LOG", callLog_.string()};
  std::unique_ptr<SOUI::SDlgBaseWnd> owner_;
  std::unique_ptr<SDlgWke> dialog_;
};
