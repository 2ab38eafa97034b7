// The main window's side of launch arguments: what the program's own command line or a later
// instance asks for, processed once start-up is complete (1345), one launch at a time: each is
// imported on its own, after the import before it has ended.
#include "app/app_messages.h"
#include "app/dlg_loading_files.h"
#include "app/dlg_main.h"
#include "app/launch_args.h"
#include "platform/win32/message.h"
#include "platform/win32/window.h"
#include "ui/wnd_helpers.h"

namespace {

class MainWindowLaunchHost : public ILaunchHost {
 public:
  explicit MainWindowLaunchHost(SDlgMain& wnd) : wnd_(wnd) {}

  void RaiseMainWindow() override {
    wnd_.ShowWindow(SW_SHOWNORMAL);
    BringWindowToFront(wnd_.m_hWnd);
    ::SetWindowPos(wnd_.m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  }
  int CurrentModuleId() override {
    CModuleManager* manager = wnd_.GetModuleManager();
    return manager ? manager->GetCurrentId() : 0;
  }
  bool ConfirmLeave(int targetModuleId) override {
    CModuleManager* manager = wnd_.GetModuleManager();
    // The target's page first: when it cannot be had (its factory said why, once), the current
    // page is not asked and keeps its list, and the launch imports nothing.
    if (manager && !manager->GetPage(targetModuleId)) return false;
    IModulePart* page = manager ? manager->GetCurrent() : nullptr;
    return !page || page->ConfirmSwitch(GetModuleTitle(targetModuleId));
  }
  void SwitchModuleAgreed(int targetModuleId) override { wnd_.SwitchModule(targetModuleId, 0, true); }
  // The import runs here and now (as 1334 would run it), so that it has ended when the next
  // launch is taken; a posted import could meet another import still running and be lost.
  void PostImport(std::vector<std::wstring>* paths, int moduleId) override { wnd_.OnImportFiles(paths, moduleId); }

 private:
  SDlgMain& wnd_;
};

}  // namespace

void SDlgMain::ProcessLaunchArgs() {
  // The next launch waits while one is processed or another import runs; it is taken when that
  // has ended.
  if (launchBusy_ || (loadingDlg_ && loadingDlg_->IsRunning())) return;
  std::vector<std::wstring> args;
  if (!handOver_.TakeNextLaunch(&args)) return;
  launchBusy_ = true;
  MainWindowLaunchHost host(*this);
  ::ProcessLaunchArgs(args, host);
  launchBusy_ = false;
  ContinueLaunches();
}

void SDlgMain::ContinueLaunches() {
  if (!launchBusy_ && !handOver_.PendingLaunches().empty() && m_hWnd) PostMessage(UM_PROCESS_LAUNCH_ARGS);
}
