// The crash catcher. Getting the manager installs handlers of SIGSEGV, SIGBUS, SIGFPE, SIGILL
// and SIGABRT that run on an alternate stack of the thread that got the manager (a stack
// overflow there still reaches them). The first caught signal is described to every registered
// observer; then the signal's default action ends the process as it would have without the
// catcher. Other threads that crash meanwhile wait for that end, so that the first report is
// not cut short.
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "online/dump_catch_api.h"

namespace faultkeeper {
namespace {

constexpr int kMaxObservers = 8;
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

std::atomic<CDumpCatchObserverBase*> g_observers[kMaxObservers];
std::atomic<bool> g_inHandler{false};
std::atomic<pid_t> g_handlingThread{0};
alignas(16) char g_altStack[128 * 1024];

const char* SignalName(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

void OnFatalSignal(int sig, siginfo_t* si, void*) {
  const pid_t self = static_cast<pid_t>(syscall(SYS_gettid));
  if (g_inHandler.exchange(true)) {
    // A fault inside an observer: straight to the default action. Another thread crashing
    // while the first is being reported waits here until that report has ended the process.
    if (g_handlingThread.load() != self) {
      for (;;) pause();
    }
  } else {
    g_handlingThread = self;
    static char text[256];
    DumpExceptionInfo info;
    info.code = static_cast<uint32_t>(sig);
    info.flags = si ? static_cast<uint32_t>(si->si_code) : 0;
    info.address = si ? si->si_addr : nullptr;
    std::snprintf(text, sizeof text, "%s (%d), code %d, address %p, pid %d", SignalName(sig), sig,
                  static_cast<int>(info.flags), info.address, static_cast<int>(getpid()));
    for (auto& slot : g_observers)
      if (CDumpCatchObserverBase* observer = slot.load()) observer->OnDumpCatched(&info, text);
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

void InstallHandlers() {
  stack_t ss{};
  ss.ss_sp = g_altStack;
  ss.ss_size = sizeof g_altStack;
  sigaltstack(&ss, nullptr);
  struct sigaction sa {};
  sa.sa_sigaction = OnFatalSignal;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  for (int sig : kSignals) sigaction(sig, &sa, nullptr);
}

class Manager final : public IBLLDumpCatchMgr, public IBLLDumpCatchRegister {
 public:
  Manager() { InstallHandlers(); }
  IBLLDumpCatchRegister* GetRegister() override { return this; }
  void RegisterObserver(CDumpCatchObserverBase* observer) override {
    if (!observer) return;
    for (auto& slot : g_observers) {
      CDumpCatchObserverBase* expected = nullptr;
      if (slot.load() == observer || slot.compare_exchange_strong(expected, observer)) return;
    }
  }
};

}  // namespace
}  // namespace faultkeeper

extern "C" __attribute__((visibility("default"))) IBLLDumpCatchMgr* getBLLDumpCatchMgrExportInterface() {
  static faultkeeper::Manager manager;
  return &manager;
}
