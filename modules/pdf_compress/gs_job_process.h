// The job helper program as a child process: started with an argument vector, its standard
// output on a pipe that the engine reads, killed on cancel, reaped at the end.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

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

  // Starts the program with argv (argv[0] included) and no shell: standard input and error
  // on /dev/null, standard output on a pipe, no other descriptor inherited.
  bool Start(const std::string& program, const std::vector<const char*>& argv);
  // The read end of the output pipe, -1 before a start.
  int OutputFd() const { return outFd_; }
  // Kills the child at once; it is reaped by Wait.
  void Kill();
  // Waits for the child to end and reaps it; returns its wait status (-1 when none ran).
  int Wait();

 private:
  pid_t pid_ = -1;
  int outFd_ = -1;
};
