// Re-encodes the video of a clip with the engine (demuxer, decoder, encoder, muxer) and with
// the ffmpeg command line given every setting the engine sets (preset, bit rate, group of
// pictures, B-frames, qcomp, threads), and reports the wall-time ratio and the size ratio.
// The clip is 10 s of 1080p H.264/AAC made at run time, or each video of --files DIR.
//
//   bench_media_encode [--files DIR] [--repeats N]    (best of N runs, default 1)
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

#include "bench/media/media_bench.h"
#include "tests/media/encode_fixtures.h"

namespace fs = std::filesystem;

namespace {

// What one run encodes: the source's video stream, at a bit rate that scales with the picture.
struct Source {
  fs::path path;
  int width = 0, height = 0;
  std::int64_t bitRate = 0;
  std::string skipReason;  // empty when usable
};

Source Inspect(const fs::path& path) {
  Source s;
  s.path = path;
  MCDeMuxerBase demuxer;
  s.skipReason = mediabench::VideoSkipReason(path, demuxer);
  if (!s.skipReason.empty()) return s;
  const AVStream* video = demuxer.formatContext->streams[demuxer.bestVideoIndex];
  // Width and height are rounded down to even (1919x1081 becomes 1918x1080), and this size reaches
  // both encoders: the engine's through the source and the command line's through -s.
  s.width = video->codecpar->width & ~1;
  s.height = video->codecpar->height & ~1;
  // Scales 4 Mbit/s by picture area, truncating: 1280x720 gives 4000000*921600/2073600 = 1777777;
  // 640x360 gives 444444, which the floor raises to 500000.
  s.bitRate = mediabench::TargetVideoBitRate(s.width, s.height);
  return s;
}

// Software encoding, video only, H.264 at the source's bit rate with preset medium; FfmpegArgs
// repeats these same choices on the command line.
MCConvertParam EngineJob(const Source& source) {
  MCConvertParam job;
  job.hardwareFirst = false;
  job.keepAudio = false;
  job.crfStep = 0;
  job.videoBitRate = source.bitRate;
  job.videoCodecOptions = {{"preset", "medium"}};
  job.codecIds[AVMEDIA_TYPE_VIDEO] = AV_CODEC_ID_H264;
  return job;
}

// Demuxes, decodes, encodes and muxes the video; frames in another format or size than the
// encoder's are scaled first (the command line does the same with -pix_fmt and -s).
bool RunEngine(const Source& source, const fs::path& output, int& gop) {
  MCDeMuxerBase demuxer;
  if (demuxer.InitDeMuxer(source.path.c_str(), nullptr) != 0) return false;
  AVStream* video = demuxer.formatContext->streams[demuxer.bestVideoIndex];
  MCDeCoderBase decoder;
  if (decoder.InitDeCoder(video->codecpar, video->time_base, nullptr) != 0) return false;
  MCConvertParam job = EngineJob(source);
  qxtest::EngineOutput out;
  if (out.Open(output.string()) < 0 || out.AddStream(job, video, decoder.codecContext) < 0 ||
      out.Start(job, demuxer) < 0) {
    return false;
  }
  const AVCodecContext* encoder = out.Encoder(AVMEDIA_TYPE_VIDEO);
  gop = encoder->gop_size;
  SwsContext* scaler = nullptr;
  qxtest::Frame scaled;
  bool ok = true;
  auto encode = [&](AVFrame* frame) {
    // Frames without a time stamp are not encoded, so they never reach the output.
    if (frame->pts == AV_NOPTS_VALUE) return;
    // Moves the time stamp from the stream's time base to the encoder's; for example, pts 1024 in
    // 1/12800 becomes 2 in 1/25.
    const std::int64_t pts = av_rescale_q(frame->pts, video->time_base, encoder->time_base);
    AVFrame* toEncode = frame;
    if (frame->format != encoder->pix_fmt || frame->width != encoder->width ||
        frame->height != encoder->height) {
      // The cached context is reused while the source's size and format stay the same, and rebuilt
      // when they change; it is freed once, after the last packet.
      scaler = sws_getCachedContext(scaler, frame->width, frame->height,
                                    static_cast<AVPixelFormat>(frame->format), encoder->width,
                                    encoder->height, encoder->pix_fmt, SWS_BICUBIC, nullptr,
                                    nullptr, nullptr);
      // Drops the previous scaled picture's buffer, because av_frame_get_buffer needs a frame
      // without one before it allocates the new picture.
      av_frame_unref(scaled.f);
      scaled.f->format = encoder->pix_fmt;
      scaled.f->width = encoder->width;
      scaled.f->height = encoder->height;
      if (!scaler || av_frame_get_buffer(scaled.f, 0) < 0) {
        ok = false;
        return;
      }
      sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, scaled.f->data,
                scaled.f->linesize);
      toEncode = scaled.f;
    }
    // The new time stamp goes on the decoder's own frame when no scaling was needed.
    toEncode->pts = pts;
    const int ret = out.Encode(AVMEDIA_TYPE_VIDEO, toEncode);
    if (ret < 0 && ret != AVERROR(EAGAIN)) ok = false;  // EAGAIN: a repeated time, dropped
  };
  qxtest::Packet packet;
  qxtest::Frame frame;
  auto drainDecoder = [&] {
    // Once a step fails, `ok` stops draining, and the demux loop below stops too.
    while (ok && decoder.ReceiveFrame(frame.f, nullptr) == 0) {
      encode(frame.f);
      av_frame_unref(frame.f);
    }
  };
  // Packets of other streams are read and released without being decoded.
  while (ok && demuxer.GetStreamPacket(packet.p) == 0) {
    if (packet.p->stream_index == demuxer.bestVideoIndex) {
      decoder.SendPacket(packet.p);
      drainDecoder();
    }
    av_packet_unref(packet.p);
  }
  // A null packet makes the decoder return the frames it still holds.
  decoder.SendPacket(nullptr);
  drainDecoder();
  sws_freeContext(scaler);
  // On failure the short-circuit skips Finish, and false is returned.
  return ok && out.Finish() == 0;
}

