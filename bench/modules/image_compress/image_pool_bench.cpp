// Re-encodes a batch of generated 12-megapixel JPEGs at quality 35 three ways and reports wall
// time, CPU time and peak memory of each:
//   pool     the image module's pool conversion tasks on its worker pool (one process),
//   mogrify  one `mogrify -quality 35` over the whole batch,
//   convert  one `convert -quality 35` per image, as many at once as the pool runs.
// Every way runs in child processes, so its CPU time and peak memory are its own.
//
//   bench_image_pool [--count N] [--quality Q] [--workdir DIR] [--only pool|mogrify|convert]
// The generated photos stay in the work folder (default /tmp/qx-image-bench) for later runs.
#include <spawn.h>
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
#include <string>
#include <thread>
#include <vector>

#include "bench/modules/image_compress/pool_run.h"
#include "tests/support/image_fixtures.h"

extern char** environ;
namespace fs = std::filesystem;

namespace {

struct Settings {
  int count = 100;
  int quality = 35;
  int jobs = std::max(1u, std::thread::hardware_concurrency() / 2);
  fs::path workdir = "/tmp/qx-image-bench";
  std::string only;
};

struct Measure {
  double wall = 0;
  double cpu = 0;
  long peakKb = 0;     // largest single process
  long sumPeakKb = 0;  // several processes at once: the sum of the peaks of one wave
  int outputs = 0;
  std::uintmax_t outputBytes = 0;
  bool ok = true;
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
    if (e.is_regular_file() && e.path().extension() == ".jpg") {
      ++m->outputs;
      m->outputBytes += e.file_size();
    }
}

std::vector<fs::path> MakeInputs(const Settings& s) {
  const fs::path in = s.workdir / "in";
  fs::create_directories(in);
  std::vector<fs::path> files;
  for (int i = 0; i < s.count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "photo_%03d.jpg", i);
    files.push_back(in / name);
  }
  std::vector<fs::path> missing;
  for (const auto& f : files)
    if (!fs::exists(f)) missing.push_back(f);
  if (!missing.empty()) {
    std::printf("generating %zu photos of 4000x3000 in %s ...\n", missing.size(), in.c_str());
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t)
      workers.emplace_back([&] {
        for (size_t i; (i = next++) < missing.size();) {
          const fs::path tmp = missing[i].string() + ".part";
          qxtest::MakePhoto(tmp, 4000, 3000, static_cast<unsigned>(1000 + i), "JPEG", 92);
          fs::rename(tmp, missing[i]);
        }
      });
    for (auto& w : workers) w.join();
  }
  return files;
}

fs::path FreshDir(const fs::path& p) {
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

Measure RunPool(const Settings& s, const std::vector<fs::path>& inputs, const std::string& self) {
  Measure m;
  const fs::path out = FreshDir(s.workdir / "out-pool");
  const fs::path list = s.workdir / "pool-inputs.txt";
  {
    FILE* f = std::fopen(list.c_str(), "w");
    for (const auto& p : inputs) std::fprintf(f, "%s\n", p.c_str());
    std::fclose(f);
  }
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = Spawn({self, "--run-pool", list.string(), out.string(), std::to_string(s.quality),
                           std::to_string(s.jobs), (s.workdir / "cache").string()});
  m.peakKb = m.sumPeakKb = pid > 0 ? Reap(pid, &m) : -1;
  m.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  m.ok = m.ok && pid > 0;
  CountOutputs(out, &m);
  return m;
}

Measure RunMogrify(const Settings& s, const std::vector<fs::path>& inputs) {
  Measure m;
  const fs::path out = FreshDir(s.workdir / "out-mogrify");
  std::vector<std::string> args = {"/usr/bin/mogrify", "-path", out.string(), "-quality", std::to_string(s.quality)};
  for (const auto& p : inputs) args.push_back(p.string());
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = Spawn(args);
  m.peakKb = m.sumPeakKb = pid > 0 ? Reap(pid, &m) : -1;
  m.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  CountOutputs(out, &m);
  return m;
}

Measure RunParallelConvert(const Settings& s, const std::vector<fs::path>& inputs) {
  Measure m;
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
  for (const auto& p : inputs) {
    while (static_cast<int>(running.size()) >= s.jobs) reapOne();
    const pid_t pid = Spawn({"/usr/bin/convert", p.string(), "-quality", std::to_string(s.quality),
                             (out / p.filename()).string()});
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
  std::printf("%-8s wall %7.2f s   cpu %7.2f s   peak %7.1f MB (side by side %7.1f MB)   outputs %3d/%d   %7.1f MB%s\n",
              name, m.wall, m.cpu, m.peakKb / 1024.0, m.sumPeakKb / 1024.0, m.outputs, expected,
              static_cast<double>(m.outputBytes) / 1048576.0, m.ok ? "" : "   (FAILURES)");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--run-pool") == 0) return RunPoolChild(argc - 2, argv + 2);
  Settings s;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string k = argv[i], v = argv[i + 1];
    if (k == "--count") s.count = std::atoi(v.c_str());
    else if (k == "--quality") s.quality = std::atoi(v.c_str());
    else if (k == "--workdir") s.workdir = v;
    else if (k == "--only") s.only = v;
    else if (k == "--jobs") s.jobs = std::max(1, std::atoi(v.c_str()));
  }
  std::string self;
  {
    std::error_code ec;
    self = fs::read_symlink("/proc/self/exe", ec).string();
  }
  const auto inputs = MakeInputs(s);
  std::uintmax_t inBytes = 0;
  for (const auto& p : inputs) inBytes += fs::file_size(p);
  std::printf("%d photos, 4000x3000, %.1f MB in all; quality %d; %d at once (pool limit and parallel converts); %u hardware threads\n",
              s.count, static_cast<double>(inBytes) / 1048576.0, s.quality, s.jobs, std::thread::hardware_concurrency());
  if (s.only.empty() || s.only == "pool") Print("pool", RunPool(s, inputs, self), s.count);
  if (s.only.empty() || s.only == "mogrify") Print("mogrify", RunMogrify(s, inputs), s.count);
  if (s.only.empty() || s.only == "convert") Print("convert", RunParallelConvert(s, inputs), s.count);
  return 0;
}
