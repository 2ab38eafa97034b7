// What the media benchmarks share: their arguments, their inputs (a 1080p clip made at run
// time, or the files of --files DIR), the check that a file has a video they can use, and
// timing.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_outcome.h"
#include "media/decoder.h"
#include "media/demuxer.h"
#include "tests/media/media_fixtures.h"

namespace mediabench {

namespace fs = std::filesystem;

struct Args {
  fs::path filesDir;  // empty: the generated clip
  int repeats = 1;    // the best of this many runs counts
};

// [--files DIR] [--repeats N]; false, after a usage line, for anything else.
inline bool ParseArgs(int argc, char** argv, Args& args) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--files" && i + 1 < argc) {
      args.filesDir = argv[++i];
    } else if (arg == "--repeats" && i + 1 < argc) {
      args.repeats = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: %s [--files DIR] [--repeats N]\n", argv[0]);
      return false;
    }
  }
  return true;
}

// 10 s of H.264/AAC (1080p unless told): a test picture with moving noise and a tone.
inline fs::path MakeClip(const qxtest::TempDir& dir, int width = 1920, int height = 1080) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  const fs::path clip = dir / ("clip-" + std::to_string(height) + "p.mp4");
  const bool ok = qxtest::RunFfmpeg(
      {"-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=25:duration=10,noise=alls=12:allf=t",
       "-f", "lavfi", "-i", "sine=frequency=440:duration=10:sample_rate=48000", "-c:v", "libx264",
       "-preset", "veryfast", "-crf", "18", "-pix_fmt", "yuv420p", "-c:a", "aac", clip.string()});
  return ok ? clip : fs::path();
}

struct ClipSize {
  int width;
  int height;
};

// The generated clips (one of each size), or the regular files of the folder in name order;
// empty, with the reason, when there is nothing to run on.
inline std::vector<fs::path> Inputs(const Args& args, const qxtest::TempDir& dir, std::string& error,
                                    const std::vector<ClipSize>& sizes = {{1920, 1080}}) {
  std::vector<fs::path> inputs;
  if (args.filesDir.empty()) {
    for (const ClipSize& size : sizes) {
      const fs::path clip = MakeClip(dir, size.width, size.height);
      if (clip.empty()) {
        error = "ffmpeg could not make the " + std::to_string(size.height) + "p clip";
        return {};
      }
      inputs.push_back(clip);
    }
    return inputs;
  }
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(args.filesDir, ec)) {
    if (entry.is_regular_file()) inputs.push_back(entry.path());
  }
  if (ec) error = "cannot list " + args.filesDir.string() + ": " + ec.message();
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

// Why the file's video cannot be used, or empty when it can; the demuxer is left open on it.
inline std::string VideoSkipReason(const fs::path& path, MCDeMuxerBase& demuxer) {
  qxtest::QuietFfmpegLog quiet;
  if (demuxer.InitDeMuxer(path.c_str(), nullptr) != 0) {
    return "not a media file FFmpeg can read (" + demuxer.error.message + ")";
  }
  if (demuxer.bestVideoIndex < 0) return "no video stream";
  const AVStream* video = demuxer.formatContext->streams[demuxer.bestVideoIndex];
  if (video->disposition & AV_DISPOSITION_ATTACHED_PIC) return "its only picture is a cover";
  MCDeCoderBase decoder;
  if (decoder.InitDeCoder(video->codecpar, video->time_base, nullptr) != 0) {
    return "no decoder for its video (" + decoder.error.message + ")";
  }
  if (video->codecpar->width <= 1 || video->codecpar->height <= 1) return "its video has no picture size";
  return "";
}

// The command as it would be typed: the program's path, then the arguments.
inline std::string CommandText(const std::string& program, const std::vector<std::string>& args) {
  std::string line = program;
  for (const std::string& a : args) line += " " + a;
  return line;
}

// A video bit rate that scales with the picture: 4 Mbit/s at 1080p, never below 500 kbit/s.
inline std::int64_t TargetVideoBitRate(int width, int height) {
  return std::max<std::int64_t>(500000, std::int64_t{4000000} * width * height / (1920 * 1080));
}

inline double Seconds(const std::function<bool()>& work, bool& ok) {
  const auto start = std::chrono::steady_clock::now();
  ok = work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The best wall times of the engine's run and the command line's on one file.
struct BestTimes {
  double engine = 1e30;
  double tool = 1e30;
};

// Runs the engine, then the command line, `repeats` times, keeping each one's best time.
// False as soon as a run fails, with `failed` naming it ("the engine" or "ffmpeg").
inline bool TimeBoth(int repeats, const std::function<bool()>& engine, const std::function<bool()>& tool,
                     BestTimes& best, std::string& failed) {
  for (int r = 0; r < repeats; ++r) {
    bool ok = false;
    best.engine = std::min(best.engine, Seconds(engine, ok));
    if (!ok) {
      failed = "the engine";
      return false;
    }
    best.tool = std::min(best.tool, Seconds(tool, ok));
    if (!ok) {
      failed = "ffmpeg";
      return false;
    }
  }
  return true;
}

// The best times summed over the files that ran, the jobs that failed, and the closing line.
struct TimeTotals {
  double engine = 0;
  double tool = 0;
  int files = 0;
  benchfiles::BenchOutcome outcome;

  void Add(const BestTimes& best) {
    engine += best.engine;
    tool += best.tool;
    ++files;
  }
  // "overall time ratio R" and 0; the failed jobs and 1; or, when no file ran, "no usable video"
  // and 1.
  int Finish() const {
    if (files == 0 && !outcome.Failed()) {
      std::printf("no usable video\n");
      return 1;
    }
    return outcome.Finish(engine / tool);
  }
};

}  // namespace mediabench
