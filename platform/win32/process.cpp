/*
 * Implements process start, waiting, termination, exit codes and elevation queries on POSIX, plus
 * anonymous pipes built from socket pairs. StartProcess converts the wide arguments and
 * environment to UTF-8 and maps the three standard handles to descriptors or /dev/null. It then
 * spawns either through a vfork path that arms a parent-death signal or through posix_spawn, and
 * wraps the child pid in one ProcessObject shared by the process handle and a ThreadStub handle.
 * ProcessObject reaps under its mutex, so Wait, Terminate and ExitCode all see a single status.
 * OpenProcess gives ForeignProcess objects that can only wait through a pidfd, and tokens keep a
 * pid whose effective uid is read from /proc when queried.
 */
#include "platform/win32/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>

#include "platform/win32/codepage.h"
#include "platform/win32/last_error.h"
#include "platform/win32/process_object.h"

extern char** environ;

namespace qxwin {
namespace {

// Returns the pidfd, or -1 with errno set (ENOSYS when the syscall number is not defined). Callers
// must handle -1: ProcessObject then falls back to sleeping between reap attempts, and
// ForeignProcess fails its waits.
int PidfdOpen(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  errno = ENOSYS;
  return -1;
#endif
}

// Waits until fd is readable (the process ended) or timeoutMs passed; true when readable.
bool PollReadable(int fd, DWORD timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  // INFINITE becomes poll's -1. Other values are capped so that a large DWORD cannot turn into a
  // negative int, which poll would read as infinite: 0xFFFFFFFE becomes 0x7FFFFFFF ms.
  const int timeout = timeoutMs == INFINITE ? -1 : static_cast<int>(std::min<DWORD>(timeoutMs, 0x7FFFFFFF));
  for (;;) {
    const int r = ::poll(&p, 1, timeout);
    // poll returns 0 at the time-out. A pidfd turns readable once its process has exited.
    if (r >= 0) return r > 0;
    if (errno != EINTR) return true;  // let the caller's reap attempt decide
  }
}

// The thread handle of a started process. Waiting on it waits for the process, and it shares the
// ProcessObject, so the process object lives while either handle is open.
class ThreadStub : public KernelObject {
 public:
  explicit ThreadStub(std::shared_ptr<ProcessObject> process) : process_(std::move(process)) {}
  DWORD Wait(DWORD timeoutMs) override { return process_->Wait(timeoutMs); }

