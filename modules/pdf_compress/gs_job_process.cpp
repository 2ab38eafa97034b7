/*
 * Starts the job helper as a child process and reads its standard output from a pipe. Start, then
 * Read in a loop, then Wait. Kill may come at any time. The destructor kills and reaps a child
 * that is still running.
 */
#include "modules/pdf_compress/gs_job_process.h"

#include <poll.h>

#include <algorithm>
#include <mutex>

#include "core/path_util.h"
#include "core/text_util.h"
#include "platform/win32/kernel_handle.h"
#include "platform/win32/process.h"

namespace {

std::mutex g_pathMutex;
std::string g_programPath;

}  // namespace

// An explicitly set path wins. Otherwise the result is "qx-gs-job" appended to the executable's
// folder, or empty when that folder is unknown, and Start refuses an empty program.
std::string GsJobProgramPath() {
  std::lock_guard<std::mutex> lock(g_pathMutex);
  if (!g_programPath.empty()) return g_programPath;
  std::wstring folder;
  if (!GetExeDir(folder)) return std::string();
  return WideToUtf8(folder) + "qx-gs-job";
}

void SetGsJobProgramPath(std::string path) {
  std::lock_guard<std::mutex> lock(g_pathMutex);
  g_programPath = std::move(path);
}

CGsJobProcess::~CGsJobProcess() {
  if (process_) {
    Kill();
    Wait();
  }
  if (output_) CloseHandle(output_);
}

bool CGsJobProcess::Start(const std::string& program, const std::vector<const char*>& list) {
  // Refuses a second start while a child is held.
  if (process_ || program.empty()) return false;
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, nullptr, 0)) return false;
  ProcessStartInfo start;
  start.program = Utf8ToWide(program);
  for (const char* a : list) start.args.push_back(Utf8ToWide(a));
  start.stdOutput = writeEnd;
  start.newSession = true;
  start.killWithParent = true;
  PROCESS_INFORMATION info;
  const DWORD rc = StartProcess(start, &info);
  CloseHandle(writeEnd);  // the child holds its own; the pipe ends when the child does
  if (rc != ERROR_SUCCESS) {
    CloseHandle(readEnd);
    return false;
  }
  process_ = info.hProcess;
  thread_ = info.hThread;
  output_ = readEnd;
  return true;
}

// Peeks first so that ReadFile only ever asks for bytes already in the pipe and never blocks past
// timeoutMs.
int CGsJobProcess::Read(char* buffer, size_t size, DWORD timeoutMs) {
  if (!output_) return -1;
  DWORD available = 0;
  if (!PeekNamedPipe(output_, nullptr, 0, nullptr, &available, nullptr)) return -1;
  if (available == 0) {
    // Nothing waiting: sleep until output comes or the pipe ends (the child finished or died),
    // so that a stream of output is read as fast as the child writes it.
    const auto pipe = qxwin::HandleObjectAs<qxwin::FdObject>(output_);
    // Waits on the pipe's descriptor when the handle wraps one, otherwise on the process. Zero
    // bytes after a wake means the pipe has ended.
    if (pipe) {
      pollfd ready{pipe->fd(), POLLIN, 0};
      if (::poll(&ready, 1, static_cast<int>(timeoutMs)) <= 0) return 0;
    } else if (WaitForSingleObject(process_, timeoutMs) != WAIT_OBJECT_0) {
      return 0;
    }
    if (!PeekNamedPipe(output_, nullptr, 0, nullptr, &available, nullptr) || available == 0) return -1;
  }
  DWORD got = 0;
  // Reads at most what is waiting: with 100 bytes available and a 65536-byte buffer, it reads 100.
  const auto want = static_cast<DWORD>(std::min<size_t>(size, available));
  if (!ReadFile(output_, buffer, want, &got, nullptr) || got == 0) return -1;
  return static_cast<int>(got);
}

void CGsJobProcess::Kill() {
  if (process_) TerminateProcess(process_, 1);
}

// Closes and clears the handles, so a later Wait returns 0 and the destructor does not kill again.
DWORD CGsJobProcess::Wait() {
  if (!process_) return 0;
  WaitForSingleObject(process_, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process_, &code);
  CloseHandle(process_);
  CloseHandle(thread_);
  process_ = thread_ = nullptr;
  return code;
}
