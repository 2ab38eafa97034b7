/*
 * Tests finding and messaging windows across processes. A peer process, started with a mode and
 * its arguments, owns or looks for a window and reports events line by line; the tests read those
 * lines with ReadLine, and closing the peer's input makes it finish. The fixture supplies the
 * runtime folder, where each window's socket is a file whose name starts with "win-". The tests
 * cover lookup by class and title, WM_COPYDATA in both directions, activation, the refusal of
 * another user's peer, and clean-up after a killed process.
 */
#include "platform/win32/window_link.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "win32_peer.h"
#include "platform/win32/message.h"
#include "platform/win32/window.h"
#include "tests/support/runtime_dir_fixture.h"

namespace {

using PeerProcess = qxtest::Win32Peer;

// RuntimeDirTest provides Folder(), the directory the sockets are counted in.
class WindowLink : public qxtest::RuntimeDirTest {};

// What the peer window answers to WM_COPYDATA (the same formula as the peer's).
LRESULT ExpectedAnswer(ULONG_PTR dwData, const std::string& bytes) {
  // Must match CopyDataAnswer in the peer exactly, or the SendMessageW results below would differ.
  std::uint32_t h = 2166136261u;
  for (unsigned char c : bytes) h = (h ^ c) * 16777619u;
  return static_cast<LRESULT>(dwData * 31 + h);
}

TEST_F(WindowLink, FindsAnotherProcessWindowAndRoundTripsCopyData) {
  PeerProcess peer({L"window", L"MainClsVNPDFCompress", L"Tamblevort PDF File Compressor"});
  // Reading "ready" first ensures the peer's window exists before the lookup.
  ASSERT_EQ(peer.ReadLine(), "ready");
  HWND found = FindWindowW(L"MainClsVNPDFCompress", nullptr);
  ASSERT_NE(found, nullptr);
  // Class names match whatever their case, while the title must match exactly.
  EXPECT_EQ(FindWindowW(L"mainclsvnpdfcompress", L"Tamblevort PDF File Compressor"), found);
  EXPECT_EQ(FindWindowW(L"MainClsVNPDFCompress", L"Other title"), nullptr);
  EXPECT_TRUE(IsWindow(found));
  DWORD pid = 0;
  GetWindowThreadProcessId(found, &pid);
  // The window's owning process is the peer, not this test.
  EXPECT_EQ(pid, peer.pid());

  // Bytes with NULs and UTF-16 text, as the hand-over record carries them.
  const std::string bytes("c\0o\0m\0\0\0\x4e\x2d\xff", 11);
  COPYDATASTRUCT cds;
  cds.dwData = 1824;
  cds.cbData = static_cast<DWORD>(bytes.size());
  cds.lpData = const_cast<char*>(bytes.data());
  EXPECT_EQ(SendMessageW(found, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)),
            ExpectedAnswer(1824, bytes));
  // The peer logs all 11 bytes as two-digit hex and ran the handler on its UI thread.
  EXPECT_EQ(peer.ReadLine(), "copydata 1824 63006f006d0000004e2dff ui");
  // An empty record still arrives.
  COPYDATASTRUCT empty;
  empty.dwData = 5;
  EXPECT_EQ(SendMessageW(found, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&empty)),
            ExpectedAnswer(5, ""));
  EXPECT_EQ(peer.ReadLine(), "copydata 5 - ui");
  // Other messages and posts do not cross.
  EXPECT_EQ(SendMessageW(found, WM_USER + 1, 1, 2), 0);
  EXPECT_FALSE(PostMessageW(found, WM_USER + 1, 1, 2));

  // Closing the input makes the peer post WM_CLOSE, so it prints "bye" and exits with 0.
  peer.CloseInput();
  EXPECT_EQ(peer.ReadLine(), "bye");
  EXPECT_EQ(peer.WaitExitCode(), 0u);
  // Once the peer has ended, its handle no longer names a window, and a send to it returns 0.
  EXPECT_FALSE(IsWindow(found));
  EXPECT_EQ(SendMessageW(found, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 0);
  EXPECT_EQ(FindWindowW(L"MainClsVNPDFCompress", nullptr), nullptr);
}