 private:
  std::shared_ptr<ProcessObject> process_;
};

// A process that is not our child: only waited for and queried.
class ForeignProcess : public KernelObject {
 public:
  ForeignProcess(pid_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}
  ~ForeignProcess() override {
    if (pidfd_ >= 0) ::close(pidfd_);
  }
  // Without a pidfd, because pidfd_open failed or is unavailable, there is no way to wait for a
  // process that is not our child, so the wait fails with ERROR_ACCESS_DENIED.
  DWORD Wait(DWORD timeoutMs) override {
    if (pidfd_ < 0) {
      SetLastError(ERROR_ACCESS_DENIED);
      return WAIT_FAILED;
    }
    return PollReadable(pidfd_, timeoutMs) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_;
  int pidfd_;
};

// Keeps only the pid. GetTokenInformation reads that pid's /proc status on each query, so a query
// reflects the process as it is at that moment.
class TokenObject : public KernelObject {
 public:
  explicit TokenObject(pid_t pid) : pid_(pid) {}
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_;
};

// The effective user id from /proc/<pid>/status; false when it cannot be read.
bool EffectiveUidOf(pid_t pid, unsigned* euid, int* err) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  // When the stream leaves errno at zero, ENOENT is assumed, which OpenProcess treats as "no such
  // process" rather than access denied.
  if (!in) {
    *err = errno ? errno : ENOENT;
    return false;
  }
  std::string line;
  while (std::getline(in, line)) {
    // The Uid line holds the real, effective, saved and filesystem ids, and the second number is
    // taken. For example, "Uid:\t1000\t0\t0\t0" yields an effective id of 0.
    if (line.rfind("Uid:", 0) == 0) {
      std::istringstream fields(line.substr(4));
      unsigned real = 0, effective = 0;
      if (fields >> real >> effective) {
        *euid = effective;
        return true;
      }
    }
  }
  *err = EIO;
  return false;
}

// Gives the codes that StartProcess documents for the common spawn failures; any other errno goes
// through the generic mapping.
DWORD SpawnErrorToWin32(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR: return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case ENOEXEC: return ERROR_BAD_EXE_FORMAT;
    default: return Win32ErrorFromErrno(err);
  }
}

bool ToUtf8Arg(const std::wstring& text, std::string* out) {
  // An embedded NUL would silently cut the C string handed to execve, so such text is refused
  // instead.
  if (text.find(L'\0') != std::wstring::npos) return false;
  *out = EncodeCodePage(CP_UTF8, text);
  return true;
}

// Starts with vfork so that the child can ask for a death signal before it runs the program.
// A failed start reports its errno through a close-on-exec pipe (an exec that succeeds closes
// it), which also holds when a sanitizer turns vfork into fork.
int SpawnWithDeathSignal(pid_t* pidOut, const char* path, char* const argv[], char* const envp[],
                         const int stdio[3], bool newSession) {
  // The write end is close-on-exec, so a successful execve closes it and the parent's read below
  // sees end of stream without any data.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return errno;
  sigset_t all, old;
  sigfillset(&all);
  // All signals stay blocked across vfork, so no parent handler can run in the child while it
  // shares the parent's memory and stack. The child unblocks them only just before execve.
  pthread_sigmask(SIG_BLOCK, &all, &old);
  // Taken before vfork so the child can compare it with getppid after arming the death signal.
  const pid_t parent = ::getpid();
  const pid_t pid = ::vfork();
  if (pid == 0) {
    // In the child, sharing the parent's memory until execve: system calls only.
    auto fail = [&](int err) {
      [[maybe_unused]] ssize_t n = ::write(report[1], &err, sizeof err);
      ::_exit(127);
    };
    // Handlers inherited from the parent point into the parent's code, so each signal that is not
    // ignored is reset to default before the mask is cleared. Ignored signals stay ignored.
    for (int sig = 1; sig < NSIG; ++sig) {
      struct sigaction sa;
      if (::sigaction(sig, nullptr, &sa) == 0 && sa.sa_handler != SIG_IGN) {
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        ::sigaction(sig, &dfl, nullptr);
      }
    }
    // If the parent died before prctl took effect, the child was already reparented and the death
    // signal would never fire. A changed getppid detects this, and the start then fails with
    // ECHILD.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) fail(ECHILD);
    if (newSession) ::setsid();
    for (int i = 0; i < 3; ++i) {
      // When the descriptor is already in place, dup2 would change nothing and close-on-exec would
      // stay set. So the flag is cleared directly; otherwise dup2 makes a copy without the flag.
      if (stdio[i] == i) {
        ::fcntl(i, F_SETFD, 0);
      } else if (::dup2(stdio[i], i) < 0) {
        fail(errno);
      }
    }
    // Everything above the standard three goes, except the report pipe (close-on-exec).
    const unsigned keep = static_cast<unsigned>(report[1]);
    bool closed = false;
#ifdef SYS_close_range
    closed = (keep == 3 || ::syscall(SYS_close_range, 3U, keep - 1, 0) == 0) &&
             ::syscall(SYS_close_range, keep + 1, ~0U, 0) == 0;
#endif
    // Fallback when close_range is missing or fails: each descriptor below the soft limit is
    // closed one by one. The limit is capped at 2^20, or taken as 65536 when it is infinite or
    // cannot be read.
    if (!closed) {
      struct rlimit lim;
      const int top = ::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY
                          ? static_cast<int>(std::min<rlim_t>(lim.rlim_cur, 1 << 20))
                          : 65536;
      for (int fd = 3; fd < top; ++fd) {
        if (fd != report[1]) ::close(fd);
      }
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(path, argv, envp);
    fail(errno);
  }
  // errno is saved before pthread_sigmask can overwrite it.
  const int forkError = pid < 0 ? errno : 0;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  ::close(report[1]);
  if (pid < 0) {
    ::close(report[0]);
    return forkError;
  }
  // A full int means the child failed before or in execve; zero bytes means execve succeeded. The
  // failed child is reaped here so it does not stay a zombie.
  int childError = 0;
  ssize_t n;
  while ((n = ::read(report[0], &childError, sizeof childError)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  if (n == static_cast<ssize_t>(sizeof childError) && childError != 0) {
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return childError;
  }
  *pidOut = pid;
  return 0;
}

// Starts the child without a death signal. The three standard descriptors are dup2'd into place,
// everything from 3 up is closed, and all signals get an empty mask and default handling.
// posix_spawn returns its error number rather than setting errno.
int SpawnPlain(pid_t* pidOut, const char* path, char* const argv[], char* const envp[], const int stdio[3],
               bool newSession) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  for (int i = 0; i < 3; ++i) posix_spawn_file_actions_adddup2(&actions, stdio[i], i);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (newSession) flags |= POSIX_SPAWN_SETSID;
  posix_spawnattr_setflags(&attr, flags);
  const int rc = ::posix_spawn(pidOut, path, &actions, &attr, argv, envp);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return rc;
}

}  // namespace

// The pidfd is opened while the pid is still our unreaped child, so the pid cannot yet name
// another process.
ProcessObject::ProcessObject(pid_t pid) : pid_(pid), pidfd_(PidfdOpen(pid)) {}

ProcessObject::~ProcessObject() {
  std::unique_lock<std::mutex> lk(mu_);
  // A child that has ended is reaped now. For one still running, a detached thread blocks in
  // waitpid, since nothing else will reap it once this object is gone.
  if (!reaped_ && !TryReapLocked()) {
    // Still running: someone must reap it when it ends, or it stays a zombie.
    const pid_t pid = pid_;
    std::thread([pid] {
      int status;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }
  if (pidfd_ >= 0) ::close(pidfd_);
}

// Must be called with mu_ held. With WNOHANG, waitpid returns 0 while the child runs, and reaped_
// stays false. ECHILD means the child was reaped by another waitpid in this process; its status is
// then recorded as 0, which ExitCode reports as exit code 0.
bool ProcessObject::TryReapLocked() {
  if (reaped_) return true;
  int status = 0;
  const pid_t r = ::waitpid(pid_, &status, WNOHANG);
  if (r == pid_) {
    reaped_ = true;
    status_ = status;
  } else if (r < 0 && errno == ECHILD) {
    reaped_ = true;  // reaped elsewhere; the status is lost
    status_ = 0;
  }
  return reaped_;
}

// Reaping happens under the lock, but the poll or sleep runs outside it, so Terminate and ExitCode
// are not blocked during a long wait. For example, with a time-out of 100 ms and 30 ms spent, the
// poll gets 70 ms and the loop then reaps. A zero time-out tries to reap once and then reports
// WAIT_TIMEOUT.
DWORD ProcessObject::Wait(DWORD timeoutMs) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    {
      std::lock_guard<std::mutex> lk(mu_);
      if (TryReapLocked()) return WAIT_OBJECT_0;
    }
    DWORD left = INFINITE;
    if (timeoutMs != INFINITE) {
      const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now() - start).count();
      if (spent >= timeoutMs) return WAIT_TIMEOUT;
      left = timeoutMs - static_cast<DWORD>(spent);
    }
    if (pidfd_ >= 0) {
      if (!PollReadable(pidfd_, left)) return WAIT_TIMEOUT;
    } else {
      // Without a pidfd, the loop sleeps at most 5 ms per turn between reap attempts.
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min<DWORD>(left, 5)));
    }
  }
}

