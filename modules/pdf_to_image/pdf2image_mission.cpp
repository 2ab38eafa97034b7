#include "modules/pdf_to_image/pdf2image_mission.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "core/global_setting.h"
#include "core/path_util.h"
#include "core/text_util.h"
#include "core/ui_hooks.h"
#include "modules/pdf_to_image/pdf2image_file_item.h"
#include "modules/pdf_to_image/pdf2image_out_param.h"

namespace {

constexpr int32_t kOutputPathErrorCode = -3;
constexpr int kRunOutputPathError = -22;

bool IsFolder(const std::wstring& path) {
  struct stat st {};
  return ::stat(WideToUtf8(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::wstring Pdf2ImageOutputFolder(const std::wstring& outputdir, int outputType, const std::wstring& sourcePath,
                                   const std::wstring& baseName, bool longImage, bool doneCreatDir) {
  std::wstring folder = outputType == 1 ? outputdir : GetFileNamePart(sourcePath);
  if (!folder.empty() && folder.back() == L'/') folder.pop_back();
  if (folder.empty()) return folder;
  folder += L"/";
  if (doneCreatDir) folder += std::wstring(kProductTitle) + L"/";
  if (!longImage) {
    // A folder name that ends in a blank or a dot is not kept as given on every file system.
    std::wstring name = baseName;
    if (!name.empty() && (name.back() == L' ' || name.back() == L'.')) name.back() = L'_';
    folder += name + L"/";
  }
  return folder;
}

std::wstring Pdf2ImageRangeTextFor(const CPDF2ImageFileItem& row) {
  CPDFPageRange range = row.CurrentChoice();
  range.FitToPageCount(row.pageCount);
  return range.rangeText;
}

CPDF2ImageMission::CPDF2ImageMission(CPDF2ImageFileItem* row, const CPDF2ImageOutParam& settings)
    : row_(row),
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

int CPDF2ImageMission::OutputPathError() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (cancelled_) {
    EndCancelled({});
    return 0;
  }
  row_->phase = kPhaseFinished;
  row_->state = kRowFailed;
  row_->SetError(kOutputPathErrorCode, TranslateText(L"输出路径错误").ToStd());
  return kRunOutputPathError;
}

void CPDF2ImageMission::RemoveMadeFolder() {
  // Only an empty folder goes: rmdir refuses anything else.
  if (!madeFolder_.empty()) ::rmdir(WideToUtf8(madeFolder_).c_str());
  madeFolder_.clear();
}

void CPDF2ImageMission::EndCancelled(const std::vector<std::wstring>& written) {
  for (const std::wstring& path : written) std::remove(WideToUtf8(path).c_str());
  RemoveMadeFolder();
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
    EndCancelled({});
    return 0;
  }

  const bool longImage = islongpic_ != 0;
  const std::wstring folder = Pdf2ImageOutputFolder(outputdir_, outputType_, row_->filePath, row_->baseName, longImage,
                                                    GlobalSetting::Instance().doneCreatDir);
  if (folder.empty()) return OutputPathError();
  if (!IsFolder(folder)) {
    if (!CreateFolderTreeStd(folder)) return OutputPathError();
    if (!longImage) madeFolder_ = folder;
  }

  CPDF2ImageRunArgs args;
  args.extension = PictureExtensionOf(picfmt_);
  args.dpi = outputdpi_;
  args.sourcePath = row_->filePath;
  args.longImage = longImage;
  args.pagesPerImage = 0;
  args.horizontal = longpicdirection_ == 1;
  args.pageRangeText = Pdf2ImageRangeTextFor(*row_);
  args.outputDir = folder;
  args.baseName = row_->baseName;

  row_->outputPath = folder;
  row_->SetError(0, std::wstring());
  row_->state = kRowRunning;
  row_->phase = kPhaseActive;

  // The renderer keeps a stop that came before it starts; it then writes nothing.
  const std::vector<std::wstring> written = renderer_.Run(args);
  row_->phase = kPhaseFinished;

  std::lock_guard<std::mutex> lock(mutex_);
  if (cancelled_) {
    EndCancelled(written);
  } else if (row_->errorCode.load() != 0) {
    RemoveMadeFolder();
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