// -bf 2, -qcomp 0.5 and -threads 0 are written here as fixed values; -y lets each repeat overwrite
// the previous output.
std::vector<std::string> FfmpegArgs(const Source& source, const fs::path& output, int gop) {
  return {"-nostdin", "-v", "error", "-y", "-noautorotate", "-i", source.path.string(),
          "-map", "0:v:0", "-c:v", "libx264", "-preset", "medium",
          "-b:v", std::to_string(source.bitRate), "-g", std::to_string(gop), "-bf", "2",
          "-qcomp", "0.5", "-threads", "0", "-pix_fmt", "yuv420p",
          "-s", std::to_string(source.width) + "x" + std::to_string(source.height),
          output.string()};
}

}  // namespace

// `repeats` keeps the Args default of 1 unless --repeats is given.
int main(int argc, char** argv) {
  mediabench::Args options;
  if (!mediabench::ParseArgs(argc, argv, options)) return 2;
  const int repeats = options.repeats;
  av_log_set_level(AV_LOG_ERROR);
  qxtest::TempDir dir("bench-media");
  std::string error;
  const std::vector<fs::path> inputs = mediabench::Inputs(options, dir, error);
  if (!error.empty()) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }

  std::printf("Video re-encoded to H.264 in MP4 by the engine and by ffmpeg; best of %d run%s.\n",
              repeats, repeats == 1 ? "" : "s");
  std::printf("%-32s %9s %9s %7s %11s %11s %7s\n", "file", "engine s", "ffmpeg s", "time",
              "engine B", "ffmpeg B", "size");
  mediabench::TimeTotals totals;
  for (const fs::path& input : inputs) {
    const Source source = Inspect(input);
    const std::string name = input.filename().string();
    if (!source.skipReason.empty()) {
      std::printf("skipped %s: %s\n", name.c_str(), source.skipReason.c_str());
      continue;
    }
    // Both outputs are rewritten by every repeat and every file; the sizes read below are those of
    // the last run.
    const fs::path ours = dir / "engine.mp4";
    const fs::path theirs = dir / "ffmpeg.mp4";
    int gop = 0;
    std::vector<std::string> args;
    mediabench::BestTimes best;
    std::string failed;
    // Within each repeat TimeBoth runs the engine first, so `gop` is already set when the ffmpeg
    // lambda builds its arguments.
    if (!mediabench::TimeBoth(repeats, [&] { return RunEngine(source, ours, gop); },
                              [&] {
                                args = FfmpegArgs(source, theirs, gop);
                                return qxtest::RunTool("/usr/bin/ffmpeg", args);
                              },
                              best, failed)) {
      totals.outcome.Fail("re-encoding " + name + " with " + failed, "it did not succeed");
      continue;
    }
    // `files` only grows in Add below, so the command is printed once, after the first file that
    // succeeds.
    if (totals.files == 0) std::printf("ffmpeg command: %s\n", mediabench::CommandText("/usr/bin/ffmpeg", args).c_str());
    const auto oursSize = fs::file_size(ours), theirsSize = fs::file_size(theirs);
    // The size column is the percentage difference; for example, 1050000 B against 1000000 B
    // prints +5.00%.
    std::printf("%-32s %9.2f %9.2f %7.3f %11ju %11ju %+6.2f%%\n", name.c_str(), best.engine,
                best.tool, best.engine / best.tool, static_cast<std::uintmax_t>(oursSize),
                static_cast<std::uintmax_t>(theirsSize),
                100.0 * (double(oursSize) / double(theirsSize) - 1.0));
    std::fflush(stdout);
    totals.Add(best);
  }
  return totals.Finish();
}