bool ProcessObject::Terminate(UINT exitCode) {
  std::lock_guard<std::mutex> lk(mu_);
  // Reaping first matters because a reaped pid may already belong to an unrelated process, so a
  // process that has ended is refused rather than signalled.
  if (TryReapLocked()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  // Not reaped yet, so the pid still names our child.
  if (::kill(pid_, SIGKILL) != 0) {
    SetLastError(Win32ErrorFromErrno(errno));
    return false;
  }
  // If Terminate is called more than once, only the first exit code is kept.
  if (!terminated_) {
    terminated_ = true;
    terminateCode_ = exitCode;
  }
  return true;
}

bool ProcessObject::ExitCode(DWORD* code) {
  std::lock_guard<std::mutex> lk(mu_);
  if (!TryReapLocked()) {
    *code = STILL_ACTIVE;
  } else if (terminated_ && WIFSIGNALED(status_) && WTERMSIG(status_) == SIGKILL) {
    *code = terminateCode_;
  } else if (WIFEXITED(status_)) {
    *code = static_cast<DWORD>(WEXITSTATUS(status_));
  } else if (WIFSIGNALED(status_)) {
    *code = 128u + static_cast<DWORD>(WTERMSIG(status_));
  } else {
    *code = 0;
  }
  return true;
}

}  // namespace qxwin

