// The loading dialog (LAYOUT:XML_LOADINGFILES): while a module page imports a list of files on
// the dialog's worker thread, the dialog shows the current file, "i/n" and a progress bar,
// refreshed by timer 67 every 50 ms from the page's progress fields. Closing it (its close
// button, WM_CLOSE) stops the import after the current file.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/module_part.h"
#include "ui/dlg_base.h"

namespace SOUI {
class SProgress;
}

class SDlgLoadingFiles : public SOUI::SDlgBase {
 public:
  SDlgLoadingFiles(std::vector<std::wstring> paths, int total, int moduleId, ILoadingFilePart* target);
  ~SDlgLoadingFiles() override;

  BOOL HandleEvent(SOUI::EventArgs* evt) override;
  BOOL HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result, DWORD msgMapId = 0) override;

  // Starts the thread that runs the target's LoadFiles with a copy of the list.
  void StartWorker();
  // Ends the import: asks the worker to stop, waits for it, ends the dialog with 8.
  void Stop();

  bool IsRunning() const { return running_; }
  int GetModuleId() const { return moduleId_; }

 protected:
  void OnInitDialog();
  void OnTimer();

 private:
  std::atomic<bool> running_{false};
  int shownDone_ = 0;
  int total_;
  int moduleId_;
  ILoadingFilePart* target_;
  std::unique_ptr<std::thread> worker_;
  std::vector<std::wstring> paths_;
  SOUI::SWindow* labelName_ = nullptr;
  SOUI::SWindow* labelIndex_ = nullptr;
  SOUI::SProgress* progress_ = nullptr;
};
