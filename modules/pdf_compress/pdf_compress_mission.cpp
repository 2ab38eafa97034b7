#include "modules/pdf_compress/pdf_compress_mission.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "core/file_util.h"
#include "core/global_setting.h"
#include "core/path_util.h"
#include "core/text_util.h"
#include "core/ui_hooks.h"
#include "modules/pdf_compress/pdf_file_item.h"
#include "modules/pdf_compress/pdf_out_param.h"

namespace {

constexpr int kOutputPathErrorCode = -3;
constexpr int kRunOutputPathError = -22;

bool IsFolder(const std::wstring& path) {
  struct stat st {};
  return ::stat(WideToUtf8(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A source the engine takes: a regular file (anything else fails as a missing input).
bool IsSourceFile(const std::wstring& path) {
  struct stat st {};
  return ::stat(WideToUtf8(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void DeleteIfExists(const std::wstring& path) {
  if (path.empty()) return;
  const std::string utf8 = WideToUtf8(path);
  struct stat st {};
  if (::lstat(utf8.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(utf8.c_str());
}

// An empty file beside `out` that the engine writes into; the result is renamed over the
// reserved name only when it is complete, so a failed, cancelled or interrupted job never
// leaves a partial file under the output's name.
std::wstring ReserveWorkFile(const std::wstring& out) {
  const std::wstring folder = GetFileNamePart(out);
  if (folder.empty()) return std::wstring();
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::wstring candidate = folder + L".qxpdf-" + RandomAlnumString(10) + L".part";
    const int fd = ::open(WideToUtf8(candidate).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return candidate;
    }
    if (errno != EEXIST) break;
  }
  return std::wstring();
}

// The source copied over the work file; true only when every byte arrived.
bool CopySource(const std::wstring& source, const std::wstring& target) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path from(WideToUtf8(source)), to(WideToUtf8(target));
  if (!fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec) || ec) return false;
  const auto a = fs::file_size(from, ec);
  if (ec) return false;
  const auto b = fs::file_size(to, ec);
  return !ec && a == b;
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

CPDFCompressMission::CPDFCompressMission(CPDFFileItem* row, const CPDFOutParam& settings)
    : row_(row),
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

int CPDFCompressMission::OutputPathError() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (cancelled_) {
    EndCancelled(std::wstring(), std::wstring());
    return 0;
  }
  row_->phase = kPhaseFinished;
  row_->state = kRowFailed;
  row_->SetError(kOutputPathErrorCode, TranslateText(L"输出路径错误").ToStd());
  return kRunOutputPathError;
}

void CPDFCompressMission::EndCancelled(const std::wstring& out, const std::wstring& temp) {
  DeleteIfExists(temp);
  DeleteIfExists(out);
  row_->outputPath = std::wstring();
  row_->SetError(0, std::wstring());
  row_->progress = 0.0;
  row_->state = kRowIdle;
  row_->phase = kPhaseIdle;
}

void CPDFCompressMission::EndFailed(const std::wstring& out, const std::wstring& temp) {
  DeleteIfExists(temp);
  DeleteIfExists(out);
  row_->outputPath = std::wstring();
  row_->state = kRowFailed;
}

int CPDFCompressMission::Run() {
  row_->outputPath = std::wstring();
  row_->progress = 0.0;
  if (cancelled_) {
    std::lock_guard<std::mutex> lock(mutex_);
    EndCancelled(std::wstring(), std::wstring());
    return 0;
  }

  // The folder: the chosen one, or the source's own; optionally the product's sub-folder.
  std::wstring folder = outputType_ == 1 ? outputdir_ : GetFileNamePart(row_->path);
  if (!folder.empty() && folder.back() == L'/') folder.pop_back();
  if (folder.empty()) return OutputPathError();
  folder += L"/";
  if (GlobalSetting::Instance().doneCreatDir) folder += std::wstring(kProductTitle) + L"/";
  if (!IsFolder(folder) && !CreateFolderTreeStd(folder)) return OutputPathError();

  row_->SetError(0, std::wstring());
  row_->state = kRowRunning;
  row_->phase = kPhaseActive;

  // A source that is gone (or no regular file) fails here, before its own name could be
  // reserved as the output.
  if (!IsSourceFile(row_->path)) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (cancelled_) {
      EndCancelled(std::wstring(), std::wstring());
    } else {
      row_->SetError(-1, L"输入文件错误");  // the engine's own report, untranslated
      row_->phase = kPhaseFinished;
      row_->state = kRowFailed;
    }
    return 0;
  }

  const std::wstring out =
      MakeUniqueFileName(SOUI::SStringW(folder), SOUI::SStringW(row_->baseName), SOUI::SStringW(row_->extension)).ToStd();
  if (out.empty()) return OutputPathError();
  const std::wstring temp = ReserveWorkFile(out);
  if (temp.empty()) {
    DeleteIfExists(out);
    return OutputPathError();
  }
  const PdfCompressChoice choice = PdfCompressChoiceFor(model_, level_, ratio_);
  row_->outputPath = out;

  if (!cancelled_) engine_.Compress(row_->path, temp, kPdfMissionPresetMode, choice.resolution, choice.downsample, L"");
  row_->phase = kPhaseFinished;

  // A result that is not smaller than the source is replaced by a copy of the source; the
  // finished file then takes the reserved name. Done outside the lock: a cancel meanwhile
  // removes the output below.
  std::wstring failure;
  if (!cancelled_ && row_->errorCode.load() == 0) {
    if (QueryFileSize(SOUI::SStringW(temp)) >= static_cast<ULONGLONG>(row_->size) && !CopySource(row_->path, temp))
      failure = L"复制源文件失败";
    else if (::rename(WideToUtf8(temp).c_str(), WideToUtf8(out).c_str()) != 0)
      failure = L"输出路径错误";
  }

  std::lock_guard<std::mutex> lock(mutex_);
  if (cancelled_) {
    EndCancelled(out, temp);
  } else if (row_->errorCode.load() != 0) {
    EndFailed(out, temp);
  } else if (!failure.empty()) {
    row_->SetError(kOutputPathErrorCode, TranslateText(failure.c_str()).ToStd());
    EndFailed(out, temp);
  } else {
    row_->progress = 100.0;
    row_->resultSizeText = FormatFileSize(QueryFileSize(SOUI::SStringW(out))).ToStd();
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
