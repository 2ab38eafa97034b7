// A small program that the core tests start as "the other process": a second instance of the
// program for the single-instance guard, a reader of the port mapping, a child that prints,
// sleeps or exits with a code, or one that makes an HTTP request.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "core/curl_http.h"
#include "core/shared_memory.h"
#include "core/single_exe.h"
#include "core/text_util.h"
#include "platform/win32/codepage.h"
#include "platform/win32/file_mapping.h"
#include "platform/win32/kernel_handle.h"
#include "platform/win32/message.h"
#include "platform/win32/window.h"

namespace {

// Converts a UTF-8 argument to a wide string through code page conversion.
std::wstring Wide(const char* s) { return DecodeCodePage(CP_UTF8, s); }

// Each line is flushed at once, so a parent reading a pipe sees it before the peer blocks or
// exits.
void Say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

class MainWindow : public IWindowProc {
 public:
  // Activation is reported together with whether the window is minimized. WM_DESTROY posts the
  // quit message that ends the loop in Guard.
  LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg == WM_ACTIVATE && wp != WA_INACTIVE) {
      Say(std::string("activated iconic=") + (IsIconic(hwnd) ? "1" : "0"));
      return 0;
    }
    if (msg == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(hwnd, msg, wp, lp);
  }
};

// guard <mutex> <class> <title> [--window-after ms] [--minimized]
int Guard(int argc, char** argv) {
  // Needs the mode, mutex name, window class and title; options start at index 5.
  if (argc < 5) return 2;
  int windowAfter = 0;
  bool minimized = false;
  for (int i = 5; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--window-after") && i + 1 < argc) windowAfter = std::atoi(argv[++i]);
    if (!std::strcmp(argv[i], "--minimized")) minimized = true;
  }
  CSingleExe& guard = SingleExe();
  guard.mutexName = Wide(argv[2]);
  guard.windowClass = Wide(argv[3]);
  SetSingleExeTitle(Wide(argv[4]));
  guard.waitMs = 3000;
  // With activateExisting false, a Check that fails only reports "second" and returns.
  guard.activateExisting = false;
  if (!guard.Check()) {
    Say("second");
    return 0;
  }
  Say("first");
  // Window creation is held back windowAfter ms after the guard check, so for that time the first
  // instance has no window.
  std::this_thread::sleep_for(std::chrono::milliseconds(windowAfter));
  MainWindow proc;
  WindowCreateInfo info;
  info.className = guard.windowClass;
  info.title = guard.windowTitle;
  info.proc = &proc;
  HWND hwnd = CreateWindowW(info);
  ShowWindow(hwnd, minimized ? SW_SHOWMINIMIZED : SW_SHOW);
  // Reads stdin until end of file or an error, then posts WM_CLOSE. Closing the peer's input is
  // therefore what ends this mode.
  std::thread([hwnd] {
    char c;
    while (::read(0, &c, 1) > 0) {
    }
    PostMessageW(hwnd, WM_CLOSE, 0, 0);
  }).detach();
  Say("ready");
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  return 0;
}

int ReadPort() {
  // Prints "none" when the mapping named kPortMappingName does not exist.
  HANDLE mapping = OpenFileMappingW(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, kPortMappingName);
  if (!mapping) {
    Say("none");
    return 1;
  }
  auto* port = static_cast<std::uint32_t*>(MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0));
  // Only the low 16 bits of the first 32-bit value are printed as the port.
  Say(port ? "port " + std::to_string(*port & 0xFFFF) : "noview");
  if (port) UnmapViewOfFile(port);
  CloseHandle(mapping);
  return 0;
}

// http-get <url>: two GETs, each reported as "ok <status>" or "failed <error text>".
int HttpGet(const char* url) {
  for (int i = 0; i < 2; ++i) {
    // Each GET uses a new object, so the second exercises a fresh setup after the first.
    CCurlHttpQuery query(url, 0, 2000, 5000);
    Say(query.Request() ? "ok " + std::to_string(query.ResponseCode()) : "failed " + WideToUtf8(query.ErrorText()));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string mode = argv[1];
  if (mode == "guard") return Guard(argc, argv);
  if (mode == "read-port") return ReadPort();
  if (mode == "http-get" && argc > 2) return HttpGet(argv[2]);
  // The exit code comes from argv[2]. Arguments from index 3 are printed in brackets, and "out" is
  // flushed before "err" so the order on a shared handle is fixed.
  if (mode == "print-exit" && argc > 2) {
    for (int i = 3; i < argc; ++i) std::printf("[%s]\n", argv[i]);
    std::fputs("out\n", stdout);
    std::fflush(stdout);
    std::fputs("err\n", stderr);
    return std::atoi(argv[2]);
  }
  if (mode == "sleep" && argc > 2) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[2])));
    return 0;
  }
  // Unknown modes, and modes missing their argument, return 2.
  return 2;
}