using namespace qxwin;

// Each end is made one-way by shutdown: fds[0] can only read and fds[1] can only write.
BOOL CreatePipe(HANDLE* readEnd, HANDLE* writeEnd, SECURITY_ATTRIBUTES*, DWORD) {
  if (!readEnd || !writeEnd) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    SetLastError(Win32ErrorFromErrno(errno));
    return FALSE;
  }
  ::shutdown(fds[0], SHUT_WR);
  ::shutdown(fds[1], SHUT_RD);
  *readEnd = AddHandle(std::make_shared<FdObject>(fds[0]));
  *writeEnd = AddHandle(std::make_shared<FdObject>(fds[1]));
  return TRUE;
}

DWORD StartProcess(const ProcessStartInfo& start, PROCESS_INFORMATION* info) {
  if (!info) return ERROR_INVALID_PARAMETER;
  *info = PROCESS_INFORMATION{};
  // args[0] serves as both the execve path and argv[0].
  std::vector<std::string> args(start.args.size() + 1);
  if (!ToUtf8Arg(start.program, &args[0])) return ERROR_INVALID_PARAMETER;
  for (size_t i = 0; i < start.args.size(); ++i) {
    if (!ToUtf8Arg(start.args[i], &args[i + 1])) return ERROR_INVALID_PARAMETER;
  }
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int devNull = -1;
  int stdio[3];
  const HANDLE handles[3] = {start.stdInput, start.stdOutput, start.stdError};
  // Holding the objects keeps their descriptors open through the spawn, even if another thread
  // closes the handles meanwhile.
  std::shared_ptr<KernelObject> keep[3];  // holds the objects (and their descriptors) alive
  for (int i = 0; i < 3; ++i) {
    if (handles[i] == nullptr || handles[i] == INVALID_HANDLE_VALUE) {
      // A single /dev/null descriptor is opened on first need and shared by every absent handle.
      // It is closed after the spawn, because the child holds its own copies.
      if (devNull < 0) devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
      if (devNull < 0) return Win32ErrorFromErrno(errno);
      stdio[i] = devNull;
      continue;
    }
    keep[i] = HandleObject(handles[i]);
    stdio[i] = keep[i] ? keep[i]->StdioFd() : -1;
    if (stdio[i] < 0) {
      if (devNull >= 0) ::close(devNull);
      return ERROR_INVALID_HANDLE;
    }
  }
  // The child's environment: the parent's, with the start's own variables in place of those
  // of the same name. Built here, before the spawn: the child may not allocate.
  std::vector<std::string> added;
  for (const auto& entry : start.environment) {
    std::string text;
    // An entry needs an '=' and a non-empty name: "=x" is refused, while "A=" sets A to an empty
    // value.
    if (!ToUtf8Arg(entry, &text) || text.find('=') == std::string::npos || text.front() == '=') {
      if (devNull >= 0) ::close(devNull);
      return ERROR_INVALID_PARAMETER;
    }
    added.push_back(std::move(text));
  }
  std::vector<char*> envp;
  if (!added.empty()) {
    for (char** e = environ; e && *e; ++e) {
      const std::string_view entry(*e);
      const bool replaced = std::any_of(added.begin(), added.end(), [&](const std::string& a) {
        // The comparison includes the '=', so "PATH=/x" replaces "PATH=..." but not "PATHEXT=...",
        // whose first five characters are "PATHE".
        const size_t name = a.find('=') + 1;  // the name with its '='
        return entry.substr(0, name) == std::string_view(a).substr(0, name);
      });
      if (!replaced) envp.push_back(*e);
    }
    for (auto& a : added) envp.push_back(a.data());
    envp.push_back(nullptr);
  }
  // With no variables added, the parent's environ is passed through unchanged.
  char* const* env = added.empty() ? environ : envp.data();
  pid_t pid = 0;
  const int rc = start.killWithParent
                     ? SpawnWithDeathSignal(&pid, args[0].c_str(), argv.data(), env, stdio, start.newSession)
                     : SpawnPlain(&pid, args[0].c_str(), argv.data(), env, stdio, start.newSession);
  if (devNull >= 0) ::close(devNull);
  if (rc != 0) return SpawnErrorToWin32(rc);
  auto process = std::make_shared<ProcessObject>(pid);
  info->hThread = AddHandle(std::make_shared<ThreadStub>(process));
  info->hProcess = AddHandle(process);
  info->dwProcessId = static_cast<DWORD>(pid);
  // There is no separate thread id, so the pid serves as the thread id too.
  info->dwThreadId = static_cast<DWORD>(pid);
  return ERROR_SUCCESS;
}

