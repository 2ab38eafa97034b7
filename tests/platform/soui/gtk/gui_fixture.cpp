/*
 * Gives the GUI tests their process and thread plumbing. Child programs start through posix_spawn
 * and either run to completion with their output collected or keep running after their first line,
 * until Stop ends and reaps them. Display-driving scripts run on a worker thread while the UI
 * thread pumps; the worker touches UI state only through UiCaller, which sends a function to its
 * own window. GuiTest builds the application, the embedded resources and the GTK backend, then
 * tears them down in reverse; RecordingHost records commands and input.
 */
#include "gui_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/win32/message.h"
#include "platform/win32/tick.h"
#include "tests/support/display_required.h"
#include "tests/support/temp_dir.h"

extern "C" {
// These mark the bounds of the resource pack linked into the test binary; its size is end minus
// begin.
extern const unsigned char soui_gui_test_uires_begin[];
extern const unsigned char soui_gui_test_uires_end[];
}
// Spawn copies the whole current environment from here, so values set with setenv reach the
// children.
extern char** environ;

namespace guitest {

using Clock = std::chrono::steady_clock;

namespace {

// The pointers point into args, which must outlive the returned vector; the closing null ends the
// list as exec requires.
std::vector<char*> Argv(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, int outFd) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  for (const auto& e : extraEnv) env.push_back(e);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only the duplicated standard output survives into the child, because the pipe's own
  // descriptors are close-on-exec.
  if (outFd >= 0) posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
  pid_t pid = -1;
  auto argv = Argv(args);
  auto envp = Argv(env);
  if (posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

}  // namespace

std::string Num(long v) { return std::to_string(v); }

int RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, std::string* output) {
  int fds[2] = {-1, -1};
  if (output && pipe2(fds, O_CLOEXEC) != 0) return -1;
  const pid_t pid = Spawn(args, extraEnv, output ? fds[1] : -1);
  // The parent must close its write end here, or the read below would never see end of file after
  // the child exits.
  if (output) close(fds[1]);
  if (pid < 0) {
    if (output) close(fds[0]);
    return -1;
  }
  if (output) {
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) output->append(buf, static_cast<size_t>(n));
    close(fds[0]);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  // Returns the child's exit code; -1 covers a failed spawn or wait and a child ended by a signal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Returns xdotool's exit code; its search exits non-zero when nothing matches, which the tests use
// to see that a window is gone.
int Xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"/usr/bin/xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv);
}

pid_t StartAndWaitForLine(const std::vector<std::string>& args, std::string* line, int timeoutMs) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  const pid_t pid = Spawn(args, {}, fds[1]);
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return -1;
  }
  std::string got;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // Reads in 50 ms poll slices until a newline arrives, the deadline passes or the child closes
  // its output.
  while (got.find('\n') == std::string::npos && Clock::now() < deadline) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char buf[256];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  close(fds[0]);
  // The line is the text before the first newline, or everything read if no newline came. The pid
  // is returned either way, so callers must check the line.
  if (line) *line = got.substr(0, got.find('\n'));
  return pid;
}

void Stop(pid_t pid) {
  if (pid <= 0) return;
  // After SIGTERM, waitpid reaps the child so that no zombie stays behind.
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
}

// ---- UiCaller

LRESULT UiCaller::WindowProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_APP) {
    (*reinterpret_cast<const std::function<void()>*>(lp))();
    return 1;
  }
  if (msg == WM_NCDESTROY) hwnd = nullptr;
  return DefWindowProcW(h, msg, wp, lp);
}

void UiCaller::Call(const std::function<void()>& fn) {
  // Blocks until the function has run on the window's thread.
  SendMessageW(hwnd, WM_APP, 0, reinterpret_cast<LPARAM>(&fn));
}

