// Driving real programs on a (virtual) X display from a test: starting them with their output
// on a pipe, finding their windows, moving the pointer and pressing keys with xdotool, and
// waiting for a text to show up in a log file.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/types.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace qxtest::x11 {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Child {
  pid_t pid = 0;
  int out = -1;  // read end of its standard output, or -1
};

// Starts a program with extra environment; its standard output comes back through a pipe
// when wanted, its standard error goes to errFile (or /dev/null).
inline Child Spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env, bool wantOutput,
            const std::string& errFile = "/dev/null") {
  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (!env.count(entry.substr(0, entry.find('=')))) envStrings.push_back(entry);
  }
  for (const auto& [k, v] : env) envStrings.push_back(k + "=" + v);
  std::vector<char*> envp, args;
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> copy = argv;
  for (auto& s : copy) args.push_back(s.data());
  args.push_back(nullptr);
  int fds[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (wantOutput && pipe2(fds, O_CLOEXEC) == 0) posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  else posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  Child child;
  if (posix_spawnp(&child.pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) child.pid = 0;
  posix_spawn_file_actions_destroy(&actions);
  if (fds[1] >= 0) close(fds[1]);
  child.out = fds[0];
  return child;
}

inline void Stop(Child& child) {
  if (child.pid > 0) {
    kill(child.pid, SIGKILL);
    waitpid(child.pid, nullptr, 0);
  }
  if (child.out >= 0) close(child.out);
  child = Child{};
}

// Runs a tool to its end and returns its output ("" on failure).
inline std::string RunTool(const std::vector<std::string>& argv) {
  Child child = Spawn(argv, {}, true);
  std::string out;
  char buf[512];
  for (ssize_t n; child.out >= 0 && (n = read(child.out, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  int status = 0;
  if (child.pid > 0) waitpid(child.pid, &status, 0);
  if (child.out >= 0) close(child.out);
  return out;
}

inline std::string ReadLine(int fd, std::chrono::milliseconds timeout) {
  std::string line;
  const auto end = std::chrono::steady_clock::now() + timeout;
  fcntl(fd, F_SETFL, O_NONBLOCK);
  while (std::chrono::steady_clock::now() < end) {
    char c;
    const ssize_t n = read(fd, &c, 1);
    if (n == 1) {
      if (c == '\n') return line;
      line.push_back(c);
    } else {
      std::this_thread::sleep_for(20ms);
    }
  }
  return line;
}

// Polls the condition until it holds or the time-out has passed; whether it held.
inline bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 15000ms) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(50ms);
  }
}

// The visible X window of a process whose name is exactly name, now; 0 when there is none.
inline unsigned long XWindowOf(pid_t pid, const std::string& name) {
  std::istringstream ids(
      RunTool({"xdotool", "search", "--all", "--onlyvisible", "--pid", std::to_string(pid), "--name", "^" + name + "$"}));
  unsigned long id = 0;
  return ids >> id ? id : 0;
}

// The same, waiting up to the time-out for it to show; 0 when none came.
inline unsigned long FindXWindow(pid_t pid, const std::string& name, std::chrono::milliseconds timeout = 15000ms) {
  unsigned long id = 0;
  WaitUntil([&] { return (id = XWindowOf(pid, name)) != 0; }, timeout);
  return id;
}

inline RECT XWindowRect(unsigned long id) {
  std::istringstream shell(RunTool({"xdotool", "getwindowgeometry", "--shell", std::to_string(id)}));
  std::map<std::string, long> v;
  for (std::string line; std::getline(shell, line);) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) v[line.substr(0, eq)] = std::atol(line.c_str() + eq + 1);
  }
  return RECT{static_cast<LONG>(v["X"]), static_cast<LONG>(v["Y"]), static_cast<LONG>(v["X"] + v["WIDTH"]),
              static_cast<LONG>(v["Y"] + v["HEIGHT"])};
}

inline void Xdo(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  RunTool(argv);
}

inline std::string N(long v) { return std::to_string(v); }

// The number of times what occurs in text.
inline size_t CountOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
  return n;
}

// Waits until the file holds the text at least `times` times.
inline bool WaitForText(const fs::path& file, const std::string& text, std::chrono::milliseconds timeout = 15000ms,
                        size_t times = 1) {
  return WaitUntil([&] { return CountOf(qxtest::ReadFile(file), text) >= times; }, timeout);
}

// A message box of the program's process: a window titled "Tips" ("提示" untranslated); 0 when
// none came within about ten seconds.
inline unsigned long FindProgramBox(pid_t pid) {
  for (int i = 0; i < 100; ++i) {
    for (const char* title : {"Tips", "提示"})
      if (unsigned long id = FindXWindow(pid, title, 100ms)) return id;
  }
  return 0;
}

// Focuses the window and presses a key there (Return: a box's OK button).
inline void PressKey(unsigned long window, const std::string& key) {
  RunTool({"xdotool", "windowfocus", "--sync", std::to_string(window)});
  RunTool({"xdotool", "key", key});
  std::this_thread::sleep_for(300ms);
}

}  // namespace qxtest::x11
