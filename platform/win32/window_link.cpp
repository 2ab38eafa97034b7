/*
 * Lets other processes of the same user find and address this process's top-level windows through
 * a Unix stream socket named after the pid in the runtime folder. Publish binds that socket and
 * starts a detached accept loop. Each connection gets its own thread, which checks the peer's uid,
 * reads one Header plus payload, runs Handle, writes one Reply and closes. On the client side,
 * FindRemoteWindow asks each publishing pid in ascending order and wraps the first hit in a proxy
 * handle. SendToRemoteWindow and RemoteWindowAlive forward WM_COPYDATA, SC_RESTORE and liveness
 * checks for such a handle.
 */
#include "platform/win32/window_link.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/runtime_dir.h"
#include "platform/win32/window_internal.h"

namespace qxwin {
namespace {

constexpr std::uint32_t kMagic = 0x31575851;  // "QXW1"
// Request codes carried in Header::op; Handle answers 0 to any other value.
enum Op : std::uint32_t { kFind = 1, kIsWindow = 2, kCopyData = 3, kFront = 4 };
// Written in place of a character count when the text pointer is null, so the peer can tell a null
// filter from given text.
constexpr std::uint32_t kNoText = 0xFFFFFFFFu;
// Longest class name or title, in characters, that a find request may carry; both sides enforce
// it.
constexpr std::uint32_t kMaxText = 4096;
constexpr int kIoTimeoutMs = 5000;
constexpr DWORD kUiPickupMs = 10000;     // the window's thread must start on a request by then
// This is longer than kUiPickupMs, so a request that the server gives up on after its pickup wait
// can still deliver its 0 reply before the client stops waiting.
constexpr int kReplyTimeoutMs = 30000;   // a client waits this long for the answer
// A client beyond this count is closed unanswered, so its Ask fails.
constexpr int kMaxConcurrent = 8;

// Sent as raw bytes in host byte order; length counts the payload bytes that follow.
struct Header {
  std::uint32_t magic;
  std::uint32_t op;
  std::uint32_t length;
};

// The magic is echoed so the client can reject a stray answer; pad keeps result at an 8-byte
// offset.
struct Reply {
  std::uint32_t magic;
  std::uint32_t pad;
  std::int64_t result;
};

// Converts milliseconds to timeval, e.g. 1500 becomes {1, 500000}. Once the limit passes, a
// blocked send or recv fails, and SendAll/RecvAll report false.
void SetTimeouts(int fd, int receiveMs, int sendMs) {
  timeval r{receiveMs / 1000, (receiveMs % 1000) * 1000};
  timeval s{sendMs / 1000, (sendMs % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &r, sizeof r);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &s, sizeof s);
}

// Loops because a stream send may write fewer bytes than asked. MSG_NOSIGNAL turns a closed peer
// into an error return instead of SIGPIPE. EINTR retries; zero or any other error gives false.
bool SendAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool RecvAll(int fd, void* data, size_t size) {
  char* p = static_cast<char*>(data);
  while (size > 0) {
    // recv returns 0 when the peer closes early, so a short message is never accepted as complete.
    const ssize_t n = ::recv(fd, p, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

void PutU32(std::string& out, std::uint32_t v) { out.append(reinterpret_cast<const char*>(&v), sizeof v); }
void PutU64(std::string& out, std::uint64_t v) { out.append(reinterpret_cast<const char*>(&v), sizeof v); }

// One u32 per wchar_t keeps the wire format independent of wchar_t's width, e.g. L"ab" becomes the
// count 2 followed by two code units, 12 bytes in all.
void PutText(std::string& out, const wchar_t* text) {
  if (!text) {
    PutU32(out, kNoText);
    return;
  }
  const std::wstring_view v(text);
  PutU32(out, static_cast<std::uint32_t>(v.size()));
  for (wchar_t c : v) PutU32(out, static_cast<std::uint32_t>(c));
}

// Reads fields out of a request payload, failing on anything short or oversized.
class Reader {
 public:
  // Holds a reference, so the payload must outlive the reader; pos_ only moves forward and never
  // passes the end.
  explicit Reader(const std::string& data) : data_(data) {}
  bool U32(std::uint32_t* v) { return Raw(v, sizeof *v); }
  bool U64(std::uint64_t* v) { return Raw(v, sizeof *v); }
  // An absent text leaves *text untouched. A count over kMaxText is refused before the loop, and
  // each character still needs its four bytes.
  bool Text(std::wstring* text, bool* present) {
    std::uint32_t n;
    if (!U32(&n)) return false;
    *present = n != kNoText;
    if (!*present) return true;
    if (n > kMaxText) return false;
    text->clear();
    for (std::uint32_t i = 0; i < n; ++i) {
      std::uint32_t c;
      if (!U32(&c)) return false;
      text->push_back(static_cast<wchar_t>(c));
    }
    return true;
  }
  bool Bytes(std::string* out, size_t n) {
    if (data_.size() - pos_ < n) return false;
    out->assign(data_, pos_, n);
    pos_ += n;
    return true;
  }
  // Handle requires this, so trailing bytes make a request invalid.
  bool AtEnd() const { return pos_ == data_.size(); }

 private:
  bool Raw(void* v, size_t n) {
    if (data_.size() - pos_ < n) return false;
    std::memcpy(v, data_.data() + pos_, n);
    pos_ += n;
    return true;
  }
  const std::string& data_;
  size_t pos_ = 0;
};

// A window of this process that other processes may address.
HWND LocalWindow(std::uint64_t value) {
  // Accepts only a handle that is live here, is not itself a proxy for another process's window,
  // and has a queue; anything else yields nullptr and a 0 reply.
  HWND hwnd = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(value));
  auto entry = FindWindowEntry(hwnd);
  return entry && !entry->remote && entry->queue ? hwnd : nullptr;
}

// Every malformed payload yields 0. kFind returns the found handle's value, or 0 when nothing
// matches.
std::int64_t Handle(std::uint32_t op, const std::string& payload) {
  Reader in(payload);
  switch (op) {
    case kFind: {
      std::wstring cls, title;
      bool hasClass, hasTitle;
      if (!in.Text(&cls, &hasClass) || !in.Text(&title, &hasTitle) || !in.AtEnd()) return 0;
      HWND found = FindLocalTopLevelWindow(hasClass ? cls.c_str() : nullptr,
                                           hasTitle ? title.c_str() : nullptr);
      return static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(found));
    }
    case kIsWindow: {
      std::uint64_t value;
      if (!in.U64(&value) || !in.AtEnd()) return 0;
      return LocalWindow(value) ? 1 : 0;
    }
    case kCopyData: {
      std::uint64_t value, dwData;
      std::uint32_t size;
      std::string bytes;
      // The size is checked against kMaxCopyDataBytes before Bytes copies anything.
      if (!in.U64(&value) || !in.U64(&dwData) || !in.U32(&size) || size > kMaxCopyDataBytes ||
          !in.Bytes(&bytes, size) || !in.AtEnd()) {
        return 0;
      }
      HWND hwnd = LocalWindow(value);
      if (!hwnd) return 0;
      COPYDATASTRUCT cds;
      cds.dwData = static_cast<ULONG_PTR>(dwData);
      cds.cbData = size;
      // Empty data is delivered as nullptr with cbData 0.
      cds.lpData = size ? bytes.data() : nullptr;
      DWORD_PTR result = 0;
      // On timeout or a dead window, result stays 0 and is what the client receives.
      SendMessageTimeoutW(hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_BLOCK,
                          kUiPickupMs, &result);
      return static_cast<std::int64_t>(result);
    }
    case kFront: {
      std::uint64_t value;
      if (!in.U64(&value) || !in.AtEnd()) return 0;
      HWND hwnd = LocalWindow(value);
      LRESULT result = 0;
      // The raise runs on the window's own thread. The result is 1 when it ran, and 0 when the
      // window died or was not picked up within kUiPickupMs.
      if (hwnd) CallOnWindowThread(hwnd, [hwnd] {
          RaiseWindowToFront(hwnd);
          return LRESULT{1};
        }, kUiPickupMs, &result);
      return result;
    }
    default:
      return 0;
  }
}

// Incremented by Run before a serving thread starts, and decremented when that thread ends.
std::atomic<int> g_serving{0};

void Serve(int fd) {
  SetTimeouts(fd, kIoTimeoutMs, kIoTimeoutMs);
  Header header;
  // The uid is checked before anything is read, and the length is capped before the payload buffer
  // is allocated. Any failure closes the socket without a reply, so the client's RecvAll fails.
  if (PeerHasExpectedUid(fd) && RecvAll(fd, &header, sizeof header) && header.magic == kMagic &&
      header.length <= kMaxCopyDataBytes + 64) {
    std::string payload(header.length, '\0');
    if (RecvAll(fd, payload.data(), payload.size())) {
      Reply reply{kMagic, 0, Handle(header.op, payload)};
      SendAll(fd, &reply, sizeof reply);
    }
  }
  ::close(fd);
}

// The listening side: one socket per process, moved when the runtime folder changes.
class Listener {
 public:
  // Does nothing while the path is unchanged. A new socket is bound before the old one is closed,
  // so a failed bind keeps the old socket. The first success also creates the wake eventfd,
  // registers an unlink at exit and starts Run; later moves signal the eventfd so Run re-reads
  // listen_.
  void Publish() {
    std::lock_guard<std::mutex> lk(mu_);
    const std::string path = RuntimeObjectPath("win", std::to_wstring(::getpid()));
    if (path.empty() || path == path_) return;
    const int fd = Bind(path);
    if (fd < 0) return;
    if (listen_ >= 0) {
      ::close(listen_);
      ::unlink(path_.c_str());
    }
    listen_ = fd;
    path_ = path;
    if (wake_ < 0) {
      wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
      std::atexit([] { Instance().Unpublish(); });
      std::thread([this] { Run(); }).detach();
    } else {
      const std::uint64_t one = 1;
      [[maybe_unused]] ssize_t n = ::write(wake_, &one, sizeof one);
    }
  }

  static Listener& Instance() {
    // Never deleted, so the detached Run thread and the atexit handler can use it until the
    // process ends.
    static Listener* listener = new Listener;
    return *listener;
  }

 private:
  static int Bind(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    // The listener is nonblocking, so accept4 fails instead of blocking when a pending client
    // vanishes after poll. Accepted sockets do not inherit this, so their timeouts apply.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    ::unlink(path.c_str());  // our pid's name: left only by an earlier process of this pid
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
      ::close(fd);
      return -1;
    }
    return fd;
  }

  // Removes only the name; the socket stays open.
  void Unpublish() {
    std::lock_guard<std::mutex> lk(mu_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }

  void Run() {
    for (;;) {
      int fd;
      {
        std::lock_guard<std::mutex> lk(mu_);
        fd = listen_;
      }
      // Polls without the lock so that Publish can replace the socket meanwhile.
      pollfd fds[2] = {{fd, POLLIN, 0}, {wake_, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents & POLLIN) {
        std::uint64_t value;
        [[maybe_unused]] ssize_t n = ::read(wake_, &value, sizeof value);
        continue;  // the socket may have moved
      }
      if (!(fds[0].revents & POLLIN)) continue;
      std::lock_guard<std::mutex> lk(mu_);
      // The descriptor may have been closed and replaced while poll ran; this skips a stale one.
      if (fd != listen_) continue;
      const int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      // Reserving a slot first and undoing it on overflow keeps the count exact under concurrent
      // updates.
      if (g_serving.fetch_add(1) >= kMaxConcurrent) {
        g_serving.fetch_sub(1);
        ::close(client);
        continue;
      }
      std::thread([client] {
        Serve(client);
        g_serving.fetch_sub(1);
      }).detach();
    }
  }

  std::mutex mu_;
  std::string path_;
  int listen_ = -1;
  int wake_ = -1;
};

// Sends one request to the process pid; false when it cannot be asked.
bool Ask(int pid, Op op, const std::string& payload, int replyTimeoutMs, std::int64_t* result) {
  const std::string path = RuntimeObjectPath("win", std::to_wstring(pid));
  if (path.empty()) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // The reply wait uses the caller's limit, while sends use the fixed I/O limit.
  SetTimeouts(fd, replyTimeoutMs, kIoTimeoutMs);
  bool ok = false;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    Header header{kMagic, op, static_cast<std::uint32_t>(payload.size())};
    Reply reply{};
    // The peer's uid is checked before any request byte is sent.
    ok = PeerHasExpectedUid(fd) && SendAll(fd, &header, sizeof header) &&
         SendAll(fd, payload.data(), payload.size()) && RecvAll(fd, &reply, sizeof reply) &&
         reply.magic == kMagic;
    if (ok) *result = reply.result;
  } else if (errno == ECONNREFUSED) {
    // Nobody listens: the socket of a process that has ended.
    struct stat st;
    // Removed only while the path is still a socket.
    if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(path.c_str());
  }
  ::close(fd);
  return ok;
}

// Process ids that publish windows in the runtime folder, this one left out.
std::vector<int> PublishingProcesses();

}  // namespace

int RemoveStaleWindowSockets() {
  int removed = 0;
  for (int pid : PublishingProcesses()) {
    // ESRCH means no such process. Success or EPERM means the pid is alive, so its socket is kept.
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;  // still running (or not ours to ask)
    const std::string path = RuntimeObjectPath("win", std::to_wstring(pid));
    struct stat st;
    if (!path.empty() && ::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && ::unlink(path.c_str()) == 0)
      ++removed;
  }
  return removed;
}

namespace {

// Accepts names like "win-1234" (pid 1234) and rejects "win-12x" through the end check. Sorting
// makes FindRemoteWindow ask the lowest pid first.
std::vector<int> PublishingProcesses() {
  std::vector<int> pids;
  const std::string folder = RuntimeFolder();
  if (folder.empty()) return pids;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return pids;
  while (dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name.rfind("win-", 0) != 0) continue;
    char* end = nullptr;
    const long pid = std::strtol(name.c_str() + 4, &end, 10);
    if (pid > 0 && end && *end == '\0' && pid != ::getpid()) pids.push_back(static_cast<int>(pid));
  }
  ::closedir(dir);
  std::sort(pids.begin(), pids.end());
  return pids;
}

}  // namespace

void PublishWindowsOfThisProcess() { Listener::Instance().Publish(); }

HWND FindRemoteWindow(const wchar_t* className, const wchar_t* title) {
  // Over-long filters are refused here, since every server would reject them.
  if ((className && std::wcslen(className) > kMaxText) || (title && std::wcslen(title) > kMaxText)) {
    return nullptr;
  }
  std::string payload;
  PutText(payload, className);
  PutText(payload, title);
  for (int pid : PublishingProcesses()) {
    std::int64_t found = 0;
    // A process that fails to answer is skipped; the first nonzero answer wins.
    if (Ask(pid, kFind, payload, kIoTimeoutMs, &found) && found != 0) {
      return RemoteProxyHandle(pid, static_cast<std::uint64_t>(found));
    }
  }
  return nullptr;
}

LRESULT SendToRemoteWindow(const WindowEntry& proxy, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::string payload;
  PutU64(payload, proxy.remoteHandle);
  std::int64_t result = 0;
  if (msg == WM_COPYDATA) {
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (!cds || cds->cbData > kMaxCopyDataBytes || (cds->cbData && !cds->lpData)) return 0;
    PutU64(payload, cds->dwData);
    PutU32(payload, cds->cbData);
    payload.append(static_cast<const char*>(cds->lpData), cds->cbData);
    return Ask(proxy.remotePid, kCopyData, payload, kReplyTimeoutMs, &result) ? result : 0;
  }
  // The mask clears the low four bits of the system-command code, which Win32 reserves for its own
  // use. Every other message gets 0.
  if (msg == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_RESTORE) {
    return Ask(proxy.remotePid, kFront, payload, kReplyTimeoutMs, &result) ? result : 0;
  }
  return 0;
}

bool RemoteWindowAlive(const WindowEntry& proxy) {
  std::string payload;
  PutU64(payload, proxy.remoteHandle);
  std::int64_t result = 0;
  // Any failure to ask counts as a dead window.
  return Ask(proxy.remotePid, kIsWindow, payload, kIoTimeoutMs, &result) && result != 0;
}

}  // namespace qxwin
