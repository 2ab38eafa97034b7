/*
 * Tests that start the core peer program through CChildProcess and check its start codes, the
 * command line it builds, output captured through a pipe, environment additions, teardown and
 * termination, plus a few system queries. Each test sets fields such as outputHandle, environment,
 * killWithParent or teardownWaitMs before Start, then reads processHandle and commandLine. Most
 * tests end with Wait, which the first test shows clears both. kPeer is the peer's path, taken
 * from the QX_CORE_PEER build definition and widened once.
 */
#include "core/child_process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "platform/win32/kernel_handle.h"
#include "platform/win32/last_error.h"
#include "platform/win32/process.h"
#include "tests/support/peer_process.h"
#include "tests/support/temp_dir.h"

namespace {

// Each narrow char becomes one wide character, with no UTF-8 decoding.
const std::wstring kPeer = [] {
  const std::string narrow = QX_CORE_PEER;
  return std::wstring(narrow.begin(), narrow.end());
}();

using qxtest::ProcessIsDead;
using qxtest::ReadAll;

TEST(ChildProcess, CapturesOutputThroughAPipePair) {
  PipePair pipe;
  // The child writes both stdout and stderr to writeHandle, so one read of readHandle returns both
  // streams in the order the peer wrote them.
  ASSERT_TRUE(CreatePipe(&pipe.readHandle, &pipe.writeHandle, nullptr, 0));
  CChildProcess child;
  child.outputHandle = pipe.writeHandle;
  // Quoted as a command line would be: the quotes do not reach the program.
  ASSERT_EQ(child.Start(L"\"" + kPeer + L"\"", {L"print-exit", L"0", L"\"a b.pdf\"", L"x\"y"}, true),
            kChildStarted);
  // The arguments are joined with single spaces exactly as given, and no quotes are added or
  // removed.
  EXPECT_EQ(child.commandLine, L"\"" + kPeer + L"\" print-exit 0 \"a b.pdf\" x\"y");
  // The owner closes its write end on its own; the child's output then ends with the child.
  CloseHandle(pipe.writeHandle);
  // Marking the end as INVALID_HANDLE_VALUE lets ClosePipePair skip it later.
  pipe.writeHandle = INVALID_HANDLE_VALUE;
  // The peer prints each argument after the exit code in brackets, then flushes "out" before
  // writing "err". The read ends only when every write end is closed, which is why the parent's
  // end is closed first.
  EXPECT_EQ(ReadAll(pipe.readHandle), "[a b.pdf]\n[x\"y]\nout\nerr\n");
  DWORD code = 99;
  WaitForSingleObject(child.processHandle, 10000);
  GetExitCodeProcess(child.processHandle, &code);
  EXPECT_EQ(code, 0u);
  // Wait after the child has exited releases the process handle and clears commandLine, as the
  // next two checks show.
  child.Wait();
  EXPECT_EQ(child.processHandle, nullptr);
  EXPECT_TRUE(child.commandLine.empty());
  ClosePipePair(pipe);  // only the read end is left to close
  EXPECT_EQ(pipe.readHandle, INVALID_HANDLE_VALUE);
  // Both ends are already invalid here, so a repeated ClosePipePair must be accepted.
  ClosePipePair(pipe);
}

// A missing file and a bare name give kChildNotFound. A file that is not a program, a command line
// of 32767 characters or more, or an environment entry without "=" gives kChildStartFailed.
TEST(ChildProcess, StartCodes) {
  qxtest::TempDir dir;
  const auto text = dir.Write("notes.txt", "not a program\n");
  struct Case {
    std::wstring program;
    std::vector<std::wstring> args;
    std::uint8_t code;
  };
  // missing has 31 characters. In the first length case the argument has 32767 - 31 - 1 = 32735
  // characters, and with the joining space the line totals 32767. That case is refused; one
  // character less passes the check.
  const std::wstring missing = L"/nonexistent/QvSetupLoading.exe";
  const std::vector<Case> cases = {
      {missing, {}, kChildNotFound},
      {L"QvSetupLoading.exe", {}, kChildNotFound},  // never searched along PATH
      {text.wstring(), {}, kChildStartFailed},
      // 32767 characters: refused before anything is tried (else it would be 233).
      {missing, {std::wstring(32767 - missing.size() - 1, L'x')}, kChildStartFailed},
      // 32766 characters pass the check.
      {missing, {std::wstring(32766 - missing.size() - 1, L'x')}, kChildNotFound},
  };
  for (const auto& c : cases) {
    CChildProcess child;
    EXPECT_EQ(child.Start(c.program, c.args, true), c.code);
    // No start code other than kChildStarted leaves a process handle behind.
    EXPECT_EQ(child.processHandle, nullptr);
  }
  // A command line of exactly 32766 characters starts.
  const std::wstring fill(32766 - kPeer.size() - std::wstring(L" print-exit 5 ").size(), L'y');
  CChildProcess child;
  ASSERT_EQ(child.Start(kPeer, {L"print-exit", L"5", fill}, true), kChildStarted);
  EXPECT_EQ(child.commandLine.size(), 32766u);
  ASSERT_EQ(WaitForSingleObject(child.processHandle, 10000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeProcess(child.processHandle, &code);
  // The peer returns atoi of its first argument after the mode, here 5.
  EXPECT_EQ(code, 5u);
}

// Terminate and Wait on an object that was never started return without error, and Terminate
// reports true.
TEST(ChildProcess, NoArgumentsAndNoProcess) {
  CChildProcess idle;
  EXPECT_TRUE(idle.Terminate());  // never started
  idle.Wait();
  CChildProcess child;
  ASSERT_EQ(child.Start(kPeer, {}, false), kChildStarted);
  // With no arguments the command line is the program alone, with no trailing space.
  EXPECT_EQ(child.commandLine, kPeer);
  child.Wait();
}

// Variables for the child only: they replace the parent's of the same name, for both kinds of
// start, and the program's own environment stays as it was.
TEST(ChildProcess, EnvironmentAdditionsReachOnlyTheChild) {
  // The parent's own A is set so the child's entry must replace it. B is removed so the child can
  // only get it from the additions.
  setenv("QX_CHILD_A", "parent", 1);
  unsetenv("QX_CHILD_B");
  for (const bool killWithParent : {false, true}) {
    PipePair pipe;
    ASSERT_TRUE(CreatePipe(&pipe.readHandle, &pipe.writeHandle, nullptr, 0));
    CChildProcess child;
    child.outputHandle = pipe.writeHandle;
    child.killWithParent = killWithParent;
    child.environment = {L"QX_CHILD_A=child", L"QX_CHILD_B=UTF-8 \u00e9"};
    // ${HOME:+home} prints "home" only if HOME is set and non-empty, which shows the rest of the
    // parent environment still reaches the child. The grep count of 1 shows A is replaced rather
    // than listed twice.
    ASSERT_EQ(child.Start(L"/bin/sh", {L"-c", L"echo \"$QX_CHILD_A|$QX_CHILD_B|${HOME:+home}\"; env | grep -c '^QX_CHILD_A='"}, true),
              kChildStarted);
    CloseHandle(pipe.writeHandle);
    pipe.writeHandle = INVALID_HANDLE_VALUE;
    // The bytes c3 a9 show the wide value reaching the child in UTF-8.
    EXPECT_EQ(ReadAll(pipe.readHandle), "child|UTF-8 \xc3\xa9|home\n1\n") << killWithParent;
    child.Wait();
    ClosePipePair(pipe);
  }
  EXPECT_STREQ(getenv("QX_CHILD_A"), "parent");
  EXPECT_EQ(getenv("QX_CHILD_B"), nullptr);
  // An entry that is no "NAME=value" starts nothing.
  CChildProcess bad;
  bad.environment = {L"NOEQUALS"};
  EXPECT_EQ(bad.Start(L"/bin/sh", {L"-c", L"true"}, true), kChildStartFailed);
  unsetenv("QX_CHILD_A");
}

// The child sleeps 600000 ms, so only the destructor, after waiting teardownWaitMs = 200, can end
// it before the check below.
TEST(ChildProcess, TeardownTerminatesAHungChild) {
  DWORD pid = 0;
  {
    CChildProcess child;
    child.teardownWaitMs = 200;
    ASSERT_EQ(child.Start(kPeer, {L"sleep", L"600000"}, true), kChildStarted);
    // The pid is read while the handle is open, because the object and its handle are gone after
    // the scope ends.
    pid = GetProcessId(child.processHandle);
  }
  EXPECT_TRUE(ProcessIsDead(static_cast<int>(pid)));
}

TEST(ChildProcess, TerminateEndsWithCodeOne) {
  CChildProcess child;
  ASSERT_EQ(child.Start(kPeer, {L"sleep", L"600000"}, true), kChildStarted);
  // Terminate ends a running child with exit code 1.
  EXPECT_TRUE(child.Terminate());
  ASSERT_EQ(WaitForSingleObject(child.processHandle, 10000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeProcess(child.processHandle, &code);
  EXPECT_EQ(code, 1u);
  child.Wait();
}

TEST(SystemQueries, ElevationAndVersionName) {
  // Elevation of the current process matches running with effective uid 0.
  EXPECT_EQ(IsProcessElevated(GetCurrentProcessId()), ::geteuid() == 0);
  DWORD gonePid = 0;
  {
    CChildProcess child;
    ASSERT_EQ(child.Start(kPeer, {L"print-exit", L"0"}, true), kChildStarted);
    gonePid = GetProcessId(child.processHandle);
    child.Wait();
  }
  // The child has exited and been waited on, so its pid names no running process and is reported
  // as not elevated.
  EXPECT_FALSE(IsProcessElevated(gonePid));
  EXPECT_TRUE(QueryRtlVersion());
  EXPECT_TRUE(QueryRtlVersion());
  const std::wstring name = GetWindowsVersionName();
  EXPECT_EQ(name.rfind(L"Linux ", 0), 0u) << std::string(name.begin(), name.end());
  EXPECT_GT(name.size(), 6u);
}

}  // namespace
