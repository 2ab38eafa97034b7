// Joins a batch of photos into one PDF with the image-to-PDF runner and with Debian's `img2pdf`
// on the same files, side by side, and reports wall time and PDF size of each:
//   whole job    what the user waits for: the runner (every image re-encoded into a copy, then
//                our script) against `img2pdf SOURCES -o OUT`; its time is split into the
//                preparation of the copies, the list file and the script, as the runner's
//                progress reports mark them;
//   script step  our script alone against `img2pdf COPIES -o OUT` on the same prepared copies.
// The fixture is 50 generated 6-megapixel photos (seeded, so every run sees the same pixels),
// kept in the work folder for later runs.
//
//   bench_image2pdf [--count N] [--workdir DIR] [--repeats R] [--files DIR] [--compress] [--uniform]
// --compress and --uniform turn the module's compression and uniform width on (img2pdf has
// neither; it still gets the sources as they are). With --files the images of that folder are
// used instead (those the module takes: jpg, jpeg, png, bmp, tif, tiff, gif, and the img2pdf
// command takes too); each is named, and what cannot be used is skipped with a line saying why.
// The last line is "overall time ratio R": the whole job's time against img2pdf's on the
// sources. A run in which any job failed names it and why, prints no ratio and exits with 1.
#include <fcntl.h>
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
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_files.h"
#include "bench/bench_outcome.h"
#include "core/path_util.h"
#include "core/text_util.h"
#include "modules/image_compress/img_task_result.h"
#include "modules/image_to_pdf/image2pdf_runner.h"
#include "tests/support/image_fixtures.h"

extern char** environ;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

struct Settings {
  int count = 50;
  int repeats = 3;
  int compress = 0;
  int uniform = 0;
  fs::path workdir = "/tmp/qx-image2pdf-bench";
  fs::path files;
};

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Processor time (user and system) of this process's threads and of its waited-for children so
// far: what a job costs whatever else the machine runs, where the wall time also shows how much
// of the machine it got.
double CpuSeconds() {
  double total = 0;
  for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    rusage u {};
    ::getrusage(who, &u);
    total += static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
             static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  }
  return total;
}

// Runs a program (absolute path, no shell, its output discarded) with the extra environment;
// empty when it exits 0, else why not (its exit status and the last line it wrote to standard
// error).
std::string Run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e) envStrings.push_back(*e);
  envStrings.insert(envStrings.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (auto& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);
  char errPath[] = "/tmp/qx-i2p-bench-err-XXXXXX";
  const int errFd = ::mkstemp(errPath);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (errFd >= 0) posix_spawn_file_actions_adddup2(&actions, errFd, 2);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (errFd >= 0) ::close(errFd);
  std::string why;
  int status = 0;
  if (rc != 0) {
    why = std::string("cannot start: ") + std::strerror(rc);
  } else if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::ifstream err(errPath);
    std::string line, last;
    while (std::getline(err, line))
      if (!line.empty()) last = line;
    why = (WIFEXITED(status) ? "exit code " + std::to_string(WEXITSTATUS(status)) : std::string("killed")) +
          (last.empty() ? "" : ": " + last);
  }
  ::unlink(errPath);
  return why;
}

std::vector<fs::path> MakePhotos(const Settings& s) {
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
    std::printf("generating %zu photos of 3000x2000 in %s ...\n", missing.size(), in.c_str());
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency() / 2); ++t)
      workers.emplace_back([&] {
        for (size_t i; (i = next++) < missing.size();) {
          const fs::path part = missing[i].string() + ".part";
          qxtest::MakePhoto(part, 3000, 2000, static_cast<unsigned>(1000 + i), "JPEG", 92);
          fs::rename(part, missing[i]);
        }
      });
    for (auto& w : workers) w.join();
  }
  return files;
}

