/*
 * Tests how processes are started, waited on, terminated and grouped into kill-on-close jobs,
 * along with anonymous pipes and token queries, as emulated on POSIX. Most cases launch the
 * Win32Peer helper, either through StartProcess with explicit standard handles or through the
 * PeerProcess wrapper. The wrapper starts the helper with a command word and gives the test its
 * output lines, its pid and its exit code. WaitUntilDead polls a bare pid for children that the
 * test never holds a handle to.
 */
#include "platform/win32/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "platform/win32/job_object.h"
#include "platform/win32/kernel_handle.h"
#include "platform/win32/last_error.h"
#include "win32_peer.h"
#include "tests/support/temp_dir.h"

namespace {

using PeerProcess = qxtest::Win32Peer;
using qxtest::ProcessIsDead;
using qxtest::ReadAll;

// 500 tries at 10 ms each is about 5 seconds before giving up.
bool WaitUntilDead(int pid) {
  for (int i = 0; i < 500; ++i) {
    if (ProcessIsDead(pid)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(Processes, OutputAndErrorShareOnePipeAndTheExitCodeArrives) {
  HANDLE readEnd, writeEnd;
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
  ProcessStartInfo start;
  start.program = qxtest::Win32PeerPath();
  start.args = {L"exit", L"3"};
  // One write end serves both output and error, so the child's "out" and "err" lines arrive in a
  // single stream in the order written.
  start.stdOutput = writeEnd;
  start.stdError = writeEnd;
  start.newSession = true;
  PROCESS_INFORMATION pi;
  ASSERT_EQ(StartProcess(start, &pi), ERROR_SUCCESS);
  // Without this close, ReadAll would never see the end of the stream, because this process would
  // still hold a writer.
  CloseHandle(writeEnd);  // the child holds the only write end now
  EXPECT_EQ(ReadAll(readEnd), "out\nerr\n");
  // Reading stopped at the end of the stream, which is reported as ERROR_BROKEN_PIPE.
  EXPECT_EQ(GetLastError(), ERROR_BROKEN_PIPE);
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 3u);
  EXPECT_EQ(GetProcessId(pi.hProcess), pi.dwProcessId);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  CloseHandle(readEnd);
}

TEST(Processes, ArgumentsReachTheProgramUnchanged) {
  // Spaces, quotes, an empty string, shell metacharacters, non-ASCII text and a backslash. The
  // peer brackets each argument, so the empty one shows as "[]".
  const std::vector<std::wstring> args = {L"two words", L"\"quoted\"", L"", L"$HOME;ls",
                                          L"中文 名.pdf", L"a\\b"};
  std::vector<std::wstring> all = {L"args"};
  all.insert(all.end(), args.begin(), args.end());
  PeerProcess peer(all);
  ASSERT_TRUE(peer.started());
  for (const auto* expected : {"[two words]", "[\"quoted\"]", "[]", "[$HOME;ls]",
                               "[中文 名.pdf]", "[a\\b]"}) {
    EXPECT_EQ(peer.ReadLine(), expected);
  }
  EXPECT_EQ(peer.WaitExitCode(), 0u);
}

TEST(Processes, OnlyTheThreeStandardDescriptorsAreInherited) {
  // A descriptor that is not close-on-exec must not reach the child either.
  const int stray = ::dup(2);
  ASSERT_GE(stray, 3);
  HANDLE extraRead, extraWrite;
  // The pipe's descriptors are also open in this process and must not reach the child.
  CreatePipe(&extraRead, &extraWrite, nullptr, 0);
  for (bool killWithParent : {false, true}) {
    PeerProcess peer({L"fds"}, killWithParent);
    ASSERT_TRUE(peer.started());
    // The peer prints the descriptors it has open; only 0, 1 and 2 may appear.
    EXPECT_EQ(peer.ReadLine(), "0 1 2") << "killWithParent " << killWithParent;
  }
  ::close(stray);
  CloseHandle(extraRead);
  CloseHandle(extraWrite);
}

TEST(Processes, StartFailuresSayWhy) {
  qxtest::TempDir dir;
  const auto text = dir.Write("not-a-program", "just text\n");
  // Marked executable below, but its content is not a loadable program.
  const auto script = dir.Write("no-interpreter", "\x7f" "ELF broken");
  ::chmod(script.c_str(), 0755);
  struct Case {
    std::wstring program;
    DWORD error;
  };
  const std::vector<Case> cases = {
      {L"/nonexistent/program", ERROR_FILE_NOT_FOUND},
      {L"sh", ERROR_FILE_NOT_FOUND},  // never looked up along PATH
      {std::wstring(text.wstring()), ERROR_ACCESS_DENIED},
      {std::wstring(script.wstring()), ERROR_BAD_EXE_FORMAT},
      {dir.path().wstring(), ERROR_ACCESS_DENIED},
  };
  // Every failing case is checked under both start paths.
  for (bool killWithParent : {false, true}) {
    for (const auto& c : cases) {
      ProcessStartInfo start;
      start.program = c.program;
      start.killWithParent = killWithParent;
      PROCESS_INFORMATION pi;
      EXPECT_EQ(StartProcess(start, &pi), c.error) << std::string(c.program.begin(), c.program.end());
      // On failure no process handle is handed back.
      EXPECT_EQ(pi.hProcess, nullptr);
    }
  }
  ProcessStartInfo start;
  start.program = qxtest::Win32PeerPath();
  // A value that no open call returned is rejected before anything starts.
  start.stdOutput = reinterpret_cast<HANDLE>(0x12345);
  PROCESS_INFORMATION pi;
  EXPECT_EQ(StartProcess(start, &pi), ERROR_INVALID_HANDLE);
}

TEST(Processes, WaitTimesOutAndTerminateSetsTheExitCode) {
  PeerProcess peer({L"sleep", L"60000"});
  ASSERT_TRUE(peer.started());
  EXPECT_EQ(WaitForSingleObject(peer.process(), 50), WAIT_TIMEOUT);
  DWORD code = 0;
  GetExitCodeProcess(peer.process(), &code);
  // A running process reports STILL_ACTIVE as its exit code.
  EXPECT_EQ(code, STILL_ACTIVE);
  ASSERT_TRUE(TerminateProcess(peer.process(), 1));
  EXPECT_EQ(peer.WaitExitCode(), 1u);
  // A second terminate of a process that has ended fails.
  EXPECT_FALSE(TerminateProcess(peer.process(), 1));  // already ended
}

TEST(Processes, ClosingAKillOnCloseJobEndsItsProcess) {
  PeerProcess peer({L"sleep", L"60000"});
  HANDLE job = CreateJobObjectW(nullptr, L"QXPDFCompressorLoading");
  ASSERT_NE(job, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits;
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  ASSERT_TRUE(SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits));
  ASSERT_TRUE(AssignProcessToJobObject(job, peer.process()));
  EXPECT_EQ(WaitForSingleObject(peer.process(), 20), WAIT_TIMEOUT);
  // Closing the only handle to a job with JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE ends the assigned
  // process, with exit code 1.
  CloseHandle(job);
  EXPECT_EQ(peer.WaitExitCode(), 1u);
}

TEST(Processes, AJobsProcessDiesWhenItsParentIsKilled) {
  PeerProcess parent({L"job-parent"});
  ASSERT_TRUE(parent.started());
  const std::string line = parent.ReadLine();
  // rfind at position 0 checks that the line starts with "child ".
  ASSERT_EQ(line.rfind("child ", 0), 0u) << line;
  // Skips the 6 characters of "child " to parse the pid.
  const int child = std::stoi(line.substr(6));
  EXPECT_FALSE(ProcessIsDead(child));
  ::kill(static_cast<pid_t>(parent.pid()), SIGKILL);
  EXPECT_TRUE(WaitUntilDead(child));
}

TEST(Pipes, PeekReportsWithoutTakingAndEndsAreSeparate) {
  HANDLE r, w;
  ASSERT_TRUE(CreatePipe(&r, &w, nullptr, 0));
  DWORD read = 0, available = 0;
  // Peeking an empty pipe succeeds and reports 0 available.
  ASSERT_TRUE(PeekNamedPipe(r, nullptr, 0, nullptr, &available, nullptr));
  EXPECT_EQ(available, 0u);
  DWORD n;
  ASSERT_TRUE(WriteFile(w, "hello!", 6, &n, nullptr));
  char buf[16] = {};
  // Only 5 bytes are copied, yet available reports all 6 in the pipe.
  ASSERT_TRUE(PeekNamedPipe(r, buf, 5, &read, &available, nullptr));
  EXPECT_EQ(available, 6u);
  EXPECT_EQ(read, 5u);
  EXPECT_EQ(std::string(buf, 5), "hello");
  // The read returns all 6 bytes because peeking consumed none.
  ASSERT_TRUE(ReadFile(r, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "hello!");
  // The write end closes on its own; the read end then reports the end of the stream.
  ASSERT_TRUE(CloseHandle(w));
  // Closing the same handle twice fails.
  EXPECT_FALSE(CloseHandle(w));
  EXPECT_FALSE(PeekNamedPipe(r, nullptr, 0, nullptr, &available, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_BROKEN_PIPE);
  CloseHandle(r);

  // Writing to a pipe nobody reads fails instead of killing the process.
  ASSERT_TRUE(CreatePipe(&r, &w, nullptr, 0));
  CloseHandle(r);
  EXPECT_FALSE(WriteFile(w, "x", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_NO_DATA);
  CloseHandle(w);
}

TEST(Processes, ElevationMeansEffectiveRoot) {
  HANDLE self = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, GetCurrentProcessId());
  ASSERT_NE(self, nullptr);
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(self, TOKEN_QUERY, &token));
  TOKEN_ELEVATION elevation;
  DWORD size = 0;
  ASSERT_TRUE(GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size));
  EXPECT_EQ(size, sizeof elevation);
  // Elevated exactly when the effective user id is 0.
  EXPECT_EQ(elevation.TokenIsElevated != 0, ::geteuid() == 0);
  CloseHandle(token);
  CloseHandle(self);

  // A process that has ended cannot be opened.
  PeerProcess peer({L"exit", L"0"});
  const DWORD pid = peer.pid();
  peer.WaitExitCode();
  // Once the peer has exited and been waited on, its pid cannot be opened and the call fails with
  // ERROR_INVALID_PARAMETER.
  EXPECT_EQ(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, pid), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
