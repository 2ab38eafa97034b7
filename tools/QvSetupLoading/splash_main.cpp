// QvSetupLoading.exe --pipename <pipe> --pid <program pid> --resoure_dir <folder>
//
// Connects to the program's pipe, answers "hello", and shows the state text and progress that
// the program sends in a small undecorated window (without a display, or without its window
// library, it only follows the lines). It leaves on "exit:", when the program closes the pipe,
// or when the program's process is gone. With QXPDF_SPLASH_RECORD naming a file, every line
// received is appended to it, so a run can be checked afterwards.
//
// The greeting goes out before anything of the toolkit is loaded: the program's start waits for
// it. The window comes from libqvsplash_gtk.so beside this program (splash_shared.h).
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/win32/kernel_handle.h"
#include "platform/win32/named_pipe.h"
#include "splash_protocol.h"
#include "splash_shared.h"

namespace {

constexpr DWORD kConnectTimeoutMs = 3000;
constexpr int kParentCheckMs = 500;

struct Options {
  std::wstring pipeName;
  long parentPid = 0;
};

std::wstring Widen(const char* text) {
  std::wstring out;
  for (const char* p = text; *p; ++p) out.push_back(static_cast<unsigned char>(*p));
  return out;
}

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    if (key == "--pipename") {
      options.pipeName = Widen(argv[i + 1]);
    } else if (key == "--pid") {
      options.parentPid = std::strtol(argv[i + 1], nullptr, 10);
    }
    // "--resoure_dir" names the program's splash resources; this splash draws its own look.
  }
  return !options.pipeName.empty();
}

splash::Shared g_shared;

// Reads the program's lines; "exit:" or the end of the pipe ends the process. Every recorded
// line is flushed when written, so nothing is lost by ending without clean-up.
void ReadLines(HANDLE pipe, FILE* record) {
  splash::LineReader reader;
  char buffer[1024];
  DWORD got = 0;
  bool leaving = false;
  while (!leaving && ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    reader.Feed(std::string_view(buffer, got), [&](std::string_view line) {
      if (leaving) return;
      if (record) {
        std::fwrite(line.data(), 1, line.size(), record);
        std::fputc('\n', record);
        std::fflush(record);
      }
      const splash::Command cmd = splash::ParseLine(line);
      if (cmd.kind == splash::Command::Exit) {
        leaving = true;
        return;
      }
      if (cmd.kind != splash::Command::State && cmd.kind != splash::Command::Progress) return;
      {
        std::lock_guard<std::mutex> lk(g_shared.mu);
        if (cmd.kind == splash::Command::State) g_shared.state = cmd.text;
        else g_shared.percent = cmd.percent;
        g_shared.changed = true;
      }
      if (auto wake = g_shared.wake.load()) wake();
    });
  }
  std::_Exit(0);
}

// The window library beside this program; null (with the reason on the standard error) when it
// cannot be used.
splash::RunWindowFn OpenWindowLibrary() {
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return nullptr;
  std::string path(self, static_cast<size_t>(n));
  path = path.substr(0, path.rfind('/') + 1) + splash::kWindowLibrary;
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    std::fprintf(stderr, "QvSetupLoading: no window: %s\n", dlerror());
    return nullptr;
  }
  return reinterpret_cast<splash::RunWindowFn>(dlsym(library, splash::kWindowEntry));
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr, "usage: QvSetupLoading.exe --pipename <pipe> --pid <pid> --resoure_dir <folder>\n");
    return 2;
  }
  if (!splash::ParentAlive(options.parentPid)) return 0;

  HANDLE pipe = OpenNamedPipeW(options.pipeName.c_str(), kConnectTimeoutMs);
  if (pipe == INVALID_HANDLE_VALUE) return 3;
  DWORD written = 0;
  if (!WriteFile(pipe, "hello", 5, &written, nullptr)) return 3;

  FILE* record = nullptr;
  if (const char* path = std::getenv("QXPDF_SPLASH_RECORD"); path && *path) record = std::fopen(path, "a");
  std::thread(ReadLines, pipe, record).detach();

  // The window runs until the process ends; without one the lines are still followed.
  if (splash::RunWindowFn runWindow = OpenWindowLibrary()) runWindow(&g_shared, options.parentPid, &argc, &argv);
  for (;;) {
    if (!splash::ParentAlive(options.parentPid)) std::_Exit(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(kParentCheckMs));
  }
}