// The folder's images the module takes, in name order; the rest is named and skipped.
std::vector<fs::path> UserImages(const fs::path& folder) {
  static const std::set<std::string> kTaken = {"jpg", "jpeg", "png", "bmp", "tif", "tiff", "gif"};
  return benchfiles::UsableFiles(folder, [](const fs::path& p) -> std::string {
    if (std::none_of(kTaken.begin(), kTaken.end(), [&](const std::string& e) { return benchfiles::HasExtension(p, e); }))
      return "not an image type the module takes (jpg, jpeg, png, bmp, tif, tiff, gif)";
    CImgTaskResult probe;
    probe.inputPath = qxtest::WidePath(p);
    if (CImgAnalyzeTask().Run(&probe) != 0) return "the image library cannot read it";
    // Nothing to compare with (16-bit TIFF, say, which our script takes).
    if (const std::string why = Run({"/usr/bin/img2pdf", p.string(), "-o", "/dev/null"}); !why.empty())
      return "the img2pdf command refuses it (" + why + ")";
    std::printf("file %s: %lldx%lld, %.1f KB\n", p.filename().c_str(), static_cast<long long>(probe.width),
                static_cast<long long>(probe.height), static_cast<double>(fs::file_size(p)) / 1024.0);
    return "";
  });
}

struct Side {
  double seconds = 1e30;  // best of the repeats
  double cpu = 0;         // processor time of that run
  std::uintmax_t bytes = 0;
};

// One timed run of a side: work() gives empty on success, else why it failed; a failed run is
// recorded under the job's name and counts for no time.
void Measure(Side* side, int repeat, const std::string& job, benchfiles::BenchOutcome& outcome, const fs::path& out,
             const std::function<std::string()>& work) {
  std::error_code ec;
  fs::remove(out, ec);
  const auto start = Clock::now();
  const double cpuStart = CpuSeconds();
  std::string why = work();
  const double seconds = SecondsSince(start);
  const double cpu = CpuSeconds() - cpuStart;
  if (why.empty() && !fs::exists(out)) why = "no output file";
  if (!why.empty()) {
    outcome.Fail(job + " (run " + std::to_string(repeat + 1) + ")", why);
    return;
  }
  if (seconds < side->seconds) side->cpu = cpu;
  side->seconds = std::min(side->seconds, seconds);
  side->bytes = fs::file_size(out);
}

void Print(const char* step, const Side& ours, const Side& theirs) {
  std::printf("%-12s ours %8.3f s (cpu %7.3f s) %9.1f KB   img2pdf %8.3f s (cpu %7.3f s) %9.1f KB   ratio %.3f\n",
              step, ours.seconds, ours.cpu, static_cast<double>(ours.bytes) / 1024.0, theirs.seconds, theirs.cpu,
              static_cast<double>(theirs.bytes) / 1024.0, ours.seconds / theirs.seconds);
}

// Where the runner's time went in its best run: until the last copy was prepared, until the
// list file was written, and the script to the end.
struct Phases {
  double prepare = 0;
  double prepareCpu = 0;
  double list = 0;
  double script = 0;
};

}  // namespace

