// Whole conversions: each video converted to MP4 with the video module's job (H.264 by libx264
// with preset "medium" at a target bit rate, AAC at no more than 128 kbit/s and 44100 Hz, no
// hardware encoder) through MCConverter, and by the ffmpeg command line with the same settings.
// Reported per file: both wall times and their ratio, both sizes and their ratio, and the SSIM
// of each output against its source. The inputs are 10-s 720p and 1080p H.264/AAC clips made
// at run time, or each video of --files DIR.
//
//   bench_media_convert [--files DIR] [--repeats N]    (best of N runs, default 1)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "bench/media/media_bench.h"
#include "media/converter.h"
#include "media/encoder.h"
#include "media/media_probe.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kFfmpeg = "/usr/bin/ffmpeg";

// What a file is converted with.
struct Source {
  fs::path path;
  std::int64_t videoBitRate = 0;  // scaled with the picture, as the module's levels do
  double audioKbps = 0;           // 0: no sound
  std::string skipReason;         // empty when usable
};

Source Inspect(const fs::path& path) {
  Source s;
  s.path = path;
  MCDeMuxerBase demuxer;
  s.skipReason = mediabench::VideoSkipReason(path, demuxer);
  if (!s.skipReason.empty()) return s;
  const AVCodecParameters* video = demuxer.formatContext->streams[demuxer.bestVideoIndex]->codecpar;
  s.videoBitRate = mediabench::TargetVideoBitRate(video->width, video->height);
  MCMediaProbe probe;
  MCMediaInfo* info = probe.Probe(path.c_str());
  if (info && info->hasAudio) {
    s.audioKbps = std::min(128.0, info->audio.bitRateKbps > 0 ? info->audio.bitRateKbps : 128.0);
  }
  if (info) info->Delete();
  return s;
}

// The job the video module fills for a file at level 1 ("medium") and 100 percent.
MCConvertParam ModuleJob(const Source& source) {
  MCConvertParam job;
  job.hardwareFirst = false;
  job.allowStreamCopy = false;
  job.videoBitRate = source.videoBitRate;
  job.crfStep = 0;
  job.audioBitRateKbps = source.audioKbps > 0 ? source.audioKbps : 128.0;
  job.sampleRate = 44100;
  job.progressInterval = 10;
  job.codecIds[AVMEDIA_TYPE_VIDEO] = AV_CODEC_ID_H264;
  job.videoCodecOptions = {{"preset", "medium"}};
  return job;
}

// Progress goes where the module's rows would take it.
class Sink : public IProgressHandler {
 public:
  bool OnReadProgress(const std::wstring&, std::int64_t, std::int64_t) override { return true; }
  bool OnProgress(const std::wstring&, std::int64_t current, std::int64_t total) override {
    percent = std::min<std::int64_t>(100, current * 100 / total);
    return true;
  }
  std::int64_t percent = 0;
};

// What the engine chose, for the command line to choose the same.
struct EngineRun {
  bool ok = false;
  int width = 0;
  int height = 0;
  int gop = 0;
  std::string error;
};

EngineRun RunEngine(const Source& source, const fs::path& output) {
  EngineRun run;
  Sink sink;
  MCConverter converter(&sink);
  const int ret = converter.Convert(source.path.string(), output.string(), ModuleJob(source));
  run.ok = ret == 0;
  run.error = converter.Error().message + " " + converter.Error().function;
  const MCStateMachine& m = *converter.stateMachine;
  if (const MCEnCoderBase* video = m.encoders[AVMEDIA_TYPE_VIDEO].get(); video && video->codecContext) {
    run.width = video->codecContext->width;
    run.height = video->codecContext->height;
    run.gop = video->codecContext->gop_size;
  }
  return run;
}

// Every setting the engine gives its encoders.
std::vector<std::string> FfmpegArgs(const Source& source, const EngineRun& engine, const fs::path& output) {
  std::vector<std::string> args = {
      "-nostdin", "-v", "error", "-y", "-i", source.path.string(), "-map", "0:v:0",
      "-c:v", "libx264", "-preset", "medium", "-b:v", std::to_string(source.videoBitRate),
      "-g", std::to_string(engine.gop), "-bf", "2", "-qcomp", "0.5", "-threads", "0",
      "-pix_fmt", "yuv420p", "-s", std::to_string(engine.width) + "x" + std::to_string(engine.height)};
  if (source.audioKbps > 0) {
    const std::string rate = std::to_string(static_cast<int>(source.audioKbps * 1000));
    args.insert(args.end(), {"-map", "0:a:0", "-c:a", "aac", "-b:a", rate, "-ar", "44100"});
  }
  args.push_back(output.string());
  return args;
}

