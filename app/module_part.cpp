/*
 * The default import loop and file-name accessors for loading pages, plus the module part's
 * constructor, which stores host and part window.
 */
#include "app/module_part.h"

#include "app/app_messages.h"
#include "core/path_util.h"
#include "platform/win32/message.h"

void ILoadingFilePart::AddLoadFailure(std::wstring reason, std::wstring path) {
  loadFailures[std::move(reason)].push_back(std::move(path));
}

std::wstring ILoadingFilePart::GetCurrentFileName() const {
  // The name is copied under the mutex so the timer never reads it while the worker is writing it.
  std::lock_guard<std::mutex> lock(progressMutex);
  return currentFileName;
}

void ILoadingFilePart::SetCurrentFileName(std::wstring name) {
  std::lock_guard<std::mutex> lock(progressMutex);
  currentFileName = std::move(name);
}

void ILoadingFilePart::RunLoadSteps(const std::vector<std::wstring>& paths, const LoadSteps& steps) {
  loadFailures.clear();
  loadedCount = 0;
  loading = 1;
  for (size_t i = 0; i < paths.size(); ++i) {
    const std::wstring& path = paths[i];
    currentIndex = static_cast<int32_t>(i);
    SetCurrentFileName(GetBaseName(path));
    std::wstring reason;
    if (steps.addRow(path, reason)) {
      if (steps.notifyRows && steps.mainWnd) PostMessageW(steps.mainWnd, UM_FILE_IMPORTED, 0, 0);
    } else {
      AddLoadFailure(reason, path);
    }
    // Counted before the stop check, so a stop during file i still reports i + 1 handled. For
    // example, stopping during the third of ten files leaves loadedCount 3.
    loadedCount = static_cast<int32_t>(i + 1);
    if (stopRequested) break;
  }
  const bool any = steps.hasRows && steps.hasRows();
  if (steps.mainWnd)
    PostMessageW(steps.mainWnd, UM_IMPORT_FINISHED, reinterpret_cast<WPARAM>(&loadFailures), any ? steps.moduleId : -1);
  loading = 0;
}

IModulePart::IModulePart(SOUI::SHostWnd* hostWnd, SOUI::SCtrlPart* partWnd) {
  host = hostWnd;
  part = partWnd;
}
