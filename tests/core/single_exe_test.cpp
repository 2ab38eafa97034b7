/*
 * Checks the single-instance guard and the shared port mapping against helper processes that
 * report by lines of text. A "guard" peer takes the named mutex, prints "first" or "second", then
 * "ready" once its window exists, and prints a line when it is activated. Each test gives
 * CSingleExe the same mutex, class and title so both sides contend for one name. A "read-port"
 * peer prints the port it finds in the mapping, or "none".
 */
#include "core/single_exe.h"

#include <gtest/gtest.h>

#include "core/shared_memory.h"
#include "platform/win32/file_mapping.h"
#include "platform/win32/kernel_handle.h"
#include "platform/win32/tick.h"
#include "tests/support/peer_process.h"
#include "tests/support/runtime_dir_fixture.h"

namespace {

class CorePeer : public qxtest::PeerProcess {
 public:
  explicit CorePeer(std::vector<std::wstring> args) : PeerProcess(QX_CORE_PEER, std::move(args)) {}
};

constexpr const wchar_t* kMutex = L"MUTEX_QXPDFCompressor";
constexpr const wchar_t* kClass = L"MainClsVNPDFCompress";
constexpr const wchar_t* kTitle = L"Tamblevort PDF File Compressor";

class SingleInstance : public qxtest::RuntimeDirTest {
 protected:
  void Configure(CSingleExe& guard, bool activate, DWORD waitMs) {
    guard.mutexName = kMutex;
    guard.windowClass = kClass;
    guard.windowTitle = kTitle;
    guard.activateExisting = activate;
    guard.waitMs = waitMs;
  }
};

// The first peer starts minimized, so "iconic=0" shows the second Check restored its window; the
// first Check, with activation off, only detects the owner.
TEST_F(SingleInstance, ASecondLaunchRaisesTheFirstWindow) {
  CorePeer first({L"guard", kMutex, kClass, kTitle, L"--minimized"});
  ASSERT_EQ(first.ReadLine(), "first");
  ASSERT_EQ(first.ReadLine(), "ready");
  CSingleExe guard;
  Configure(guard, false, 3000);
  EXPECT_FALSE(guard.Check());
  EXPECT_NE(guard.mutexHandle, nullptr);  // a later instance keeps its handle
  guard.activateExisting = true;
  EXPECT_FALSE(guard.Check());
  EXPECT_EQ(first.ReadLine(), "activated iconic=0");  // restored and raised
}

TEST_F(SingleInstance, AWindowThatComesTooLateIsNotRaised) {
  // The peer's window appears after 1500 ms but the guard waits only 500 ms, so Check gives up
  // after at least that long and raises nothing.
  CorePeer first({L"guard", kMutex, kClass, kTitle, L"--window-after", L"1500"});
  ASSERT_EQ(first.ReadLine(), "first");
  CSingleExe guard;
  Configure(guard, true, 500);
  const ULONGLONG start = GetTickCount64();
  EXPECT_FALSE(guard.Check());
  EXPECT_GE(GetTickCount64() - start, 500u);
  EXPECT_EQ(first.ReadLine(), "ready");
  EXPECT_EQ(first.ReadLine(500), "<timeout>");  // nobody raised it
}

TEST_F(SingleInstance, TheFirstInstanceHoldsTheNameUntilItEnds) {
  CSingleExe guard;
  Configure(guard, false, 3000);
  ASSERT_TRUE(guard.Check());
  {
    CorePeer second({L"guard", kMutex, kClass, kTitle});
    EXPECT_EQ(second.ReadLine(), "second");
  }
  // Releasing frees the mutex name, so a peer started afterwards becomes the first instance.
  guard.Release();
  EXPECT_EQ(guard.mutexHandle, nullptr);
  CorePeer next({L"guard", kMutex, kClass, kTitle});
  EXPECT_EQ(next.ReadLine(), "first");
}

TEST_F(SingleInstance, ResetKeepsTheTitle) {
  CSingleExe guard;
  Configure(guard, false, 3000);
  // Reset restores activation and a 120000 ms wait and empties name and class.
  guard.Reset();
  EXPECT_TRUE(guard.mutexName.empty());
  EXPECT_TRUE(guard.windowClass.empty());
  EXPECT_EQ(guard.windowTitle, kTitle);
  EXPECT_TRUE(guard.activateExisting);
  EXPECT_EQ(guard.waitMs, 120000u);
  SetSingleExeTitle(L"T");
  EXPECT_EQ(SingleExe().windowTitle, L"T");
}

TEST_F(SingleInstance, SharedMemoryPublishesThePortToALaterProcess) {
  CSharedMemory none;
  // Create maps nothing without both a size and a name.
  EXPECT_FALSE(none.Create());  // no size, no name
  none.size = 4;
  EXPECT_FALSE(none.Create());
  EXPECT_EQ(none.mappingHandle, nullptr);

  CSharedMemory memory;
  memory.size = 4;
  memory.name = kPortMappingName;
  ASSERT_TRUE(memory.Create());
  const HANDLE held = memory.mappingHandle;
  EXPECT_TRUE(memory.Create());
  EXPECT_EQ(memory.mappingHandle, held);  // no second mapping
  auto* port = static_cast<std::uint32_t*>(MapViewOfFile(held, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(port, nullptr);
  *port = 40123;
  UnmapViewOfFile(port);
  {
    CorePeer later({L"read-port"});
    EXPECT_EQ(later.ReadLine(), "port 40123");
  }
  // Closing drops the mapping and clears its name, so the later peer finds no port.
  memory.Close();
  EXPECT_TRUE(memory.name.empty());
  CorePeer later({L"read-port"});
  EXPECT_EQ(later.ReadLine(), "none");
}

}  // namespace
