/*
 * Starts a child from a program and argument list, then waits for, terminates and releases it;
 * also closes pipe ends, checks elevation and caches the kernel version. Start joins the pieces
 * into commandLine for the length check and the record, but hands StartProcess the unquoted pieces
 * with the object's standard handles. Wait and the destructor both go through EndUse. The version
 * record is a function-local static guarded by its mutex, filled by QueryRtlVersion and read by
 * GetWindowsVersionName.
 */
#include "core/child_process.h"

#include <mutex>

#include "platform/win32/kernel_handle.h"
#include "platform/win32/last_error.h"
#include "platform/win32/process.h"
#include "platform/win32/system_info.h"

namespace {

// The longest command line (in characters, without its terminator) that may be started.
constexpr size_t kMaxCommandLine = 32766;

// Strips one enclosing pair only: "C:\My Dir" in quotes becomes C:\My Dir, while a lone quote
// character stays, since at least two characters are needed.
std::wstring WithoutEnclosingQuotes(const std::wstring& text) {
  if (text.size() >= 2 && text.front() == L'"' && text.back() == L'"') {
    return text.substr(1, text.size() - 2);
  }
  return text;
}

// The handle is marked closed even when it was not open, so a second call closes nothing.
void CloseIfOpen(HANDLE& handle) {
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  handle = INVALID_HANDLE_VALUE;
}

}  // namespace

CChildProcess::~CChildProcess() { EndUse(teardownWaitMs); }

std::uint8_t CChildProcess::Start(const std::wstring& program,
                                  const std::vector<std::wstring>& arguments, bool hide) {
  std::wstring line;
  line.reserve(8192);
  line = program;
  for (const auto& arg : arguments) {
    line += L' ';
    line += arg;
  }
  // The limit counts the joined blanks too: 32766 characters may start, 32767 are refused before
  // anything runs.
  if (line.size() > kMaxCommandLine) return kChildStartFailed;

  ProcessStartInfo start;
  start.program = WithoutEnclosingQuotes(program);
  for (const auto& arg : arguments) start.args.push_back(WithoutEnclosingQuotes(arg));
  start.stdInput = inputHandle;
  start.stdOutput = outputHandle;
  start.stdError = outputHandle;
  start.newSession = hide;
  start.killWithParent = killWithParent;
  start.environment = environment;
  // Recorded before the start, so a failed start still leaves this line set.
  commandLine = line;
  PROCESS_INFORMATION info;
  const DWORD error = StartProcess(start, &info);
  if (error != ERROR_SUCCESS) return error == ERROR_FILE_NOT_FOUND ? kChildNotFound : kChildStartFailed;
  processHandle = info.hProcess;
  threadHandle = info.hThread;
  return kChildStarted;
}

void CChildProcess::Wait() { EndUse(INFINITE); }

void CChildProcess::EndUse(DWORD waitMs) {
  if (processHandle) {
    // A child still running after waitMs is ended with exit code 1 and waited for at most another
    // 5 seconds; its handle is closed either way.
    if (WaitForSingleObject(processHandle, waitMs) != WAIT_OBJECT_0) {
      TerminateProcess(processHandle, 1);
      WaitForSingleObject(processHandle, 5000);
    }
    CloseHandle(processHandle);
    processHandle = nullptr;
  }
  if (threadHandle) {
    CloseHandle(threadHandle);
    threadHandle = nullptr;
  }
  // shrink_to_fit also gives back the 8192-character reserve made by Start.
  commandLine.clear();
  commandLine.shrink_to_fit();
}

bool CChildProcess::Terminate() {
  if (!processHandle) return true;
  return TerminateProcess(processHandle, 1) != FALSE;
}

void ClosePipePair(PipePair& pair) {
  CloseIfOpen(pair.writeHandle);
  CloseIfOpen(pair.readHandle);
}

bool IsProcessElevated(DWORD processId) {
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, processId);
  // Only an open refused for access counts as elevated; any other failure, such as no such
  // process, does not.
  if (!process) return GetLastError() == ERROR_ACCESS_DENIED;
  bool elevated = false;
  HANDLE token = nullptr;
  if (OpenProcessToken(process, TOKEN_QUERY, &token)) {
    TOKEN_ELEVATION value;
    DWORD size = 0;
    elevated = GetTokenInformation(token, TokenElevation, &value, sizeof value, &size) &&
               size == sizeof value && value.TokenIsElevated != 0;
    CloseHandle(token);
  }
  CloseHandle(process);
  return elevated;
}

namespace {

struct VersionRecord {
  std::mutex mu;
  bool known = false;
  KernelVersionInfo info;
};

VersionRecord& Version() {
  static VersionRecord record;
  return record;
}

}  // namespace

bool QueryRtlVersion() {
  auto& record = Version();
  std::lock_guard<std::mutex> lk(record.mu);
  // Only a success is remembered; a failed query is asked again on the next call.
  if (!record.known) record.known = QueryKernelVersion(&record.info);
  return record.known;
}

std::wstring GetWindowsVersionName() {
  if (!QueryRtlVersion()) return L"unknown";
  auto& record = Version();
  std::lock_guard<std::mutex> lk(record.mu);
  if (record.info.systemName.empty()) return L"unknown";
  return record.info.release.empty() ? record.info.systemName
                                     : record.info.systemName + L" " + record.info.release;
}