BOOL TerminateProcess(HANDLE process, UINT exitCode) {
  // Only handles from StartProcess qualify; a handle from OpenProcess fails with
  // ERROR_INVALID_HANDLE.
  auto object = HandleObjectAs<ProcessObject>(process);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return object->Terminate(exitCode) ? TRUE : FALSE;
}

BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode) {
  auto object = HandleObjectAs<ProcessObject>(process);
  // A null exitCode is also reported as an invalid handle.
  if (!object || !exitCode) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return object->ExitCode(exitCode) ? TRUE : FALSE;
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }

DWORD GetProcessId(HANDLE process) {
  if (auto child = HandleObjectAs<ProcessObject>(process)) return static_cast<DWORD>(child->pid());
  if (auto other = HandleObjectAs<ForeignProcess>(process)) return static_cast<DWORD>(other->pid());
  SetLastError(ERROR_INVALID_HANDLE);
  return 0;
}

HANDLE OpenProcess(DWORD, BOOL, DWORD processId) {
  const pid_t pid = static_cast<pid_t>(processId);
  // kill with signal 0 only probes whether the process exists. EPERM (it exists but belongs to
  // someone else) passes, and only ESRCH is refused.
  if (pid <= 0 || (::kill(pid, 0) != 0 && errno == ESRCH)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  unsigned euid;
  int err = 0;
  // The uid value is unused here; the read only checks that the status can be read. ENOENT means
  // the process vanished after the probe.
  if (!EffectiveUidOf(pid, &euid, &err)) {
    SetLastError(err == ENOENT ? ERROR_INVALID_PARAMETER : ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return AddHandle(std::make_shared<ForeignProcess>(pid, PidfdOpen(pid)));
}

BOOL OpenProcessToken(HANDLE process, DWORD, HANDLE* token) {
  if (!token) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *token = nullptr;
  // GetProcessId accepts both child and foreign handles and sets the last error when it returns 0.
  const DWORD pid = GetProcessId(process);
  if (pid == 0) return FALSE;
  *token = AddHandle(std::make_shared<TokenObject>(static_cast<pid_t>(pid)));
  return TRUE;
}

BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS kind, LPVOID info, DWORD size,
                         DWORD* returnedSize) {
  if (returnedSize) *returnedSize = 0;
  auto object = HandleObjectAs<TokenObject>(token);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (kind != TokenElevation) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A missing or short buffer reports the size it needs along with ERROR_INSUFFICIENT_BUFFER.
  if (!info || size < sizeof(TOKEN_ELEVATION)) {
    if (returnedSize) *returnedSize = sizeof(TOKEN_ELEVATION);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  unsigned euid;
  int err = 0;
  if (!EffectiveUidOf(object->pid(), &euid, &err)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  static_cast<TOKEN_ELEVATION*>(info)->TokenIsElevated = euid == 0 ? 1 : 0;
  if (returnedSize) *returnedSize = sizeof(TOKEN_ELEVATION);
  return TRUE;
}
