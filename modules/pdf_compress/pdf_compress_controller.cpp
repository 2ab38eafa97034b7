#include "modules/pdf_compress/pdf_compress_controller.h"

#include "app/app_messages.h"
#include "app/output_dir.h"
#include <sys/stat.h>

#include "core/global_setting.h"
#include "core/text_util.h"
#include "platform/win32/message.h"

CPDFCompressController::CPDFCompressController(HWND mainWindow) : manager_(this, mainWindow), mainWindow_(mainWindow) {}

CPDFCompressController::~CPDFCompressController() { settings_.Save(); }

void CPDFCompressController::SetMainWindow(HWND window) {
  mainWindow_ = window;
  manager_.SetMainWindow(window);
}

void CPDFCompressController::SetOutputChecks(IUIShareCustom* prompts, IDriveSpace* drives) {
  prompts_ = prompts;
  drives_ = drives;
}

std::shared_ptr<COutputBatch> CPDFCompressController::CurrentBatch() {
  std::lock_guard<std::mutex> lock(batchMutex_);
  if (!batch_) batch_ = COutputBatch::Create();
  return batch_;
}

CPDFCompressMission* CPDFCompressController::CreateMission(CPDFFileItem* row) {
  return new CPDFCompressMission(row, settings_, CurrentBatch());
}

void CPDFCompressController::OnBatchEnded() {
  std::shared_ptr<COutputBatch> ended;
  {
    std::lock_guard<std::mutex> lock(batchMutex_);
    ended.swap(batch_);
  }
  if (ended) ended->End();
}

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
  std::wstring d = settings_.outputdir;
  if (!d.empty() && d.back() == L'/') d.pop_back();
  const std::wstring parent = d;
  if (subFolder) d += std::wstring(L"/") + kProductTitle;
  struct stat st {};
  const bool subFolderExisted = subFolder && ::lstat(WideToUtf8(d).c_str(), &st) == 0;
  std::wstring r = ResolveOutputDir(d, kOutputSpaceRequired, kOutputSubFolderName,
                                    prompts_ ? prompts_ : SUIShareCustom::Instance(),
                                    drives_ ? *drives_ : SystemDriveSpace());
  // The check makes the product sub-folder when it is missing: it belongs to this batch, and
  // goes at its end unless an output went into it.
  if (subFolder && !subFolderExisted) CurrentBatch()->AdoptFolder(parent, kProductTitle);
  if (r.empty()) {
    if (manager_.GetRunningCount() == 0) OnBatchEnded();  // no batch starts after all
    return false;
  }
  if (subFolder) {
    // Both without the product's sub-folder: the setting names the folder above it.
    if (const size_t slash = r.rfind(L'/'); slash != std::wstring::npos) r.erase(slash);
    if (const size_t slash = d.rfind(L'/'); slash != std::wstring::npos) d.erase(slash);
  }
  if (r != d) {
    settings_.outputdir = r + L"/";
    PostMessageW(mainWindow_, UM_OUTPUT_CHANGED, subFolder ? 1 : 0, 0);
  }
  return true;
}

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
