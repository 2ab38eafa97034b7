// Joins a batch of photos into one PDF with the image-to-PDF runner and with Debian's `img2pdf`
// on the same files, side by side, and reports wall time and PDF size of each, for two steps:
//   whole job    the runner (every image re-encoded into a copy, then our script) against
//                `img2pdf SOURCES -o OUT`;
//   script step  our script alone against `img2pdf COPIES -o OUT` on the same prepared copies.
// Compression and uniform width are off. The fixture is 50 generated 6-megapixel photos
// (seeded, so every run sees the same pixels), kept in the work folder for later runs.
//
//   bench_image2pdf [--count N] [--workdir DIR] [--repeats R] [--files DIR]
// With --files the images of that folder are used instead (those the module takes: jpg,
// jpeg, png, bmp, tif, tiff, gif, and the img2pdf command takes too); each is named, and what
// cannot be used is skipped with a line saying why. The last line is "overall time ratio R": the script step's time against
// img2pdf's on the same copies (the like-for-like comparison; the whole job also pays for
// the re-encoding).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_outcome.h"
#include "core/path_util.h"
#include "core/text_util.h"
#include "modules/image_compress/img_task_result.h"
#include "modules/image_to_pdf/image2pdf_runner.h"
#include "tests/support/image_fixtures.h"

extern char** environ;
namespace fs = std::filesystem;

