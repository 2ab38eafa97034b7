/*
 * Both ends of the hand-over between instances. A later instance reads the published port and
 * connects without blocking, with one 3 s deadline covering connect, send and waiting for the
 * listener to close. The running instance's listener thread polls an eventfd, the listening socket
 * and up to 16 connections, and feeds each connection's bytes to its own CHandOverFrameReader.
 * Every valid frame is queued through StoreArrivedArgs, which copy-data records also use, under
 * pendingMutex_.
 */
#include "app/hand_over.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "app/launch_args.h"
#include "app/loopback_peer.h"
#include "core/file_util.h"
#include "platform/win32/codepage.h"
#include "platform/win32/debug_output.h"
#include "platform/win32/file_mapping.h"
#include "platform/win32/kernel_handle.h"
#include "platform/win32/message.h"

namespace {

// The frame marks as UTF-16 units; kMarkLength must match their four units, since Feed skips and
// trims by it.
constexpr char16_t kStartMark[] = u"//||";
constexpr char16_t kEndMark[] = u"||//";
constexpr size_t kMarkLength = 4;
constexpr size_t kChunkBytes = 1024;
// Connections served at the same time.
constexpr size_t kMaxConnections = 16;
// The sender's whole exchange: connecting, sending and seeing the listener close.
constexpr int kSenderBudgetMs = 3000;

using Clock = std::chrono::steady_clock;

// Clamped to 0 once the deadline has passed, so poll returns at once instead of getting a negative
// value, which would mean wait forever.
int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Waits until fd has something (or, with write, room); false on time-out or error.
bool WaitFd(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, MillisecondsLeft(deadline));
    // A signal interrupted poll; retry with what is left of the same deadline.
    if (n < 0 && errno == EINTR) continue;
    // POLLHUP and POLLERR count as ready, so the caller goes on to the call that reports the real
    // error (getsockopt or recv) instead of waiting out the deadline.
    return n > 0 && (p.revents & (events | POLLHUP | POLLERR)) != 0;
  }
}

// Connects to 127.0.0.1:port within the deadline; the descriptor or -1.
int ConnectLoopback(unsigned short port, Clock::time_point deadline) {
  // Non-blocking, so connect returns EINPROGRESS at once and the wait below can keep to the
  // deadline.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    int error = errno;
    // Once the socket turns writable, SO_ERROR holds the connect's outcome: 0 on success,
    // otherwise the reason it failed.
    if (error == EINPROGRESS && WaitFd(fd, POLLOUT, deadline)) {
      socklen_t len = sizeof error;
      if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
    } else if (error == EINPROGRESS) {
      error = ETIMEDOUT;
    }
    if (error != 0) {
      ::close(fd);
      return -1;
    }
  }
  return fd;
}

bool SendAll(int fd, const std::string& bytes, Clock::time_point deadline) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a listener that already closed into an EPIPE error here instead of a
    // SIGPIPE that would end the process.
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // A full send buffer waits for room until the deadline; a zero return or any other error fails
    // the send.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitFd(fd, POLLOUT, deadline)) continue;
    return false;
  }
  return true;
}

// The port the running instance published; 0 when there is none.
unsigned short ReadPublishedPort() {
  HANDLE mapping = OpenFileMappingW(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, kPortMappingName);
  if (!mapping) return 0;
  unsigned short port = 0;
  if (void* view = MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 4)) {
    unsigned char bytes[4];
    std::memcpy(bytes, view, 4);
    // The mapping holds a 32-bit little-endian value whose low 16 bits are the port; e.g. bytes 50
    // C3 00 00 give 0xC350, port 50000.
    port = static_cast<unsigned short>(bytes[0] | (bytes[1] << 8));  // the low 16 bits
    UnmapViewOfFile(view);
  }
  CloseHandle(mapping);
  return port;
}

}  // namespace

std::string BuildHandOverFrame(const std::vector<std::wstring>& args) {
  return WideToUtf16LEBytes(L"//||" + JoinStrings(args, L"\n") + L"||//");
}

