#include "modules/video_compress/video_mission.h"

#include <algorithm>
#include <cwctype>

#include "core/file_util.h"
#include "core/global_setting.h"
#include "core/path_util.h"
#include "core/text_util.h"
#include "core/ui_hooks.h"
#include "media/ffmpeg.h"
#include "media/output_file_target.h"
#include "modules/video_compress/video_file_item.h"
#include "modules/video_compress/video_out_param.h"

namespace {

constexpr int32_t kOutputPathErrorCode = -3;
constexpr int32_t kCancelledCode = -1;
constexpr int kRunOutputPathError = -22;
constexpr int kRunCancelled = -1;

std::wstring OutputErrorText(OutputFailure failure) { return TranslateText(OutputFailureText(failure)).ToStd(); }

}  // namespace

VideoJobChoice VideoJobChoice::Of(const CPInfoItem& row, bool hardwareFirst) {
  VideoJobChoice c;
  c.targetVideoBitRate = row.targetVideoBitRate;
  c.audioKbps = row.audioKbps;
  c.frameRateNum = row.frameRateNum;
  c.frameRateDen = row.frameRateDen;
  c.percent = row.percent;
  c.level = row.level;
  c.hasSubtitles = row.hasSubtitles;
  c.hardwareFirst = hardwareFirst;
  return c;
}

double VideoFrameRateFactor(int32_t frameRateNum, int32_t frameRateDen, int32_t percent) {
  if (frameRateDen <= 0) return 1.0;
  const double fps = static_cast<double>(frameRateNum) / static_cast<double>(frameRateDen);
  if (!(fps > 15.0)) return 1.0;
  return (static_cast<double>(percent) * (fps - 15.0) / 100.0 + 15.0) / fps;
}

MCConvertParam BuildVideoCompressJob(const VideoJobChoice& choice) {
  MCConvertParam job;
  job.outputFormat.clear();  // the container follows the output name's extension
  job.hardwareFirst = choice.hardwareFirst;
  job.keepSubtitles = choice.hasSubtitles;
  job.allowStreamCopy = false;
  job.videoBitRate = choice.targetVideoBitRate;
  job.crfStep = 0;
  job.width = -1;
  job.height = -1;
  job.audioBitRateKbps = std::min(128.0, choice.audioKbps);
  job.sampleRate = 44100;
  job.frameRateFactor = VideoFrameRateFactor(choice.frameRateNum, choice.frameRateDen, choice.percent);
  job.progressInterval = 10;
  const AVCodec* x264 = avcodec_find_encoder_by_name("libx264");
  job.codecIds[AVMEDIA_TYPE_VIDEO] = x264 ? static_cast<int>(x264->id) : 0;
  switch (choice.level) {
    case kVideoLevelSpeed:
      job.videoCodecOptions = {{"preset", "veryfast"}, {"tune", "zerolatency"}};
      break;
    case kVideoLevelBalance:
      job.videoCodecOptions = {{"preset", "medium"}};
      break;
    case kVideoLevelQuality:
      job.videoCodecOptions = {{"preset", "veryslow"}, {"tune", "film"}};
      break;
    default:
      break;
  }
  return job;
}

std::wstring VideoOutputExtension(int32_t outputFormat, bool sourceFormatWritable, const std::wstring& sourceExtension) {
  if (outputFormat == kVideoKeepFormat && sourceFormatWritable && !sourceExtension.empty()) return sourceExtension;
  return L"mp4";
}

std::string VideoMuxerName(const std::wstring& extension) {
  const std::string name = "output." + WideToUtf8(extension);
  if (av_guess_format(nullptr, name.c_str(), nullptr)) return std::string();
  std::wstring lower = extension;
  for (wchar_t& c : lower) c = static_cast<wchar_t>(towlower(c));
  return lower == L"3gpp" ? "3gp" : std::string();
}

CVVideoCompressMission::CVVideoCompressMission(CPInfoItem* row, const CVVideoOutParam& settings,
                                               std::shared_ptr<COutputBatch> batch)
    : row_(row),
      batch_(batch ? std::move(batch) : COutputBatch::Create()),
      converter_(std::make_unique<MCConverter>(this)),
      outputdir_(settings.outputdir),
      outputType_(settings.outputType),
      outputFormat_(settings.OutputFormat),
      choice_(VideoJobChoice::Of(*row, GlobalSetting::Instance().videoHw)) {
  row_->Hold();
  row_->progress = 0.0;
  row_->state.exchange(kVideoRowIdle);
  row_->phase.exchange(kPhaseActive);
  row_->resultSizeText = L"--";
}

CVVideoCompressMission::~CVVideoCompressMission() {
  converter_.reset();
  row_->Unhold();
}

bool CVVideoCompressMission::OnProgress(const std::wstring&, std::int64_t current, std::int64_t total) {
  if (total > 0) row_->progress = static_cast<double>(std::min<std::int64_t>(100, current * 100 / total));
  return true;
}

