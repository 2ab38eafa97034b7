/*
 * Turns a finished batch's counts and failure reasons into the dialog the page shows, and selects
 * an output file in the file manager on request.
 */
#include "app/batch_summary.h"

#include "core/file_util.h"
#include "core/ui_hooks.h"
#include "platform/win32/fileapi.h"
#include "ui/dlg_error_result.h"
#include "ui/dlg_tip_h.h"
#include "ui/dlg_toast.h"
#include "ui/modal_dlg_stack.h"

using namespace SOUI;

bool ShowBatchSummary(CBatchResult& result) {
  const HWND owner = CModalDlgStack::Instance()->GetOwnerWindow();
  int s, f, c;
  FailureMap reasons;
  {
    // The counts and the map are copied under the lock, so the modal dialogs below work on a
    // snapshot and the lock is never held during a modal loop.
    std::lock_guard<std::mutex> lk(result.mutex);
    s = result.succeeded;
    f = result.failed;
    c = result.cancelled;
    reasons = result.reasons;
  }
  if (s > 0 && f == 0) {
    SDlgTipH box(16, L"", L"", L"导出成功", L"确认", L"取消");
    return box.ShowModal(owner) == 1;
  }
  if (s > 0) {
    SStringW message;
    if (c > 0) message.Format(TranslateText(L"导出完成！成功%d个，失败%d个，用户取消%d个，失败原因如下").c_str(), s, f, c);
    else message.Format(TranslateText(L"导出完成！成功%d个，失败%d个，失败原因如下").c_str(), s, f);
    SDlgErrorResult dlg(2, message, reasons, L"", L"提示");
    return dlg.ShowModal(owner) == 1;
  }
  // Without any success, failures are listed only when nothing was cancelled: f = 3, c = 1 shows
  // no dialog and returns false.
  if (c == 0) {
    SDlgErrorResult dlg(1, TranslateText(L"导出失败，失败原因如下"), reasons, L"", L"提示");
    dlg.ShowModal(owner);
  }
  return false;
}

bool SelectExistingFile(HWND owner, const std::wstring& path) {
  // An empty path is refused before the file system is asked.
  if (path.empty() || !PathFileExistsW(path.c_str())) return false;
  OpenFolderSelect(owner, path);
  return true;
}

void ShowFileMissingToast() {
  SDlgToastOwn::Instance()->ShowToast(TranslateText(L"文件不存在：文件可能被删除/重命名/被移动到其他路径"), L"");
}
