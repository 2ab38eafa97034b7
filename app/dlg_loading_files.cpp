/*
 * Runs a page's file import on a worker thread behind a modal progress dialog. The worker only
 * calls the page's LoadFiles with its own copy of the list. The UI thread polls the page's
 * currentIndex, totalCount, loadedCount and file name on a timer and mirrors them in the labels,
 * the bar and the taskbar. Stop sets the page's stop flag, joins the worker, clears it and ends
 * the dialog, whether it comes from the close button, WM_CLOSE or the destructor.
 */
#include "app/dlg_loading_files.h"

#include "app/app_messages.h"
#include "core/path_util.h"
#include "platform/soui/controls/sprogress.h"
#include "platform/win32/message.h"
#include "ui/taskbar_progress.h"

using namespace SOUI;

SDlgLoadingFiles::SDlgLoadingFiles(std::vector<std::wstring> paths, int total, int moduleId, ILoadingFilePart* target)
    : SDlgBase(L"LAYOUT:XML_LOADINGFILES"), total_(total), moduleId_(moduleId), target_(target), paths_(std::move(paths)) {}

SDlgLoadingFiles::~SDlgLoadingFiles() {
  // A worker still held is joined here, so the thread object is never destroyed while joinable.
  if (running_ || worker_) Stop();
}

namespace {

void SetIndexText(SWindow* label, int index, int total) {
  if (!label) return;
  SStringW text;
  // The index is zero-based and shown one-based: index 0 of 5 reads "1/5".
  text.Format(L"%d/%d", index + 1, total);
  label->SetWindowText(text);
}

void SetTaskbar(ULONGLONG done, ULONGLONG total, bool clear) {
  CTaskbarProgress* bar = CTaskbarProgress::Instance();
  if (clear) {
    // Clearing re-initialises the bar and removes any progress from the taskbar button.
    bar->Init();
    if (bar->taskbar && bar->target) bar->taskbar->SetProgressState(bar->target, TBPF_NOPROGRESS);
  } else {
    bar->SetProgress(done, total);
  }
}

}  // namespace

void SDlgLoadingFiles::OnInitDialog() {
  labelName_ = FindChildByName(L"labelCurrentFileName");
  labelIndex_ = FindChildByName(L"labelCurrentFileIndex");
  progress_ = FindChildByName2<SProgress>(L"proProgress");
  shownDone_ = 0;
  if (progress_) {
    // The bar's range is the total passed in, which the timer compares with loadedCount; the
    // label's count is the list's size.
    progress_->SetRange(0, total_);
    progress_->SetValue(0);
  }
  if (target_) {
    target_->SetCurrentFileName(paths_.empty() ? std::wstring() : GetBaseName(paths_.front()));
    target_->currentIndex = 0;
    target_->totalCount = static_cast<int32_t>(paths_.size());
    if (labelName_) labelName_->SetWindowText(target_->GetCurrentFileName());
    SetIndexText(labelIndex_, target_->currentIndex, target_->totalCount);
  }
  ::SetTimer(m_hWnd, kLoadingTimerId, kLoadingTimerMs, nullptr);
  StartWorker();
  SetTaskbar(0, static_cast<ULONGLONG>(total_), false);
}

void SDlgLoadingFiles::StartWorker() {
  // Without a target nothing is started, and a second call while a worker exists does nothing.
  if (!target_ || worker_) return;
  running_ = true;
  // The lambda holds the target pointer and its own copy of the list, so the worker never reads
  // the dialog's members; the target must outlive the thread, which the join in Stop ensures.
  worker_ = std::make_unique<std::thread>([target = target_, paths = paths_] { target->LoadFiles(paths); });
}

void SDlgLoadingFiles::OnTimer() {
  if (!target_) return;
  if (labelName_) labelName_->SetWindowText(target_->GetCurrentFileName());
  SetIndexText(labelIndex_, target_->currentIndex, target_->totalCount);
  // loadedCount is read fresh on each 50 ms tick.
  const int done = target_->loadedCount;
  shownDone_ = done;
  if (progress_) progress_->SetValue(done);
  SetTaskbar(static_cast<ULONGLONG>(done), static_cast<ULONGLONG>(total_), false);
  // Only when exactly total_ files are loaded is the taskbar cleared and the timer killed; short
  // of that the timer keeps running until Stop.
  if (done == total_) {
    SetTaskbar(0, 0, true);
    ::KillTimer(m_hWnd, kLoadingTimerId);
  }
}

void SDlgLoadingFiles::Stop() {
  running_ = false;
  if (m_hWnd) ::KillTimer(m_hWnd, kLoadingTimerId);
  SetTaskbar(0, 0, true);
  if (worker_) {
    // The flag is raised before the join so LoadFiles can return early, and lowered after it so
    // the page's next import is not stopped at once.
    if (target_) target_->stopRequested = 1;
    if (worker_->joinable()) worker_->join();
    worker_.reset();
  }
  if (target_) target_->stopRequested = 0;
  shownDone_ = 0;
  // Out of sight at once: what the main window shows next (the failed files) goes over the
  // main window, not over this dialog.
  if (m_hWnd) ShowWindow(SW_HIDE);
  // The dialog ends with IDCLOSE.
  EndModal(IDCLOSE);
}

BOOL SDlgLoadingFiles::HandleEvent(EventArgs* evt) {
  if (evt->GetID() == EVT_CMD && evt->nameFrom == L"btn_close") {
    Stop();
    return TRUE;
  }
  return SDlgBase::HandleEvent(evt);
}

BOOL SDlgLoadingFiles::HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result, DWORD msgMapId) {
  if (msgMapId == 0) {
    switch (msg) {
      case WM_INITDIALOG:
        OnInitDialog();
        // The base runs after the dialog's own initialisation, and the result is forced to 1
        // whatever the base set.
        SDlgBase::HandleWindowMessage(hwnd, msg, wp, lp, result, msgMapId);
        result = 1;
        return TRUE;
      case WM_CLOSE:
        // Closing is routed through Stop, so the worker is joined before the dialog ends.
        Stop();
        result = 0;
        return TRUE;
      case WM_TIMER:
        if (wp == kLoadingTimerId) {
          OnTimer();
          result = 0;
          return TRUE;
        }
        // Timers other than 67 go on to the base.
        break;
    }
  }
  return SDlgBase::HandleWindowMessage(hwnd, msg, wp, lp, result, msgMapId);
}
