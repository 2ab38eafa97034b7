/*
 * Chooses a later instance's path: raise the running window, forward by loopback, or fall back to
 * copy-data.
 */
#include "app/later_instance.h"

#include "app/app_entry.h"
#include "app/hand_over.h"
#include "app/launch_args.h"
#include "core/child_process.h"
#include "core/global_setting.h"
#include "core/single_exe.h"
#include "platform/win32/process.h"
#include "platform/win32/window.h"
#include "ui/dlg_tip_china.h"
#include "ui/wnd_helpers.h"

int RunLaterInstance(CSingleExe& guard, const std::vector<std::wstring>& args) {
  if (args.empty()) {
    guard.activateExisting = true;
    guard.Check();
    return 0;
  }
  // Only a verb with a list name tries the loopback frame; otherwise the code waits for the
  // running window.
  if (args.size() >= 2 && ForwardArgsToFirstInstance(args) == 1) return 0;

  const HWND running = WaitForWindow(kMainWindowClass, kProductTitle, kSingleInstanceWaitMs);
  if (!running) return kExitHandOverLost;
  DWORD processId = 0;
  GetWindowThreadProcessId(running, &processId);
  // Copy-data is sent unless the running process is elevated and this one is not.
  if (!IsProcessElevated(processId) || IsProcessElevated(GetCurrentProcessId())) {
    return SendLaunchCopyData(running, args) != 0 ? 0 : kExitHandOverLost;
  }
  // A running instance with more rights than ours would not take the message.
  SOUI::SDlgTipChina box(kProductTitle, L"确定", L"");
  box.AddLine(L"通过管理员权限打开程序，右键菜单操作及拖拽文件功能将会失效，请重新打开再试");
  box.ShowModal(nullptr);
  // Otherwise the list file would stay behind unread.
  if (args.size() >= 2) DeleteLaunchListFile(args[1]);
  ActivateWindow(running);
  return 0;
}