int main(int argc, char** argv) {
  Settings s;
  s.files = benchfiles::TakeFilesOption(argc, argv);
  for (int i = 1; i < argc; ++i) {
    const std::string k = argv[i];
    const bool valued = i + 1 < argc;
    if (k == "--compress") s.compress = 1;
    else if (k == "--uniform") s.uniform = 1;
    else if (k == "--count" && valued) s.count = std::max(1, std::atoi(argv[++i]));
    else if (k == "--workdir" && valued) s.workdir = argv[++i];
    else if (k == "--repeats" && valued) s.repeats = std::max(1, std::atoi(argv[++i]));
    else std::printf("ignoring the argument %s\n", k.c_str());
  }
  const fs::path program = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin";
  const std::string python = (program / "pythonmodel64" / "python.exe").string();
  const std::string script = (program / "pys" / "img2pdf.py").string();
  SetImage2PdfRuntimeForTest(Utf8ToWide(python), Utf8ToWide((program / "pys").string()));
  // The copies go to this data folder's "temp".
  const fs::path home = s.workdir / "home";
  fs::create_directories(home / "QXPDFCompressor");
  ::setenv("QXPDF_DATA_HOME", home.c_str(), 1);

  const std::vector<fs::path> sources = s.files.empty() ? MakePhotos(s) : UserImages(s.files);
  if (sources.empty()) {
    std::printf("no image to join\n");
    return 1;
  }
  std::uintmax_t inBytes = 0;
  for (const auto& p : sources) inBytes += fs::file_size(p);
  std::printf("%zu images, %.1f MB in all, joined into one PDF; compression %s, uniform width %s; %u hardware "
              "threads; best of %d\n",
              sources.size(), static_cast<double>(inBytes) / 1048576.0, s.compress ? "on" : "off",
              s.uniform ? "on" : "off", std::thread::hardware_concurrency(), s.repeats);

  const fs::path out = s.workdir / "out";
  fs::create_directories(out);
  CImage2PDFRunArgs args;
  for (const auto& p : sources) args.images.push_back(qxtest::WidePath(p));
  args.outputFile = qxtest::WidePath(out / "runner.pdf");
  args.compressImages = s.compress;
  args.uniformWidth = s.uniform;
  std::vector<std::string> cliSources = {"/usr/bin/img2pdf"};
  for (const auto& p : sources) cliSources.push_back(p.string());
  cliSources.insert(cliSources.end(), {"-o", (out / "img2pdf.pdf").string()});

  benchfiles::BenchOutcome outcome;
  Side jobOurs, jobTheirs, stepOurs, stepTheirs;
  Phases phases;
  for (int r = 0; r < s.repeats; ++r) {
    Phases run;
    const double best = jobOurs.seconds;
    Measure(&jobOurs, r, "the runner's whole job", outcome, out / "runner.pdf", [&] {
      CImage2PDFRunner runner;
      std::string why;
      const auto start = Clock::now();
      const double cpuStart = CpuSeconds();
      runner.onProgress = [&](double percent, int, const std::wstring&) {
        if (percent == 30.0) {
          run.prepare = SecondsSince(start);
          run.prepareCpu = CpuSeconds() - cpuStart;
        }
        if (percent == 40.0) run.list = SecondsSince(start);
      };
      runner.onError = [&](int code, const std::wstring& message, const std::wstring&) {
        why += (why.empty() ? "" : "; ") + std::to_string(code) + " " + WideToUtf8(message);
      };
      runner.Run(args);
      run.script = SecondsSince(start);
      return why;
    });
    if (jobOurs.seconds < best) phases = {run.prepare, run.prepareCpu, run.list - run.prepare, run.script - run.list};
    Measure(&jobTheirs, r, "img2pdf on the sources", outcome, out / "img2pdf.pdf", [&] { return Run(cliSources); });
  }

  // The script step on the copies the runner prepares.
  CImage2PDFRunner preparer;
  const std::vector<std::wstring> copies = preparer.PrepareImages(args.images, s.compress ? 50 : 100, s.uniform);
  if (copies.size() != sources.size()) {
    outcome.Fail("preparing the copies for the script step", "the runner prepared " + std::to_string(copies.size()) +
                                                                 " of " + std::to_string(sources.size()) + " images");
    return outcome.Finish(0);
  }
  std::uintmax_t copyBytes = 0;
  for (const auto& c : copies) copyBytes += fs::file_size(qxtest::PathFromWide(c));
  const fs::path list = out / "list.txt";
  {
    FILE* f = std::fopen(list.c_str(), "wb");
    for (const auto& c : copies) std::fprintf(f, "%s\n", WideToUtf8(c).c_str());
    std::fclose(f);
  }
  std::vector<std::string> cliCopies = {"/usr/bin/img2pdf"};
  for (const auto& c : copies) cliCopies.push_back(WideToUtf8(c));
  cliCopies.insert(cliCopies.end(), {"-o", (out / "img2pdf-copies.pdf").string()});
  for (int r = 0; r < s.repeats; ++r) {
    Measure(&stepOurs, r, "our script on the copies", outcome, out / "script.pdf", [&] {
      return Run({python, script, "CImages2Pdf", list.string(), (out / "script.pdf").string()},
                 {"PYTHONIOENCODING=UTF-8", "PYTHONUNBUFFERED=1"});
    });
    Measure(&stepTheirs, r, "img2pdf on the copies", outcome, out / "img2pdf-copies.pdf",
            [&] { return Run(cliCopies); });
  }
  for (const auto& c : copies) fs::remove(qxtest::PathFromWide(c));

  if (outcome.Failed()) return outcome.Finish(0);
  std::printf("copies     %.1f MB (sources %.1f MB)\n", static_cast<double>(copyBytes) / 1048576.0,
              static_cast<double>(inBytes) / 1048576.0);
  std::printf("our job    preparation %.3f s (cpu %.3f s), list file %.3f s, script %.3f s\n", phases.prepare,
              phases.prepareCpu, phases.list, phases.script);
  Print("script step", stepOurs, stepTheirs);
  Print("whole job", jobOurs, jobTheirs);
  return outcome.Finish(jobOurs.seconds / jobTheirs.seconds);
}
