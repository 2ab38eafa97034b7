// The kernel object behind a process handle. Internal to platform/win32.
#pragma once

#include <sys/types.h>

#include <mutex>

#include "platform/win32/kernel_handle.h"

namespace qxwin {

// A child of this process: waits through a pidfd, reaps it once, keeps its exit code.
class ProcessObject : public KernelObject {
 public:
  explicit ProcessObject(pid_t pid);
  ~ProcessObject() override;
  DWORD Wait(DWORD timeoutMs) override;
  bool Terminate(UINT exitCode);
  bool ExitCode(DWORD* code);
  pid_t pid() const { return pid_; }

 private:
  bool TryReapLocked();

  std::mutex mu_;
  const pid_t pid_;
  int pidfd_ = -1;
  bool reaped_ = false;
  int status_ = 0;
  bool terminated_ = false;
  UINT terminateCode_ = 0;
};

}  // namespace qxwin
