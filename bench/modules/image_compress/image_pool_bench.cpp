// Re-encodes a batch of images at a fast quality (35 unless --quality says 21 or 49) two ways,
// side by side, and reports wall time, CPU time, peak memory and output sizes of each:
//   module    the image module's back end: the images listed as an import lists them, the start
//             button pressed (CiBllMain::StartBatch), its results served by a message loop until
//             the pool is idle (1956), keeping each source's format as the module does; its wall
//             and CPU time are those of the batch, from the start to the idle pool (the listing
//             before it, the import's work, is reported on its own line);
//   commands  per image the command line that does the same work, as many at once as the pool
//             runs: `convert IN -quality Q OUT` for JPEG and the other formats, and for PNG
//             `pngquant` with the quantizer's quality range and speed the module uses for Q
//             (where pngquant refuses, the picture having too many colours for the range, the
//             module writes it losslessly, and so does `convert` with the same deflate settings).
// Every way runs in child processes, so its CPU time and peak memory are its own. Then each image
// is converted once more alone, through the image library and by its command, for the per-file
// cost breakdown (the library's read, palette and encode seconds against the command's). The last
// line is "overall time ratio R": the module's wall time over that of the commands; a run in
// which any job failed names it with why and ends without that line, exiting non-zero.
//
//   bench_image_pool [--count N] [--quality 21|35|49] [--workdir DIR] [--jobs N] [--reps N]
//                    [--only module,commands] [--files DIR]
// --jobs defaults to max(1, hardware threads / 2). With --reps N the ways take turns N times and
// each is reported by its median repetition. Without --files the images are N generated ones
// (default 30: a third 12-megapixel JPEG photos, a third 2-megapixel PNG photos, a third PNG
// screenshots), kept in the work folder (default /tmp/qx-image-bench) for later runs. With
// --files DIR the images are the files of that folder: a file that the module would not take is
// skipped with a line saying why.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_outcome.h"
#include "bench/modules/image_compress/bll_run.h"
#include "core/text_util.h"
#include "modules/image_compress/img_format_table.h"
#include "modules/image_compress/img_task_mgr.h"
#include "tests/support/image_fixtures.h"
#include "tools/QvmImageConvert2022/QvmImageConvert2022.h"
#include "tools/QvmImageConvert2022/png_palette.h"

extern char** environ;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

struct Settings {
  int count = 30;
  int quality = 35;
  int jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency() / 2));
  fs::path workdir = "/tmp/qx-image-bench";
  fs::path files;    // a user's folder instead of generated images
  std::string only;  // ways to run, separated by commas; empty: all
  int reps = 1;
};

// One image of the batch and the extension of the file the module makes of it.
struct Input {
  fs::path path;
  std::string outExt;
};

struct Measure {
  double wall = 0;
  double cpu = 0;
  long peakKb = 0;     // largest single process
  long sumPeakKb = 0;  // several processes at once: the sum of the peaks of one wave
  int outputs = 0;
  std::uintmax_t outputBytes = 0;
  bool ran = false;
};

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }
double Since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

pid_t Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The commands' own chatter stays out of the report.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// The exit code of a child (-1 when it did not exit normally), with its CPU time and peak memory.
int Reap(pid_t pid, Measure* m, long* peakKb) {
  int status = 0;
  rusage ru {};
  if (wait4(pid, &status, 0, &ru) != pid) return -1;
  m->cpu += Seconds(ru.ru_utime) + Seconds(ru.ru_stime);
  *peakKb = ru.ru_maxrss;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void CountOutputs(const fs::path& dir, Measure* m) {
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) {
      ++m->outputs;
      m->outputBytes += e.file_size();
    }
}