namespace {

struct Settings {
  int count = 50;
  int repeats = 3;
  fs::path workdir = "/tmp/qx-image2pdf-bench";
  fs::path files;
};

double Seconds(const std::function<bool()>& work, bool* ok) {
  const auto start = std::chrono::steady_clock::now();
  *ok = work() && *ok;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs a program (absolute path, no shell, its output discarded) with the extra environment;
// true when it exits 0.
bool Run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e) envStrings.push_back(*e);
  envStrings.insert(envStrings.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (auto& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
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
  static const std::set<std::string> kTaken = {".jpg", ".jpeg", ".png", ".bmp", ".tif", ".tiff", ".gif"};
  std::vector<fs::path> entries, files;
  for (const auto& e : fs::directory_iterator(folder)) entries.push_back(e.path());
  std::sort(entries.begin(), entries.end());
  for (const auto& p : entries) {
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    CImgTaskResult probe;
    probe.inputPath = qxtest::WidePath(p);
    if (!fs::is_regular_file(p)) {
      std::printf("skipped %s: not a regular file\n", p.filename().c_str());
    } else if (!kTaken.count(ext)) {
      std::printf("skipped %s: not an image type the module takes (jpg, jpeg, png, bmp, tif, tiff, gif)\n",
                  p.filename().c_str());
    } else if (CImgAnalyzeTask().Run(&probe) != 0) {
      std::printf("skipped %s: the image library cannot read it\n", p.filename().c_str());
    } else if (!Run({"/usr/bin/img2pdf", p.string(), "-o", "/dev/null"})) {
      // Nothing to compare with (16-bit TIFF, say, which our script takes).
      std::printf("skipped %s: the img2pdf command refuses it\n", p.filename().c_str());
    } else {
      std::printf("file %s: %lldx%lld, %.1f KB\n", p.filename().c_str(), static_cast<long long>(probe.width),
                  static_cast<long long>(probe.height), static_cast<double>(fs::file_size(p)) / 1024.0);
      files.push_back(p);
    }
  }
  return files;
}

struct Side {
  double seconds = 1e30;  // best of the repeats
  std::uintmax_t bytes = 0;
  bool ok = true;
};

// One timed run of a job; a failed run is recorded with why (the job's own text, when it gave one).
void Measure(Side* side, const fs::path& out, const std::function<bool()>& work, const std::string& job,
             benchfiles::BenchOutcome& outcome, const std::string* why = nullptr) {
  std::error_code ec;
  fs::remove(out, ec);
  bool ok = true;
  side->seconds = std::min(side->seconds, Seconds(work, &ok));
  if (!ok) outcome.Fail(job, why && !why->empty() ? *why : "it did not succeed");
  else if (!fs::exists(out)) outcome.Fail(job, "it wrote no " + out.filename().string());
  side->ok = side->ok && ok && fs::exists(out);
  side->bytes = fs::exists(out) ? fs::file_size(out) : 0;
}

void Print(const char* step, const Side& ours, const Side& theirs) {
  std::printf("%-12s ours %8.3f s %9.1f KB   img2pdf %8.3f s %9.1f KB   ratio %.3f%s\n", step, ours.seconds,
              static_cast<double>(ours.bytes) / 1024.0, theirs.seconds, static_cast<double>(theirs.bytes) / 1024.0,
              ours.seconds / theirs.seconds, ours.ok && theirs.ok ? "" : "   (FAILURES)");
}

}  // namespace

int main(int argc, char** argv) {
  Settings s;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string k = argv[i], v = argv[i + 1];
    if (k == "--count") s.count = std::max(1, std::atoi(v.c_str()));
    else if (k == "--workdir") s.workdir = v;
    else if (k == "--repeats") s.repeats = std::max(1, std::atoi(v.c_str()));
    else if (k == "--files") s.files = v;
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
  std::printf("%zu images, %.1f MB in all, joined into one PDF; compression and uniform width off; best of %d\n",
              sources.size(), static_cast<double>(inBytes) / 1048576.0, s.repeats);

  const fs::path out = s.workdir / "out";
  fs::create_directories(out);
  CImage2PDFRunArgs args;
  for (const auto& p : sources) args.images.push_back(qxtest::WidePath(p));
  args.outputFile = qxtest::WidePath(out / "runner.pdf");
  std::vector<std::string> cliSources = {"/usr/bin/img2pdf"};
  for (const auto& p : sources) cliSources.push_back(p.string());
  cliSources.insert(cliSources.end(), {"-o", (out / "img2pdf.pdf").string()});

  benchfiles::BenchOutcome outcome;
  Side jobOurs, jobTheirs, stepOurs, stepTheirs;
  for (int r = 0; r < s.repeats; ++r) {
    std::string runnerError;
    Measure(
        &jobOurs, out / "runner.pdf",
        [&] {
          CImage2PDFRunner runner;
          runner.onError = [&](int code, const std::wstring& message, const std::wstring&) {
            runnerError = "error " + std::to_string(code) + " " + WideToUtf8(message);
          };
          runner.Run(args);
          return runnerError.empty();
        },
        "the runner's whole job", outcome, &runnerError);
    Measure(&jobTheirs, out / "img2pdf.pdf", [&] { return Run(cliSources); }, "img2pdf on the sources", outcome);
  }

  // The script step on the copies the runner prepares.
  CImage2PDFRunner preparer;
  const std::vector<std::wstring> copies = preparer.PrepareImages(args.images, 100, false);
  if (copies.size() != sources.size()) {
    outcome.Fail("preparing the copies for the script step", "the runner prepared " + std::to_string(copies.size()) +
                                                                 " of " + std::to_string(sources.size()) + " images");
    return outcome.Finish(0);
  }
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
    Measure(
        &stepOurs, out / "script.pdf",
        [&] {
          return Run({python, script, "CImages2Pdf", list.string(), (out / "script.pdf").string()},
                     {"PYTHONIOENCODING=UTF-8", "PYTHONUNBUFFERED=1"});
        },
        "our script on the copies", outcome);
    Measure(&stepTheirs, out / "img2pdf-copies.pdf", [&] { return Run(cliCopies); }, "img2pdf on the copies", outcome);
  }
  for (const auto& c : copies) fs::remove(qxtest::PathFromWide(c));

  Print("whole job", jobOurs, jobTheirs);
  Print("script step", stepOurs, stepTheirs);
  return outcome.Finish(stepOurs.seconds / stepTheirs.seconds);
}