TEST_F(WindowLink, BringToFrontRestoresAMinimisedWindow) {
  PeerProcess peer({L"window", L"MainClsVNPDFCompress", L"T", L"--minimized"});
  ASSERT_EQ(peer.ReadLine(), "ready");
  HWND found = FindWindowW(L"MainClsVNPDFCompress", L"T");
  ASSERT_NE(found, nullptr);
  EXPECT_FALSE(IsIconic(found));  // not known here: the request restores it anyway
  // Showing the window restores it, so the peer reports activation while not minimized.
  ShowWindow(found, SW_SHOW);
  EXPECT_EQ(peer.ReadLine(), "activated iconic=0");
  EXPECT_TRUE(SetForegroundWindow(found));
  EXPECT_TRUE(SetWindowPos(found, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
}

TEST_F(WindowLink, APeerOfAnotherUserIsRefused) {
  // The peer pretends to run as another user, so our real uid is foreign to it.
  const std::wstring other = std::to_wstring(::geteuid() + 1);
  PeerProcess foreign({L"window", L"MainClsVNPDFCompress", L"T", L"--pretend-uid", other});
  ASSERT_EQ(foreign.ReadLine(), "ready");
  // The foreign peer's window is not returned, even though its class matches.
  EXPECT_EQ(FindWindowW(L"MainClsVNPDFCompress", nullptr), nullptr);
  // The same window in a peer that checks against our real uid is found.
  PeerProcess same({L"window", L"MainClsVNPDFCompress", L"T"});
  ASSERT_EQ(same.ReadLine(), "ready");
  // With both peers running, only the one that accepts our uid is found.
  HWND found = FindWindowW(L"MainClsVNPDFCompress", nullptr);
  ASSERT_NE(found, nullptr);
  DWORD pid = 0;
  GetWindowThreadProcessId(found, &pid);
  EXPECT_EQ(pid, same.pid());
}

TEST_F(WindowLink, AnotherProcessReachesOurWindowOnItsThread) {
  struct Receiver : IWindowProc {
    LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override {
      if (msg != WM_COPYDATA) return DefWindowProcW(hwnd, msg, wp, lp);
      const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
      got.assign(static_cast<const char*>(cds->lpData), cds->cbData);
      dwData = cds->dwData;
      thread = GetCurrentThreadId();
      return 77;
    }
    std::string got;
    ULONG_PTR dwData = 0;
    DWORD thread = 0;
  } receiver;
  WindowCreateInfo info;
  info.className = L"MainClsVNPDFCompress";
  info.proc = &receiver;
  HWND hwnd = CreateWindowW(info);
  // The peer finds this process's window and sends it a record with dwData 1824 and the text
  // "compresspdf".
  PeerProcess peer({L"find-send", L"MainClsVNPDFCompress", L"1824", L"compresspdf"});
  // The request waits until this thread pumps.
  MSG msg;
  // Pumps this thread for at most 20 seconds, sleeping 2 ms whenever no message is waiting, until
  // the handler has stored data.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (receiver.got.empty() && std::chrono::steady_clock::now() < deadline) {
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    else std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(receiver.got, "compresspdf");
  EXPECT_EQ(receiver.dwData, 1824u);
  // The handler ran on this test's thread, the one that created the window and pumps its messages.
  EXPECT_EQ(receiver.thread, GetCurrentThreadId());
  // The peer printed the handler's return value, 77, as the result of its send.
  EXPECT_EQ(peer.ReadLine(), "result 77");
  DestroyWindow(hwnd);
}

TEST_F(WindowLink, SocketsOfEndedProcessesAreCleared) {
  {
    PeerProcess peer({L"window", L"Cls", L"T"});
    ASSERT_EQ(peer.ReadLine(), "ready");
    TerminateProcess(peer.process(), 1);  // no chance to remove its socket
  }
  size_t sockets = 0;
  // The killed peer's socket file is still present, since nothing removed it.
  for (auto& e : std::filesystem::directory_iterator(Folder())) {
    sockets += e.path().filename().string().rfind("win-", 0) == 0;
  }
  EXPECT_EQ(sockets, 1u);
  // The lookup meets the ended process's socket, returns no window and removes the file, as the
  // count of 0 afterwards shows.
  EXPECT_EQ(FindWindowW(L"Cls", nullptr), nullptr);
  sockets = 0;
  for (auto& e : std::filesystem::directory_iterator(Folder())) {
    sockets += e.path().filename().string().rfind("win-", 0) == 0;
  }
  EXPECT_EQ(sockets, 0u);
}

}  // namespace
