// The hand-over: frames and copy-data records, the loopback listener with its same-user,
// size, time and content checks, the pending arguments and 1345 after the ready state.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/app_entry.h"
#include "app/hand_over.h"
#include "app/later_instance.h"
#include "core/single_exe.h"
#include "app/loopback_peer.h"
#include "data_folder.h"
#include "loopback.h"
#include "core/file_util.h"
#include "core/shared_memory.h"
#include "platform/win32/file_mapping.h"
#include "platform/win32/kernel_handle.h"
#include "platform/win32/message.h"
#include "platform/win32/window.h"

using apptest::DataFolderTest;
namespace fs = std::filesystem;
using Args = std::vector<std::wstring>;

namespace {

// Cuts the bytes into pieces of chunk bytes, the last one shorter (10 bytes at chunk 3 feed 3, 3,
// 3 and 1), and collects every payload the reader returns across all calls. A frame that spans
// pieces only comes out if the reader keeps its partial state between Feed calls.
std::vector<std::wstring> FeedInChunks(CHandOverFrameReader& reader, const std::string& bytes, size_t chunk) {
  std::vector<std::wstring> out;
  for (size_t i = 0; i < bytes.size(); i += chunk) {
    for (auto& p : reader.Feed(bytes.data() + i, std::min(chunk, bytes.size() - i))) out.push_back(p);
  }
  return out;
}

// Waits (pumping nothing) until the condition holds, at most timeoutMs.
template <class F>
bool WaitFor(F condition, int timeoutMs = 5000) {
  // The condition is polled every 5 ms. The result is false only when the condition still fails
  // after the deadline has passed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Removes every queued message of this one type for this window and counts them. A later call
// therefore sees only posts made after this one.
int CountPosted(HWND hwnd, UINT msg) {
  int n = 0;
  MSG m;
  while (PeekMessageW(&m, hwnd, msg, msg, PM_REMOVE)) ++n;
  return n;
}

// Each test gets a fresh window to hand to the listener. TearDown stops the listener before it
// destroys that window.
class HandOverTest : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    WindowCreateInfo info;
    info.className = L"HandOverTestMain";
    hwnd_ = CreateWindowW(info);
  }
  void TearDown() override {
    handOver_.StopListener();
    DestroyWindow(hwnd_);
    DataFolderTest::TearDown();
  }
  // True once the whole pending queue equals the given list, in the same order, within WaitFor's 5
  // s default.
  bool PendingBecomes(const std::vector<Args>& queue) {
    return WaitFor([&] { return handOver_.PendingLaunches() == queue; });
  }

  HWND hwnd_ = nullptr;
  CHandOver handOver_;
};

}  // namespace

// Sixty paths with non-ASCII names make a frame over 1024 bytes, so every chunk size splits it
// somewhere. The odd sizes 1, 3 and 7 also cut inside UTF-16 code units.
TEST(HandOverFrames, ArriveWholeWhateverTheChunks) {
  Args many;
  for (int i = 0; i < 60; ++i) many.push_back(L"/home/u/\u6587\u4ef6 " + std::to_wstring(i) + L".pdf");
  const std::string big = BuildHandOverFrame(many);
  ASSERT_GT(big.size(), 1024u);
  for (size_t chunk : {1u, 3u, 7u, 1024u}) {
    CHandOverFrameReader reader;
    const auto payloads = FeedInChunks(reader, big, chunk);
    ASSERT_EQ(payloads.size(), 1u) << chunk;
    EXPECT_EQ(SplitString(payloads[0], L"\n"), many) << chunk;
  }

  // Two frames in one chunk, with text around them that belongs to no frame.
  CHandOverFrameReader reader;
  // The junk ends in an end mark that has no start mark before it. Only the two framed payloads
  // come out, each as its arguments joined by a newline.
  const std::string two = WideToUtf16LEBytes(L"junk||//") + BuildHandOverFrame({L"compresspdf", L"AAAAAAAAAAAAAAAA"}) +
                          WideToUtf16LEBytes(L"noise") + BuildHandOverFrame({L"pdf2image", L"BBBBBBBBBBBBBBBB"});
  EXPECT_EQ(reader.Feed(two.data(), two.size()),
            (Args{L"compresspdf\nAAAAAAAAAAAAAAAA", L"pdf2image\nBBBBBBBBBBBBBBBB"}));
  // A frame is the start mark, the arguments joined by newlines, and the end mark, all encoded as
  // UTF-16LE.
  EXPECT_EQ(BuildHandOverFrame({L"a", L"b"}), WideToUtf16LEBytes(L"//||a\nb||//"));
}

