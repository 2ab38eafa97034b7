// The progress bar in the main window's taskbar button. One instance, created on first use;
// the main window sets the target window when it initialises and deletes the instance
// (CTaskbarProgress::Release) when it is destroyed.
#pragma once

#include "platform/shell/taskbar_list.h"
#include "ui/singleton.h"

class CTaskbarProgress : public CSingleton<CTaskbarProgress> {
 public:
  ~CTaskbarProgress();

  // Creates the taskbar list once.
  void Init();
  // Shows done out of total for the target window; done >= total removes the bar.
  void SetProgress(ULONGLONG done, ULONGLONG total);

  // Module pages also call its SetProgressState and SetProgressValue for the target directly.
  ITaskbarList4* taskbar = nullptr;
  HWND target = nullptr;

 private:
  friend class CSingleton<CTaskbarProgress>;
  CTaskbarProgress() = default;
};
