/*
 * Checks how named mutexes, file mappings and named pipes behave when emulated on a POSIX system,
 * including across real processes. Each test works inside the private runtime folder set up by the
 * RuntimeDirTest fixture. A Win32Peer child is started with a command word and an object name, so
 * it can create, read or connect to the same object and report back in lines on its output. The
 * tests cover which handles keep a name alive, how a name is freed when its last handle closes or
 * its holder dies, and that the backing files and sockets are reachable only by the same user.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "win32_peer.h"
#include "platform/win32/file_mapping.h"
#include "platform/win32/kernel_handle.h"
#include "platform/win32/last_error.h"
#include "platform/win32/named_mutex.h"
#include "platform/win32/named_pipe.h"
#include "platform/win32/runtime_dir.h"
#include "tests/support/runtime_dir_fixture.h"

namespace {

using PeerProcess = qxtest::Win32Peer;

// Empty subclass so every test here shares the runtime-folder fixture under one suite name.
class KernelObjects : public qxtest::RuntimeDirTest {};

TEST_F(KernelObjects, RuntimeFolderIsPrivate) {
  const std::string folder = qxwin::RuntimeFolder();
  ASSERT_EQ(folder, Folder());
  struct stat st;
  // lstat rather than stat, so a symbolic link at this path is examined itself instead of being
  // followed.
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
  // Masking with 0777 keeps only the permission bits; 0700 is read, write and search for the owner
  // alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Loose permissions are tightened; a symbolic link in its place is refused.
  ::chmod(folder.c_str(), 0755);
  // The result is ignored on purpose: what is checked is the side effect, which takes the 0755
  // folder back to 0700.
  qxwin::RuntimeFolder();
  ::lstat(folder.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  std::filesystem::remove_all(folder);
  // Puts a link to a shared directory where the private folder was.
  std::filesystem::create_directory_symlink("/tmp", folder);
  // An empty string is how a refused folder is reported.
  EXPECT_EQ(qxwin::RuntimeFolder(), "");
  // Creating any named object needs the folder, so with the folder refused even a mutex cannot be
  // created.
  EXPECT_EQ(CreateMutexW(nullptr, FALSE, L"M"), nullptr);
  // remove on a symbolic link deletes only the link, so /tmp itself is untouched.
  std::filesystem::remove(folder);
}

TEST_F(KernelObjects, MutexExistsWhileAnyHandleLives) {
  HANDLE first = CreateMutexW(nullptr, FALSE, L"MUTEX_QXPDFCompressor");
  ASSERT_NE(first, nullptr);
  // The first creator sees ERROR_SUCCESS. A later create of the same name still returns a handle,
  // and GetLastError is the only thing that tells opening apart from creating.
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  HANDLE second = CreateMutexW(nullptr, FALSE, L"MUTEX_QXPDFCompressor");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  {
    // The peer runs its own CreateMutexW on the same name and prints which case it hit, which
    // shows the name is visible across processes.
    PeerProcess peer({L"mutex", L"MUTEX_QXPDFCompressor"});
    EXPECT_EQ(peer.ReadLine(), "exists");
  }
  CloseHandle(first);
  HANDLE third = CreateMutexW(nullptr, FALSE, L"MUTEX_QXPDFCompressor");
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);  // the second handle keeps the name
  // With both remaining handles closed, no handle in this process holds the name, so the next peer
  // reports that it created it.
  CloseHandle(second);
  CloseHandle(third);
  {
    PeerProcess peer({L"mutex", L"MUTEX_QXPDFCompressor"});
    EXPECT_EQ(peer.ReadLine(), "created");
    // While the peer holds it, we see it; when the peer is killed, the name is free again.
    CreateMutexW(nullptr, FALSE, L"MUTEX_QXPDFCompressor");
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  }
  // An unrelated name is unaffected by the held one and is created fresh.
  HANDLE other = CreateMutexW(nullptr, FALSE, L"Another name");
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  CloseHandle(other);
}

TEST_F(KernelObjects, MutexNameIsFreedWhenItsHolderIsKilled) {
  PeerProcess peer({L"mutex", L"MUTEX_QXPDFCompressor"});
  ASSERT_EQ(peer.ReadLine(), "created");
  TerminateProcess(peer.process(), 1);
  // Waiting for the exit before re-creating keeps the check from racing the end of the killed
  // process.
  peer.WaitExitCode();
  HANDLE h = CreateMutexW(nullptr, FALSE, L"MUTEX_QXPDFCompressor");
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  CloseHandle(h);
}

TEST_F(KernelObjects, MappingCarriesAPortToAnotherProcess) {
  const wchar_t* name = L"QXPDFCompressorSocketSharedMemory";
  // Opening a name that was never created fails with ERROR_FILE_NOT_FOUND rather than creating it.
  EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, name), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // INVALID_HANDLE_VALUE asks for a mapping with no caller file behind it. The size is 0 high and
  // 4 low, which is 4 bytes, room for one 32-bit port.
  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4, name);
  ASSERT_NE(mapping, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  // A length of 0 maps the whole 4-byte mapping.
  auto* port = static_cast<std::uint32_t*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(*port, 0u);  // a new mapping starts zero-filled
  *port = 51234;
  {
    PeerProcess peer({L"map-read", name});
    // The peer prints the value it found and then stores that value plus one, 51235, which this
    // process checks after the peer exits.
    EXPECT_EQ(peer.ReadLine(), "value 51234");
    EXPECT_EQ(peer.WaitExitCode(), 0u);
  }
  EXPECT_EQ(*port, 51235u);  // the peer's write is seen through our view
  // Only the same user can reach it.
  struct stat st;
  // The mapping is backed by a file named map-<name> inside the runtime folder.
  ASSERT_EQ(::stat((Folder() + "/map-" + "QXPDFCompressorSocketSharedMemory").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A second create of an existing name returns a handle to it with ERROR_ALREADY_EXISTS instead
  // of failing.
  HANDLE again = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4, name);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  CloseHandle(again);
  EXPECT_TRUE(UnmapViewOfFile(port));
  // Unmapping the same address a second time fails, because the view is already gone.
  EXPECT_FALSE(UnmapViewOfFile(port));
  CloseHandle(mapping);
  // The last handle took the name with it.
  EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, name), nullptr);
  PeerProcess peer({L"map-read", name});
  // Once the last handle has closed, the peer's open also finds nothing.
  EXPECT_EQ(peer.ReadLine(), "none");
}

TEST_F(KernelObjects, MappingOfAHolderThatDiedStartsEmpty) {
  const wchar_t* name = L"QXPDFCompressorSocketSharedMemory";
  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4, name);
  // A view of exactly the 4 bytes, written below, so that a stale 7 is left in the backing file.
  auto* port = static_cast<std::uint32_t*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 4));
  *port = 7;
  UnmapViewOfFile(port);
  // Leave the file behind as a killed holder would: drop our lock without closing the name.
  const std::string path = Folder() + "/map-QXPDFCompressorSocketSharedMemory";
  const std::string copy = path + ".left";
  // The copy survives the close, which removes the file. Renaming it back leaves a backing file
  // that holds 7 but has no live holder.
  std::filesystem::copy_file(path, copy);
  CloseHandle(mapping);
  std::filesystem::rename(copy, path);
  // The file exists, yet open fails, so finding the file alone does not count as the object
  // existing.
  EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, name), nullptr);  // nobody holds it
  HANDLE fresh = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4, name);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  port = static_cast<std::uint32_t*>(MapViewOfFile(fresh, FILE_MAP_READ, 0, 0, 4));
  // The new mapping reads 0, not the stale 7: content left by a dead holder is not carried over.
  EXPECT_EQ(*port, 0u);
  UnmapViewOfFile(port);
  CloseHandle(fresh);
}

TEST_F(KernelObjects, NamedPipeServesOneClientOfTheSameUser) {
  const wchar_t* name = L"\\\\.\\pipe\\QXPDFCompressor";
  // FILE_FLAG_FIRST_PIPE_INSTANCE with a maximum of one instance makes this the only server for
  // the name. The in and out buffers are each 10240 bytes.
  HANDLE pipe = CreateNamedPipeW(name, PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE | WRITE_DAC,
                                 PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                                 1, 10240, 10240, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  // Only the first instance of a name.
  EXPECT_EQ(CreateNamedPipeW(L"QXPDFCompressor", PIPE_ACCESS_DUPLEX, 0, 1, 0, 0, 0, nullptr),
            INVALID_HANDLE_VALUE);
  // The second create, for the same name, is refused with ERROR_ACCESS_DENIED.
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  DWORD n = 0, available = 0;
  EXPECT_FALSE(WriteFile(pipe, "x", 1, &n, nullptr));  // nobody connected yet
  // A write before any client connects fails with ERROR_PIPE_LISTENING instead of blocking.
  EXPECT_EQ(GetLastError(), ERROR_PIPE_LISTENING);

  // Waiting for data: nobody connected times out; a client's first bytes end the wait.
  EXPECT_FALSE(WaitNamedPipeData(pipe, 30));
  EXPECT_EQ(GetLastError(), WAIT_TIMEOUT);
  // A null handle is rejected at once with ERROR_INVALID_HANDLE and does not wait.
  EXPECT_FALSE(WaitNamedPipeData(nullptr, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // This peer connects as a client and writes "hello".
  PeerProcess peer({L"pipe-client", name});
  char buf[1024];
  DWORD got = 0;
  // The 10-second wait only has to outlast the peer's start-up; it returns as soon as bytes
  // arrive.
  ASSERT_TRUE(WaitNamedPipeData(pipe, 10000));
  // Peeking copies the bytes without consuming them and reports all 5 as available.
  ASSERT_TRUE(PeekNamedPipe(pipe, buf, sizeof buf, &got, &available, nullptr));
  ASSERT_EQ(available, 5u);
  EXPECT_EQ(std::string(buf, got), "hello");
  ASSERT_TRUE(ReadFile(pipe, buf, 5, &got, nullptr));
  // A connect after the client is already attached returns FALSE with ERROR_PIPE_CONNECTED, which
  // means the pipe is already connected.
  EXPECT_FALSE(ConnectNamedPipe(pipe, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PIPE_CONNECTED);
  // Three newline-ended lines in one write. The peer splits them and echoes each one with a "line
  // " prefix.
  const std::string lines = "state:Launching...\nprogress:30\nexit:\n";
  ASSERT_TRUE(WriteFile(pipe, lines.data(), static_cast<DWORD>(lines.size()), &n, nullptr));
  EXPECT_EQ(peer.ReadLine(), "line state:Launching...");
  EXPECT_EQ(peer.ReadLine(), "line progress:30");
  EXPECT_EQ(peer.ReadLine(), "line exit:");
  EXPECT_EQ(peer.WaitExitCode(), 0u);
  EXPECT_TRUE(WaitNamedPipeData(pipe, 10000)) << "the end of the stream does not block a read either";
  CloseHandle(pipe);
  // The name is free again for the next server.
  HANDLE next = CreateNamedPipeW(name, PIPE_ACCESS_DUPLEX, 0, 1, 0, 0, 0, nullptr);
  EXPECT_NE(next, INVALID_HANDLE_VALUE);
  CloseHandle(next);
}

TEST_F(KernelObjects, NamedPipeRefusesAClientOfAnotherUserAndReplacesADeadServer) {
  // A socket left by a server that died.
  const std::string path = qxwin::RuntimeObjectPath("pipe", L"QXPDFCompressor");
  ASSERT_FALSE(path.empty());
  const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, path.c_str());
  // Binding creates the socket file. Closing the socket leaves that file on disk with no listener,
  // as a crashed server would.
  ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(stale);
  // Creation succeeds despite the leftover file, so a stale socket is replaced rather than treated
  // as a live server.
  HANDLE pipe = CreateNamedPipeW(L"QXPDFCompressor", PIPE_ACCESS_DUPLEX, 0, 1, 0, 0, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);

  // Test hook that sets the user id a connecting peer is required to have.
  qxwin::SetExpectedPeerUidForTest(::geteuid() + 1);  // the real client now counts as foreign
  // The client open waits up to 1000 for a server.
  HANDLE client = OpenNamedPipeW(L"QXPDFCompressor", 1000);
  qxwin::SetExpectedPeerUidForTest(0xFFFFFFFFu);
  EXPECT_EQ(client, INVALID_HANDLE_VALUE);  // the client refuses a server of another user too
  qxwin::SetExpectedPeerUidForTest(::geteuid() + 1);
  // This peer connects while its real user id counts as foreign.
  PeerProcess peer({L"pipe-client", L"QXPDFCompressor"});
  DWORD available = 0;
  // For about 300 ms the foreign client must never show up as a readable peer.
  for (int i = 0; i < 30; ++i) {
    EXPECT_FALSE(PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  qxwin::SetExpectedPeerUidForTest(0xFFFFFFFFu);
  // The peer exits 0 because the server closed its connection, which it saw at once as the end of
  // the stream.
  EXPECT_EQ(peer.WaitExitCode(), 0u);  // its connection was closed: it read the end at once
  CloseHandle(pipe);
}

}  // namespace