std::vector<std::wstring> CHandOverFrameReader::Feed(const char* bytes, size_t count) {
  std::vector<std::wstring> payloads;
  if (overflowed_) return payloads;
  // The limit counts every byte the connection sent, frames and text between them alike; once past
  // it, the reader returns nothing more.
  total_ += count;
  if (total_ > kMaxHandOverFrameBytes) {
    overflowed_ = true;
    text_.clear();
    return payloads;
  }
  // Bytes pair into little-endian units; an odd-length chunk keeps its last byte for the next
  // chunk, e.g. chunks of 3 and 1 bytes give one unit, then a second.
  std::string data = oddByte_ + std::string(bytes, count);
  oddByte_.clear();
  if (data.size() % 2) {
    oddByte_ = data.substr(data.size() - 1);
    data.pop_back();
  }
  for (size_t i = 0; i < data.size(); i += 2) {
    text_.push_back(static_cast<char16_t>(static_cast<unsigned char>(data[i]) |
                                          (static_cast<unsigned char>(data[i + 1]) << 8)));
  }
  // Each pass takes the first complete frame and drops everything up to its end mark, so text
  // before a start mark or between frames is discarded.
  for (;;) {
    const size_t start = text_.find(kStartMark);
    if (start == std::u16string::npos) {
      const size_t end = text_.find(kEndMark);
      if (end != std::u16string::npos) {
        // Without a start mark, anything up to an end mark is the tail of a frame whose start was
        // lost.
        text_.erase(0, end + kMarkLength);
      } else if (text_.size() > kMarkLength - 1) {
        // Keep what may be the beginning of a start mark split over two chunks.
        text_.erase(0, text_.size() - (kMarkLength - 1));
      }
      break;
    }
    // The end mark is searched for only after the start mark; an unfinished frame stays in text_
    // for the next chunk.
    const size_t end = text_.find(kEndMark, start + kMarkLength);
    if (end == std::u16string::npos) break;
    payloads.push_back(Utf16ToWide(text_.substr(start + kMarkLength, end - start - kMarkLength)));
    text_.erase(0, end + kMarkLength);
  }
  return payloads;
}

std::string BuildLaunchCopyData(const std::vector<std::wstring>& args) {
  std::string bytes;
  for (const auto& arg : args) {
    bytes += WideToUtf16LEBytes(arg);
    // The two-byte NUL ends each argument; ParseLaunchCopyData stops at an empty one, so arguments
    // after an empty argument are not recovered.
    bytes.append(2, '\0');
  }
  return bytes;
}

std::vector<std::wstring> ParseLaunchCopyData(const void* data, size_t size) {
  std::vector<std::wstring> args;
  if (!data) return args;
  const auto* bytes = static_cast<const unsigned char*>(data);
  const size_t units = size / 2;
  size_t begin = 0;
  while (begin < units) {
    size_t end = begin;
    while (end < units && (bytes[end * 2] | bytes[end * 2 + 1]) != 0) ++end;
    // E.g. the units a, NUL, b, NUL give "a" and "b"; a last string without its NUL is not
    // returned.
    if (end == units || end == begin) break;  // not terminated within the bytes, or empty
    args.push_back(Utf16LEBytesToWide(std::string_view(reinterpret_cast<const char*>(bytes) + begin * 2,
                                                       (end - begin) * 2)));
    begin = end + 1;
  }
  return args;
}

LRESULT SendLaunchCopyData(HWND window, const std::vector<std::wstring>& args) {
  std::string bytes = BuildLaunchCopyData(args);
  COPYDATASTRUCT record;
  record.dwData = kCopyDataLaunchArgs;
  record.cbData = static_cast<DWORD>(bytes.size());
  record.lpData = bytes.data();
  // SendMessageW returns the window procedure's result once the message has been handled;
  // RunLaterInstance counts non-zero as delivered.
  return SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record));
}