fs::path FreshDir(const fs::path& p) {
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

bool IsPng(const Input& in) { return in.outExt == "png"; }

// The command lines that do an image's work: the first, and the second where the first refuses
// with pngquant's "quality too low" (99).
constexpr int kPngquantQualityTooLow = 99;

std::vector<std::string> Command(const Settings& s, const Input& in, const fs::path& out) {
  if (IsPng(in)) {
    const qvm::PaletteQuality range = qvm::PaletteQualityFor(s.quality);
    return {"/usr/bin/pngquant", "--quality", std::to_string(range.min) + "-" + std::to_string(range.max),
            "--speed", std::to_string(qvm::kQuantizerSpeed), "--force", "--output", out.string(), "--", in.path.string()};
  }
  return {"/usr/bin/convert", in.path.string(), "-quality", std::to_string(s.quality), out.string()};
}

std::vector<std::string> LosslessPngCommand(const Input& in, const fs::path& out) {
  return {"/usr/bin/convert", in.path.string(), "-define", "png:compression-level=" + std::to_string(qvm::kLosslessPngLevel),
          "-define", "png:compression-filter=5", out.string()};
}

std::string CommandText(const std::vector<std::string>& args) {
  std::string text;
  for (const auto& a : args) text += (text.empty() ? "" : " ") + a;
  return text;
}

// Writes the missing images (in a child process: pictures made in this process would raise
// its resident size, which every child spawned later would report as its own peak).
int GenerateImages(int argc, char** argv) {
  std::vector<fs::path> missing(argv, argv + argc);
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t)
    workers.emplace_back([&] {
      for (size_t i; (i = next++) < missing.size();) {
        const fs::path& target = missing[i];
        const fs::path tmp = target.string() + ".part";
        const std::string stem = target.stem().string();
        const auto seed = static_cast<unsigned>(1000 + std::atoi(stem.c_str() + stem.rfind('_') + 1));
        if (stem.rfind("screen_", 0) == 0) {
          qxtest::SaveImage(qxtest::MakeScreenshotImage(1920, 1080), tmp, "PNG");
        } else if (target.extension() == ".png") {
          Magick::Image photo = qxtest::MakePhotoImage(1600, 1200, seed);
          photo.blur(0, 1);  // a camera's noise is softer than the fixture's
          qxtest::SaveImage(photo, tmp, "PNG");
        } else {
          qxtest::MakePhoto(tmp, 4000, 3000, seed, "JPEG", 92);
        }
        fs::rename(tmp, target);
      }
    });
  for (auto& w : workers) w.join();
  return 0;
}

std::vector<Input> MakeInputs(const Settings& s, const std::string& self) {
  const fs::path in = s.workdir / "in";
  fs::create_directories(in);
  std::vector<Input> files;
  for (int i = 0; i < s.count; ++i) {
    static const char* const kKinds[] = {"photo_%03d.jpg", "photo_%03d.png", "screen_%03d.png"};
    char name[32];
    std::snprintf(name, sizeof name, kKinds[i % 3], i);
    files.push_back({in / name, i % 3 == 0 ? "jpg" : "png"});
  }
  std::vector<std::string> generate = {self, "--generate"};
  for (const auto& f : files)
    if (!fs::exists(f.path)) generate.push_back(f.path.string());
  if (generate.size() > 2) {
    std::printf("generating %zu images in %s ...\n", generate.size() - 2, in.c_str());
    Measure ignored;
    long peak = 0;
    const pid_t pid = Spawn(generate);
    if (pid > 0) Reap(pid, &ignored, &peak);
  }
  return files;
}

// The files of a user's folder that the module takes, as its import decides (a readable
// format, an image the library can probe); every other file is named with the reason.
std::vector<Input> UserInputs(const Settings& s) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(s.files, ec)) found.push_back(e.path());
  if (ec) std::printf("cannot read the folder %s: %s\n", s.files.c_str(), ec.message().c_str());
  std::sort(found.begin(), found.end());
  CiImgTaskMgr module(1);
  std::vector<Input> inputs;
  for (const fs::path& p : found) {
    const std::string name = p.filename().string();
    if (!fs::is_regular_file(p)) {
      std::printf("skipped %s: not a regular file\n", name.c_str());
    } else if (!module.IsSupportedExt(Utf8ToWide(p.string()))) {
      std::printf("skipped %s: its extension names no format the module reads\n", name.c_str());
    } else {
      CiImgItem item;
      if (module.AnalyzeFile(Utf8ToWide(p.string()), nullptr, item) != 0) {
        std::printf("skipped %s: the image library cannot read it\n", name.c_str());
      } else {
        const std::string ext = p.extension().string();
        inputs.push_back({p, WideToUtf8(CiImgFormatTable::ForKeptFormat(Utf8ToWide(ext.empty() ? ext : ext.substr(1))).ext)});
      }
    }
  }
  return inputs;
}

