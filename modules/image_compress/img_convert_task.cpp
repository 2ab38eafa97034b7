#include "modules/image_compress/img_convert_task.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "core/path_util.h"
#include "core/text_util.h"
#include "modules/image_compress/img_task_result.h"

CImgConvertOptions::CImgConvertOptions() : outputFolder(GetDesktopFolder().ToStd()) {}

std::wstring CImgConvertOptions::GetOutputFolder() const {
  if (!subFolder) return outputFolder;
  const bool ends = !outputFolder.empty() && outputFolder.back() == L'/';
  return outputFolder + (ends ? L"" : L"/") + kImgProductFolder;
}

CCMNProgress::CCMNProgress(std::shared_ptr<std::atomic<std::int32_t>> progressValue,
                           std::shared_ptr<std::atomic<bool>> cancelFlag, int stage)
    : progress(std::move(progressValue)), cancel(std::move(cancelFlag)), stageId(stage) {}

bool CCMNProgress::OnProgress(const char* stage, std::int32_t done, std::int32_t total) {
  if (!progress) return true;
  if (prefixFilter) {
    const std::string_view text = stage ? std::string_view(stage) : std::string_view();
    if (text.substr(0, 5) != std::string_view(prefix).substr(0, 5)) return true;
  }
  if (total <= 0) return true;
  // The library may report done beyond total (or below 0); the value stays in the window.
  const std::int32_t d = std::clamp(done, 0, total);
  const std::int32_t b = base, s = span;
  const auto value = static_cast<std::int32_t>(b + static_cast<double>(d) / total * s);
  const std::int32_t clamped = std::clamp(value, b, b + s);
  // Store only when greater; reports arrive from several threads.
  std::int32_t current = progress->load();
  while (clamped > current && !progress->compare_exchange_weak(current, clamped)) {
  }
  return true;
}

CImgConvertTask::CImgConvertTask() : cancelFlag(std::make_shared<std::atomic<bool>>(false)) {}

CImgConvertTask::~CImgConvertTask() = default;

bool CImgConvertTask::Cancel() {
  cancelFlag->store(true);
  if (progress) progress->store(100);
  return true;
}

namespace {

// Whether two paths name one file: the same text, or the same file on disk.
bool SameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat sa {}, sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

struct StageWindow {
  int stage;
  std::int32_t base;
  std::int32_t span;
  const char* prefix;
};

// In the order of registration.
constexpr std::array<StageWindow, 5> kStages{{
    {kImgStageLoad, 0, 20, "Load/"},
    {kImgStageResize, 20, 20, "Resiz"},
    {kImgStageDither, 40, 25, "Dithe"},
    {kImgStageDitherSave, 65, 20, "Dithe"},
    {kImgStageSave, 85, 15, "Save/"},
}};

}  // namespace

bool CImgConvertTask::Run(CImgTaskResult* result) {
  if (!result) return false;
  started = true;
  const std::string input = WideToUtf8(result->inputPath);
  const std::string output = WideToUtf8(result->outputPath);
  const std::string format = WideToUtf8(options.formatText);

  // The monitors outlive the converter: the library may call them until it is released.
  std::array<std::unique_ptr<CCMNProgress>, kStages.size()> monitors;
  IImgConvert* converter = CrceateImgConvert();
  for (std::size_t i = 0; i < kStages.size(); ++i) {
    monitors[i] = std::make_unique<CCMNProgress>(progress, cancelFlag, kStages[i].stage);
    monitors[i]->base = kStages[i].base;
    monitors[i]->span = kStages[i].span;
    monitors[i]->prefix = kStages[i].prefix;
    monitors[i]->prefixFilter = true;
    if (converter) converter->SetProgressMonitor(kStages[i].stage, monitors[i].get());
  }

  bool failed = false;
  bool keepOutput = false;  // never delete what is the source itself
  std::wstring ownError;
  const auto cancelled = [this] { return cancelFlag->load(); };
  // The source check comes first: a cancelled or failed run removes its output, which must
  // never be the source itself.
  if (!output.empty() && !input.empty() && SameFile(input, output)) {
    failed = true;
    keepOutput = true;
    ownError = L"The output file is the source file";
  } else if (!converter) {
    failed = true;
    ownError = L"The image library could not create a converter";
  } else if (cancelled() || input.empty()) {
    failed = true;
  } else {
    // Each step ends the run on failure; a cancel takes effect when the step returns.
    [&] {
      if (!converter->Read(input.c_str())) return void(failed = true);
      if (cancelled()) return;
      converter->AfterReadStep();
      const ImgInfo& info = converter->GetInfo();
      const std::uint32_t imageWidth = info.width, imageHeight = info.height;
      if (!converter->SetFormat(format.c_str())) return void(failed = true);
      if (cancelled()) return;
      bool resized = true;
      if (options.width != -1 && options.height != -1) {
        resized = converter->Resize(static_cast<std::uint32_t>(options.width), static_cast<std::uint32_t>(options.height));
      } else if (options.percent != 100) {
        // In 64 bits: a percent from a hand-edited settings file may be large. At least one
        // pixel: a tiny picture scaled down stays a picture.
        const auto scale = [percent = static_cast<std::uint64_t>(static_cast<std::uint32_t>(options.percent))](std::uint32_t side) {
          const std::uint64_t scaled = side * percent / 100;
          return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(scaled, 1, 0xFFFFFFFFu));
        };
        resized = converter->Resize(scale(imageWidth), scale(imageHeight));
      }
      if (!resized) return void(failed = true);
      if (cancelled()) return;
      if (!converter->SetQuality(options.quality, format.c_str(), options.targetSize))
        return void(failed = true);
      if (cancelled()) return;
      if (!converter->Write(output.c_str())) failed = true;
    }();
  }

  if (failed) result->errorText = ownError.empty() && converter ? Utf8ToWide(converter->GetLastError()) : ownError;
  if (converter) ReleaseImgConvert(converter);
  const bool wasCancelled = cancelled();
  if ((wasCancelled || failed) && !keepOutput && !output.empty()) ::unlink(output.c_str());
  result->cancelled = wasCancelled ? 1 : 0;
  result->state = failed ? kImgConvertFailed : kImgConvertSucceeded;
  if (progress) progress->store(100);
  return true;
}
