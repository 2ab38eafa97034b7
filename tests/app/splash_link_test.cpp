// The splash link against the real splash program and against splashes that misbehave: the
// greeting wait, the lines written, the end on "exit:", and the splash dying with the program.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>

#include "app/splash_link.h"
#include "platform/win32/kernel_handle.h"
#include "platform/win32/process.h"
#include "tests/support/display_required.h"
#include "tests/support/peer_process.h"
#include "tests/support/runtime_dir_fixture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x11_drive.h"

namespace {

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

const std::string kProgramDir = QX_TEST_PROGRAM_DIR;
const std::string kHelperDir = QX_TEST_HELPER_DIR;

bool WaitDead(int pid, int timeoutMs = 5000) {
  for (int waited = 0; waited < timeoutMs; waited += 20) {
    if (qxtest::ProcessIsDead(pid)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return qxtest::ProcessIsDead(pid);
}

class SplashLinkTest : public qxtest::RuntimeDirTest {
 protected:
  // A link to the fake splash in the given mode.
  void UseFake(CSplashLink& link, const char* mode) {
    link.programPath = Wide(kHelperDir + "/app_fake_splash");
    mode_.emplace("QX_FAKE_SPLASH", mode);
  }
  std::string RecordPath() const { return (temp_ / "record.txt").string(); }

  qxtest::TempDir temp_{"qxsplash"};
  std::optional<qxtest::ScopedEnv> mode_;
};

}  // namespace

TEST_F(SplashLinkTest, RealSplashRecordsTheStartUpLinesAndLeavesOnExit) {
  QX_REQUIRE_DISPLAY();  // the splash opens its window
  qxtest::ScopedEnv record("QXPDF_SPLASH_RECORD", RecordPath());
  CSplashLink link(L"\\\\.\\pipe\\QXPDFCompressor");
  link.programPath = Wide(kProgramDir + "/QvSetupLoading.exe");
  ASSERT_EQ(link.StartSplash(), 0);
  ASSERT_NE(link.child.processHandle, nullptr);
  EXPECT_EQ(WaitForSingleObject(link.child.processHandle, 0), static_cast<DWORD>(WAIT_TIMEOUT))
      << "the splash greeted and keeps running";
  EXPECT_NE(link.job, nullptr);
  // It greets before it loads the toolkit; its window shows the lines that follow.
  ASSERT_NE(qxtest::x11::FindXWindow(static_cast<pid_t>(GetProcessId(link.child.processHandle)),
                                     "Tamblevort PDF File Compressor"),
            0u);

  link.SetState("Launching...");
  for (int p : {30, 60, 80, 100}) link.SetProgress(p);
  link.Finish();
  EXPECT_EQ(link.lastExitCode, 0u) << "left by itself on exit:";
  EXPECT_EQ(link.job, nullptr);
  EXPECT_EQ(qxtest::ReadFile(RecordPath()),
            "state:Launching...\nprogress:30\nprogress:60\nprogress:80\nprogress:100\nexit:\n");
}

TEST_F(SplashLinkTest, GreetingWaitEndsOnGreetingExitOrBudget) {
  {  // A late greeting ends the wait and is taken from the pipe.
    CSplashLink link(L"late");
    UseFake(link, "late:300");
    ASSERT_EQ(link.StartSplash(), 0);
    EXPECT_EQ(WaitForSingleObject(link.child.processHandle, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    DWORD available = 99;
    ASSERT_TRUE(PeekNamedPipe(link.pipe, nullptr, 0, nullptr, &available, nullptr));
    EXPECT_EQ(available, 0u) << "the greeting was consumed";
  }
  {  // Six bytes are no greeting: the budget runs out and the splash is ended.
    CSplashLink link(L"bang");
    UseFake(link, "bang");
    link.greetingBudgetMs = 400;
    ASSERT_EQ(link.StartSplash(), 0);
    ASSERT_EQ(WaitForSingleObject(link.child.processHandle, 5000), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD code = 0;
    GetExitCodeProcess(link.child.processHandle, &code);
    EXPECT_EQ(code, 1u);
  }
  {  // A splash that leaves before greeting ends the wait at once, with its exit code.
    CSplashLink link(L"quit");
    UseFake(link, "quit");
    ASSERT_EQ(link.StartSplash(), 0);
    EXPECT_EQ(link.lastExitCode, 7u);
  }
  {  // No splash program: nothing to wait for, writes and Finish do nothing harmful.
    CSplashLink link(L"missing");
    link.programPath = Wide(temp_.path().string() + "/QvSetupLoading.exe");
    EXPECT_EQ(link.StartSplash(), 233);
    EXPECT_EQ(link.job, nullptr);
    link.SetProgress(50);
    link.Finish();
  }
}

TEST_F(SplashLinkTest, NegativeProgressIsSentAsZero) {
  qxtest::ScopedEnv record("QX_FAKE_SPLASH_RECORD", RecordPath());
  CSplashLink link(L"negative");
  UseFake(link, "late:0");
  ASSERT_EQ(link.StartSplash(), 0);
  link.SetProgress(-5);
  link.SetState("\xe5\x90\xaf\xe5\x8a\xa8");  // bytes pass through as they are
  link.Finish();
  EXPECT_EQ(qxtest::ReadFile(RecordPath()), "progress:0\nstate:\xe5\x90\xaf\xe5\x8a\xa8\nexit:\n");
}

TEST_F(SplashLinkTest, FinishEndsASplashThatIgnoresExit) {
  CSplashLink link(L"stubborn");
  UseFake(link, "stubborn");
  link.finishWaitMs = 200;
  ASSERT_EQ(link.StartSplash(), 0);
  const int pid = static_cast<int>(GetProcessId(link.child.processHandle));
  link.Finish();
  EXPECT_TRUE(WaitDead(pid));
}

TEST_F(SplashLinkTest, SecondLinkOfTheSameNameHasNoPipe) {
  CSplashLink first(L"\\\\.\\pipe\\QXPDFCompressor");
  CSplashLink second(L"\\\\.\\pipe\\QXPDFCompressor");
  EXPECT_NE(first.pipe, INVALID_HANDLE_VALUE);
  EXPECT_EQ(second.pipe, INVALID_HANDLE_VALUE);
}

TEST_F(SplashLinkTest, KillingTheProgramKillsTheSplash) {
  qxtest::PeerProcess host(kHelperDir + "/app_splash_host",
                           {L"\\\\.\\pipe\\QXPDFCompressor", Wide(kProgramDir + "/QvSetupLoading.exe")});
  ASSERT_TRUE(host.started());
  const std::string line = host.ReadLine();
  const int splashPid = std::atoi(line.c_str());
  ASSERT_GT(splashPid, 0) << line;
  EXPECT_FALSE(qxtest::ProcessIsDead(splashPid));

  ASSERT_TRUE(TerminateProcess(host.process(), 9));
  EXPECT_TRUE(WaitDead(splashPid)) << "the splash outlived the killed program";
}