fs::path WriteList(const fs::path& list, const std::vector<Input>& inputs) {
  std::ofstream out(list);
  for (const auto& in : inputs) out << in.path.string() << "\n";
  return list;
}

int FastLevel(int quality) { return quality == 21 ? 1 : quality == 49 ? 2 : 0; }

// The module's batch in a child process; the sizes of its outputs by source, failures recorded.
Measure RunModule(const Settings& s, const std::vector<Input>& inputs, const std::string& self,
                  std::map<std::string, std::uintmax_t>* sizes, benchfiles::BenchOutcome& outcome) {
  const fs::path out = FreshDir(s.workdir / "out-module");
  const fs::path report = s.workdir / "module-report.txt";
  const fs::path home = FreshDir(s.workdir / "module-home");
  fs::remove(report);
  Measure m;
  m.ran = true;
  const auto t0 = Clock::now();
  const pid_t pid = Spawn({self, "--run-bll", WriteList(s.workdir / "module-inputs.txt", inputs).string(), out.string(),
                           std::to_string(FastLevel(s.quality)), home.string(), report.string(), std::to_string(s.jobs)});
  const int code = pid > 0 ? Reap(pid, &m, &m.peakKb) : -1;
  m.sumPeakKb = m.peakKb;
  m.wall = Since(t0);
  CountOutputs(out, &m);
  std::ifstream in(report);
  int reported = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("#batch\t", 0) == 0) {
      // The batch as the user starts it: the listing before the start is the import's work.
      double wall = 0, cpu = 0, listing = 0;
      std::istringstream(line.substr(7)) >> wall >> cpu >> listing;
      std::printf("module: listing the images (the import's analysis) took %.2f s before the start\n", listing);
      m.wall = wall;
      m.cpu = cpu;
      continue;
    }
    std::istringstream fields(line);
    std::string source, state, output, bytes, why;
    std::getline(fields, source, '\t');
    std::getline(fields, state, '\t');
    std::getline(fields, output, '\t');
    std::getline(fields, bytes, '\t');
    std::getline(fields, why, '\t');
    ++reported;
    if (state == "ok") (*sizes)[source] = std::strtoull(bytes.c_str(), nullptr, 10);
    else outcome.Fail("the module on " + fs::path(source).filename().string(), why.empty() ? "no result" : why);
  }
  if (reported != static_cast<int>(inputs.size()))
    outcome.Fail("the module's batch", std::to_string(reported) + " of " + std::to_string(inputs.size()) + " images reported");
  else if (code != 0 && !outcome.Failed())
    outcome.Fail("the module's batch", "its process ended with " + std::to_string(code));
  return m;
}

fs::path CommandOutput(const fs::path& out, const Input& in) { return out / (in.path.filename().string() + "." + in.outExt); }

