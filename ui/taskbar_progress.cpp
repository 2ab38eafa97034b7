#include "ui/taskbar_progress.h"

CTaskbarProgress::~CTaskbarProgress() { SafeRelease(taskbar); }

// Creates the COM taskbar list on the first call and initialises it; later calls return at once.
void CTaskbarProgress::Init() {
  if (taskbar) return;
  if (SUCCEEDED(CreateTaskbarList(IID_ITaskbarList4, reinterpret_cast<void**>(&taskbar)))) taskbar->HrInit();
}

void CTaskbarProgress::SetProgress(ULONGLONG done, ULONGLONG total) {
  Init();
  if (!target || !taskbar) return;
  taskbar->SetProgressValue(target, done, total);
  // With a total of 0 every call ends here, which removes the bar.
  if (done >= total) taskbar->SetProgressState(target, TBPF_NOPROGRESS);
}
