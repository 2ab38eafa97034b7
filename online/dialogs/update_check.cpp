/*
 * Compares the configured latest version with the running one, asks the user in a tip box whether
 * to close and update, and starts the updater from the program folder through ShellExecuteW with
 * the text BuildUpdaterCommandLine assembles. CheckUpdate reads both versions and the force flag
 * from the user-service bridge. Its question box is owned by the modal dialog stack's current
 * owner window, while the error boxes use the caller's owner. A forced update passes an empty
 * third button text and goes on whatever the answer.
 */
#include "online/dialogs/update_check.h"

#include <cwchar>

#include "core/cmd_line_parse.h"
#include "core/path_util.h"
#include "core/text_util.h"
#include "core/ui_hooks.h"
#include "online/user_service_mgr.h"
#include "online/version_compare.h"
#include "platform/win32/debug_output.h"
#include "platform/win32/fileapi.h"
#include "platform/win32/process.h"
#include "platform/win32/shellapi.h"
#include "platform/win32/window.h"
#include "ui/dlg_tip_china.h"
#include "ui/modal_dlg_stack.h"
#include "ui/wnd_helpers.h"

using SOUI::SDlgTipChina;

namespace {

SOUI::SStringW Tr(const wchar_t* text) { return TranslateText(text, L"text"); }

void ShowError(HWND owner, const SOUI::SStringW& line) {
  SDlgTipChina box(Tr(L"提示"), Tr(L"确认"), L"");
  box.AddLine(line);
  box.ShowModal(owner);
}

void Log(const std::wstring& line) { OutputDebugStringW((L"Update check: " + line + L"\n").c_str()); }

}  // namespace

std::wstring BuildUpdaterCommandLine(const std::wstring& programPath, DWORD processId, const std::wstring& baseUrl,
                                     const std::wstring& versionInfo) {
  CCmdLineParse line;
  // The && chain stops at the first SetValue that fails, so one value that cannot be passed
  // empties the whole result, and CheckUpdate then starts nothing.
  const bool ok = line.SetValue(L"/appfile", programPath.c_str()) && line.SetValue(L"/oversea", L"1") &&
                  line.SetValue(L"/ppid", FormatWString(L"%d", static_cast<int>(processId)).c_str()) &&
                  line.SetValue(L"/urlbasemain", baseUrl.c_str()) && line.SetValue(L"/verinfo", versionInfo.c_str());
  return ok ? line.BuildCommandLine() : std::wstring();
}

bool CheckUpdate(HWND owner, const std::wstring& baseUrl, bool manual) {
  CUserServiceMgr* bridge = CUserServiceMgr::Instance();
  IUserServiceConfig* config = bridge->GetConfig();
  IUserServiceUpdateInfo* update = bridge->GetUpdateInfo();
  // A missing config or update-info interface leaves an empty version string, and IsNewerVersion
  // alone decides what that means.
  const std::wstring latest = config ? config->GetLatestVersion() : std::wstring();
  const std::wstring current = update ? update->GetCurrentVersion() : std::wstring();
  const bool newer = IsNewerVersion(latest, current);
  Log(L"latest \"" + latest + L"\", running \"" + current + (newer ? L"\", newer" : L"\", nothing newer"));
  if (!newer) {
    // Only the menu's check says the program is up to date; the automatic check returns silently.
    if (manual) {
      SDlgTipChina box(Tr(L"提示"), Tr(L"确认"), L"");
      box.AddLine(Tr(L"当前已是最新版！"));
      box.ShowModal(CModalDlgStack::Instance()->GetOwnerWindow());
    }
    return false;
  }

  // An empty or non-numeric value is 0.
  const std::wstring forceText = config ? config->GetValue(L"ForceUpdate") : std::wstring();
  // wcstol reads a leading decimal number: "1" or "2x" force the update, while "0", "-1" and "yes"
  // do not.
  const long force = std::wcstol(forceText.c_str(), nullptr, 10);
  SDlgTipChina box(Tr(L"提示"), Tr(L"更新"), force > 0 ? SOUI::SStringW() : Tr(L"取消"));
  box.AddLine(Tr(L"检测到新版本，是否关闭软件并更新？"));
  const HWND boxOwner = CModalDlgStack::Instance()->GetOwnerWindow();
  // The owner is activated first so the box comes to the front; the desktop window and handles
  // that are no longer windows are skipped.
  if (boxOwner && boxOwner != GetDesktopWindow() && ::IsWindow(boxOwner)) ActivateWindow(boxOwner);
  const INT_PTR answer = box.ShowModal(boxOwner);
  Log(FormatWString(L"answer %d, forced %ld", static_cast<int>(answer), force));
  // When forced, any answer goes on to start the updater, including closing the box.
  if (answer != IDOK && force <= 0) return false;

  std::wstring program, folder;
  // Both the program path and its folder are needed, because the updater is looked for only as the
  // folder followed by kUpdaterFileName.
  if (!GetModuleFileNameW(nullptr, program) || program.empty() || !GetExeDir(folder) || folder.empty()) {
    ShowError(owner, Tr(L"Error:无法获取本产品路径"));
    return false;
  }
  const std::wstring updater = folder + kUpdaterFileName;
  const std::wstring arguments =
      BuildUpdaterCommandLine(program, GetCurrentProcessId(), baseUrl, update ? update->GetVersionInfo() : L"");
  // A value that cannot be one argument (a double quote in it) starts nothing.
  const INT_PTR result = arguments.empty() ? 0
                                           : reinterpret_cast<INT_PTR>(ShellExecuteW(
                                                 nullptr, L"open", updater.c_str(), arguments.c_str(), nullptr, SW_SHOW));
  // ShellExecuteW reports success with a value above 32, and smaller values are error codes shown
  // in the box. A result of 0 here also covers an argument text that came back empty.
  if (result > 32) {
    Log(L"updater started");
    return true;
  }
  Log(FormatWString(L"updater not started (%d)", static_cast<int>(result)));
  SOUI::SStringW line;
  line.Format(Tr(L"Error:无法启动更新器,%d").c_str(), static_cast<int>(result));
  ShowError(owner, line);
  return false;
}
