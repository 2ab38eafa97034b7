// A program that registers the crash-report observer with the program's crash catcher and then
// crashes, as the program would:
//
//   online_crash_child <mode> <crash-report address or "-"> <program folder>
//
// modes: "segv" (a null write), "two-threads" (two threads write through null at the same
// moment), "twice" (the observer is told of a crash without exception information first, then
// the process really crashes). Exit code 3 when the catcher cannot be set up.
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "online/dump_catch_upload.h"

namespace {

volatile int* g_null = nullptr;
std::atomic<int> g_ready{0};

void CrashWhenBothAreReady() {
  ++g_ready;
  while (g_ready < 2) {
  }
  *g_null = 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::string mode = argv[1], url = argv[2], folder = argv[3];
  static CBLLDumpCatchUpload observer;
  observer.SetReportTarget(url == "-" ? std::string() : url, folder + "/" + kCrashReportProgram);
  observer.FillFormFields("3.0.5 (build=7&x)", "u=42&a", "M C 01");
  void* library = dlopen((folder + "/" + kDumpCatchLibraryName).c_str(), RTLD_NOW);
  auto get = library ? reinterpret_cast<GetDumpCatchMgrFn>(dlsym(library, kDumpCatchExportName)) : nullptr;
  IBLLDumpCatchMgr* manager = get ? get() : nullptr;
  if (!manager) return 3;
  manager->GetRegister()->RegisterObserver(&observer);

  if (mode == "twice") observer.OnDumpCatched(nullptr, "first report & only");
  if (mode == "two-threads") {
    std::thread a(CrashWhenBothAreReady), b(CrashWhenBothAreReady);
    a.join();
    b.join();
  }
  *g_null = 1;
  return 4;
}