// After a start mark, kMaxHandOverFrameBytes more bytes exceed the cap and the reader flags
// overflow. A later end mark still yields nothing, so the overflow stays for the rest of that
// reader.
TEST(HandOverFrames, OneConnectionIsCappedAt64KiB) {
  CHandOverFrameReader reader;
  const std::string start = WideToUtf16LEBytes(L"//||");
  reader.Feed(start.data(), start.size());
  const std::string filler(kMaxHandOverFrameBytes, 'a');
  EXPECT_TRUE(reader.Feed(filler.data(), filler.size()).empty());
  EXPECT_TRUE(reader.Overflowed());
  const std::string end = WideToUtf16LEBytes(L"||//");
  EXPECT_TRUE(reader.Feed(end.data(), end.size()).empty());
}

TEST(LaunchCopyData, RoundTripAndTruncatedRecords) {
  const Args args = {L"compresspdf", L"Abcdefgh12345678", L"\u6587 \U00020000"};
  const std::string bytes = BuildLaunchCopyData(args);
  // Each string is stored as UTF-16LE plus a 2-byte terminator. "Abcdefgh12345678" takes 16 units
  // (32 bytes). The last string takes 4 units (8 bytes): one CJK unit, a space, and a surrogate
  // pair.
  EXPECT_EQ(bytes.size(), WideToUtf16LEBytes(L"compresspdf").size() + 2 + 32 + 2 + 8 + 2);
  EXPECT_EQ(ParseLaunchCopyData(bytes.data(), bytes.size()), args);
  // A last string not terminated within the bytes ends the list at the last complete one;
  // an odd byte count and an empty string end it too.
  EXPECT_EQ(ParseLaunchCopyData(bytes.data(), bytes.size() - 2), (Args{args[0], args[1]}));
  EXPECT_EQ(ParseLaunchCopyData(bytes.data(), bytes.size() - 1), (Args{args[0], args[1]}));
  const std::string withEmpty = BuildLaunchCopyData({L"a", L"", L"b"});
  // The empty string stops the list, so "b" after it is lost.
  EXPECT_EQ(ParseLaunchCopyData(withEmpty.data(), withEmpty.size()), Args{L"a"});
  EXPECT_TRUE(ParseLaunchCopyData(nullptr, 10).empty());
}

