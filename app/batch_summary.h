// What the module pages show when a batch has ended: the summary of its batch result, and the
// first output selected in the file manager when the user asks for it. UI thread only.
#pragma once

#include <string>

#include "app/batch_result.h"
#include "platform/win32/types.h"

// The summary by the batch's successes s, failures f and cancellations c, modal over the owner
// the modal-dialog stack names:
//   s > 0, f = 0        the tip box "导出成功" (type 16)
//   s > 0, f > 0        the failed-files dialog of kind 2 "导出完成！成功%d个，失败%d个..." (with the
//                       cancelled count when c > 0)
//   s = 0, c = 0        the failed-files dialog of kind 1 "导出失败，失败原因如下"
//   s = 0, c > 0        nothing
// True when the user asked for the output (the tip box's or the kind-2 dialog's button).
bool ShowBatchSummary(CBatchResult& result);

// Shows the file selected in the file manager when it exists; false when it does not.
bool SelectExistingFile(HWND owner, const std::wstring& path);
// The toast "文件不存在：文件可能被删除/重命名/被移动到其他路径".
void ShowFileMissingToast();
