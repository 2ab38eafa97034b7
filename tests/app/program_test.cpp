// The real program started as a process from a program folder of the test's making: what it
// does when libraries of the program folder are missing, and what a second start does. These
// runs have no display; the start-up boxes then go to the standard error.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_entry.h"
#include "core/global_setting.h"
#include "platform/win32/window.h"
#include "tests/support/runtime_dir_fixture.h"
#include "tests/support/temp_dir.h"

extern char** environ;
namespace fs = std::filesystem;

namespace {

// A started program: its standard error goes to a file.
class ProgramRun {
 public:
  ProgramRun(const fs::path& program, const std::map<std::string, std::string>& env, const fs::path& errFile) {
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('='));
      if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || env.count(name)) continue;
      envStrings.push_back(entry);
    }
    for (const auto& [k, v] : env) envStrings.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string path = program.string();
    char* argv[] = {path.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    started_ = posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~ProgramRun() {
    if (started_ && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool started() const { return started_; }
  pid_t pid() const { return pid_; }
  // The exit status, or -1000 when it did not end in time (it is then killed).
  int Wait(int timeoutMs = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1000;
  }
  void Terminate() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    reaped_ = true;
  }

 private:
  pid_t pid_ = 0;
  bool started_ = false;
  bool reaped_ = false;
};

// The main window of a running first instance, found as a second instance finds it.
HWND WaitForMainWindow(int timeoutMs = 20000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (HWND hwnd = FindWindowW(kMainWindowClass, kProductTitle)) return hwnd;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return nullptr;
}

class ProgramTest : public qxtest::RuntimeDirTest {
 protected:
  void SetUp() override {
    RuntimeDirTest::SetUp();
    fs::create_directories(folder_ / "bin");
    fs::create_directories(home_ / "QXPDFCompressor");
    std::ofstream(home_ / "QXPDFCompressor" / "config.ini") << "";
    env_ = {{"QXPDF_DATA_HOME", home_.string()}, {"XDG_RUNTIME_DIR", std::getenv("XDG_RUNTIME_DIR")}};
  }
  // A program folder holding the program and the named files of the real one.
  fs::path ProgramFolder(std::initializer_list<const char*> files) {
    const fs::path source = QX_TEST_PROGRAM_DIR;
    fs::copy_file(source / "QXPDFCompressor", folder_ / "bin" / "QXPDFCompressor");
    for (const char* f : files) fs::copy_file(source / f, folder_ / "bin" / f);
    return folder_ / "bin" / "QXPDFCompressor";
  }
  std::string Err() const { return qxtest::ReadFile(folder_ / "stderr.txt"); }
  fs::path ErrFile() const { return folder_ / "stderr.txt"; }

  qxtest::TempDir folder_{"progdir"};
  qxtest::TempDir homeDir_{"proghome"};
  fs::path home_ = homeDir_.path();
  std::map<std::string, std::string> env_;
};

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
  return n;
}

}  // namespace

TEST_F(ProgramTest, MissingUserServiceLibraryEndsWithTheBoxAndMinusOne) {
  ProgramRun run(ProgramFolder({"libfaultkeeper.so"}), env_, ErrFile());
  ASSERT_TRUE(run.started());
  EXPECT_EQ(run.Wait(), 255);  // exit code -1 as the system reports it
  EXPECT_EQ(Err(), "Tip: can't load userhub\n");
}

TEST_F(ProgramTest, MissingCrashCatcherShowsOneBoxAndStartsNormally) {
  ProgramRun run(ProgramFolder({"libuserhub.so"}), env_, ErrFile());
  ASSERT_TRUE(run.started());
  EXPECT_TRUE(WaitForMainWindow()) << Err();
  EXPECT_EQ(Occurrences(Err(), "Tips: Cannot load the library, faultkeeper.dll\n"), 1u) << Err();
  run.Terminate();
}

TEST_F(ProgramTest, SecondStartBringsTheFirstToTheFrontAndEnds) {
  const fs::path program = ProgramFolder({"libuserhub.so", "libfaultkeeper.so"});
  ProgramRun first(program, env_, ErrFile());
  ASSERT_TRUE(WaitForMainWindow()) << Err();
  EXPECT_EQ(Err(), "");
  ProgramRun second(program, env_, folder_ / "second.txt");
  EXPECT_EQ(second.Wait(), 0);
  EXPECT_EQ(first.Wait(200), -1000);  // still running
  first.Terminate();
}
