#include "modules/pdf_compress/gs_job_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "core/path_util.h"
#include "core/text_util.h"

extern char** environ;

namespace {

std::mutex g_pathMutex;
std::string g_programPath;

}  // namespace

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
  if (pid_ > 0) {
    Kill();
    Wait();
  }
  if (outFd_ >= 0) ::close(outFd_);
}

bool CGsJobProcess::Start(const std::string& program, const std::vector<const char*>& argv) {
  if (pid_ > 0 || argv.empty()) return false;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  std::vector<char*> args;
  for (const char* a : argv) args.push_back(const_cast<char*>(a));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    return false;
  }
  pid_ = pid;
  outFd_ = fds[0];
  return true;
}

void CGsJobProcess::Kill() {
  if (pid_ > 0) ::kill(pid_, SIGKILL);
}

int CGsJobProcess::Wait() {
  if (pid_ <= 0) return -1;
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  return status;
}
