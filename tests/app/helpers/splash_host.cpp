// A program process that starts a splash through the splash link and then waits to be
// killed: "splash_host <pipe name> <splash program>" prints the splash's process id.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "app/splash_link.h"
#include "platform/win32/process.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string name = argv[1], program = argv[2];
  CSplashLink link(std::wstring(name.begin(), name.end()));
  link.programPath = std::wstring(program.begin(), program.end());
  if (link.StartSplash() != 0) return 3;
  link.SetState("Launching...");
  link.SetProgress(30);
  std::printf("%lu\n", static_cast<unsigned long>(GetProcessId(link.child.processHandle)));
  std::fflush(stdout);
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}