int ForwardArgsToFirstInstance(const std::vector<std::wstring>& args) {
  const unsigned short port = ReadPublishedPort();
  if (port == 0) return 0;
  const auto deadline = Clock::now() + std::chrono::milliseconds(kSenderBudgetMs);
  const int fd = ConnectLoopback(port, deadline);
  if (fd < 0) return 0;
  // Shutting down the write side marks the end of the frame for the listener, which then closes
  // its end.
  bool delivered = SendAll(fd, BuildHandOverFrame(args), deadline) && ::shutdown(fd, SHUT_WR) == 0;
  if (delivered) {
    // The listener closes its end once it has read everything; until then our end stays open,
    // since the listener looks our socket up to see who sent the frame. A listener that does
    // not close in time counts as a failure, so the copy-data road is taken.
    delivered = false;
    char ignored[64];
    while (WaitFd(fd, POLLIN, deadline)) {
      const ssize_t n = ::recv(fd, ignored, sizeof ignored, 0);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      // Only an orderly close (recv returns 0) counts; data from the listener keeps the loop
      // reading, and an error or time-out leaves delivered false.
      delivered = n == 0;
      if (n <= 0) break;
    }
  }
  ::close(fd);
  return delivered ? 1 : 0;
}

// ---- The running instance

CHandOver::~CHandOver() { StopListener(); }

void CHandOver::SetPendingArgs(std::vector<std::wstring> args) {
  if (args.size() < 2) return;
  std::lock_guard<std::mutex> lk(pendingMutex_);
  // push_front places the process's own launch ahead of any already queued.
  pending_.push_front(std::move(args));
}

std::vector<std::vector<std::wstring>> CHandOver::PendingLaunches() const {
  std::lock_guard<std::mutex> lk(pendingMutex_);
  // A copy taken under the lock, so the listener thread can keep queuing.
  return {pending_.begin(), pending_.end()};
}

bool CHandOver::TakeNextLaunch(std::vector<std::wstring>* args) {
  std::lock_guard<std::mutex> lk(pendingMutex_);
  if (pending_.empty()) return false;
  *args = std::move(pending_.front());
  pending_.pop_front();
  return true;
}

bool CHandOver::StoreArrivedArgs(const std::vector<std::wstring>& args) {
  // The checks run before the lock: args[0] must be a known verb and args[1] a 16-character list
  // name of letters and digits.
  if (args.size() < 2 || !IsKnownLaunchVerb(args[0]) || !IsValidLaunchListName(args[1])) return false;
  std::lock_guard<std::mutex> lk(pendingMutex_);
  // Every launch keeps its place: its list file is read (and deleted) when its turn comes.
  pending_.push_back(args);
  return true;
}

void CHandOver::NotifyIfReady() {
  // Before SetReady, arrivals only wait in the queue; after it, each accepted arrival posts its
  // own message.
  if (ready_ && notify_) PostMessageW(notify_, UM_PROCESS_LAUNCH_ARGS, 0, 0);
}

bool CHandOver::OnCopyData(const COPYDATASTRUCT* data) {
  if (!data || data->dwData != kCopyDataLaunchArgs) return false;
  const std::vector<std::wstring> args = ParseLaunchCopyData(data->lpData, data->cbData);
  // A record without a list names nothing to import; the launches already waiting stay.
  if (StoreArrivedArgs(args)) {
    OutputDebugStringW(L"hand-over: arguments by copy-data\n");
    NotifyIfReady();
  }
  // Every record with this dwData counts as handled, even one whose arguments were refused.
  return true;
}

bool CHandOver::StartListener(HWND notifyWindow) {
  // A second call while listening changes nothing, not even the notify window.
  if (listenFd_ >= 0) return true;
  notify_ = notifyWindow;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // Port 0 lets the system pick a free port; getsockname reads back the one given.
  addr.sin_port = 0;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd);
    return false;
  }
  port_ = ntohs(addr.sin_port);

  if (portMapping_.name.empty()) portMapping_.name = kPortMappingName;
  portMapping_.size = 4;
  void* view = nullptr;
  if (portMapping_.Create()) view = MapViewOfFile(portMapping_.mappingHandle, FILE_MAP_WRITE, 0, 0, 4);
  if (!view) {
    ::close(fd);
    port_ = 0;
    return false;
  }
  // The port goes little-endian into the low two bytes, followed by two zeros, the layout
  // ReadPublishedPort reads.
  const unsigned char bytes[4] = {static_cast<unsigned char>(port_ & 0xFF), static_cast<unsigned char>(port_ >> 8),
                                  0, 0};
  std::memcpy(view, bytes, 4);
  UnmapViewOfFile(view);

  // StopListener writes to this eventfd to wake the thread out of poll.
  stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stopFd_ < 0 || ::listen(fd, 5) != 0) {
    ::close(fd);
    if (stopFd_ >= 0) ::close(stopFd_);
    stopFd_ = -1;
    return false;
  }
  listenFd_ = fd;
  stop_ = false;
  thread_ = std::thread(&CHandOver::ListenThread, this);
  return true;
}