std::wstring CVVideoCompressMission::ErrorText() const {
  if (!converter_) return std::wstring();
  const MCErrorInfo& error = converter_->Error();
  if (error.function.empty() || error.message.empty()) return std::wstring();
  return TranslateText(L"错误模块:").ToStd() + Utf8ToWide(error.function) + TranslateText(L" 错误信息:").ToStd() +
         Utf8ToWide(error.message);
}

int CVVideoCompressMission::OutputPathError(OutputFailure failure) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (cancelled_) {
    EndCancelled();
    return kRunCancelled;
  }
  row_->SetError(kOutputPathErrorCode, OutputErrorText(failure));
  row_->outputPath = std::wstring();
  row_->phase.exchange(kPhaseFinished);
  row_->state.exchange(kVideoRowFailed);
  return kRunOutputPathError;
}

void CVVideoCompressMission::EndCancelled() {
  row_->SetError(kCancelledCode, TranslateText(L"用户停止").ToStd());
  row_->outputPath = std::wstring();
  row_->resultSizeText = L"--";
  row_->progress = 0.0;
  row_->state.exchange(kVideoRowIdle);
  row_->phase.exchange(kPhaseIdle);
}

int CVVideoCompressMission::Run() {
  row_->outputPath = std::wstring();
  if (cancelled_) {
    std::lock_guard<std::mutex> lock(mutex_);
    EndCancelled();
    return kRunCancelled;
  }

  // The folder: the chosen one or the source's own, and the product's sub-folder when wanted,
  // which is used only when it is safe to write into.
  OutputFailure why = OutputFailure::kNone;
  const std::shared_ptr<COutputFolder> folder = batch_->OpenResultFolder(outputType_, outputdir_, row_->filePath, &why);
  if (!folder) return OutputPathError(why);

  // The work file, journalled, with the source's permissions; it becomes the output only once
  // it is complete and kept.
  COutputJob job;
  std::unique_ptr<COutputFile> output = job.CreateFile(folder, OutputModeFromSource(row_->filePath), &why);
  if (!output) return OutputPathError(why);
  const std::wstring extension = VideoOutputExtension(outputFormat_, row_->sourceFormatWritable, row_->extension);

  int code = 0;
  {
    MCOutputFileTarget target(*output);
    if (!cancelled_) {
      MCConvertParam job = BuildVideoCompressJob(choice_);
      job.outputFormat = VideoMuxerName(extension);
      code = converter_->Convert(WideToUtf8(row_->filePath), WideToUtf8(row_->baseName + L"." + extension), target, job);
    }
  }

  // A result that is not smaller than the source is replaced by a copy of the source under the
  // source's own extension (never its bytes under another container's name). Done outside the
  // lock, so a cancel meanwhile does not wait for it; a cancel takes the output back below.
  std::wstring failure;
  long long size = 0;
  const std::wstring engineText = code != 0 ? ErrorText() : std::wstring();
  if (!cancelled_ && code == 0) {
    const bool smaller = output->Size() >= 0 && output->Size() < row_->fileSize;
    if (!smaller && !CopySourceInto(*output, row_->filePath)) {
      const OutputFailure f = output->Failure();
      failure = f == OutputFailure::kRead || f == OutputFailure::kNone ? TranslateText(L"复制源文件失败").ToStd()
                                                                        : OutputErrorText(f);
    } else {
      size = output->Size();
      if (!output->Commit({row_->baseName, smaller ? extension : row_->extension})) {
        failure = OutputErrorText(output->Failure());
      }
    }
  }

  std::lock_guard<std::mutex> lock(mutex_);
  converter_.reset();
  if (cancelled_) {
    output->Discard();
    output->Retract();  // a stop that came while the result was being published
    EndCancelled();
    return kRunCancelled;
  }
  int result = 0;
  if (code != 0 || !failure.empty()) {
    // The engine's failure came from the work file when the file has failed: its own text then
    // tells the user more.
    if (code != 0 && !output->Failed()) {
      row_->SetError(code, engineText.empty() ? TranslateText(L"视频压缩失败").ToStd() : engineText);
      result = code;
    } else {
      row_->SetError(kOutputPathErrorCode, failure.empty() ? OutputErrorText(output->Failure()) : failure);
      result = kOutputPathErrorCode;
    }
    output->Discard();
    output->Retract();
    row_->outputPath = std::wstring();
    row_->phase.exchange(kPhaseFinished);
    row_->state.exchange(kVideoRowFailed);
    return result;
  }
  row_->outputPath = output->FinalPath();
  row_->resultSizeText = FormatFileSize(static_cast<ULONGLONG>(std::max<long long>(0, size))).ToStd();
  row_->progress = 100.0;
  row_->phase.exchange(kPhaseFinished);
  row_->state.exchange(kVideoRowSucceeded);
  return 0;
}

bool CVVideoCompressMission::Cancel() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (converter_) converter_->running = false;
  if (row_->phase.load() == kPhaseFinished) return true;  // the run is over: its result stays
  // The row stays busy until Run has taken its output back (the engine stops at its next
  // step): a row shown idle could be started again under the run that still ends.
  cancelled_ = true;
  row_->SetError(kCancelledCode, TranslateText(L"用户停止").ToStd());
  return true;
}
