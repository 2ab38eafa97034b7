// Processes and anonymous pipes.
//
// A program is started from an argument vector with posix_spawn: never through a shell and
// never looked up along PATH (a relative program path is relative to the current folder).
// The child gets exactly three descriptors - standard input, output and error, each the given
// handle or /dev/null - and nothing else of the parent's.
//
// Anonymous pipes are stream socket pairs, so that PeekNamedPipe can report and copy what
// waits without taking it, as it can on Windows.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/types.h"

struct SECURITY_ATTRIBUTES {
  DWORD nLength = sizeof(SECURITY_ATTRIBUTES);
  LPVOID lpSecurityDescriptor = nullptr;
  BOOL bInheritHandle = FALSE;
};

struct PROCESS_INFORMATION {
  HANDLE hProcess = nullptr;
  HANDLE hThread = nullptr;
  DWORD dwProcessId = 0;
  DWORD dwThreadId = 0;
};

inline constexpr DWORD STILL_ACTIVE = 259;
inline constexpr DWORD PROCESS_TERMINATE = 0x0001;
inline constexpr DWORD PROCESS_QUERY_INFORMATION = 0x0400;
inline constexpr DWORD PROCESS_QUERY_LIMITED_INFORMATION = 0x1000;
inline constexpr DWORD SYNCHRONIZE = 0x00100000;
inline constexpr DWORD TOKEN_QUERY = 0x0008;

enum TOKEN_INFORMATION_CLASS { TokenElevation = 20 };
struct TOKEN_ELEVATION {
  DWORD TokenIsElevated = 0;
};

// Both ends are close-on-exec; only a start that names an end passes it to a child.
// bufferSize is accepted for the calling shape.
BOOL CreatePipe(HANDLE* readEnd, HANDLE* writeEnd, SECURITY_ATTRIBUTES* attributes,
                DWORD bufferSize);

struct ProcessStartInfo {
  std::wstring program;             // path of the program file; argv[0]
  std::vector<std::wstring> args;   // argv[1..], passed as they are
  HANDLE stdInput = INVALID_HANDLE_VALUE;   // INVALID_HANDLE_VALUE or nullptr: /dev/null
  HANDLE stdOutput = INVALID_HANDLE_VALUE;
  HANDLE stdError = INVALID_HANDLE_VALUE;
  bool newSession = false;  // a hidden start: its own session, away from our terminal
  // The child is killed (SIGKILL) when the thread that started it ends, and so when this
  // process ends or is killed: for children that a job object holds (see job_object.h).
  bool killWithParent = false;
  // Variables set for the child only, each "NAME=value": they replace the parent's variable of
  // that name or are added to the parent's environment; the parent's own stays unchanged.
  std::vector<std::wstring> environment;
};

// Starts the program. Returns ERROR_SUCCESS and fills *info (the process handle waits for the
// end and gives the exit code; the thread handle only needs closing), or the reason it could
// not start: ERROR_FILE_NOT_FOUND (no such program file), ERROR_ACCESS_DENIED (not
// executable), ERROR_BAD_EXE_FORMAT (not a program), ERROR_INVALID_HANDLE (a standard handle
// that is no stream), ERROR_INVALID_PARAMETER.
DWORD StartProcess(const ProcessStartInfo& start, PROCESS_INFORMATION* info);

// Kills the process (SIGKILL); its exit code becomes exitCode. Neither waits nor closes.
BOOL TerminateProcess(HANDLE process, UINT exitCode);
// STILL_ACTIVE while it runs; else its exit status, the code given to TerminateProcess, or
// 128 + the signal that ended it.
BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode);
DWORD GetProcessId(HANDLE process);
DWORD GetCurrentProcessId();

// A handle to any process of the system, for queries: fails with ERROR_INVALID_PARAMETER for
// a process that does not exist and ERROR_ACCESS_DENIED when its state cannot be read.
HANDLE OpenProcess(DWORD access, BOOL inheritHandle, DWORD processId);
BOOL OpenProcessToken(HANDLE process, DWORD access, HANDLE* token);
// TokenElevation: elevated means an effective user id of 0.
BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS kind, LPVOID info, DWORD size,
                         DWORD* returnedSize);
