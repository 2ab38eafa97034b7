// CChildProcess: starts an outside program, optionally hidden, with the standard handles its
// owner sets, and ends its use again. Beside it: the pipe pair its owners keep, and two system
// queries (is a process elevated, the system's version name).
//
// The program and arguments become the child's argument vector as they are; nothing is parsed
// and no shell is involved. Callers written for a command line put double quotes around paths
// that may hold blanks: one enclosing pair of quotes is taken off the program and each argument.
// The child gets only its three standard handles: standard input from inputHandle, standard
// output and error from outputHandle (/dev/null for INVALID_HANDLE_VALUE).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/types.h"

// Start results.
inline constexpr std::uint8_t kChildStarted = 0;
inline constexpr std::uint8_t kChildNotFound = 233;
inline constexpr std::uint8_t kChildStartFailed = 234;

class CChildProcess {
 public:
  CChildProcess() = default;
  // Ends the use like Wait, but waits at most teardownWaitMs: a child that has not ended by
  // then is terminated and reaped.
  ~CChildProcess();
  CChildProcess(const CChildProcess&) = delete;
  CChildProcess& operator=(const CChildProcess&) = delete;

  // 0 started, 233 the program file was not found, 234 any other failure (a command line of
  // 32767 characters or more included). hide starts it in a session of its own.
  std::uint8_t Start(const std::wstring& program, const std::vector<std::wstring>& arguments,
                     bool hide);
  // Waits for the child without a time limit, closes the process and thread handles and
  // releases the command line.
  void Wait();
  // True when no process was started; otherwise whether it could be ended (exit code 1).
  // Neither waits nor closes handles.
  bool Terminate();

  std::wstring commandLine;  // program and arguments joined by blanks, as last started
  HANDLE inputHandle = INVALID_HANDLE_VALUE;
  HANDLE outputHandle = INVALID_HANDLE_VALUE;
  HANDLE processHandle = nullptr;
  HANDLE threadHandle = nullptr;
  // Give the child a death signal, so that a job object holding it also ends it when this
  // process dies (platform/win32/job_object.h). Set by owners that put it into a job.
  bool killWithParent = false;
  DWORD teardownWaitMs = 5000;
  // Variables ("NAME=value") set for the child only, over the program's own environment.
  std::vector<std::wstring> environment;

 private:
  void EndUse(DWORD waitMs);
};

// The two ends of an anonymous pipe, kept by a runner's owner beside the runner.
struct PipePair {
  HANDLE readHandle = INVALID_HANDLE_VALUE;
  HANDLE writeHandle = INVALID_HANDLE_VALUE;
};

// Closes each end that is open, and marks it closed.
void ClosePipePair(PipePair& pair);

// Whether the process runs elevated (effective root). A process that exists but cannot be
// asked counts as elevated; one that does not exist is not.
bool IsProcessElevated(DWORD processId);

// Fills the process-wide version record once (later calls answer true without asking).
bool QueryRtlVersion();
// The system's name and release, such as "Linux 6.1.0-18-amd64"; "unknown" when the query
// fails.
std::wstring GetWindowsVersionName();