// Runs the predicate on the UI thread every 20 ms until it holds or timeoutMs passes, so it may
// read state that the UI thread owns.
bool UiCaller::WaitFor(const std::function<bool()>& pred, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (Clock::now() < deadline) {
    if (Get<bool>(pred)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

bool RunScript(const std::function<void()>& script, int timeoutMs) {
  std::atomic<bool> done{false};
  const DWORD ui = GetCurrentThreadId();
  std::thread worker([&] {
    script();
    done = true;
    // The empty message wakes the UI thread's pump, so it notices done without waiting for other
    // input.
    PostThreadMessageW(ui, WM_NULL, 0, 0);
  });
  // Meanwhile the UI thread keeps pumping, which serves the script's UiCaller calls.
  const bool finished = PumpUntil([&] { return done.load(); }, timeoutMs);
  if (!finished) {
    // Keep serving the script's calls until it gives up on its own time-outs.
    PumpUntil([&] { return done.load(); }, 60000);
  }
  worker.join();
  return finished;
}

// The UI thread's id is taken at construction, so a ScriptThread must be created on the thread
// that later calls Finish.
ScriptThread::ScriptThread(std::function<void()> script) : ui_(GetCurrentThreadId()) {
  thread_ = std::thread([this, script = std::move(script)] {
    script();
    done_ = true;
    PostThreadMessageW(ui_, WM_NULL, 0, 0);
  });
}

// Pumps for up to 120 s while the script runs, then joins; a second call returns at once.
void ScriptThread::Finish() {
  if (!thread_.joinable()) return;
  PumpUntil([&] { return done_.load(); }, 120000);
  thread_.join();
}

// ---- RecordingHost

BOOL RecordingHost::HandleEvent(SOUI::EventArgs* evt) {
  // Only command events are recorded, by the name of the control that sent them; FALSE is returned
  // for every event.
  if (evt->GetID() == SOUI::EVT_CMD) {
    clicks.push_back(evt->nameFrom);
    if (onClick) onClick(evt->nameFrom);
  }
  return FALSE;
}

BOOL RecordingHost::HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result, DWORD mapId) {
  // The range WM_KEYDOWN through WM_SYSCHAR covers the key-down, key-up and character messages,
  // both plain and system.
  const bool isInput = (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) || msg == WM_MOUSELEAVE ||
                       (msg >= WM_KEYDOWN && msg <= WM_SYSCHAR);
  // Only messages of map 0 are recorded; every message still goes on to the host's own handling.
  if (isInput && mapId == 0) input.push_back(MSG{hwnd, msg, wp, lp, 0, {}});
  return SHostWnd::HandleWindowMessage(hwnd, msg, wp, lp, result, mapId);
}

// ---- GuiTest

void GuiTest::SetUp() {
  QX_REQUIRE_DISPLAY();
  // The file chooser keeps its settings through GSettings; tests keep them in memory (there is
  // no session bus under Xvfb).
  setenv("GSETTINGS_BACKEND", "memory", 0);
  // Recent files and caches of GTK go to a folder of the test run, not to the user's.
  if (!SOUI::SGtkBackend::HasDisplay()) {
    // The HasDisplay check makes this run only before the display is first opened; the static
    // folder lasts for the whole process.
    static qxtest::TempDir home("qx-gui");
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  }
  ASSERT_TRUE(SOUI::SGtkBackend::InitDisplay());
  app_ = std::make_unique<SOUI::SApplication>(nullptr, L"GuiTestHost");
  res_.Attach(new SOUI::SResProviderPack());
  ASSERT_TRUE(res_->Init(soui_gui_test_uires_begin,
                         static_cast<size_t>(soui_gui_test_uires_end - soui_gui_test_uires_begin)));
  app_->AddResProvider(res_, L"uidef:xml_init");
  backend_ = std::make_unique<SOUI::SGtkBackend>();
  app_->SetHostBackend(backend_.get());
  // The pointer starts away from every window.
  Xdotool({"mousemove", "1", "1"});
}

void GuiTest::TearDown() {
  // The backend is detached before it is destroyed, and the resources are dropped before the
  // application.
  if (app_) app_->SetHostBackend(nullptr);
  backend_.reset();
  res_ = nullptr;
  app_.reset();
  SOUI::SGtkBackend::Flush();
}

void GuiTest::ShowAndWait(SOUI::SHostWnd& host, int x, int y) {
  ASSERT_TRUE(host.Create(nullptr));
  host.SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  host.ShowWindow(SW_SHOWNORMAL);
  // Waits for the first paint, a count above 0, before the test uses the window.
  ASSERT_TRUE(WaitForPaint(host.m_hWnd, 0));
  // Mapped where asked: the core's rectangle is where the window is.
  SOUI::SGtkBackend::Flush();
}

bool GuiTest::WaitForPaint(HWND hwnd, unsigned after) {
  // Uses PumpUntil's default time-out and is false when the window was never painted.
  return PumpUntil([&] { return backend_->GetPaintCount(hwnd) > after; });
}

POINT GuiTest::ScreenCenter(SOUI::SHostWnd& host, const wchar_t* name) {
  SOUI::SWindow* w = host.FindChildByName(name);
  EXPECT_TRUE(w) << "no control " << name;
  if (!w) return POINT{};
  const RECT rc = w->GetWindowRect();
  const RECT hostRc = host.GetWindowRect();
  // Control rectangles are relative to the host, so adding the host's origin gives the screen
  // point; a host at (300, 40) with a control at (10, 20, 110, 60) gives (360, 80).
  return POINT{hostRc.left + (rc.left + rc.right) / 2, hostRc.top + (rc.top + rc.bottom) / 2};
}

void GuiTest::ClickAt(POINT screen) {
  ASSERT_EQ(0, Xdotool({"mousemove", "--sync", Num(screen.x), Num(screen.y), "click", "1"}));
}

}  // namespace guitest
