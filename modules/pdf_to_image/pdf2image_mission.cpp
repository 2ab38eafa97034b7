#include "modules/pdf_to_image/pdf2image_mission.h"

#include "core/path_util.h"
#include "core/text_util.h"
#include "core/ui_hooks.h"
#include "modules/pdf_to_image/pdf2image_file_item.h"
#include "modules/pdf_to_image/pdf2image_out_param.h"

namespace {

constexpr int32_t kOutputPathErrorCode = -3;
constexpr int kRunOutputPathError = -22;

}  // namespace

std::wstring Pdf2ImageFolderName(std::wstring baseName) {
  if (!baseName.empty() && (baseName.back() == L' ' || baseName.back() == L'.')) baseName.back() = L'_';
  return baseName;
}

std::wstring Pdf2ImageRangeTextFor(const CPDF2ImageFileItem& row) {
  CPDFPageRange range = row.CurrentChoice();
  range.FitToPageCount(row.pageCount);
  return range.rangeText;
}

CPDF2ImageMission::CPDF2ImageMission(CPDF2ImageFileItem* row, const CPDF2ImageOutParam& settings,
                                     std::shared_ptr<COutputBatch> batch)
    : row_(row),
      batch_(batch ? std::move(batch) : COutputBatch::Create()),
      outputdir_(settings.outputdir),
      outputType_(settings.outputType),
      picfmt_(settings.picfmt),
      outputdpi_(settings.outputdpi),
      islongpic_(settings.islongpic),
      longpicdirection_(settings.longpicdirection) {
  row_->Hold();
  renderer_.onProgress = [this](double percent) { OnProgress(percent); };
  renderer_.onError = [this](int32_t code, const std::wstring& message) { OnError(code, message); };
}

CPDF2ImageMission::~CPDF2ImageMission() { row_->Unhold(); }

void CPDF2ImageMission::OnProgress(double percent) { row_->progress = percent; }

void CPDF2ImageMission::OnError(int32_t code, const std::wstring& message) { row_->SetError(code, message); }

int CPDF2ImageMission::OutputPathError(OutputFailure failure) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (cancelled_) {
    EndCancelled();
    return 0;
  }
  row_->phase = kPhaseFinished;
  row_->state = kRowFailed;
  row_->SetError(kOutputPathErrorCode, TranslateText(OutputFailureText(failure)).ToStd());
  return kRunOutputPathError;
}

void CPDF2ImageMission::EndCancelled() {
  // The run may have ended just before the stop came: its images go too (the renderer itself
  // takes back only what a stop that reaches it mid-run leaves).
  renderer_.TakeBack();
  row_->outputPath = std::wstring();
  row_->SetError(0, std::wstring());
  row_->progress = 0.0;
  row_->state = kRowIdle;
  row_->phase = kPhaseIdle;
}

int CPDF2ImageMission::Run() {
  row_->outputPath = std::wstring();
  row_->progress = 0.0;
  if (cancelled_) {
    std::lock_guard<std::mutex> lock(mutex_);
    EndCancelled();
    return 0;
  }

  // The folder: the chosen one or the source's own, the product's sub-folder when wanted, and
  // a folder named after the PDF unless its pages are joined into a long image.
  const bool longImage = islongpic_ != 0;
  OutputFailure why = OutputFailure::kNone;
  std::shared_ptr<COutputFolder> folder = batch_->OpenResultFolder(outputType_, outputdir_, row_->filePath, &why);
  if (folder && !longImage) folder = folder->OpenSubFolder(Pdf2ImageFolderName(row_->baseName), &why);
  if (!folder) return OutputPathError(why);

  CPDF2ImageRunArgs args;
  args.extension = PictureExtensionOf(picfmt_);
  args.dpi = outputdpi_;
  args.sourcePath = row_->filePath;
  args.longImage = longImage;
  args.pagesPerImage = 0;
  args.horizontal = longpicdirection_ == 1;
  args.pageRangeText = Pdf2ImageRangeTextFor(*row_);
  args.outputFolder = folder;
  args.outputDir = folder->Path();
  args.baseName = row_->baseName;

  row_->outputPath = folder->Path();
  row_->SetError(0, std::wstring());
  row_->state = kRowRunning;
  row_->phase = kPhaseActive;

  // The renderer keeps a stop that came before it starts; it then writes nothing.
  const std::vector<std::wstring> written = renderer_.Run(args);
  row_->phase = kPhaseFinished;

  std::lock_guard<std::mutex> lock(mutex_);
  if (cancelled_) {
    EndCancelled();
  } else if (row_->errorCode.load() != 0) {
    row_->outputPath = std::wstring();
    row_->state = kRowFailed;
  } else {
    // A long image is shown selected in its folder; pages are opened as their folder.
    if (longImage && !written.empty()) row_->outputPath = written.front();
    row_->progress = 100.0;
    row_->state = kRowDone;
  }
  return 0;
}

bool CPDF2ImageMission::Cancel() {
  std::lock_guard<std::mutex> lock(mutex_);
  const int32_t state = row_->state.load();
  if (state == kRowDone || state == kRowFailed) return true;  // its result (or reason) stays
  cancelled_ = true;
  row_->SetError(-1, TranslateText(L"用户停止").ToStd());
  renderer_.cancelled = true;
  return true;
}
