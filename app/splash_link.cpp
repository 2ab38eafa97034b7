/*
 * Runs the program's side of a named-pipe link to a separate splash process. The constructor
 * creates a duplex byte pipe that accepts only local clients and finds the splash program in the
 * program folder. StartSplash launches the child with the pipe name and the current process id. It
 * then polls until the child sends its greeting, exits, or the time budget runs out, and finally
 * puts the child in a job marked to kill its processes on close. SetState, SetProgress and Finish
 * write newline-ended text lines through WriteText. Finish and the destructor both close the job
 * and end the child.
 */
#include "app/splash_link.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "core/path_util.h"
#include "platform/win32/debug_output.h"
#include "platform/win32/job_object.h"
#include "platform/win32/kernel_handle.h"
#include "platform/win32/named_pipe.h"
#include "platform/win32/process.h"

namespace {

constexpr char kGreeting[] = "hello";
constexpr DWORD kGreetingPollMs = 100;
constexpr DWORD kPipeBufferBytes = 10240;

}  // namespace

// Function-local static: it is built on the first call with the default pipe name, so the pipe
// exists from that call on.
CSplashLink& CSplashLink::Instance() {
  static CSplashLink link;
  return link;
}

CSplashLink::CSplashLink(const std::wstring& name) : pipeName(name) {
  std::wstring folder;
  // When the folder lookup fails, programPath stays empty.
  if (GetExeDir(folder)) programPath = folder + kSplashProgramName;
  // FILE_FLAG_FIRST_PIPE_INSTANCE makes creation fail when the name is already in use, and the
  // instance count of 1 allows a single client; on failure pipe stays INVALID_HANDLE_VALUE.
  pipe = CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_DUPLEX | WRITE_DAC | FILE_FLAG_FIRST_PIPE_INSTANCE,
                          PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                          kPipeBufferBytes, kPipeBufferBytes, 0, nullptr);
}

CSplashLink::~CSplashLink() {
  if (job) {
    CloseHandle(job);
    job = nullptr;
  }
  if (child.processHandle) child.Terminate();
  if (pipe != INVALID_HANDLE_VALUE) {
    CloseHandle(pipe);
    pipe = INVALID_HANDLE_VALUE;
  }
  if (child.processHandle) {
    // Waits for the process to end so lastExitCode holds its final code.
    WaitForSingleObject(child.processHandle, INFINITE);
    GetExitCodeProcess(child.processHandle, &lastExitCode);
  }
  child.Wait();  // closes the handles and frees the command line
}

int CSplashLink::StartSplash() {
  child.inputHandle = INVALID_HANDLE_VALUE;
  child.outputHandle = INVALID_HANDLE_VALUE;
  child.killWithParent = true;
  const std::vector<std::wstring> args = {L"--pipename", pipeName, L"--pid", std::to_wstring(GetCurrentProcessId()),
                                          L"--resoure_dir", kSplashResourceDir};
  const int started = child.Start(programPath, args, false);

  // Only a started child is waited for and put in a job; otherwise the start code is returned as
  // it is.
  if (started == kChildStarted && child.processHandle) {
    // With the default 5000 ms and 100 ms rounds, the loop runs at most 50 rounds.
    long budget = static_cast<long>(greetingBudgetMs);
    for (;;) {
      // Zero-timeout check: a splash that already exited ends the wait, with its exit code kept.
      if (WaitForSingleObject(child.processHandle, 0) == WAIT_OBJECT_0) {
        GetExitCodeProcess(child.processHandle, &lastExitCode);
        break;
      }
      // The budget ran out without a greeting, so the splash is ended.
      if (budget <= 0) {
        child.Terminate();
        break;
      }
      // Each round of the budget ends early when the splash writes: the greeting comes a few
      // milliseconds after the start, and the program's start waits on it.
      const auto roundEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGreetingPollMs);
      if (pipe != INVALID_HANDLE_VALUE && WaitNamedPipeData(pipe, kGreetingPollMs)) {
        char peeked[1024];
        DWORD copied = 0, available = 0;
        // Peeking leaves the bytes in the pipe, and only exactly the 5 bytes of the greeting
        // match: "hel" waits for a later round, and the greeting followed by more bytes never
        // matches.
        if (PeekNamedPipe(pipe, peeked, sizeof peeked, &copied, &available, nullptr) &&
            available == std::strlen(kGreeting) && copied == available &&
            std::memcmp(peeked, kGreeting, available) == 0) {
          DWORD got = 0;
          // Reads the greeting out so it does not stay in the pipe.
          ReadFile(pipe, peeked, available, &got, nullptr);
          break;
        }
      }
      // Anything but the greeting (part of it, other bytes, a closed pipe) waits out the round.
      std::this_thread::sleep_until(roundEnd);
      // A full round is charged even when data came early, because the sleep above fills out the
      // round.
      budget -= static_cast<long>(kGreetingPollMs);
    }

    // Whatever ended the wait, the splash (if it still runs) now belongs to a job that ends it
    // when the job closes.
    job = CreateJobObjectW(nullptr, kSplashJobName);
    if (job) {
      JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits;
      limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
      SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
      AssignProcessToJobObject(job, child.processHandle);
    }
  }
  return started;
}

void CSplashLink::WriteText(const std::string& text) {
  // Without a pipe, every line is dropped.
  if (pipe == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(pipe, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

void CSplashLink::SetState(const std::string& text) { WriteText("state:" + text + "\n"); }

void CSplashLink::SetProgress(int percent) {
  // -5 becomes "progress:0\n"; values above 100 pass unchanged.
  WriteText("progress:" + std::to_string(percent < 0 ? 0 : percent) + "\n");
}

void CSplashLink::Finish() {
  WriteText("exit:\n");
  OutputDebugStringW(L"等待启动动画退出\n");
  // Waits at most finishWaitMs after "exit:"; on timeout lastExitCode keeps its old value.
  if (child.processHandle && WaitForSingleObject(child.processHandle, finishWaitMs) == WAIT_OBJECT_0) {
    GetExitCodeProcess(child.processHandle, &lastExitCode);
  }
  OutputDebugStringW(L"动画退出成功\n");
  if (job) {
    CloseHandle(job);
    job = nullptr;
  }
  // Terminate is called whatever the wait gave.
  if (child.processHandle) child.Terminate();
}
