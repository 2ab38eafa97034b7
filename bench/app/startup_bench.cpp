// bench_startup [RUNS]: starts the real program RUNS times (5 by default) on the current display
// and times each launch until its main window is mapped, side by side with a minimal GTK 3
// program that maps a window of the same size. The splash, a child process showing a window of
// the same title, is not the main window: when it shows is a step line of its own. Each start gets a fresh data folder and runtime
// folder, as a first start after installation has; one start of each, not counted, warms the
// disk cache first. Resident memory is read when the window is mapped and one second later (the
// home page at rest). Ends with "overall time ratio R": the program's total over the minimal
// program's.
//
// "--files DIR" is refused: no user file takes part in a start (the program opens none until
// the user imports them), so there is nothing of the user's to measure it with.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kProgramTitle = "Tamblevort PDF File Compressor";
constexpr const char* kMinimalTitle = "bench_startup minimal window";

struct Start {
  bool mapped = false;
  double seconds = 0;
  double splashSeconds = 0;  // the first window of another process with the same title (the splash)
  long rssAtMapKb = 0;
  long rssAtRestKb = 0;
};

long ResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

// The process that owns a window, from the _NET_WM_PID property GTK sets on its windows; 0 when
// unknown.
long WindowPid(Display* display, Window window) {
  static const Atom property = XInternAtom(display, "_NET_WM_PID", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  long pid = 0;
  if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                         &data) == Success &&
      data && format == 32 && count == 1)
    pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
  if (data) XFree(data);
  return pid;
}

// Who showed the window titled `title`: its process id, or 0 when the window (or, under a window
// manager, the frame's child) is another one.
long TitledWindowPid(Display* display, Window window, const char* title) {
  auto check = [&](Window w) -> long {
    char* name = nullptr;
    const bool match = XFetchName(display, w, &name) && name && std::strcmp(name, title) == 0;
    if (name) XFree(name);
    return match ? std::max(1L, WindowPid(display, w)) : 0;
  };
  if (const long pid = check(window)) return pid;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  long found = 0;
  if (XQueryTree(display, window, &root, &parent, &children, &count)) {
    for (unsigned int i = 0; i < count && !found; ++i) found = check(children[i]);
    if (children) XFree(children);
  }
  return found;
}

int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }  // windows that went while we looked

// One start: from the fork to the map of the window titled `title` that the started process itself
// shows (the splash, a child with the same title, is timed on its own), at most 30 seconds.
Start Launch(Display* display, const std::string& program, const char* title, const fs::path& scratch) {
  static int serial = 0;
  const fs::path home = scratch / ("home" + std::to_string(serial));
  const fs::path runtime = scratch / ("run" + std::to_string(serial++));
  fs::create_directories(home / "QXPDFCompressor");
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all);

  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, True);
  Start start;
  std::fflush(nullptr);  // the child must not write our buffered lines again
  const auto t0 = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);  // the program and whatever it starts (the splash) end together
    setenv("QXPDF_DATA_HOME", home.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  setpgid(pid, pid);
  const auto deadline = t0 + std::chrono::seconds(30);
  while (!start.mapped && Clock::now() < deadline) {
    while (!start.mapped && XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type != MapNotify) continue;
      const long owner = TitledWindowPid(display, event.xmap.window, title);
      if (owner == 0) continue;
      if (owner != pid) {
        if (start.splashSeconds == 0) start.splashSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
        continue;
      }
      start.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
      start.rssAtMapKb = ResidentKb(pid);
      start.mapped = true;
    }
    if (start.mapped) break;
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, 20);
    if (waitpid(pid, nullptr, WNOHANG) == pid) return start;  // ended before it showed a window
  }
  XSelectInput(display, DefaultRootWindow(display), NoEventMask);
  if (start.mapped) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    start.rssAtRestKb = ResidentKb(pid);
  }
  kill(-pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return start;
}

double Mb(long kb) { return kb / 1024.0; }

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--files", 7) == 0) {
      std::fprintf(stderr,
                   "bench_startup takes no --files: no user file takes part in a start, so there is "
                   "nothing of the user's to measure it with.\n");
      return 2;
    }
    runs = std::atoi(argv[i]);
    if (runs < 1) {
      std::fprintf(stderr, "usage: bench_startup [RUNS]  (RUNS >= 1, default 5; needs an X display)\n");
      return 2;
    }
  }
  XSetErrorHandler(IgnoreXErrors);
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "bench_startup needs an X display (DISPLAY, or run it under xvfb-run)\n");
    return 2;
  }
  char scratchTemplate[] = "/tmp/bench-startup-XXXXXX";
  if (!mkdtemp(scratchTemplate)) return 1;
  const fs::path scratch = scratchTemplate;

  std::printf("program: %s\nminimal: %s\n", QX_BENCH_PROGRAM, QX_BENCH_MINIMAL);
  Launch(display, QX_BENCH_PROGRAM, kProgramTitle, scratch);  // warm-up, not counted
  Launch(display, QX_BENCH_MINIMAL, kMinimalTitle, scratch);

  double programTotal = 0, minimalTotal = 0;
  long programRss = 0, programRestRss = 0, minimalRss = 0, minimalRestRss = 0;
  bool ok = true;
  for (int i = 1; i <= runs; ++i) {
    const Start program = Launch(display, QX_BENCH_PROGRAM, kProgramTitle, scratch);
    const Start minimal = Launch(display, QX_BENCH_MINIMAL, kMinimalTitle, scratch);
    if (!program.mapped || !minimal.mapped) {
      std::printf("run %d: %s showed no window within 30 s\n", i, program.mapped ? "the minimal program" : "the program");
      ok = false;
      break;
    }
    if (program.splashSeconds > 0) std::printf("run %d: splash window shown at %.3f s\n", i, program.splashSeconds);
    std::printf("run %d: program %.3f s (resident %.1f MB, %.1f MB at rest), minimal %.3f s (resident %.1f MB, "
                "%.1f MB at rest)\n",
                i, program.seconds, Mb(program.rssAtMapKb), Mb(program.rssAtRestKb), minimal.seconds,
                Mb(minimal.rssAtMapKb), Mb(minimal.rssAtRestKb));
    programTotal += program.seconds;
    minimalTotal += minimal.seconds;
    programRss = std::max(programRss, program.rssAtMapKb);
    programRestRss = std::max(programRestRss, program.rssAtRestKb);
    minimalRss = std::max(minimalRss, minimal.rssAtMapKb);
    minimalRestRss = std::max(minimalRestRss, minimal.rssAtRestKb);
  }
  std::error_code ec;
  fs::remove_all(scratch, ec);
  XCloseDisplay(display);
  if (!ok) return 1;
  std::printf("launch to mapped window, mean of %d: program %.3f s, minimal %.3f s\n", runs, programTotal / runs,
              minimalTotal / runs);
  std::printf("resident memory, largest of %d: program %.1f MB at the map, %.1f MB at rest; minimal %.1f MB, %.1f MB\n",
              runs, Mb(programRss), Mb(programRestRss), Mb(minimalRss), Mb(minimalRestRss));
  std::printf("overall time ratio %.2f\n", programTotal / minimalTotal);
  return 0;
}