// Every image's command line, `jobs` at once; a PNG that pngquant refuses is written losslessly.
Measure RunCommands(const Settings& s, const std::vector<Input>& inputs, benchfiles::BenchOutcome& outcome,
                    int* lossless) {
  Measure m;
  m.ran = true;
  *lossless = 0;
  const fs::path out = FreshDir(s.workdir / "out-commands");
  const auto t0 = Clock::now();
  struct Running {
    size_t input;
    bool fallback;
  };
  std::map<pid_t, Running> running;
  std::vector<long> wave;
  auto start = [&](size_t i, bool fallback) {
    const auto args = fallback ? LosslessPngCommand(inputs[i], CommandOutput(out, inputs[i]))
                               : Command(s, inputs[i], CommandOutput(out, inputs[i]));
    const pid_t pid = Spawn(args);
    if (pid > 0) running[pid] = {i, fallback};
    else outcome.Fail(args[0] + " on " + inputs[i].path.filename().string(), "it could not be started");
  };
  auto reapOne = [&] {
    int status = 0;
    rusage ru {};
    const pid_t pid = wait4(-1, &status, 0, &ru);
    if (pid <= 0) return;
    const Running r = running[pid];
    running.erase(pid);
    m.cpu += Seconds(ru.ru_utime) + Seconds(ru.ru_stime);
    m.peakKb = std::max(m.peakKb, ru.ru_maxrss);
    wave.push_back(ru.ru_maxrss);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == kPngquantQualityTooLow && IsPng(inputs[r.input]) && !r.fallback) {
      ++*lossless;
      start(r.input, true);
    } else if (code != 0) {
      outcome.Fail(std::string(IsPng(inputs[r.input]) && !r.fallback ? "pngquant" : "convert") + " on " +
                       inputs[r.input].path.filename().string(),
                   "exit status " + std::to_string(code));
    }
  };
  for (size_t i = 0; i < inputs.size(); ++i) {
    while (static_cast<int>(running.size()) >= s.jobs) reapOne();
    start(i, false);
  }
  while (!running.empty()) reapOne();
  m.wall = Since(t0);
  // Memory of `jobs` processes side by side: the largest peaks of that many processes.
  std::sort(wave.rbegin(), wave.rend());
  for (int i = 0; i < s.jobs && i < static_cast<int>(wave.size()); ++i) m.sumPeakKb += wave[static_cast<size_t>(i)];
  CountOutputs(out, &m);
  return m;
}

void Print(const char* name, const Measure& m, int expected) {
  if (!m.ran) return;
  std::printf("%-8s wall %7.2f s   cpu %7.2f s   peak %7.1f MB (side by side %7.1f MB)   outputs %3d/%d   %7.1f MB\n",
              name, m.wall, m.cpu, m.peakKb / 1024.0, m.sumPeakKb / 1024.0, m.outputs, expected,
              static_cast<double>(m.outputBytes) / 1048576.0);
}

// The repetition of median wall time, with the median CPU time and the largest peaks.
Measure Median(std::vector<Measure> runs) {
  if (runs.empty()) return Measure();
  std::vector<double> cpu;
  long peak = 0, sumPeak = 0;
  for (const Measure& m : runs) {
    cpu.push_back(m.cpu);
    peak = std::max(peak, m.peakKb);
    sumPeak = std::max(sumPeak, m.sumPeakKb);
  }
  std::sort(runs.begin(), runs.end(), [](const Measure& a, const Measure& b) { return a.wall < b.wall; });
  std::sort(cpu.begin(), cpu.end());
  Measure m = runs[runs.size() / 2];
  m.cpu = cpu[cpu.size() / 2];
  m.peakKb = peak;
  m.sumPeakKb = sumPeak;
  return m;
}

double Kb(std::uintmax_t bytes) { return static_cast<double>(bytes) / 1024.0; }

// Notes when the palette stage last reported: its end, within the write.
struct PaletteClock : IMonitorProgress {
  bool OnProgress(const char*, std::int32_t, std::int32_t) override {
    std::lock_guard<std::mutex> lock(m);
    last = Clock::now();
    seen = true;
    return true;
  }
  bool IsCancelled() override { return false; }
  std::mutex m;
  Clock::time_point last;
  bool seen = false;
};

// One image alone through the image library as the module's conversion drives it, split into
// its steps, and through its command; the seconds of each.
struct Cost {
  double read = 0, palette = 0, encode = 0, command = 0;
};

