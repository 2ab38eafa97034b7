// A small program that the platform tests start as "the other process": it holds kernel
// objects, owns a window that others look up, or talks over a named pipe, and reports what
// happens on its standard output, one line per event.
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/win32/codepage.h"
#include "platform/win32/file_mapping.h"
#include "platform/win32/job_object.h"
#include "platform/win32/kernel_handle.h"
#include "platform/win32/last_error.h"
#include "platform/win32/message.h"
#include "platform/win32/named_mutex.h"
#include "platform/win32/named_pipe.h"
#include "platform/win32/process.h"
#include "platform/win32/runtime_dir.h"
#include "platform/win32/window.h"

namespace {

// Arguments arrive as UTF-8 bytes and are decoded into the wide strings the Win32 layer takes.
std::wstring Wide(const char* s) { return DecodeCodePage(CP_UTF8, s); }

// Each event is one line, flushed at once so a test reading the pipe sees it without waiting for a
// buffer to fill.
void Say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// Blocks until the test closes this process's standard input or a read fails; closing the input is
// how a test tells the peer to finish.
void WaitForStdinEnd() {
  char c;
  while (::read(0, &c, 1) > 0) {
  }
}

// The result a peer window answers to WM_COPYDATA; the tests compute the same.
LRESULT CopyDataAnswer(ULONG_PTR dwData, const unsigned char* bytes, DWORD size) {
  // Each byte is xored into h and the result multiplied by the second constant; dwData times 31 is
  // then added. With no bytes the loop does nothing, so dwData 5 gives 155 + 2166136261 =
  // 2166136416.
  std::uint32_t h = 2166136261u;
  for (DWORD i = 0; i < size; ++i) h = (h ^ bytes[i]) * 16777619u;
  return static_cast<LRESULT>(dwData * 31 + h);
}

class PeerWindow : public IWindowProc {
 public:
  // Logs copied data as hex and answers it with CopyDataAnswer. It reports activation along with
  // whether the window is minimized, and ends the message loop once the window is destroyed. Every
  // other message goes to the default handler.
  LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override {
    switch (msg) {
      case WM_COPYDATA: {
        const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
        std::string hex;
        const auto* bytes = static_cast<const unsigned char*>(cds->lpData);
        for (DWORD i = 0; i < cds->cbData; ++i) {
          char b[3];
          std::snprintf(b, sizeof b, "%02x", bytes[i]);
          hex += b;
        }
        // An empty record prints "-" in place of hex, and the suffix tells whether the handler ran
        // on the thread that built the window.
        Say("copydata " + std::to_string(cds->dwData) + " " + (hex.empty() ? "-" : hex) +
            (GetCurrentThreadId() == uiThread ? " ui" : " other"));
        return CopyDataAnswer(cds->dwData, bytes, cds->cbData);
      }
      case WM_ACTIVATE:
        if (wp != WA_INACTIVE) Say(std::string("activated iconic=") + (IsIconic(hwnd) ? "1" : "0"));
        return 0;
      case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
      default:
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
  }
  // Set when the PeerWindow is constructed, on the thread that later runs the message loop.
  DWORD uiThread = GetCurrentThreadId();
};

int RunWindow(int argc, char** argv) {
  // window <class> <title> [--minimized] [--pretend-uid N]
  if (argc < 4) return 2;
  bool minimized = false;
  // Options start after the class and the title, and --pretend-uid consumes the next argument as a
  // number.
  for (int i = 4; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--minimized")) minimized = true;
    if (!std::strcmp(argv[i], "--pretend-uid") && i + 1 < argc) {
      // Sets the uid this process expects of its peers to N, which is used to test the check
      // against another user.
      qxwin::SetExpectedPeerUidForTest(static_cast<unsigned>(std::atoi(argv[++i])));
    }
  }
  PeerWindow proc;
  WindowCreateInfo info;
  info.className = Wide(argv[2]);
  info.title = Wide(argv[3]);
  info.proc = &proc;
  HWND hwnd = CreateWindowW(info);
  ShowWindow(hwnd, minimized ? SW_SHOWMINIMIZED : SW_SHOW);
  // A detached thread turns the end of standard input into WM_CLOSE, so the window is destroyed on
  // its own thread. WM_DESTROY then posts the quit message that ends the loop below.
  std::thread([hwnd] {
    WaitForStdinEnd();
    PostMessageW(hwnd, WM_CLOSE, 0, 0);
  }).detach();
  // Printed only after the window exists and is shown, so a test that has read "ready" can look it
  // up.
  Say("ready");
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  // Printed after GetMessageW returns 0 for the quit message, or a negative value.
  Say("bye");
  return 0;
}

int FindAndSend(int argc, char** argv) {
  // find-send <class> <dwData> <text>
  if (argc < 5) return 2;
  // Looks the window up by class name alone, with no title.
  HWND hwnd = FindWindowW(Wide(argv[2]).c_str(), nullptr);
  if (!hwnd) {
    Say("not found");
    return 1;
  }
  COPYDATASTRUCT cds;
  cds.dwData = std::strtoul(argv[3], nullptr, 10);
  // The text is sent without its terminating NUL.
  cds.cbData = static_cast<DWORD>(std::strlen(argv[4]));
  cds.lpData = argv[4];
  // SendMessageW waits for the target's handler to finish, and its return value is printed.
  Say("result " + std::to_string(SendMessageW(hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds))));
  return 0;
}

int HoldMutex(const char* name) {
  // GetLastError right after creation tells whether the named mutex already existed. The peer then
  // holds it until its input ends.
  HANDLE h = CreateMutexW(nullptr, FALSE, Wide(name).c_str());
  if (!h) {
    Say("failed");
    return 1;
  }
  Say(GetLastError() == ERROR_ALREADY_EXISTS ? "exists" : "created");
  WaitForStdinEnd();
  CloseHandle(h);
  return 0;
}

int ReadMapping(const char* name) {
  HANDLE h = OpenFileMappingW(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, Wide(name).c_str());
  if (!h) {
    Say("none");
    return 1;
  }
  // Maps the whole object by passing a zero length and treats its first 4 bytes as a counter. It
  // prints the counter and adds 1, so a test can see that both processes share the memory.
  auto* value = static_cast<std::uint32_t*>(MapViewOfFile(h, FILE_MAP_WRITE, 0, 0, 0));
  if (!value) {
    Say("noview");
    return 1;
  }
  Say("value " + std::to_string(*value));
  *value += 1;
  UnmapViewOfFile(value);
  CloseHandle(h);
  return 0;
}

// Prints, space-separated on one line, the descriptors open in this process. It skips "." and ".."
// and the descriptor opendir uses for the listing itself.
int ListFds() {
  std::string fds;
  DIR* dir = ::opendir("/proc/self/fd");
  const int own = ::dirfd(dir);
  while (dirent* e = ::readdir(dir)) {
    if (e->d_name[0] == '.' || std::atoi(e->d_name) == own) continue;
    fds += std::string(fds.empty() ? "" : " ") + e->d_name;
  }
  ::closedir(dir);
  Say(fds);
  return 0;
}

// Starts another copy of this program in sleep mode with killWithParent set, and puts it in a
// named job object set to kill its processes when the job closes. It prints the child's pid, then
// waits for its input to end.
int JobParent(const char* self) {
  ProcessStartInfo start;
  start.program = Wide(self);
  start.args = {L"sleep", L"600000"};
  start.killWithParent = true;
  PROCESS_INFORMATION pi;
  if (StartProcess(start, &pi) != ERROR_SUCCESS) return 1;
  HANDLE job = CreateJobObjectW(nullptr, L"QXPDFCompressorLoading");
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits;
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  AssignProcessToJobObject(job, pi.hProcess);
  Say("child " + std::to_string(pi.dwProcessId));
  WaitForStdinEnd();
  return 0;
}

int PipeClient(const char* name) {
  // Prints "no pipe" and exits 1 if the connection does not succeed within the given timeout.
  HANDLE pipe = OpenNamedPipeW(Wide(name).c_str(), 5000);
  if (pipe == INVALID_HANDLE_VALUE) {
    Say("no pipe");
    return 1;
  }
  DWORD n = 0;
  WriteFile(pipe, "hello", 5, &n, nullptr);
  std::string got;
  char buf[256];
  // Keeps reading until the data holds a line "exit:" or ReadFile fails, as it does when the
  // server closes its end.
  while (got.find("exit:\n") == std::string::npos && ReadFile(pipe, buf, sizeof buf, &n, nullptr)) {
    got.append(buf, n);
  }
  // Prints each complete line; any trailing text without a newline is not printed.
  for (size_t pos; (pos = got.find('\n')) != std::string::npos; got.erase(0, pos + 1)) {
    Say("line " + got.substr(0, pos));
  }
  CloseHandle(pipe);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The first argument picks a mode, and a missing or unknown mode, or a missing mode argument,
  // ends with exit code 2.
  if (argc < 2) return 2;
  const std::string mode = argv[1];
  if (mode == "window") return RunWindow(argc, argv);
  if (mode == "find-send") return FindAndSend(argc, argv);
  if (mode == "mutex" && argc > 2) return HoldMutex(argv[2]);
  if (mode == "map-read" && argc > 2) return ReadMapping(argv[2]);
  if (mode == "fds") return ListFds();
  // argv[0] is passed so the job parent can start this same program again.
  if (mode == "job-parent") return JobParent(argv[0]);
  if (mode == "pipe-client" && argc > 2) return PipeClient(argv[2]);
  if (mode == "sleep" && argc > 2) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[2])));
    return 0;
  }
  if (mode == "exit" && argc > 2) {
    // Writes one line to stdout and one to stderr, then exits with the given code.
    std::fputs("out\n", stdout);
    std::fflush(stdout);
    std::fputs("err\n", stderr);
    return std::atoi(argv[2]);
  }
  if (mode == "args") {
    // Prints each argument in brackets, so tests see exactly how the command line was split, empty
    // arguments included.
    for (int i = 2; i < argc; ++i) Say(std::string("[") + argv[i] + "]");
    return 0;
  }
  return 2;
}
