// The engine's frame converters against the ffmpeg command line doing the same filters. A
// video is demuxed and decoded by the engine, its pictures go through the video converter
// (to 1280x720 keeping the aspect, with "eq") and its sound through the audio converter
// (tempo 1.5, to 44100 Hz stereo); side by side, `ffmpeg -i ... -vf ... -af ... -f null -`
// runs the same filter text (the one the converter built) on the same file. Reported per file:
// the best wall times of both, their ratio, and the frame and sample counts of both (the
// frames must be equal, the samples within one frame). The last line is the overall ratio.
//
//   bench_media_converters [--files DIR] [--repeats N]    (best of N runs, default 3)
//
// Without --files a 10-s 1080p H.264/AAC clip is made at run time; with it, every video in
// DIR is used (files it cannot use are skipped with the reason).
#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "bench/media/media_bench.h"
#include "media/audio_convert.h"
#include "media/image_convert.h"
#include "tests/media/frame_source.h"

namespace {

namespace fs = std::filesystem;
using qxtest::ContextPtr;

constexpr const char* kFfmpeg = "/usr/bin/ffmpeg";
constexpr int kOutWidth = 1280;
constexpr int kOutHeight = 720;
constexpr int kOutRate = 44100;
constexpr int kOutChannels = 2;
constexpr double kTempo = 1.5;

// What one run produced.
struct Counts {
  std::int64_t frames = 0;
  std::int64_t samples = 0;
  bool ok = false;
  std::string error;
};

// The file as the engine sees it: its streams and what the converters are asked to do.
struct Job {
  fs::path file;
  bool hasAudio = false;
  AVRational frameRate{25, 1};
  std::string videoFilters;  // the converter's description as a plain filter chain
};

MCImageConvertOptions VideoOptions() {
  MCVideoFilterOptions filters;
  filters.contrast = 1.1;
  filters.brightness = 0.05;
  filters.saturation = 1.2;
  filters.keepAspect = true;
  return MakeImageConvertOptions(filters, 0, "");
}

MCAudioConvertOptions AudioOptions() {
  MCVideoFilterOptions filters;
  filters.speed = kTempo;  // only the sound is handed these options
  return MakeAudioConvertOptions(filters);
}

ContextPtr AudioEncoderContext() {
  ContextPtr c(avcodec_alloc_context3(avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE)));
  c->sample_fmt = AV_SAMPLE_FMT_S16;
  c->sample_rate = kOutRate;
  av_channel_layout_default(&c->ch_layout, kOutChannels);
  c->time_base = AVRational{1, kOutRate};
  return c;
}

