/*
 * Implements the controller's start and stop handling. It keeps one output batch that every
 * mission queued together shares, and ends that batch when the run is over. When the chosen-folder
 * output is on, it resolves that folder before anything is queued. It resets each row before
 * queuing it. batch_ is read, created and swapped only under batchMutex_.
 */
#include "modules/pdf_compress/pdf_compress_controller.h"

#include "app/app_messages.h"
#include "app/output_dir.h"
#include "core/global_setting.h"
#include "platform/win32/message.h"

CPDFCompressController::CPDFCompressController(HWND mainWindow) : manager_(this, mainWindow), mainWindow_(mainWindow) {}

// Settings are written back when the controller goes, so options changed on the page persist to
// the next run.
CPDFCompressController::~CPDFCompressController() { settings_.Save(); }

void CPDFCompressController::SetMainWindow(HWND window) {
  mainWindow_ = window;
  manager_.SetMainWindow(window);
}

void CPDFCompressController::SetOutputChecks(IUIShareCustom* prompts, IDriveSpace* drives) {
  prompts_ = prompts;
  drives_ = drives;
}

// Creates the batch lazily. Every mission made until OnBatchEnded shares this batch, and the first
// one made after it starts a new batch.
std::shared_ptr<COutputBatch> CPDFCompressController::CurrentBatch() {
  std::lock_guard<std::mutex> lock(batchMutex_);
  if (!batch_) batch_ = COutputBatch::Create();
  return batch_;
}

CPDFCompressMission* CPDFCompressController::CreateMission(CPDFFileItem* row) {
  return new CPDFCompressMission(row, settings_, CurrentBatch());
}

// Swaps the batch out under the lock and ends it outside the lock. A mission created meanwhile
// gets a fresh batch rather than the ended one. With no batch this does nothing.
void CPDFCompressController::OnBatchEnded() {
  std::shared_ptr<COutputBatch> ended;
  {
    std::lock_guard<std::mutex> lock(batchMutex_);
    ended.swap(batch_);
  }
  if (ended) ended->End();
}

// Puts a row back to its queued look: idle phase and state, zero progress, "--" as the size, and
// no error.
void CPDFCompressController::ResetRow(CPDFFileItem* row) {
  row->phase.exchange(kPhaseIdle);
  row->state.exchange(kRowIdle);
  row->progress = 0.0;
  row->resultSizeText = L"--";
  row->resultKind = kResultQueued;
  row->SetError(0, std::wstring());
}

bool CPDFCompressController::ResolveOutputFolder() {
  const bool subFolder = GlobalSetting::Instance().doneCreatDir;
  bool replaced = false;
  if (!ResolveChosenOutputDir(settings_.outputdir, subFolder, *CurrentBatch(),
                              prompts_ ? prompts_ : SUIShareCustom::Instance(), drives_ ? *drives_ : SystemDriveSpace(),
                              &replaced)) {
    if (manager_.GetRunningCount() == 0) OnBatchEnded();  // no batch starts after all
    return false;
  }
  // wParam is 1 when the product sub-folder setting is on.
  if (replaced) PostMessageW(mainWindow_, UM_OUTPUT_CHANGED, subFolder ? 1 : 0, 0);
  return true;
}

// A row that is neither idle nor finished is cancelled, otherwise it is queued. Every path returns
// false.
bool CPDFCompressController::StartOrCancel(CPDFFileItem* row, int phase) {
  if (phase != kPhaseIdle && phase != kPhaseFinished) {
    manager_.CancelMission(row);
    return false;
  }
  if (settings_.outputType == 1 && !ResolveOutputFolder()) return false;
  ResetRow(row);
  manager_.AddMission(row);
  return false;
}

// The folder is resolved once for the whole list. It returns false only when rows is empty or that
// resolution fails.
bool CPDFCompressController::StartAll(const std::vector<CPDFFileItem*>& rows) {
  if (rows.empty()) return false;
  if (settings_.outputType == 1 && !ResolveOutputFolder()) return false;
  for (CPDFFileItem* row : rows) {
    // A row that is queued or running (started from its own button) keeps its mission: a
    // reset under a running job and a second job for the same row would both be wrong.
    if (row->phase == kPhaseActive) continue;
    ResetRow(row);
    manager_.AddMission(row);
  }
  return true;
}
