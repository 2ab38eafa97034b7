// The job helper program as a child process: started with the job's argument list, its
// standard output on a pipe that the engine reads, killed on cancel, waited for at the end.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/win32/types.h"

// Full path of the job helper program: "qx-gs-job" in the program folder, unless a path
// was set (tests and benchmarks run from other folders).
std::string GsJobProgramPath();
void SetGsJobProgramPath(std::string path);

class CGsJobProcess {
 public:
  CGsJobProcess() = default;
  ~CGsJobProcess();
  CGsJobProcess(const CGsJobProcess&) = delete;
  CGsJobProcess& operator=(const CGsJobProcess&) = delete;

  // Starts the program (no shell, no search path) with the list after its own name:
  // standard input and error on /dev/null, standard output on a pipe. The child dies with
  // the thread that started it.
  bool Start(const std::string& program, const std::vector<const char*>& list);
  // Waits up to timeoutMs for output: the bytes read (> 0), 0 when none came yet, -1 once the
  // output has ended (the child finished or died) or cannot be read.
  int Read(char* buffer, size_t size, DWORD timeoutMs);
  // Kills the child at once.
  void Kill();
  // Waits for the child to end; its exit code (128 + signal when a signal ended it).
  DWORD Wait();

 private:
  HANDLE process_ = nullptr;
  HANDLE thread_ = nullptr;
  HANDLE output_ = nullptr;
};