// The mean SSIM of the output's pictures against the source's, the source scaled to the
// output's size; -1 when ffmpeg cannot tell.
double Ssim(const fs::path& output, const fs::path& source, const EngineRun& engine) {
  const std::string size = std::to_string(engine.width) + ":" + std::to_string(engine.height);
  std::string stats;
  if (!qxtest::RunTool(kFfmpeg,
                       {"-nostdin", "-v", "error", "-i", output.string(), "-i", source.string(), "-lavfi",
                        "[1:v]scale=" + size + ",format=yuv420p[ref];[0:v]format=yuv420p[out];"
                        "[out][ref]ssim=stats_file=-",
                        "-f", "null", "-"},
                       &stats)) {
    return -1;
  }
  double sum = 0;
  int frames = 0;
  std::istringstream lines(stats);
  std::string line;
  while (std::getline(lines, line)) {
    const auto at = line.find("All:");
    if (at == std::string::npos) continue;
    sum += std::atof(line.c_str() + at + 4);
    ++frames;
  }
  return frames ? sum / frames : -1;
}

}  // namespace

int main(int argc, char** argv) {
  mediabench::Args options;
  if (!mediabench::ParseArgs(argc, argv, options)) return 2;
  av_log_set_level(AV_LOG_ERROR);
  qxtest::TempDir dir("bench-convert");
  std::string error;
  const std::vector<fs::path> inputs = mediabench::Inputs(options, dir, error, {{1280, 720}, {1920, 1080}});
  if (!error.empty()) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }

  std::printf("Videos converted to MP4 with the video module's job by the engine and by ffmpeg; "
              "best of %d run%s.\n", options.repeats, options.repeats == 1 ? "" : "s");
  std::printf("%-28s %9s %9s %7s %11s %11s %7s %8s %8s\n", "file", "engine s", "ffmpeg s", "time",
              "engine B", "ffmpeg B", "size", "SSIM eng", "SSIM ff");
  mediabench::TimeTotals totals;
  for (const fs::path& input : inputs) {
    const std::string name = input.filename().string();
    const Source source = Inspect(input);
    if (!source.skipReason.empty()) {
      std::printf("skipped %s: %s\n", name.c_str(), source.skipReason.c_str());
      continue;
    }
    const fs::path ours = dir / "engine.mp4";
    const fs::path theirs = dir / "ffmpeg.mp4";
    EngineRun engine;
    std::vector<std::string> args;
    mediabench::BestTimes best;
    std::string failed;
    if (!mediabench::TimeBoth(options.repeats,
                              [&] {
                                engine = RunEngine(source, ours);
                                return engine.ok;
                              },
                              [&] {
                                args = FfmpegArgs(source, engine, theirs);
                                return qxtest::RunTool(kFfmpeg, args);
                              },
                              best, failed)) {
      totals.outcome.Fail("converting " + name + " with " + failed,
                          engine.ok ? "it did not succeed" : engine.error);
      continue;
    }
    if (totals.files == 0) std::printf("ffmpeg command: %s\n", mediabench::CommandText(kFfmpeg, args).c_str());
    const auto oursSize = fs::file_size(ours), theirsSize = fs::file_size(theirs);
    std::printf("%-28s %9.2f %9.2f %7.3f %11ju %11ju %+6.2f%% %8.4f %8.4f\n", name.c_str(), best.engine,
                best.tool, best.engine / best.tool, static_cast<std::uintmax_t>(oursSize),
                static_cast<std::uintmax_t>(theirsSize), 100.0 * (double(oursSize) / double(theirsSize) - 1.0),
                Ssim(ours, input, engine), Ssim(theirs, input, engine));
    std::fflush(stdout);
    totals.Add(best);
  }
  return totals.Finish();
}
