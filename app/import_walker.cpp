/*
 * Each walk runs on its own thread, kept in a list. Finished walks are joined at the next Start,
 * and all of them in StopAll or WaitIdle, always under mu_.
 */
#include "app/import_walker.h"

#include "app/app_messages.h"
#include "app/file_types.h"
#include "platform/win32/message.h"

CImportWalker& CImportWalker::Instance() {
  static CImportWalker walker;
  return walker;
}

CImportWalker::~CImportWalker() { StopAll(); }

void CImportWalker::Start(HWND target, std::vector<std::wstring> roots, int moduleId) {
  std::lock_guard<std::mutex> lock(mu_);
  Reap(false);
  stop_ = false;
  Walk& walk = walks_.emplace_back();
  // The thread holds a reference to its list node, which stays in place until Reap erases it after
  // the join; the heap list goes to target with the post and is deleted here when the walk was
  // stopped or the post failed.
  walk.thread = std::thread([this, &walk, target, roots = std::move(roots), moduleId] {
    auto* files = new std::vector<std::wstring>();
    for (const std::wstring& root : roots) EnumFilesRecursive(root.c_str(), *files, &stop_);
    if (stop_ || !PostMessageW(target, UM_IMPORT_FILES, reinterpret_cast<WPARAM>(files), moduleId)) delete files;
    walk.done = true;
  });
}

void CImportWalker::Reap(bool all) {
  for (auto it = walks_.begin(); it != walks_.end();) {
    if (all || it->done) {
      if (it->thread.joinable()) it->thread.join();
      it = walks_.erase(it);
    } else {
      ++it;
    }
  }
}

void CImportWalker::StopAll() {
  std::lock_guard<std::mutex> lock(mu_);
  stop_ = true;
  Reap(true);
}

void CImportWalker::WaitIdle() {
  std::lock_guard<std::mutex> lock(mu_);
  Reap(true);
}

void RequestImport(HWND target, std::vector<std::wstring> roots, int moduleId) {
  CImportWalker::Instance().Start(target, std::move(roots), moduleId);
}
