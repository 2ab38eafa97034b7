// The main window's side of launch arguments: what the program's own command line or a later
// instance asks for, processed once start-up is complete (1345).
#include "app/app_messages.h"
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
    IModulePart* page = manager ? manager->GetCurrent() : nullptr;
    return !page || page->ConfirmSwitch(GetModuleTitle(targetModuleId));
  }
  void SwitchModuleAgreed(int targetModuleId) override { wnd_.SwitchModule(targetModuleId, 0, true); }
  void PostImport(std::vector<std::wstring>* paths, int moduleId) override {
    if (!::PostMessageW(wnd_.m_hWnd, UM_IMPORT_FILES, reinterpret_cast<WPARAM>(paths), moduleId)) delete paths;
  }

 private:
  SDlgMain& wnd_;
};

}  // namespace

void SDlgMain::ProcessLaunchArgs() {
  MainWindowLaunchHost host(*this);
  ::ProcessLaunchArgs(handOver_.CopyPendingArgs(), host);
}