TEST(LoopbackPeer, TablesNameTheOwnerOfThePeerSocket) {
  // Row 0 holds the same two endpoints as row 1 but swapped, with uid 1000. Expecting 1234 shows
  // that the first pair is matched as the row's local address and the second as its remote
  // address.
  const std::string table =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
      "   0: 0100007F:1F90 0100007F:A000 01 00000000:00000000 00:00000000 00000000  1000        0 1 1\n"
      "   1: 0100007F:A000 0100007F:1F90 01 00000000:00000000 00:00000000 00000000  1234        0 2 1\n";
  const unsigned int lo = htonl(INADDR_LOOPBACK);
  uid_t uid = 0;
  ASSERT_TRUE(FindSocketUid(table, lo, 0xA000, lo, 0x1F90, &uid));
  EXPECT_EQ(uid, 1234u);
  // No row has local port 0xA001, so the lookup fails.
  EXPECT_FALSE(FindSocketUid(table, lo, 0xA001, lo, 0x1F90, &uid));
  // This row uses the wide 32-hex-digit address form, yet it is matched with the same IPv4 values
  // and ports as above.
  const std::string table6 =
      "  sl  local_address                         remote_address                        st tx_queue rx_queue tr "
      "tm->when retrnsmt   uid  timeout inode\n"
      "   0: 0000000000000000FFFF00000100007F:A000 0000000000000000FFFF00000100007F:1F90 01 00000000:00000000 "
      "00:00000000 00000000  4321        0 3 1\n";
  ASSERT_TRUE(FindSocketUid(table6, lo, 0xA000, lo, 0x1F90, &uid));
  EXPECT_EQ(uid, 4321u);

  // A real connection of this process.
  const int server = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port is left zero so bind takes any free port; getsockname then reads back the port
  // actually bound.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = lo;
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::getsockname(server, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  ASSERT_EQ(::listen(server, 1), 0);
  const int client = apptest::ConnectLoopback(ntohs(addr.sin_port));
  const int accepted = ::accept(server, nullptr, nullptr);
  // The accepted socket's peer is the client in this same process, so its owner must be this
  // effective uid.
  ASSERT_TRUE(LoopbackPeerUid(accepted, &uid));
  EXPECT_EQ(uid, ::geteuid());
  ::close(accepted);
  ::close(client);
  ::close(server);
}

// The listener must be up with a real port before any hand-over can reach it.
TEST_F(HandOverTest, ListenerStoresArgumentsAndPostsOnlyWhenReady) {
  ASSERT_TRUE(handOver_.StartListener(hwnd_));
  ASSERT_NE(handOver_.Port(), 0);

  // Before the ready state: queued in arrival order, nothing posted, every list file kept for
  // its turn.
  WriteList("FirstFirstFirst1", {L"/a.pdf"});
  WriteList("SecondSecond1234", {L"/b.pdf"});
  const Args first = {L"compresspdf", L"FirstFirstFirst1"}, second = {L"pdf2image", L"SecondSecond1234"};
  // A return of 1 only reports that the send succeeded; whether the listener stored the launch is
  // checked through PendingBecomes.
  ASSERT_EQ(ForwardArgsToFirstInstance(first), 1);
  ASSERT_TRUE(PendingBecomes({first}));
  ASSERT_EQ(ForwardArgsToFirstInstance(second), 1);
  ASSERT_TRUE(PendingBecomes({first, second}));
  EXPECT_TRUE(fs::exists(ListPath("FirstFirstFirst1")));
  EXPECT_TRUE(fs::exists(ListPath("SecondSecond1234")));
  EXPECT_EQ(CountPosted(hwnd_, UM_PROCESS_LAUNCH_ARGS), 0);

  // Ready: every accepted hand-over posts 1345.
  handOver_.SetReady();
  const Args third = {L"image2pdf", L"ThirdThirdThird1", L"extra"};
  ASSERT_EQ(ForwardArgsToFirstInstance(third), 1);
  ASSERT_TRUE(PendingBecomes({first, second, third}));
  EXPECT_TRUE(WaitFor([&] { return CountPosted(hwnd_, UM_PROCESS_LAUNCH_ARGS) == 1; }));
  Args taken;
  ASSERT_TRUE(handOver_.TakeNextLaunch(&taken));
  EXPECT_EQ(taken, first);
  ASSERT_TRUE(handOver_.TakeNextLaunch(&taken));
  EXPECT_EQ(taken, second);

  // An unknown verb, a refused name or a single argument changes nothing.
  const int before = handOver_.AcceptedFrames();
  for (const Args& bad : {Args{L"CompressPDF", L"FourthFourth1234"}, Args{L"compresspdf", L"../../etc/passwd"},
                          Args{L"compresspdf"}}) {
    EXPECT_EQ(ForwardArgsToFirstInstance(bad), 1);
  }
  ASSERT_EQ(ForwardArgsToFirstInstance({L"compressvideo", L"FifthFifthFifth1"}), 1);
  // First and second were already taken, so only third and the new launch remain.
  ASSERT_TRUE(PendingBecomes({third, {L"compressvideo", L"FifthFifthFifth1"}}));
  EXPECT_EQ(handOver_.AcceptedFrames(), before + 1);
}

// Three connections that never finish a frame stay open while a genuine hand-over completes and is
// counted once.
TEST_F(HandOverTest, GarbageAndSilentConnectionsDoNotDisturbTheListener) {
  ASSERT_TRUE(handOver_.StartListener(hwnd_));
  handOver_.SetReady();
  // Connections that send nothing, a start mark that never ends, or noise, and stay open.
  const int silent = apptest::ConnectLoopback(handOver_.Port());
  const int halfFrame = apptest::ConnectLoopback(handOver_.Port());
  const std::string start = WideToUtf16LEBytes(L"//||compresspdf\nEvilEvilEvilEvil");
  ASSERT_EQ(::send(halfFrame, start.data(), start.size(), 0), static_cast<ssize_t>(start.size()));
  const int noise = apptest::ConnectLoopback(handOver_.Port());
  ASSERT_EQ(::send(noise, "\x01\x02garbage", 9, 0), 9);

  ASSERT_EQ(ForwardArgsToFirstInstance({L"compresspdf", L"GenuineGenuine12"}), 1);
  ASSERT_TRUE(PendingBecomes({{L"compresspdf", L"GenuineGenuine12"}}));
  EXPECT_EQ(handOver_.AcceptedFrames(), 1);
  for (int fd : {silent, halfFrame, noise}) ::close(fd);
}

// Only root can switch the forked child to uid and gid 65534. The child uses _exit so the forked
// copy of the test process runs no exit handlers, and exit codes 2 to 4 tell which step failed.
TEST_F(HandOverTest, ConnectionsOfAnotherUserAreRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  ASSERT_TRUE(handOver_.StartListener(hwnd_));
  const std::string frame = BuildHandOverFrame({L"compresspdf", L"ForeignForeign12"});
  const unsigned short port = handOver_.Port();
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(3);
    if (::send(fd, frame.data(), frame.size(), 0) != static_cast<ssize_t>(frame.size())) ::_exit(4);
    ::shutdown(fd, SHUT_WR);
    char c;
    while (::recv(fd, &c, 1, 0) > 0) {
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // A complete, well-formed frame from the other uid is neither queued nor counted.
  EXPECT_TRUE(handOver_.PendingLaunches().empty());
  EXPECT_EQ(handOver_.AcceptedFrames(), 0);
}

// With no port mapping at all, the send fails at once.
TEST_F(HandOverTest, SenderFailsWithoutAListener) {
  EXPECT_EQ(ForwardArgsToFirstInstance({L"compresspdf", L"Abcdefgh12345678"}), 0) << "no mapping";
  // A mapping whose port has no listener.
  CSharedMemory mapping;
  mapping.name = kPortMappingName;
  mapping.size = 4;
  ASSERT_TRUE(mapping.Create());
  const unsigned short port = apptest::UnusedLoopbackPort();
  // The unused port is written low byte first into the mapping's first two bytes, so the sender
  // finds a port with nothing listening on it.
  void* view = MapViewOfFile(mapping.mappingHandle, FILE_MAP_WRITE, 0, 0, 4);
  ASSERT_NE(view, nullptr);
  static_cast<unsigned char*>(view)[0] = port & 0xFF;
  static_cast<unsigned char*>(view)[1] = port >> 8;
  UnmapViewOfFile(view);
  EXPECT_EQ(ForwardArgsToFirstInstance({L"compresspdf", L"Abcdefgh12345678"}), 0) << "no listener";
}

TEST_F(HandOverTest, CopyDataIsCopiedStoredAndProcessedAfterTheReadyState) {
  WriteList("OlderOlderOlder1", {L"/a.pdf"});
  const Args older = {L"compresspdf", L"OlderOlderOlder1"}, newer = {L"pdf2image", L"NewerNewerNewer1"};
  // A launch stored before any listener exists sits at the head of the queue.
  handOver_.SetPendingArgs(older);

  std::string bytes = BuildLaunchCopyData(newer);
  COPYDATASTRUCT record{kCopyDataLaunchArgs, static_cast<DWORD>(bytes.size()), bytes.data()};
  EXPECT_TRUE(handOver_.OnCopyData(&record));
  // The record's buffer is overwritten right after the call, yet the stored launch is intact, so
  // OnCopyData keeps its own copy of the bytes.
  bytes.assign(bytes.size(), 'x');  // the sender's buffer may go away at once
  EXPECT_EQ(handOver_.PendingLaunches(), (std::vector<Args>{older, newer}));
  EXPECT_TRUE(fs::exists(ListPath("OlderOlderOlder1")));  // read when its turn comes
  EXPECT_EQ(CountPosted(hwnd_, UM_PROCESS_LAUNCH_ARGS), 0) << "no listener window and not ready";

  // Posting needs both a listener window and the ready state; with both, one copy-data record
  // posts one message.
  ASSERT_TRUE(handOver_.StartListener(hwnd_));
  handOver_.SetReady();
  std::string again = BuildLaunchCopyData({L"compressimage", L"AgainAgainAgain1"});
  COPYDATASTRUCT second{kCopyDataLaunchArgs, static_cast<DWORD>(again.size()), again.data()};
  EXPECT_TRUE(handOver_.OnCopyData(&second));
  EXPECT_EQ(CountPosted(hwnd_, UM_PROCESS_LAUNCH_ARGS), 1);

  // One string names nothing to import: handled, and the launches already waiting stay.
  std::string one = BuildLaunchCopyData({L"compresspdf"});
  COPYDATASTRUCT single{kCopyDataLaunchArgs, static_cast<DWORD>(one.size()), one.data()};
  EXPECT_TRUE(handOver_.OnCopyData(&single));
  EXPECT_EQ(handOver_.PendingLaunches(), (std::vector<Args>{older, newer, {L"compressimage", L"AgainAgainAgain1"}}));
  // A record with any other dwData than kCopyDataLaunchArgs is not handled.
  COPYDATASTRUCT other{20002, static_cast<DWORD>(again.size()), again.data()};
  EXPECT_FALSE(handOver_.OnCopyData(&other));
}

// With no running program to receive them, the later instance returns kExitHandOverLost, both for
// a verb with a list name and for a lone argument.
TEST_F(HandOverTest, LaterInstanceWithoutARunningWindowReportsTheLostHandOver) {
  CSingleExe guard;
  EXPECT_EQ(RunLaterInstance(guard, {L"compresspdf", L"Abcdefgh12345678"}), kExitHandOverLost);
  EXPECT_EQ(RunLaterInstance(guard, {L"single"}), kExitHandOverLost);
}
