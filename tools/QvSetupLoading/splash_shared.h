// What the splash's line reader and its window share. The window lives in a library of its own
// (libqvsplash_gtk.so beside the splash), opened only after the greeting: the program waits for
// the greeting, and the toolkit's libraries take longer to load than the whole greeting does.
#pragma once

#include <signal.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>

namespace splash {

struct Shared {
  std::mutex mu;
  std::string state = "Launching...";
  int percent = 0;
  bool changed = true;  // since the window last showed them
  // Set by the window once it can show changes; called on the reader's thread after one.
  std::atomic<void (*)()> wake{nullptr};
};

inline bool ParentAlive(long pid) { return pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

inline constexpr char kWindowLibrary[] = "libqvsplash_gtk.so";
inline constexpr char kWindowEntry[] = "QvSplashRunWindow";
// Shows the window until the process ends (the reader ends it on "exit:" or at the end of the
// pipe; the window ends it when the program's process is gone). Returns only when no display
// can be opened.
using RunWindowFn = void (*)(Shared* shared, long parentPid, int* argc, char*** argv);

}  // namespace splash
