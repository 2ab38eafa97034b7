// Another local user, for tests of what a hostile neighbour can do in a shared folder: a
// child process that drops to an unprivileged user id with setresuid and acts from there.
// Only a test that runs as root can do this; elsewhere the caller skips with a message.
#pragma once

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

namespace qxtest {

// "nobody" on Debian.
inline constexpr uid_t kOtherUid = 65534;
inline constexpr gid_t kOtherGid = 65534;

inline bool CanActAsOtherUser() { return ::geteuid() == 0; }

// Runs fn as the other user in a child process; true when the child could change its ids and
// fn returned true. The child does only plain system calls (no threads are started).
inline bool RunAsOtherUser(const std::function<bool()>& fn) {
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    if (::setresgid(kOtherGid, kOtherGid, kOtherGid) != 0 || ::setresuid(kOtherUid, kOtherUid, kOtherUid) != 0)
      ::_exit(2);
    ::_exit(fn() ? 0 : 1);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A folder like /tmp: writable by everyone, with the sticky bit, inside a test folder.
inline std::filesystem::path MakeSharedStickyFolder(const std::filesystem::path& parent) {
  const auto shared = parent / "shared";
  std::filesystem::create_directory(shared);
  ::chmod(parent.c_str(), 0755);  // the other user must be able to reach it
  ::chmod(shared.c_str(), 01777);
  return shared;
}

// A small tmpfs mounted on a folder for one scope (a file system that fills up for real).
// Mounted() is false where the test may not mount (not root, no mount rights).
class SmallTmpfs {
 public:
  SmallTmpfs(const std::filesystem::path& where, size_t bytes) : where_(where) {
    std::filesystem::create_directories(where_);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    mounted_ = ::mount("tmpfs", where_.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallTmpfs() {
    if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
  }
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;
  bool Mounted() const { return mounted_; }

 private:
  std::filesystem::path where_;
  bool mounted_ = false;
};

}  // namespace qxtest
