// Small media files made by the tests with the ffmpeg command line (lavfi sources only).
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "media/ffmpeg.h"
#include "platform/win32/codepage.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace qxtest {

// FFmpeg packets and frames that free themselves.
struct Packet {
  AVPacket* p = av_packet_alloc();
  Packet() = default;
  Packet(const Packet&) = delete;
  ~Packet() { av_packet_free(&p); }
};
struct Frame {
  AVFrame* f = av_frame_alloc();
  Frame() = default;
  Frame(const Frame&) = delete;
  ~Frame() { av_frame_free(&f); }
};

// Silences FFmpeg's own log while it lives (damaged inputs make it talk a lot).
class QuietFfmpegLog {
 public:
  QuietFfmpegLog() : level_(av_log_get_level()) { av_log_set_level(AV_LOG_QUIET); }
  ~QuietFfmpegLog() { av_log_set_level(level_); }
  QuietFfmpegLog(const QuietFfmpegLog&) = delete;

 private:
  int level_;
};

// Runs a program by its absolute path with the arguments (no shell). With `output` its
// standard output is collected there. True when it exits with 0.
inline bool RunTool(const std::string& program, std::vector<std::string> args,
                    std::string* output = nullptr) {
  args.insert(args.begin(), program);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int fds[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (output) {
    if (pipe(fds) != 0) return false;
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
  }
  pid_t pid = 0;
  const bool started =
      posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  if (output) {
    close(fds[1]);
    char buffer[4096];
    ssize_t n = 0;
    while (started && (n = read(fds[0], buffer, sizeof buffer)) > 0) output->append(buffer, n);
    close(fds[0]);
  }
  if (!started) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs ffmpeg quietly with the arguments (no shell); true when it exits with 0.
inline bool RunFfmpeg(std::vector<std::string> args) {
  args.insert(args.begin(), {"-nostdin", "-v", "error", "-y"});
  return RunTool("/usr/bin/ffmpeg", std::move(args));
}

// Sets the OEM code page (an iconv name) while it lives.
class ScopedOemCodePage {
 public:
  explicit ScopedOemCodePage(const std::string& name) { SetOemCodePageName(name); }
  ~ScopedOemCodePage() { SetOemCodePageName(""); }
  ScopedOemCodePage(const ScopedOemCodePage&) = delete;
};

// Three seconds of 160x120 test picture at 25 fps.
inline const std::vector<std::string> kVideoSource = {
    "-f", "lavfi", "-i", "testsrc2=duration=3:size=160x120:rate=25"};
// Three seconds of a 440 Hz tone at 44100 Hz.
inline const std::vector<std::string> kAudioSource = {
    "-f", "lavfi", "-i", "sine=frequency=440:duration=3:sample_rate=44100"};

inline std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// A file written by ffmpeg from the arguments (inputs, codecs) into the folder; empty when
// ffmpeg failed.
inline std::filesystem::path MakeFile(const TempDir& dir, const std::string& name,
                                      std::vector<std::string> args) {
  const auto out = dir / name;
  args.push_back(out.string());
  return RunFfmpeg(args) ? out : std::filesystem::path();
}

// A lavfi source as ffmpeg input arguments.
inline std::vector<std::string> Lavfi(const std::string& graph) { return {"-f", "lavfi", "-i", graph}; }

inline const std::vector<std::string> kH264Aac = {"-c:v", "libx264", "-preset", "ultrafast",
                                                  "-pix_fmt", "yuv420p", "-c:a", "aac"};

// H.264/AAC in MP4 (or another container chosen by the name), 75 frames.
inline std::filesystem::path MakeH264AacFile(const TempDir& dir, const std::string& name,
                                             std::vector<std::string> extra = {}) {
  const auto out = dir / name;
  auto args = Join({kVideoSource, kAudioSource, kH264Aac, extra});
  args.push_back(out.string());
  return RunFfmpeg(args) ? out : std::filesystem::path();
}

// H.264/AAC in an MPEG transport stream.
inline std::filesystem::path MakeTs(const TempDir& dir, const std::string& name) {
  return MakeH264AacFile(dir, name, {"-f", "mpegts"});
}

// Raw ADTS AAC.
inline std::filesystem::path MakeAdts(const TempDir& dir, const std::string& name) {
  const auto out = dir / name;
  auto args = Join({kAudioSource, {"-c:a", "aac", "-f", "adts", out.string()}});
  return RunFfmpeg(args) ? out : std::filesystem::path();
}

// An MP4 whose video track is turned by the given clockwise angle, as a phone records it. The
// ffmpeg command line of this FFmpeg version cannot set the angle, so the track header's
// matrix is written into the file afterwards.
inline std::filesystem::path MakeRotatedMp4(const TempDir& dir, const std::string& name,
                                            double clockwiseDegrees) {
  const auto file = MakeH264AacFile(dir, name);
  if (file.empty()) return file;
  std::string bytes = ReadFile(file);
  const auto tkhd = bytes.find("tkhd", bytes.find("moov"));  // the first track is the video
  if (tkhd == std::string::npos) return {};
  const bool version1 = bytes[tkhd + 4] == 1;
  const std::size_t matrixAt = tkhd + (version1 ? 56 : 44);
  std::int32_t matrix[9];
  av_display_rotation_set(matrix, clockwiseDegrees);
  for (int i = 0; i < 9; ++i) {
    const auto v = static_cast<std::uint32_t>(matrix[i]);
    for (int b = 0; b < 4; ++b) bytes[matrixAt + 4 * i + b] = static_cast<char>(v >> (24 - 8 * b));
  }
  return dir.Write(name, bytes);
}

// MP3 with a PNG cover picture.
inline std::filesystem::path MakeMp3WithCover(const TempDir& dir, const std::string& name) {
  const auto cover = dir / "cover.png";
  if (!RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x64", "-frames:v", "1", cover.string()})) {
    return {};
  }
  const auto out = dir / name;
  auto args = Join({kAudioSource,
                    {"-i", cover.string(), "-map", "0:a", "-map", "1:v", "-c:a", "libmp3lame",
                     "-c:v", "png", "-id3v2_version", "3", "-disposition:v", "attached_pic",
                     out.string()}});
  return RunFfmpeg(args) ? out : std::filesystem::path();
}

// The subtitles of the MKV fixture: at 0.5 s, 1.5 s and 2.2 s.
inline const char* kSrtText =
    "1\n00:00:00,500 --> 00:00:01,000\nfirst\n\n"
    "2\n00:00:01,500 --> 00:00:02,000\nsecond\n\n"
    "3\n00:00:02,200 --> 00:00:02,800\nthird\n\n";

// H.264 video with an SRT subtitle track in Matroska.
inline std::filesystem::path MakeMkvWithSrt(const TempDir& dir, const std::string& name) {
  const auto srt = dir.Write("subs.srt", kSrtText);
  const auto out = dir / name;
  auto args = Join({kVideoSource,
                    {"-i", srt.string(), "-map", "0:v", "-map", "1:s", "-c:v", "libx264",
                     "-preset", "ultrafast", "-c:s", "srt", out.string()}});
  return RunFfmpeg(args) ? out : std::filesystem::path();
}

// Random bytes under a media name.
inline std::filesystem::path MakeRandomFile(const TempDir& dir, const std::string& name,
                                            std::size_t size = 64 * 1024) {
  std::mt19937 random(1234);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return dir.Write(name, bytes);
}

}  // namespace qxtest