// The engine's run: demux, decode, convert; converted frames are counted and dropped.
Counts RunEngine(const Job& job, std::string* description) {
  Counts counts;
  MCDeMuxerBase demuxer;
  if (demuxer.InitDeMuxer(job.file.c_str(), nullptr) < 0) {
    counts.error = demuxer.error.message;
    return counts;
  }
  AVFormatContext* format = demuxer.formatContext;
  const int videoIndex = demuxer.bestVideoIndex;
  const int audioIndex = job.hasAudio ? demuxer.bestAudioIndex : -1;
  MCDeCoderBase videoDecoder;
  MCDeCoderBase audioDecoder;
  auto open = [&](MCDeCoderBase& decoder, int index) {
    return decoder.InitDeCoder(format->streams[index]->codecpar, format->streams[index]->time_base, nullptr) == 0;
  };
  if (!open(videoDecoder, videoIndex) || (audioIndex >= 0 && !open(audioDecoder, audioIndex))) {
    counts.error = "no decoder";
    return counts;
  }
  ContextPtr videoEncoder = qxtest::VideoEncoderContext(kOutWidth, kOutHeight, AV_PIX_FMT_YUV420P, job.frameRate);
  ContextPtr audioEncoder = AudioEncoderContext();
  int result = 0;
  auto video = MakeImageConverter(VideoOptions(), videoDecoder.codecContext, videoEncoder.get(), result);
  if (result < 0) {
    counts.error = video->error.message + " " + video->error.function;
    return counts;
  }
  if (description) {
    *description = video->filter->chain.description;
  }
  std::unique_ptr<MCAudioConvertBase> audio;
  if (audioIndex >= 0) {
    audio = MakeAudioConverter(AudioOptions(), audioDecoder.codecContext, audioEncoder.get(), false, result);
    if (result < 0) {
      counts.error = audio->error.message + " " + audio->error.function;
      return counts;
    }
  }

  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  AVFrame* converted = av_frame_alloc();
  auto takeVideo = [&] {
    while (video->GetFrameConvert(converted) == 0) {
      ++counts.frames;
      av_frame_unref(converted);
    }
  };
  auto takeAudio = [&] {
    while (audio->GetFrameConvert(converted) == 0) {
      counts.samples += converted->nb_samples;
      av_frame_unref(converted);
    }
  };
  auto decode = [&](MCDeCoderBase& decoder, bool isVideo) {
    while (decoder.ReceiveFrame(frame, nullptr) == 0) {
      if (isVideo) {
        video->SendFrameConvert(frame);
        takeVideo();
      } else {
        audio->SendFrameConvert(frame);
        takeAudio();
      }
      av_frame_unref(frame);
    }
  };
  while (demuxer.GetStreamPacket(packet) == 0) {
    if (packet->stream_index == videoIndex) {
      videoDecoder.SendPacket(packet);
      decode(videoDecoder, true);
    } else if (packet->stream_index == audioIndex) {
      audioDecoder.SendPacket(packet);
      decode(audioDecoder, false);
    }
  }
  videoDecoder.SendPacket(nullptr);
  decode(videoDecoder, true);
  video->Flush();
  takeVideo();
  if (audio) {
    audioDecoder.SendPacket(nullptr);
    decode(audioDecoder, false);
    audio->Flush();
    takeAudio();
  }
  av_frame_free(&converted);
  av_frame_free(&frame);
  av_packet_free(&packet);
  counts.ok = video->error.code == 0 && (!audio || audio->error.code == 0);
  if (!counts.ok) counts.error = "converter error";
  return counts;
}

// The converter's description as a plain chain: labels dropped, filters joined by ','.
std::string PlainChain(const std::string& description) {
  std::string chain;
  bool inLabel = false;
  for (const char c : description) {
    if (c == '[') inLabel = true;
    else if (c == ']') inLabel = false;
    else if (!inLabel) chain += c == ';' ? ',' : c;
  }
  while (!chain.empty() && chain.back() == ',') chain.pop_back();
  return chain;
}

std::vector<std::string> CommandLine(const Job& job, const std::vector<std::string>& output) {
  std::vector<std::string> args = {"-nostdin", "-v", "error", "-noautorotate",
                                   "-i", job.file.string(), "-map", "0:v:0"};
  std::string vf = job.videoFilters;
  vf += (vf.empty() ? "" : ",") + std::string("format=yuv420p");
  args.insert(args.end(), {"-vf", vf});
  if (job.hasAudio) {
    args.insert(args.end(), {"-map", "0:a:0", "-af", "atempo=" + std::to_string(kTempo), "-ar",
                             std::to_string(kOutRate), "-ac", std::to_string(kOutChannels)});
  }
  args.insert(args.end(), output.begin(), output.end());
  return args;
}

// Frames and samples of the command line's output, from a per-packet listing (untimed run).
Counts CountCommandLine(const Job& job) {
  Counts counts;
  std::string listing;
  counts.ok = qxtest::RunTool(kFfmpeg, CommandLine(job, {"-c:v", "wrapped_avframe", "-c:a", "pcm_s16le", "-f", "framecrc", "-"}),
                             &listing);
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    int stream = -1;
    long long dts = 0, pts = 0, duration = 0;
    if (std::sscanf(line.c_str(), "%d, %lld, %lld, %lld", &stream, &dts, &pts, &duration) != 4) continue;
    if (stream == 0) ++counts.frames;
    if (stream == 1) counts.samples += duration;  // time base 1/44100
  }
  return counts;
}