Cost CostOf(const Settings& s, const Input& in, const fs::path& out, benchfiles::BenchOutcome& outcome) {
  Cost c;
  const std::string format = WideToUtf8(CiImgFormatTable::ForKeptFormat(Utf8ToWide(in.outExt)).EXT);
  PaletteClock palette;
  IImgConvert* converter = CrceateImgConvert();
  converter->SetProgressMonitor(kImgStageDitherSave, &palette);
  const fs::path ours = out / ("library." + in.outExt);
  const auto t0 = Clock::now();
  bool ok = converter->Read(in.path.c_str());
  const auto t1 = Clock::now();
  if (ok) converter->AfterReadStep();
  ok = ok && converter->SetFormat(format.c_str()) && converter->SetQuality(s.quality, format.c_str(), 0);
  const auto t2 = Clock::now();
  ok = ok && converter->Write(ours.c_str());
  const auto t3 = Clock::now();
  if (!ok) outcome.Fail("the library alone on " + in.path.filename().string(), converter->GetLastError());
  ReleaseImgConvert(converter);
  c.read = std::chrono::duration<double>(t1 - t0).count();
  c.palette = palette.seen ? std::chrono::duration<double>(palette.last - t2).count() : 0;
  c.encode = std::chrono::duration<double>(t3 - t2).count() - c.palette;
  Measure ignored;
  long peak = 0;
  const fs::path theirs = out / ("command." + in.outExt);
  const auto c0 = Clock::now();
  auto run = [&](const std::vector<std::string>& args) {
    const pid_t pid = Spawn(args);
    return pid > 0 ? Reap(pid, &ignored, &peak) : -1;
  };
  int code = run(Command(s, in, theirs));
  if (code == kPngquantQualityTooLow && IsPng(in)) code = run(LosslessPngCommand(in, theirs));
  c.command = Since(c0);
  if (code != 0) outcome.Fail("the command alone on " + in.path.filename().string(), "exit status " + std::to_string(code));
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--run-bll") == 0) return RunBllChild(argc - 2, argv + 2);
  if (argc >= 2 && std::strcmp(argv[1], "--generate") == 0) return GenerateImages(argc - 2, argv + 2);
  Settings s;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string k = argv[i], v = argv[i + 1];
    if (k == "--count") s.count = std::max(1, std::atoi(v.c_str()));
    else if (k == "--quality") s.quality = std::atoi(v.c_str());
    else if (k == "--workdir") s.workdir = v;
    else if (k == "--only") s.only = v;
    else if (k == "--jobs") s.jobs = std::max(1, std::atoi(v.c_str()));
    else if (k == "--files") s.files = v;
    else if (k == "--reps") s.reps = std::max(1, std::atoi(v.c_str()));
  }
  if (s.quality != 21 && s.quality != 35 && s.quality != 49) {
    std::printf("--quality must be one of the module's fast levels: 21, 35 or 49\n");
    return 2;
  }
  std::string self;
  {
    std::error_code ec;
    self = fs::read_symlink("/proc/self/exe", ec).string();
  }
  fs::create_directories(s.workdir);
  // The module's data folder (settings, cache) stays in the work folder.
  const fs::path home = s.workdir / "home";
  fs::create_directories(home / "QXPDFCompressor");
  ::setenv("QXPDF_DATA_HOME", home.c_str(), 1);

  const std::vector<Input> inputs = s.files.empty() ? MakeInputs(s, self) : UserInputs(s);
  if (inputs.empty()) {
    std::printf("no image to run\n");
    return 1;
  }
  std::uintmax_t inBytes = 0;
  for (const auto& in : inputs) inBytes += fs::file_size(in.path);
  const int n = static_cast<int>(inputs.size());
  std::printf("%d images (%s), %.1f MB in all; quality %d; %d at once (pool limit and parallel commands); %u hardware threads\n",
              n, s.files.empty() ? "generated" : s.files.c_str(), static_cast<double>(inBytes) / 1048576.0, s.quality,
              s.jobs, std::thread::hardware_concurrency());
  // One example of each kind of command line.
  const auto png = std::find_if(inputs.begin(), inputs.end(), IsPng);
  const auto other = std::find_if_not(inputs.begin(), inputs.end(), IsPng);
  if (other != inputs.end()) std::printf("command: %s\n", CommandText(Command(s, *other, "OUT")).c_str());
  if (png != inputs.end())
    std::printf("command for PNG: %s\n  where pngquant refuses: %s\n", CommandText(Command(s, *png, "OUT")).c_str(),
                CommandText(LosslessPngCommand(*png, "OUT")).c_str());

  // The ways take turns, repetition by repetition, so that a machine whose load changes
  // weighs on each alike; each is reported by its median repetition.
  benchfiles::BenchOutcome outcome;
  std::map<std::string, std::uintmax_t> moduleSizes;
  auto wanted = [&](const char* way) {
    return s.only.empty() || ("," + s.only + ",").find(std::string(",") + way + ",") != std::string::npos;
  };
  std::vector<Measure> modules, commands;
  int lossless = 0;
  for (int r = 0; r < s.reps; ++r) {
    if (wanted("module")) modules.push_back(RunModule(s, inputs, self, &moduleSizes, outcome));
    if (wanted("commands")) commands.push_back(RunCommands(s, inputs, outcome, &lossless));
  }
  const Measure module = Median(modules), command = Median(commands);

  // Each image alone, for where the time goes.
  const fs::path cache = s.workdir / "cache";
  fs::create_directories(cache);
  OnInitMagick("/proc/self/exe", cache.c_str(), 0);
  const fs::path alone = FreshDir(s.workdir / "out-alone");
  std::printf("\n%-34s %-4s %10s %10s %10s   %-30s %s\n", "file", "to", "source KB", "module KB", "command KB",
              "library alone: read+palette+encode", "command alone");
  std::uintmax_t sourceTotal = 0, moduleTotal = 0, commandTotal = 0, pngSource = 0, pngModule = 0;
  double libraryAlone = 0, commandAlone = 0;
  for (const auto& in : inputs) {
    const auto it = moduleSizes.find(in.path.string());
    std::error_code ec;
    const auto commandBytes = fs::file_size(CommandOutput(s.workdir / "out-commands", in), ec);
    char moduleText[32] = "-", commandText[32] = "-";
    if (it != moduleSizes.end()) std::snprintf(moduleText, sizeof moduleText, "%.1f", Kb(it->second));
    if (!ec) std::snprintf(commandText, sizeof commandText, "%.1f", Kb(commandBytes));
    const Cost c = CostOf(s, in, alone, outcome);
    const std::uintmax_t sourceBytes = fs::file_size(in.path);
    sourceTotal += sourceBytes;
    moduleTotal += it != moduleSizes.end() ? it->second : 0;
    commandTotal += ec ? 0 : commandBytes;
    if (IsPng(in)) {
      pngSource += sourceBytes;
      pngModule += it != moduleSizes.end() ? it->second : 0;
    }
    libraryAlone += c.read + c.palette + c.encode;
    commandAlone += c.command;
    std::printf("%-34s %-4s %10.1f %10s %10s   %5.2f + %5.2f + %5.2f = %5.2f s   %5.2f s\n", in.path.filename().c_str(),
                in.outExt.c_str(), Kb(sourceBytes), moduleText, commandText, c.read, c.palette, c.encode,
                c.read + c.palette + c.encode, c.command);
  }
  std::printf("%-34s %-4s %10.1f %10.1f %10.1f   %29.2f s   %5.2f s\n", "all", "", Kb(sourceTotal), Kb(moduleTotal),
              Kb(commandTotal), libraryAlone, commandAlone);
  if (pngSource > 0)
    std::printf("PNG outputs of the module: %.3f of their sources\n", static_cast<double>(pngModule) / static_cast<double>(pngSource));
  if (command.ran) std::printf("PNGs pngquant refused (written losslessly by convert): %d\n", lossless);
  std::printf("\n");
  Print("module", module, n);
  Print("commands", command, n);
  if (!module.ran || !command.ran || command.wall <= 0) {
    std::printf("overall time ratio n/a (needs the module and commands ways)\n");
    return outcome.Failed() ? outcome.Finish(0) : 1;
  }
  return outcome.Finish(module.wall / command.wall);
}
