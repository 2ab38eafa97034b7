// Tests on a real (virtual) X display: a toolkit application with the GTK backend, a message
// pump for the test thread, outside programs (xdotool, the test helper) and calls from a
// script thread onto the UI thread.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/soui/gtk/sgtk_backend.h"
#include "platform/soui/sapp.h"
#include "platform/soui/shostwnd.h"
#include "platform/soui/sresprovider.h"
#include "platform/win32/window.h"
#include "tests/support/message_pump.h"
#include "tests/support/proc_window.h"

namespace guitest {

// The test thread's message loop: GetMessageW, which waits in the GLib main context.
using qxtest::PumpFor;
using qxtest::PumpUntil;

// Runs a program by absolute path and waits for it; returns its exit code, or -1.
int RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {},
        std::string* output = nullptr);
// xdotool with the given arguments.
int Xdotool(const std::vector<std::string>& args);
// Starts a program that keeps running; its first line of output is awaited (the program says
// it is ready). Returns the process id, or -1.
pid_t StartAndWaitForLine(const std::vector<std::string>& argv, std::string* line, int timeoutMs = 10000);
void Stop(pid_t pid);

std::string Num(long v);

// Calls functions on the UI thread from another thread: a cross-thread SendMessageW to a
// window of the UI thread, served whenever the UI thread pumps (nested loops too).
class UiCaller : public qxtest::ProcWindow {
 public:
  UiCaller() : ProcWindow(L"GuiTestCaller") {}
  void Call(const std::function<void()>& fn);
  template <class T>
  T Get(const std::function<T()>& fn) {
    T value{};
    Call([&] { value = fn(); });
    return value;
  }
  // Waits (on the calling, non-UI thread) until pred, run on the UI thread, holds.
  bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 10000);

 protected:
  LRESULT WindowProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) override;
};

// Runs script on a thread of its own while the calling (UI) thread pumps; returns whether it
// finished in time.
bool RunScript(const std::function<void()>& script, int timeoutMs = 60000);

// A script on a thread of its own while the UI thread does something that runs its own loop
// (a modal dialog); Finish pumps until the script has ended.
class ScriptThread {
 public:
  explicit ScriptThread(std::function<void()> script);
  ~ScriptThread() { Finish(); }
  void Finish();

 private:
  std::atomic<bool> done_{false};
  DWORD ui_;
  std::thread thread_;
};

// A host that records the command events of its controls and the input messages it gets.
class RecordingHost : public SOUI::SHostWnd {
 public:
  explicit RecordingHost(const wchar_t* layout) : SHostWnd(layout) {}
  BOOL HandleEvent(SOUI::EventArgs* evt) override;
  BOOL HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result, DWORD mapId = 0) override;

  std::vector<SOUI::SStringW> clicks;  // names of clicked controls
  std::vector<MSG> input;              // mouse, key and character messages, in order
  std::function<void(const SOUI::SStringW&)> onClick;
};

class GuiTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Creates and shows the host and waits until it has been painted on the screen.
  void ShowAndWait(SOUI::SHostWnd& host, int x = 40, int y = 40);
  // Waits for a new paint of the window after the count seen before.
  bool WaitForPaint(HWND hwnd, unsigned after);
  // The centre of a control on the screen.
  static POINT ScreenCenter(SOUI::SHostWnd& host, const wchar_t* name);
  static void ClickAt(POINT screen);

  std::unique_ptr<SOUI::SApplication> app_;
  SOUI::SAutoRefPtr<SOUI::SResProviderPack> res_;
  std::unique_ptr<SOUI::SGtkBackend> backend_;
};

}  // namespace guitest
