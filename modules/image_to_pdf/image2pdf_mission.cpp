#include "modules/image_to_pdf/image2pdf_mission.h"

#include <algorithm>

#include "core/path_util.h"
#include "core/ui_hooks.h"
#include "modules/image_to_pdf/image2pdf_file_item.h"

namespace {

constexpr int kOutputPathErrorCode = -3;
constexpr int kRunOutputPathError = -22;
// The name the runner writes the PDF under, inside the job's private scratch folder.
constexpr wchar_t kScratchPdf[] = L"/joined.pdf";

// The row's text for an output that could not be written or kept.
std::wstring OutputErrorText(OutputFailure failure) { return TranslateText(OutputFailureText(failure)).ToStd(); }

}  // namespace

CImage2PDFMission::CImage2PDFMission(CImage2PDFFileItem* row, const CImage2PDFOutParam& settings,
                                     std::shared_ptr<COutputBatch> batch)
    : row_(row),
      outputdir_(settings.outputdir),
      outputType_(settings.outputType),
      iscompressimage_(settings.iscompressimage),
      isuniformwidth_(settings.isuniformwidth),
      isoutputsinglepdf_(settings.isoutputsinglepdf),
      rowTable_(settings.rowTable),
      batch_(batch ? std::move(batch) : COutputBatch::Create()) {
  row_->Hold();
  runner_.onProgress = [this](double percent, int index, const std::wstring& path) { OnProgress(percent, index, path); };
  runner_.onError = [this](int code, const std::wstring& message, const std::wstring& detail) {
    OnError(code, message, detail);
  };
}

CImage2PDFMission::~CImage2PDFMission() {
  ReleaseJobRows();
  row_->Unhold();
}

void CImage2PDFMission::TakeJobRows() {
  if (isoutputsinglepdf_ == 1 && rowTable_) {
    rows_ = rowTable_();
    rowsHeld_ = true;
  } else {
    rows_ = {row_};
    rowsHeld_ = false;
  }
}

void CImage2PDFMission::ReleaseJobRows() {
  if (rowsHeld_) {
    for (CImage2PDFFileItem* row : rows_) row->Unhold();
  }
  rows_.clear();
  rowsHeld_ = false;
}

void CImage2PDFMission::OnProgress(double percent, int index, const std::wstring&) {
  if (isoutputsinglepdf_ == 1 && index >= 0) {
    if (static_cast<size_t>(index) < rows_.size()) rows_[static_cast<size_t>(index)]->progress = percent;
    return;
  }
  row_->progress = percent;
}

void CImage2PDFMission::OnError(int code, const std::wstring& message, const std::wstring&) {
  failed_ = true;
  if (isoutputsinglepdf_ == 1) {
    // One job for the whole list: every row shares its failure.
    for (CImage2PDFFileItem* row : rows_) row->SetError(-1, message);
    return;
  }
  row_->SetError(code, message);
}

int CImage2PDFMission::OutputPathError(OutputFailure failure) {
  std::lock_guard<std::mutex> lock(mutex_);
  ReleaseJobRows();
  if (cancelled_) {
    row_->SetError(0, std::wstring());
    row_->progress = 0.0;
    row_->state = kRowIdle;
    row_->phase = kPhaseIdle;
    return 0;
  }
  // Only the mission's own row is marked, also when it would have merged the list.
  row_->outputPath = std::wstring();
  row_->SetError(kOutputPathErrorCode, OutputErrorText(failure));
  row_->state = kRowFailed;
  row_->phase = kPhaseFinished;
  return kRunOutputPathError;
}

void CImage2PDFMission::Finish(COutputFile* output, bool failed) {
  std::lock_guard<std::mutex> lock(mutex_);
  const bool cancelled = cancelled_.load();
  for (CImage2PDFFileItem* row : rows_) {
    row->phase = kPhaseFinished;
    if (cancelled) {
      row->SetError(0, std::wstring());
      row->outputPath = std::wstring();
      row->progress = 0.0;
      row->state = kRowIdle;
      row->phase = kPhaseIdle;
    } else if (failed) {
      row->outputPath = std::wstring();
      row->state = kRowFailed;
    } else {
      row->outputPath = output->FinalPath();
      row->progress = 100.0;
      row->state = kRowDone;
    }
  }
  // A merge whose own row left the list meanwhile: the row took no part in the job.
  if (std::find(rows_.begin(), rows_.end(), row_) == rows_.end()) {
    row_->SetError(0, std::wstring());
    row_->outputPath = std::wstring();
    row_->progress = 0.0;
    row_->state = kRowIdle;
    row_->phase = kPhaseIdle;
  }
  if (output && (cancelled || failed)) {
    output->Discard();
    output->Retract();  // a stop that came while the result was being published
  }
  ReleaseJobRows();
}

int CImage2PDFMission::Run() {
  // A stop that came before the run is kept: nothing is started.
  TakeJobRows();
  if (cancelled_ || rows_.empty()) {
    Finish(nullptr, false);
    return 0;
  }

  // The folder: the chosen one, or the (first) source's own; optionally the product's
  // sub-folder, which is used only when it is safe to write into.
  const CImage2PDFFileItem* first = rows_.front();
  OutputFailure why = OutputFailure::kNone;
  const std::shared_ptr<COutputFolder> folder = batch_->OpenResultFolder(outputType_, outputdir_, first->filePath, &why);
  if (!folder) return OutputPathError(why);

  // The work file, journalled, with the first source's permissions; it becomes the output
  // only once the whole PDF is in it. The script writes into the job's private scratch folder.
  COutputJob job;
  std::unique_ptr<COutputFile> output = job.CreateFile(folder, OutputModeFromSource(first->filePath), &why);
  if (!output) return OutputPathError(why);
  const std::wstring title = first->baseName + (isoutputsinglepdf_ == 1 ? L"_Merge" : L"");

  CImage2PDFRunArgs args;
  for (CImage2PDFFileItem* row : rows_) {
    args.images.push_back(row->filePath);
    row->SetError(0, std::wstring());
    row->outputPath = std::wstring();
    row->progress = 0.0;
    row->state = kRowRunning;
    row->phase = kPhaseActive;
  }
  args.compressImages = iscompressimage_;
  args.uniformWidth = isuniformwidth_;
  const std::wstring scratch = job.ScratchFolder();
  if (scratch.empty()) {
    OnError(-1, CImage2PDFRunner::kTempFolderFailed, std::wstring());
  } else {
    args.outputFile = scratch + kScratchPdf;
    runner_.Run(args);
  }

  bool failed = failed_.load();
  if (!cancelled_ && !failed && !(output->CopyFromPath(args.outputFile) && output->Commit({title, L"pdf"}))) {
    OnError(kOutputPathErrorCode, OutputErrorText(output->Failure()), std::wstring());
    failed = true;
  }
  Finish(output.get(), failed);
  return 0;
}

bool CImage2PDFMission::Cancel() {
  std::lock_guard<std::mutex> lock(mutex_);
  const int32_t state = row_->state.load();
  if (state == kRowDone || state == kRowFailed) return true;  // its result (or reason) stays
  cancelled_ = true;
  row_->phase = kPhaseIdle;
  row_->state = kRowIdle;
  row_->SetError(-1, TranslateText(L"用户停止").ToStd());
  row_->outputPath = std::wstring();
  runner_.Cancel();
  return true;
}