void CHandOver::StopListener() {
  if (thread_.joinable()) {
    // stop_ alone cannot end a poll with no time-out, hence the eventfd write; joining before
    // closing means the thread never polls a closed descriptor.
    stop_ = true;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(stopFd_, &one, sizeof one);
    thread_.join();
  }
  if (listenFd_ >= 0) ::close(listenFd_);
  if (stopFd_ >= 0) ::close(stopFd_);
  listenFd_ = stopFd_ = -1;
  portMapping_.Close();
}

void CHandOver::ListenThread() {
  // Every connection is served side by side, each with its own time limit and reader, so a
  // connection that sends nothing or garbage never holds up another one.
  struct Connection {
    int fd;
    Clock::time_point deadline;
    CHandOverFrameReader reader;
  };
  std::vector<Connection> connections;
  auto drop = [&](size_t i) {
    ::close(connections[i].fd);
    connections.erase(connections.begin() + static_cast<std::ptrdiff_t>(i));
  };
  char chunk[kChunkBytes];
  while (!stop_) {
    // fds[0] is always the eventfd and fds[1] the listening socket only while accepting; the
    // connections follow from index first, in order.
    std::vector<pollfd> fds = {{stopFd_, POLLIN, 0}};
    // A full house leaves new connections waiting in the backlog.
    const bool accepting = connections.size() < kMaxConnections;
    if (accepting) fds.push_back({listenFd_, POLLIN, 0});
    const size_t first = fds.size();
    // The wait ends at the nearest connection deadline; with no connections it stays -1 until the
    // eventfd or a new connection wakes poll.
    int timeout = -1;
    for (const Connection& c : connections) {
      fds.push_back({c.fd, POLLIN, 0});
      const int left = MillisecondsLeft(c.deadline);
      timeout = timeout < 0 ? left : std::min(timeout, left);
    }
    if (::poll(fds.data(), fds.size(), timeout) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (stop_ || fds[0].revents) break;

    // Walking backwards lets drop(k) remove connection k without moving those still to visit, so
    // fds[first + k] keeps matching connections[k].
    for (size_t k = connections.size(); k-- > 0;) {
      Connection& c = connections[k];
      const short revents = fds[first + k].revents;
      if (revents == 0) {
        // A silent connection is closed once its own deadline passes, e.g. about 2 s after a
        // connect that never sends.
        if (MillisecondsLeft(c.deadline) == 0) drop(k);
        continue;
      }
      const ssize_t got = ::recv(c.fd, chunk, sizeof chunk, 0);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got <= 0) {
        drop(k);  // the sender is done (or gone): closing tells it that all was read
        continue;
      }
      // One chunk can complete several frames; each is split at newlines and queued on its own.
      for (const std::wstring& payload : c.reader.Feed(chunk, static_cast<size_t>(got))) {
        if (StoreArrivedArgs(SplitString(payload, L"\n"))) {
          ++acceptedFrames_;
          OutputDebugStringW(L"hand-over: arguments by loopback\n");
          NotifyIfReady();
        }
      }
      if (c.reader.Overflowed()) drop(k);
    }

    // New connections are served only after the existing ones, and at most one per round.
    if (accepting && (fds[1].revents & POLLIN)) {
      const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd >= 0) {
        uid_t peer = 0;
        // A connection is kept only when LoopbackPeerUid reports this process's effective user; it
        // gets its own deadline and a fresh reader.
        if (LoopbackPeerUid(fd, &peer) && peer == ::geteuid()) {
          connections.push_back({fd, Clock::now() + std::chrono::milliseconds(kHandOverConnectionMs), {}});
        } else {
          ::close(fd);
        }
      }
    }
  }
  for (const Connection& c : connections) ::close(c.fd);
}
