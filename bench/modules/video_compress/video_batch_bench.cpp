// A batch of 10 generated 720p clips through the video module's missions (controller, job queue
// with its one worker, a mission per row: probe, job, engine, safe output), against the ffmpeg
// command line run on the same files one after another with the same settings (see CommandFor),
// a result that is not smaller replaced by a copy of its source on both sides. Reports the time
// ratio and the ratio of the total output sizes, and both sizes for each file.
//
//   bench_video_batch [--files DIR] [--repeats N]   (the best of N batches counts; default 1)
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app_messages.h"
#include "app/file_types.h"
#include "bench/media/media_bench.h"
#include "core/global_setting.h"
#include "core/text_util.h"
#include "media/encoder.h"
#include "media/output_params.h"
#include "modules/video_compress/video_controller.h"
#include "platform/win32/message.h"
#include "tests/support/message_pump.h"
#include "tests/support/proc_window.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPercent = 60;
constexpr int kLevel = kVideoLevelBalance;

// The main window's part in a batch: counts the rows that succeeded and notes the batch's end.
class BatchWindow : public qxtest::ProcWindow {
 public:
  BatchWindow() : ProcWindow(L"VideoBatchBench") {}
  LRESULT WindowProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg == UM_ROW_FINISHED) {
      if (lp == 1) ended = true;
      else if (reinterpret_cast<CPInfoItem*>(wp)->resultKind == kResultSucceeded) ++succeeded;
      return 0;
    }
    return DefWindowProcW(h, msg, wp, lp);
  }
  bool ended = false;
  int succeeded = 0;
};

struct RowReleaser {
  void operator()(CPInfoItem* row) const { row->Release(); }
};
using RowPtr = std::unique_ptr<CPInfoItem, RowReleaser>;

// A row as the list makes it: probed, with the batch's level and percentage.
RowPtr LoadRow(const fs::path& file) {
  const std::wstring path = Utf8ToWide(file.string());
  RowPtr row(new CPInfoItem(path, IsSupportedOutputVideo(path)));
  if (row->Load() != 0) return nullptr;
  row->ApplyStartChoice(kLevel, kPercent);
  return row;
}

// The ffmpeg command of the job the mission runs for a row, with every setting the engine gives
// its encoders: libx264 at the target bit rate with the level's preset and tune, the group of
// pictures the engine picks for the picture size, two B-frames and qcomp 0.5 (the engine's H.264
// choices, not x264's defaults), threads as the machine offers, the same frames kept as the
// engine's frame dropping keeps (ffmpeg's own rate change keeps other frames and repeats some
// at the end), AAC at the job's exact audio rate and 44100 Hz.
std::vector<std::string> CommandFor(const CPInfoItem& row, const fs::path& in, const fs::path& out) {
  const MCConvertParam job = BuildVideoCompressJob(VideoJobChoice::Of(row, false));
  const int gop = EncoderGopSize(AV_PIX_FMT_YUV420P, row.width & ~1, row.height & ~1);
  std::vector<std::string> args = {"-nostdin", "-v", "error", "-y", "-i", in.string(), "-c:v", "libx264",
                                   "-b:v", std::to_string(job.videoBitRate)};
  for (const auto& [key, value] : job.videoCodecOptions) args.insert(args.end(), {"-" + key, value});
  args.insert(args.end(), {"-g", std::to_string(gop), "-bf", "2", "-qcomp", "0.5", "-threads", "0"});
  if (job.frameRateFactor != 1.0 && row.frameRateNum > 0 && row.frameRateDen > 0) {
    const AVRational fps =
        av_mul_q(AVRational{row.frameRateNum, row.frameRateDen}, FrameRateFactorRational(job.frameRateFactor));
    // The first frame of each slot at the output rate is kept, the frames then numbered at it.
    const std::string rate = "(" + std::to_string(fps.num) + "/" + std::to_string(fps.den) + ")";
    args.insert(args.end(), {"-vf",
                             "select=isnan(prev_selected_t)+gt(round(t*" + rate + ")\\,round(prev_selected_t*" + rate +
                                 ")),setpts=N/" + rate + "/TB",
                             "-r", std::to_string(fps.num) + "/" + std::to_string(fps.den)});
  }
  args.insert(args.end(), {"-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a",
                           std::to_string(static_cast<long long>(job.audioBitRateKbps * 1000)), "-ar", "44100",
                           out.string()});
  return args;
}

uintmax_t SizeOf(const fs::path& f) {
  std::error_code ec;
  const uintmax_t n = fs::file_size(f, ec);
  return ec ? 0 : n;
}

}  // namespace

