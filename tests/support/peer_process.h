// Runs a small test program ("the other process" of a two-process test) as a child with pipes
// on its standard input and output, and reads its report lines with a time-out.
#pragma once

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/kernel_handle.h"
#include "platform/win32/process.h"

namespace qxtest {

// Everything readable from a pipe end until the writers are gone.
inline std::string ReadAll(HANDLE pipe) {
  std::string out;
  char buf[256];
  DWORD n = 0;
  while (::ReadFile(pipe, buf, sizeof buf, &n, nullptr)) out.append(buf, n);
  return out;
}

// Whether a process is gone (or only a zombie that nobody has reaped yet).
inline bool ProcessIsDead(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!stat || !std::getline(stat, line)) return true;
  const auto close = line.rfind(')');
  return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z';
}

class PeerProcess {
 public:
  // environment: "NAME=value" set for the peer only.
  PeerProcess(const std::string& program, std::vector<std::wstring> args,
              bool killWithParent = false, std::vector<std::wstring> environment = {}) {
    HANDLE inRead, outWrite;
    CreatePipe(&inRead, &input_, nullptr, 0);
    CreatePipe(&output_, &outWrite, nullptr, 0);
    ProcessStartInfo start;
    start.program = std::wstring(program.begin(), program.end());
    start.args = std::move(args);
    start.stdInput = inRead;
    start.stdOutput = outWrite;
    start.killWithParent = killWithParent;
    start.environment = std::move(environment);
    error_ = StartProcess(start, &info_);
    CloseHandle(inRead);
    CloseHandle(outWrite);
  }
  ~PeerProcess() {
    CloseInput();
    if (info_.hProcess) {
      if (WaitForSingleObject(info_.hProcess, 5000) != WAIT_OBJECT_0) {
        TerminateProcess(info_.hProcess, 1);
        WaitForSingleObject(info_.hProcess, INFINITE);
      }
      CloseHandle(info_.hProcess);
      CloseHandle(info_.hThread);
    }
    CloseHandle(output_);
  }
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  bool started() const { return error_ == 0; }
  DWORD pid() const { return info_.dwProcessId; }
  HANDLE process() const { return info_.hProcess; }

  // The next line of output without its LF; "<timeout>" or "<eof>" when none comes.
  std::string ReadLine(int timeoutMs = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      const auto lf = buffer_.find('\n');
      if (lf != std::string::npos) {
        std::string line = buffer_.substr(0, lf);
        buffer_.erase(0, lf + 1);
        return line;
      }
      DWORD available = 0;
      if (!PeekNamedPipe(output_, nullptr, 0, nullptr, &available, nullptr)) return "<eof>";
      if (available > 0) {
        std::string chunk(available, '\0');
        DWORD got = 0;
        if (!::ReadFile(output_, chunk.data(), available, &got, nullptr)) return "<eof>";
        buffer_.append(chunk, 0, got);
        continue;
      }
      if (std::chrono::steady_clock::now() >= deadline) return "<timeout>";
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // Ends the peer's standard input, which tells a waiting peer to finish.
  void CloseInput() {
    if (input_) CloseHandle(input_);
    input_ = nullptr;
  }

  DWORD WaitExitCode(DWORD timeoutMs = 10000) {
    if (WaitForSingleObject(info_.hProcess, timeoutMs) != WAIT_OBJECT_0) return STILL_ACTIVE;
    DWORD code = 0;
    GetExitCodeProcess(info_.hProcess, &code);
    return code;
  }

 private:
  DWORD error_ = 0;
  PROCESS_INFORMATION info_;
  HANDLE input_ = nullptr;
  HANDLE output_ = nullptr;
  std::string buffer_;
};

}  // namespace qxtest