// What the engine needs of a file besides a usable video: its sound and frame rate.
std::string Prepare(Job& job) {
  MCDeMuxerBase demuxer;
  if (const std::string why = mediabench::VideoSkipReason(job.file, demuxer); !why.empty()) return why;
  AVStream* stream = demuxer.formatContext->streams[demuxer.bestVideoIndex];
  job.hasAudio = demuxer.bestAudioIndex >= 0 &&
                 avcodec_find_decoder(demuxer.formatContext->streams[demuxer.bestAudioIndex]->codecpar->codec_id);
  job.frameRate = av_guess_frame_rate(demuxer.formatContext, stream, nullptr);
  if (job.frameRate.num <= 0 || job.frameRate.den <= 0) job.frameRate = AVRational{25, 1};
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  mediabench::Args options;
  options.repeats = 3;
  if (!mediabench::ParseArgs(argc, argv, options)) return 2;
  const int repeats = options.repeats;
  av_log_set_level(AV_LOG_ERROR);
  qxtest::TempDir dir("bench-media");
  std::string error;
  const std::vector<fs::path> files = mediabench::Inputs(options, dir, error);
  if (!error.empty()) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }

  std::printf("video: to %dx%d keeping the aspect, with eq; sound: tempo %.1f, to %d Hz stereo.\n"
              "Best of %d runs each; ffmpeg's times include starting the process.\n",
              kOutWidth, kOutHeight, kTempo, kOutRate, repeats);
  std::printf("%-40s %9s %9s %7s %15s %19s\n", "file", "engine s", "ffmpeg s", "ratio", "frames (e/f)",
              "samples (e/f)");
  mediabench::TimeTotals totals;
  bool countsAgree = true;
  for (const fs::path& file : files) {
    Job job;
    job.file = file;
    const std::string name = file.filename().string();
    if (const std::string why = Prepare(job); !why.empty()) {
      std::printf("skipped %s: %s\n", name.c_str(), why.c_str());
      continue;
    }
    std::string description;
    Counts engine = RunEngine(job, &description);
    if (!engine.ok) {
      totals.outcome.Fail("the engine on " + name, engine.error);
      continue;
    }
    job.videoFilters = PlainChain(description);
    const Counts reference = CountCommandLine(job);
    if (!reference.ok) {
      totals.outcome.Fail("ffmpeg on " + name, "the command line did not succeed");
      continue;
    }
    mediabench::BestTimes best;
    std::string failed;
    if (!mediabench::TimeBoth(repeats, [&] { return RunEngine(job, nullptr).ok; },
                              [&] { return qxtest::RunTool(kFfmpeg, CommandLine(job, {"-f", "null", "-"})); },
                              best, failed)) {
      totals.outcome.Fail("a timed run of " + failed + " on " + name, "it did not succeed");
      continue;
    }
    const double engineTime = best.engine, ffmpegTime = best.tool;
    const bool framesEqual = engine.frames == reference.frames;
    const bool samplesClose = std::llabs(engine.samples - reference.samples) <= 2048;
    countsAgree = countsAgree && framesEqual && samplesClose;
    std::printf("%-40s %9.3f %9.3f %7.3f %7lld/%-7lld %9lld/%-9lld%s\n", name.c_str(), engineTime, ffmpegTime,
                engineTime / ffmpegTime, static_cast<long long>(engine.frames),
                static_cast<long long>(reference.frames), static_cast<long long>(engine.samples),
                static_cast<long long>(reference.samples),
                framesEqual && samplesClose ? "" : "  (counts differ)");
    std::printf("  filters: %s%s\n", job.videoFilters.c_str(), job.hasAudio ? "; atempo, 44100 Hz" : "; no sound");
    std::fflush(stdout);
    totals.Add(best);
  }
  if (totals.files > 0) {
    std::printf("counts %s\n", countsAgree ? "agree (frames equal, samples within one frame)" : "differ");
  }
  return totals.Finish();
}
