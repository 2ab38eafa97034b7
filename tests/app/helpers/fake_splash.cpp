// A splash program that misbehaves on request, for the splash link's tests. It takes the
// splash program's arguments and acts by QX_FAKE_SPLASH:
//   late:<ms>  greets after ms milliseconds, records every line to QX_FAKE_SPLASH_RECORD and
//              leaves on "exit:" with code 0
//   bang       sends "hello!" (not a greeting) and waits to be killed
//   quit       leaves at once with code 7, without greeting
//   stubborn   greets and then ignores everything until it is killed
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/win32/kernel_handle.h"
#include "platform/win32/named_pipe.h"

namespace {

void SleepForever() {
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

}  // namespace

int main(int argc, char** argv) {
  std::wstring pipeName;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--pipename") {
      for (const char* p = argv[i + 1]; *p; ++p) pipeName.push_back(static_cast<unsigned char>(*p));
    }
  }
  const char* modeText = std::getenv("QX_FAKE_SPLASH");
  const std::string mode = modeText ? modeText : "";
  if (mode == "quit") return 7;

  HANDLE pipe = OpenNamedPipeW(pipeName.c_str(), 3000);
  if (pipe == INVALID_HANDLE_VALUE) return 3;
  DWORD n = 0;
  if (mode == "bang") {
    WriteFile(pipe, "hello!", 6, &n, nullptr);
    SleepForever();
  }
  if (mode.rfind("late:", 0) == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(mode.c_str() + 5)));
  }
  WriteFile(pipe, "hello", 5, &n, nullptr);
  if (mode == "stubborn") SleepForever();

  FILE* record = nullptr;
  if (const char* path = std::getenv("QX_FAKE_SPLASH_RECORD")) record = std::fopen(path, "w");
  std::string line;
  char c = 0;
  while (ReadFile(pipe, &c, 1, &n, nullptr) && n == 1) {
    if (c != '\n') {
      line.push_back(c);
      continue;
    }
    if (record) {
      std::fprintf(record, "%s\n", line.c_str());
      std::fflush(record);
    }
    if (line == "exit:") break;
    line.clear();
  }
  return 0;
}
