#include "shellext/extension_services.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

#include "core/base64_ex.h"
#include "core/path_util.h"
#include "core/text_util.h"
#include "platform/win32/codepage.h"
#include "platform/win32/debug_output.h"
#include "shellext/shell_commands.h"

extern char** environ;

namespace {

std::mutex g_sinkLock;
ExtensionMessageSink g_sink;

}  // namespace

std::wstring GetApplicationDataRoot() { return GetCommonAppDataDir(); }

std::wstring DrawRandomAlnum(int count) { return RandomAlnumString(count); }

std::wstring EncodeBase64(const std::string& bytes) {
  CBase64Ex base64;
  return base64.EncodeToWide(bytes.data(), bytes.size());
}

std::string ToUtf16LE(const std::wstring& text) { return WideToUtf16LEBytes(text); }

std::string ToUtf8(const std::wstring& text) { return EncodeCodePage(CP_UTF8, text); }

bool StartProgram(const std::wstring& program, const std::vector<std::wstring>& arguments,
                  int) {
  // The extension lives in someone else's process and may be unloaded at any time, so it
  // leaves nothing running behind: no thread waits for the program. A short-lived child
  // starts the program in a new session and ends at once, which hands the program to the
  // system's reaper; exec failures come back through a close-on-exec pipe. Between fork and
  // exec only async-signal-safe calls are made, everything else is prepared before.
  const std::string path = ToUtf8(program);
  std::vector<std::string> strings{path};
  for (const auto& argument : arguments) strings.push_back(ToUtf8(argument));
  std::vector<char*> argv;
  for (auto& text : strings) argv.push_back(text.data());
  argv.push_back(nullptr);

  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return false;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(report[0]);
    ::setsid();
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
    }
    if (report[1] > 3) ::close_range(3, report[1] - 1, 0);
    ::close_range(report[1] + 1, ~0u, 0);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &byDefault, nullptr);
    const pid_t grandchild = ::fork();
    if (grandchild == 0) {
      ::execve(argv[0], argv.data(), environ);
      const int error = errno;
      (void)!::write(report[1], &error, sizeof error);
      ::_exit(127);
    }
    if (grandchild < 0) {
      const int error = errno;
      (void)!::write(report[1], &error, sizeof error);
    }
    ::_exit(0);
  }
  ::close(report[1]);
  bool started = false;
  if (child > 0) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t got;
    while ((got = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    started = got == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  ::close(report[0]);
  return started;
}

void ShowExtensionMessage(const std::wstring& text) {
  ExtensionMessageSink sink;
  {
    std::lock_guard<std::mutex> guard(g_sinkLock);
    sink = g_sink;
  }
  const std::wstring caption = GetProductTitle();
  if (sink) {
    sink(caption, text);
    return;
  }
  const std::string line = ToUtf8(caption + L": " + text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

ExtensionMessageSink SetExtensionMessageSink(ExtensionMessageSink sink) {
  std::lock_guard<std::mutex> guard(g_sinkLock);
  ExtensionMessageSink previous = std::move(g_sink);
  g_sink = std::move(sink);
  return previous;
}

void WriteDebugLine(const std::wstring& text) { OutputDebugStringW(text.c_str()); }