int main(int argc, char** argv) {
  mediabench::Args args;
  if (!mediabench::ParseArgs(argc, argv, args)) return 2;
  // The module's settings in a data folder of the run's own, not the user's.
  qxtest::TempDir home("bench-video-home");
  fs::create_directories(home.path() / "QXPDFCompressor");
  ::setenv("QXPDF_DATA_HOME", home.path().c_str(), 1);
  GlobalSetting::Instance().doneCreatDir = false;
  GlobalSetting::Instance().videoHw = false;

  qxtest::TempDir dir("bench-video-batch");
  std::vector<fs::path> files;
  if (args.filesDir.empty()) {
    std::printf("making 10 720p clips in %s ...\n", dir.path().c_str());
    for (int i = 0; i < 10; ++i) {
      const fs::path clip = dir / ("clip" + std::to_string(i) + ".mp4");
      const std::string d = std::to_string(3 + i % 3);
      if (!qxtest::RunFfmpeg({"-f", "lavfi", "-i",
                              "testsrc2=size=1280x720:rate=30:duration=" + d + ",noise=alls=" + std::to_string(4 + i) + ":allf=t",
                              "-f", "lavfi", "-i", "sine=frequency=" + std::to_string(300 + 40 * i) + ":duration=" + d,
                              "-c:v", "libx264", "-preset", "veryfast", "-b:v", "8M", "-pix_fmt", "yuv420p", "-c:a",
                              "aac", "-b:a", "192k", clip.string()})) {
        std::fprintf(stderr, "ffmpeg could not make the clips\n");
        return 1;
      }
      files.push_back(clip);
    }
  } else {
    // Copies of the user's videos in a scratch folder, so that the outputs land there.
    std::string error;
    for (const fs::path& f : mediabench::Inputs(args, dir, error)) {
      if (!IsSupportedInputVideo(Utf8ToWide(f.string()))) {
        std::printf("skipping %s: not a video format the module takes\n", f.filename().c_str());
        continue;
      }
      if (!LoadRow(f)) {
        std::printf("skipping %s: the probe cannot describe its video\n", f.filename().c_str());
        continue;
      }
      const fs::path copy = dir / f.filename();
      fs::copy_file(f, copy);
      files.push_back(copy);
    }
    if (!error.empty()) std::printf("%s\n", error.c_str());
    if (files.empty()) {
      std::printf("no usable video\n");
      return 1;
    }
  }

  std::vector<RowPtr> rows;
  std::vector<CPInfoItem*> list;
  for (const fs::path& f : files) {
    rows.push_back(LoadRow(f));
    list.push_back(rows.back().get());
    std::printf("file %s: %dx%d, %.1f s, %lld kbit/s\n", f.filename().c_str(), list.back()->width,
                list.back()->height, list.back()->duration, static_cast<long long>(list.back()->videoKbps));
  }

  const fs::path theirs = dir / "theirs";
  fs::create_directories(theirs);
  mediabench::BestTimes best;
  std::string failed;
  mediabench::TimeTotals totals;
  uintmax_t ourBytes = 0, theirBytes = 0;
  std::vector<uintmax_t> ourSizes(files.size()), theirSizes(files.size());
  const bool ok = mediabench::TimeBoth(
      args.repeats,
      [&] {
        BatchWindow window;
        CVVideoCompressController controller(window.hwnd);
        controller.Settings().outputType = 1;
        controller.Settings().outputdir = Utf8ToWide((dir / "ours").string()) + L"/";
        controller.Settings().OutputFormat = kVideoFormatMp4;
        std::error_code ec;
        fs::remove_all(dir / "ours", ec);
        controller.StartAll(list);
        qxtest::DispatchUntil([&] { return window.ended; }, -1);
        ourBytes = 0;
        for (size_t i = 0; i < list.size(); ++i) {
          ourSizes[i] = SizeOf(WideToUtf8(list[i]->outputPath.get()));
          ourBytes += ourSizes[i];
          if (list[i]->resultKind != kResultSucceeded)
            totals.outcome.Fail("the module on " + files[i].filename().string(),
                                "error " + std::to_string(list[i]->errorCode) + " " + WideToUtf8(list[i]->errorText.get()));
        }
        return window.succeeded == static_cast<int>(list.size());
      },
      [&] {
        bool all = true;
        theirBytes = 0;
        for (size_t i = 0; i < files.size(); ++i) {
          const fs::path out = theirs / (files[i].stem().string() + ".mp4");
          if (!qxtest::RunTool("/usr/bin/ffmpeg", CommandFor(*list[i], files[i], out))) {
            totals.outcome.Fail("ffmpeg on " + files[i].filename().string(), "the command line did not succeed");
            all = false;
          }
          // As the module does, a result that is not smaller gives way to a copy of the source.
          if (SizeOf(out) >= SizeOf(files[i])) {
            std::error_code ec;
            fs::copy_file(files[i], out, fs::copy_options::overwrite_existing, ec);
            all &= !ec;
          }
          theirSizes[i] = SizeOf(out);
          theirBytes += theirSizes[i];
        }
        return all;
      },
      best, failed);
  if (!ok) {
    if (!totals.outcome.Failed()) totals.outcome.Fail(failed, "the batch did not succeed");
    return totals.Finish();
  }
  for (size_t i = 0; i < files.size(); ++i) {
    std::printf("file %s: ours %ju bytes, ffmpeg's %ju bytes, size ratio %.4f\n", files[i].filename().c_str(),
                ourSizes[i], theirSizes[i], theirSizes[i] ? static_cast<double>(ourSizes[i]) / theirSizes[i] : 0.0);
  }
  std::printf("\n%d videos at %d %%, level %d; best of %d batches; ffmpeg runs once per file, e.g.\n  %s\n",
              static_cast<int>(files.size()), kPercent, kLevel, args.repeats,
              mediabench::CommandText("/usr/bin/ffmpeg", CommandFor(*list[0], files[0], theirs / "out.mp4")).c_str());
  std::printf("batch %.3f s, ffmpeg %.3f s; total size ours %ju bytes, ffmpeg's %ju bytes\n", best.engine, best.tool,
              ourBytes, theirBytes);
  std::printf("size ratio %.4f (target within 0.98 .. 1.02)\n", static_cast<double>(ourBytes) / theirBytes);
  std::printf("time = batch / ffmpeg (target 1.1 or less)\n");
  totals.Add(best);
  return totals.Finish();
}
