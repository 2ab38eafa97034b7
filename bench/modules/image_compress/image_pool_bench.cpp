// Re-encodes a batch of images at fast quality (35 unless --quality says 21 or 49) four ways and
// reports wall time, CPU time and peak memory of each:
//   module   the image module's back end: the images listed as an import lists them, the start
//            button pressed (CiBllMain::StartBatch), its results served by a message loop until
//            the pool is idle (1956), keeping each source's format as the module does; its wall
//            and CPU time are those of the batch, from the start to the idle pool (the listing
//            before it, the import's work, is reported on its own line),
//   pool     the module's pool conversion tasks on a worker pool directly, to JPG,
//   mogrify  `mogrify -quality Q` over the batch (one run per output format),
//   convert  one `convert IN -quality Q OUT` per image, as many at once as the pool runs.
// Every way runs in child processes, so its CPU time and peak memory are its own. The last line
// is "overall time ratio R": the module's wall time over that of the parallel converts.
//
//   bench_image_pool [--count N] [--quality 21|35|49] [--workdir DIR] [--jobs N] [--reps N]
//                    [--only module,pool,mogrify,convert] [--files DIR]
// With --reps N the ways take turns N times and each is reported by its median repetition.
// Without --files the images are N generated 12-megapixel JPEGs (default 100), kept in the work
// folder (default /tmp/qx-image-bench) for later runs. With --files DIR the images are the files
// of that folder: each is named with its size and the sizes of its outputs, and a file that the
// module would not take is skipped with a line saying why.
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
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/modules/image_compress/bll_run.h"
#include "bench/modules/image_compress/pool_run.h"
#include "core/text_util.h"
#include "modules/image_compress/img_format_table.h"
#include "modules/image_compress/img_task_mgr.h"
#include "tests/support/image_fixtures.h"

extern char** environ;
namespace fs = std::filesystem;

