#include "modules/pdf_compress/pdf_compress_mission.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>


#include "core/file_util.h"
#include "core/path_util.h"
#include "core/safe_output.h"
#include "core/text_util.h"
#include "core/ui_hooks.h"
#include "modules/pdf_compress/pdf_file_item.h"
#include "modules/pdf_compress/pdf_out_param.h"

namespace {

constexpr int kOutputPathErrorCode = -3;
constexpr int kRunOutputPathError = -22;

// A source the engine takes: a regular file (anything else fails as a missing input).
bool IsSourceFile(const std::wstring& path) {
  struct stat st {};
  return ::stat(WideToUtf8(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The row's text for an output that could not be written or kept.
std::wstring OutputErrorText(OutputFailure failure) {
  return TranslateText(OutputFailureText(failure)).ToStd();
}

}  // namespace

PdfCompressChoice PdfCompressChoiceFor(int model, int level, int ratio) {
  if (model == 0) {
    if (level == 0) return {40, true};
    if (level == 1) return {72, false};
    return {150, false};
  }
  switch (ratio) {
    case 10: return {150, false};
    case 20: return {130, false};
    case 30: return {110, false};
    case 40: return {90, false};
    case 50: return {72, false};
    case 60: return {60, false};
    case 70: return {50, false};
    case 80: return {45, false};
    case 90: return {40, true};
    case 100: return {30, true};
    default: return {72, false};
  }
}

CPDFCompressMission::CPDFCompressMission(CPDFFileItem* row, const CPDFOutParam& settings,
                                         std::shared_ptr<COutputBatch> batch)
    : row_(row),
      batch_(batch ? std::move(batch) : COutputBatch::Create()),
      outputdir_(settings.outputdir),
      outputType_(settings.outputType),
      model_(settings.model),
      level_(settings.level),
      ratio_(settings.ratio) {
  row_->Hold();
  // A stop request that comes before the engine starts must not be lost.
  engine_.KeepEarlyCancel(true);
  engine_.SetProgressCallback([this](double percent, int page, int total) { OnProgress(percent, page, total); });
  engine_.SetFailedCallback([this](int code, const std::wstring& message, const std::wstring& detail) {
    OnError(code, message, detail);
  });
}

CPDFCompressMission::~CPDFCompressMission() { row_->Unhold(); }

void CPDFCompressMission::OnProgress(double percent, int, int) { row_->progress = percent; }

void CPDFCompressMission::OnError(int code, const std::wstring& message, const std::wstring&) {
  row_->SetError(code, message);
}

int CPDFCompressMission::OutputPathError(OutputFailure failure) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (cancelled_) {
    EndCancelled(nullptr);
    return 0;
  }
  row_->phase = kPhaseFinished;
  row_->state = kRowFailed;
  row_->SetError(kOutputPathErrorCode, OutputErrorText(failure));
  return kRunOutputPathError;
}

void CPDFCompressMission::EndCancelled(COutputFile* output) {
  if (output) {
    output->Discard();
    output->Retract();  // a stop that came while the result was being published
  }
  row_->outputPath = std::wstring();
  row_->SetError(0, std::wstring());
  row_->progress = 0.0;
  row_->state = kRowIdle;
  row_->phase = kPhaseIdle;
}

void CPDFCompressMission::EndFailed(COutputFile* output) {
  if (output) output->Discard();
  row_->outputPath = std::wstring();
  row_->state = kRowFailed;
}

int CPDFCompressMission::Run() {
  row_->outputPath = std::wstring();
  row_->progress = 0.0;
  if (cancelled_) {
    std::lock_guard<std::mutex> lock(mutex_);
    EndCancelled(nullptr);
    return 0;
  }

  // The folder: the chosen one, or the source's own; optionally the product's sub-folder,
  // which is used only when it is safe to write into.
  OutputFailure why = OutputFailure::kNone;
  const std::shared_ptr<COutputFolder> folder = batch_->OpenResultFolder(outputType_, outputdir_, row_->filePath, &why);
  if (!folder) return OutputPathError(why);

  row_->SetError(0, std::wstring());
  row_->state = kRowRunning;
  row_->phase = kPhaseActive;

  // A source that is gone (or no regular file) fails here, before anything is written.
  if (!IsSourceFile(row_->filePath)) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (cancelled_) {
      EndCancelled(nullptr);
    } else {
      row_->SetError(-1, L"输入文件错误");  // the engine's own report, untranslated
      row_->phase = kPhaseFinished;
      row_->state = kRowFailed;
    }
    return 0;
  }

  // The work file, journalled, with the source's permissions; it becomes the output only once
  // it is complete.
  COutputJob job;
  std::unique_ptr<COutputFile> output = job.CreateFile(folder, OutputModeFromSource(row_->filePath), &why);
  if (!output) return OutputPathError(why);
  const PdfCompressChoice choice = PdfCompressChoiceFor(model_, level_, ratio_);

  if (!cancelled_) engine_.Compress(row_->filePath, job, *output, kPdfMissionPresetMode, choice.resolution, choice.downsample, L"");
  row_->phase = kPhaseFinished;

  // A result that is not smaller than the source is replaced by a copy of the source; the
  // finished file then takes the first free name. Done outside the lock: a cancel meanwhile
  // removes the output below.
  std::wstring failure;
  long long size = 0;
  if (!cancelled_ && row_->errorCode.load() == 0) {
    if (output->Size() >= row_->fileSize && !CopySourceInto(*output, row_->filePath)) {
      const OutputFailure f = output->Failure();
      failure = f == OutputFailure::kRead || f == OutputFailure::kNone ? TranslateText(L"复制源文件失败").ToStd()
                                                                        : OutputErrorText(f);
    } else {
      size = output->Size();
      if (!output->Commit({row_->baseName, row_->extension})) failure = OutputErrorText(output->Failure());
    }
  } else if (!cancelled_ && output->Failed()) {
    // The engine's failure came from the work file: its own text tells the user more.
    row_->SetError(kOutputPathErrorCode, OutputErrorText(output->Failure()));
  }

  std::lock_guard<std::mutex> lock(mutex_);
  if (cancelled_) {
    EndCancelled(output.get());
  } else if (row_->errorCode.load() != 0) {
    EndFailed(output.get());
  } else if (!failure.empty()) {
    row_->SetError(kOutputPathErrorCode, failure);
    EndFailed(output.get());
  } else {
    row_->outputPath = output->FinalPath();
    row_->progress = 100.0;
    row_->resultSizeText = FormatFileSize(static_cast<ULONGLONG>(size)).ToStd();
    row_->state = kRowDone;
  }
  return 0;
}

bool CPDFCompressMission::Cancel() {
  std::lock_guard<std::mutex> lock(mutex_);
  const int32_t state = row_->state.load();
  if (state == kRowDone || state == kRowFailed) return true;  // its result (or reason) stays
  cancelled_ = true;
  row_->SetError(-1, TranslateText(L"用户停止").ToStd());
  engine_.Cancel();
  return true;
}