namespace {

struct Settings {
  int count = 100;
  int quality = 35;
  int jobs = std::max(1u, std::thread::hardware_concurrency() / 2);
  fs::path workdir = "/tmp/qx-image-bench";
  fs::path files;  // a user's folder instead of generated photos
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
  bool ok = true;
  bool ran = false;
};

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

pid_t Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

// Waits for one child; adds its CPU time and returns its peak memory (KB), -1 on failure.
long Reap(pid_t pid, Measure* m) {
  int status = 0;
  rusage ru {};
  if (wait4(pid, &status, 0, &ru) != pid) return -1;
  m->cpu += Seconds(ru.ru_utime) + Seconds(ru.ru_stime);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) m->ok = false;
  return ru.ru_maxrss;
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

// Writes the missing photos (in a child process: pictures made in this process would raise
// its resident size, which every child spawned later would report as its own peak).
int GeneratePhotos(int argc, char** argv) {
  std::vector<fs::path> missing(argv, argv + argc);
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t)
    workers.emplace_back([&] {
      for (size_t i; (i = next++) < missing.size();) {
        const fs::path tmp = missing[i].string() + ".part";
        const std::string stem = missing[i].stem().string();
        qxtest::MakePhoto(tmp, 4000, 3000, static_cast<unsigned>(1000 + std::atoi(stem.c_str() + stem.rfind('_') + 1)),
                          "JPEG", 92);
        fs::rename(tmp, missing[i]);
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
    char name[32];
    std::snprintf(name, sizeof name, "photo_%03d.jpg", i);
    files.push_back({in / name, "jpg"});
  }
  std::vector<std::string> generate = {self, "--generate"};
  for (const auto& f : files)
    if (!fs::exists(f.path)) generate.push_back(f.path.string());
  if (generate.size() > 2) {
    std::printf("generating %zu photos of 4000x3000 in %s ...\n", generate.size() - 2, in.c_str());
    Measure ignored;
    const pid_t pid = Spawn(generate);
    if (pid > 0) Reap(pid, &ignored);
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

// A child process of this program that runs one way over the list.
Measure RunChild(const std::vector<std::string>& args, const fs::path& out) {
  Measure m;
  m.ran = true;
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = Spawn(args);
  m.peakKb = m.sumPeakKb = pid > 0 ? Reap(pid, &m) : -1;
  m.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  m.ok = m.ok && pid > 0;
  CountOutputs(out, &m);
  return m;
}

int FastLevel(int quality) { return quality == 21 ? 1 : quality == 49 ? 2 : 0; }

Measure RunModule(const Settings& s, const std::vector<Input>& inputs, const std::string& self,
                  std::map<std::string, std::uintmax_t>* sizes) {
  const fs::path out = FreshDir(s.workdir / "out-module");
  const fs::path report = s.workdir / "module-report.txt";
  const fs::path home = FreshDir(s.workdir / "module-home");
  Measure m = RunChild({self, "--run-bll", WriteList(s.workdir / "module-inputs.txt", inputs).string(), out.string(),
                        std::to_string(FastLevel(s.quality)), home.string(), report.string(), std::to_string(s.jobs)},
                       out);
  std::ifstream in(report);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string source, state, output, bytes;
    if (line.rfind("#batch\t", 0) == 0) {
      // The batch as the user starts it: the listing before the start is the import's work.
      double wall = 0, cpu = 0, listing = 0;
      std::istringstream(line.substr(7)) >> wall >> cpu >> listing;
      std::printf("module: listing the images (the import's analysis) took %.2f s before the start\n", listing);
      m.wall = wall;
      m.cpu = cpu;
      continue;
    }
    std::getline(fields, source, '\t');
    std::getline(fields, state, '\t');
    std::getline(fields, output, '\t');
    std::getline(fields, bytes, '\t');
    if (state == "ok") (*sizes)[source] = std::strtoull(bytes.c_str(), nullptr, 10);
  }
  return m;
}

Measure RunPool(const Settings& s, const std::vector<Input>& inputs, const std::string& self) {
  const fs::path out = FreshDir(s.workdir / "out-pool");
  return RunChild({self, "--run-pool", WriteList(s.workdir / "pool-inputs.txt", inputs).string(), out.string(),
                   std::to_string(s.quality), std::to_string(s.jobs), (s.workdir / "cache").string()},
                  out);
}

// One mogrify per output format, one after the other.
Measure RunMogrify(const Settings& s, const std::vector<Input>& inputs) {
  Measure m;
  m.ran = true;
  const fs::path out = FreshDir(s.workdir / "out-mogrify");
  std::map<std::string, std::vector<std::string>> byFormat;
  for (const auto& in : inputs) byFormat[in.outExt].push_back(in.path.string());
  const auto t0 = std::chrono::steady_clock::now();
  for (const auto& [ext, files] : byFormat) {
    std::vector<std::string> args = {"/usr/bin/mogrify", "-path", out.string(), "-format", ext,
                                     "-quality", std::to_string(s.quality)};
    args.insert(args.end(), files.begin(), files.end());
    const pid_t pid = Spawn(args);
    m.peakKb = m.sumPeakKb = std::max(m.peakKb, pid > 0 ? Reap(pid, &m) : -1);
    m.ok = m.ok && pid > 0;
  }
  m.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  CountOutputs(out, &m);
  return m;
}

fs::path ConvertOutput(const fs::path& out, const Input& in) { return out / (in.path.filename().string() + "." + in.outExt); }

Measure RunParallelConvert(const Settings& s, const std::vector<Input>& inputs) {
  Measure m;
  m.ran = true;
  const fs::path out = FreshDir(s.workdir / "out-convert");
  const auto t0 = std::chrono::steady_clock::now();
  std::vector<pid_t> running;
  std::vector<long> wave;
  auto reapOne = [&] {
    int status = 0;
    rusage ru {};
    const pid_t pid = wait4(-1, &status, 0, &ru);
    if (pid <= 0) return;
    running.erase(std::remove(running.begin(), running.end(), pid), running.end());
    m.cpu += Seconds(ru.ru_utime) + Seconds(ru.ru_stime);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) m.ok = false;
    m.peakKb = std::max(m.peakKb, ru.ru_maxrss);
    wave.push_back(ru.ru_maxrss);
  };
  for (const auto& in : inputs) {
    while (static_cast<int>(running.size()) >= s.jobs) reapOne();
    const pid_t pid =
        Spawn({"/usr/bin/convert", in.path.string(), "-quality", std::to_string(s.quality), ConvertOutput(out, in).string()});
    if (pid > 0) running.push_back(pid);
    else m.ok = false;
  }
  while (!running.empty()) reapOne();
  m.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // Memory of `jobs` processes side by side: the largest peaks of that many processes.
  std::sort(wave.rbegin(), wave.rend());
  for (int i = 0; i < s.jobs && i < static_cast<int>(wave.size()); ++i) m.sumPeakKb += wave[static_cast<size_t>(i)];
  CountOutputs(out, &m);
  return m;
}

void Print(const char* name, const Measure& m, int expected) {
  if (!m.ran) return;
  std::printf("%-8s wall %7.2f s   cpu %7.2f s   peak %7.1f MB (side by side %7.1f MB)   outputs %3d/%d   %7.1f MB%s\n",
              name, m.wall, m.cpu, m.peakKb / 1024.0, m.sumPeakKb / 1024.0, m.outputs, expected,
              static_cast<double>(m.outputBytes) / 1048576.0, m.ok ? "" : "   (FAILURES)");
}

// The repetition of median wall time, with the median CPU time, the largest peaks and whether
// every repetition succeeded.
Measure Median(std::vector<Measure> runs) {
  if (runs.empty()) return Measure();
  std::vector<double> cpu;
  long peak = 0, sumPeak = 0;
  bool ok = true;
  for (const Measure& m : runs) {
    cpu.push_back(m.cpu);
    peak = std::max(peak, m.peakKb);
    sumPeak = std::max(sumPeak, m.sumPeakKb);
    ok = ok && m.ok;
  }
  std::sort(runs.begin(), runs.end(), [](const Measure& a, const Measure& b) { return a.wall < b.wall; });
  std::sort(cpu.begin(), cpu.end());
  Measure m = runs[runs.size() / 2];
  m.cpu = cpu[cpu.size() / 2];
  m.peakKb = peak;
  m.sumPeakKb = sumPeak;
  m.ok = ok;
  return m;
}

double Kb(std::uintmax_t bytes) { return static_cast<double>(bytes) / 1024.0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--run-pool") == 0) return RunPoolChild(argc - 2, argv + 2);
  if (argc >= 2 && std::strcmp(argv[1], "--run-bll") == 0) return RunBllChild(argc - 2, argv + 2);
  if (argc >= 2 && std::strcmp(argv[1], "--generate") == 0) return GeneratePhotos(argc - 2, argv + 2);
  Settings s;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string k = argv[i], v = argv[i + 1];
    if (k == "--count") s.count = std::atoi(v.c_str());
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
  std::printf("%d images (%s), %.1f MB in all; quality %d; %d at once (pool limit and parallel converts); %u hardware threads\n",
              n, s.files.empty() ? "generated 4000x3000 JPEGs" : s.files.c_str(), static_cast<double>(inBytes) / 1048576.0,
              s.quality, s.jobs, std::thread::hardware_concurrency());

  // The ways take turns, repetition by repetition, so that a machine whose load changes
  // weighs on each alike; each is reported by its median repetition.
  std::map<std::string, std::uintmax_t> moduleSizes;
  auto wanted = [&](const char* way) {
    return s.only.empty() || ("," + s.only + ",").find(std::string(",") + way + ",") != std::string::npos;
  };
  std::vector<Measure> modules, pools, mogrifies, converts;
  for (int r = 0; r < s.reps; ++r) {
    if (wanted("module")) modules.push_back(RunModule(s, inputs, self, &moduleSizes));
    if (wanted("pool")) pools.push_back(RunPool(s, inputs, self));
    if (wanted("mogrify")) mogrifies.push_back(RunMogrify(s, inputs));
    if (wanted("convert")) converts.push_back(RunParallelConvert(s, inputs));
  }
  const Measure module = Median(modules), pool = Median(pools), mogrify = Median(mogrifies), convert = Median(converts);

  if (!s.files.empty()) {
    for (const auto& in : inputs) {
      const auto it = moduleSizes.find(in.path.string());
      const fs::path converted = ConvertOutput(s.workdir / "out-convert", in);
      std::error_code ec;
      const auto convertBytes = fs::file_size(converted, ec);
      char moduleText[32] = "-", convertText[32] = "-";
      if (it != moduleSizes.end()) std::snprintf(moduleText, sizeof moduleText, "%.1f", Kb(it->second));
      if (!ec) std::snprintf(convertText, sizeof convertText, "%.1f", Kb(convertBytes));
      std::printf("%-40s -> %-4s source %9.1f KB   module %9s KB   convert %9s KB\n", in.path.filename().c_str(),
                  in.outExt.c_str(), Kb(fs::file_size(in.path)), moduleText, convertText);
    }
  }
  Print("module", module, n);
  Print("pool", pool, n);
  Print("mogrify", mogrify, n);
  Print("convert", convert, n);
  const bool ok = (!module.ran || module.ok) && (!pool.ran || pool.ok) && (!mogrify.ran || mogrify.ok) && (!convert.ran || convert.ok);
  if (module.ran && convert.ran && convert.wall > 0)
    std::printf("overall time ratio %.3f\n", module.wall / convert.wall);
  else
    std::printf("overall time ratio n/a (needs the module and convert ways)\n");
  return ok ? 0 : 1;
}
