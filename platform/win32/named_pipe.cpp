/*
 * Implements named pipes as Unix stream sockets in the per-user runtime folder. A PipeServer
 * claims the name through a lock file, binds a listening socket, and accepts one client of the
 * expected user lazily: on the first read, write, peek, data wait or connect. The client side
 * retries connecting to the socket path until it succeeds or the timeout passes. Both ends are
 * registered with AddHandle; the server overrides KernelObject's Read, Write and Peek.
 */
#include "platform/win32/named_pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cwctype>
#include <mutex>
#include <string>
#include <thread>

#include "platform/win32/kernel_handle.h"
#include "platform/win32/last_error.h"
#include "platform/win32/runtime_dir.h"

namespace qxwin {
namespace {

std::wstring_view PipeName(std::wstring_view name) {
  constexpr std::wstring_view prefix = L"\\\\.\\pipe\\";
  if (name.size() >= prefix.size()) {
    bool same = true;
    for (size_t i = 0; i < prefix.size() && same; ++i) {
      same = std::towlower(name[i]) == std::towlower(prefix[i]);
    }
    if (same) name.remove_prefix(prefix.size());
  }
  return name;
}

bool FillAddress(const std::string& path, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  // sun_path must also hold the terminating zero, hence >=.
  if (path.size() >= sizeof addr->sun_path) return false;
  std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Connects to a socket path; the descriptor, or -1 with errno set.
int ConnectTo(const std::string& path) {
  sockaddr_un addr;
  if (!FillAddress(path, &addr)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // Only EINTR is retried; a missing or refusing socket fails at once, and OpenNamedPipeW does the
  // retrying.
  while (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno == EINTR) continue;
    const int err = errno;
    ::close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

class PipeServer : public KernelObject {
 public:
  ~PipeServer() override {
    if (client_ >= 0) ::close(client_);
    if (listen_ >= 0) {
      // Remove the name only while it is still our socket.
      struct stat st;
      // The inode check leaves alone a socket that another server has since bound at the same
      // path.
      if (::lstat(path_.c_str(), &st) == 0 && st.st_ino == inode_) ::unlink(path_.c_str());
      ::close(listen_);
    }
  }

  bool Listen(const std::string& path, std::wstring_view name) {
    // The first server of a name holds its lock file; a socket without a holder is one that
    // a dead server left, and is replaced.
    bool existed = false;
    if (!owner_.Open("pipelock", name, true, &existed)) return false;
    if (existed) {
      owner_.Close();
      errno = EACCES;
      return false;
    }
    path_ = path;
    sockaddr_un addr;
    if (!FillAddress(path, &addr)) {
      errno = ENAMETOOLONG;
      return false;
    }
    listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listen_ < 0) return false;
    ::unlink(path.c_str());
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return false;
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) inode_ = st.st_ino;
    return ::listen(listen_, 4) == 0;
  }

  // Accepts a waiting client of our user (waiting up to timeoutMs); true when one is connected.
  bool EnsureClient(int timeoutMs) {
    std::lock_guard<std::mutex> lk(mu_);
    if (client_ >= 0) return true;
    // A negative timeout waits without limit (poll with -1); 0 makes a single nonblocking attempt.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
      const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        // A client that fails PeerHasExpectedUid is closed and the next pending one is tried.
        if (PeerHasExpectedUid(fd)) {
          client_ = fd;
          return true;
        }
        ::close(fd);  // another user's client
        continue;
      }
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
      int wait = -1;
      if (timeoutMs >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        wait = static_cast<int>(left);
      }
      pollfd p{listen_, POLLIN, 0};
      ::poll(&p, 1, wait);
    }
  }

  BOOL Read(void* buffer, DWORD size, DWORD* done) override {
    if (done) *done = 0;
    // Read, Write and Peek never wait for a client: without one they fail with
    // ERROR_PIPE_LISTENING.
    if (!EnsureClient(0)) return NotConnected();
    return ReadFd(client_, buffer, size, done);
  }
  BOOL Write(const void* buffer, DWORD size, DWORD* done) override {
    if (done) *done = 0;
    if (!EnsureClient(0)) return NotConnected();
    return WriteFd(client_, buffer, size, done);
  }
  BOOL Peek(void* buffer, DWORD size, DWORD* copied, DWORD* available) override {
    if (copied) *copied = 0;
    if (available) *available = 0;
    if (!EnsureClient(0)) return NotConnected();
    return PeekFd(client_, buffer, size, copied, available);
  }
  bool WaitData(DWORD timeoutMs) {
    // One deadline covers both the accept and the data wait: with 100 ms, an accept taking 30 ms
    // leaves about 70 for poll.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    if (!EnsureClient(static_cast<int>(timeoutMs))) return false;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    pollfd p{client_, POLLIN, 0};
    int ready;
    do {
      ready = ::poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
  }
  BOOL Connect() {
    {
      std::lock_guard<std::mutex> lk(mu_);
      // A second Connect on a connected pipe reports ERROR_PIPE_CONNECTED; otherwise it blocks
      // until a client arrives.
      if (client_ >= 0) {
        SetLastError(ERROR_PIPE_CONNECTED);
        return FALSE;
      }
    }
    return EnsureClient(-1) ? TRUE : NotConnected();
  }

 private:
  static BOOL NotConnected() {
    SetLastError(ERROR_PIPE_LISTENING);
    return FALSE;
  }

  std::mutex mu_;
  std::string path_;
  ino_t inode_ = 0;
  int listen_ = -1;
  int client_ = -1;
  NamedObjectFile owner_;
};

// The socket path of a pipe name; empty (last error set) when the name or folder is unusable.
std::string SocketPathOf(LPCWSTR name) {
  // A name that is empty once the prefix is stripped is rejected as well.
  if (!name || PipeName(name).empty()) {
    SetLastError(ERROR_INVALID_NAME);
    return {};
  }
  std::string path = RuntimeObjectPath("pipe", PipeName(name));
  if (path.empty()) SetLastError(Win32ErrorFromErrno(errno));
  return path;
}

}  // namespace
}  // namespace qxwin

using namespace qxwin;

HANDLE CreateNamedPipeW(LPCWSTR name, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD,
                        SECURITY_ATTRIBUTES*) {
  const std::string path = SocketPathOf(name);
  if (path.empty()) return INVALID_HANDLE_VALUE;
  auto server = std::make_shared<PipeServer>();
  // errno from Listen is mapped, including EACCES when another live server holds the name.
  if (!server->Listen(path, PipeName(name))) {
    SetLastError(Win32ErrorFromErrno(errno));
    return INVALID_HANDLE_VALUE;
  }
  return AddHandle(std::move(server));
}

BOOL WaitNamedPipeData(HANDLE pipe, DWORD timeoutMs) {
  auto server = HandleObjectAs<PipeServer>(pipe);
  if (!server) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (server->WaitData(timeoutMs)) return TRUE;
  SetLastError(WAIT_TIMEOUT);
  return FALSE;
}

BOOL ConnectNamedPipe(HANDLE pipe, void*) {
  auto server = HandleObjectAs<PipeServer>(pipe);
  if (!server) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return server->Connect();
}

HANDLE OpenNamedPipeW(LPCWSTR name, DWORD timeoutMs) {
  const std::string path = SocketPathOf(name);
  if (path.empty()) return INVALID_HANDLE_VALUE;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const int fd = ConnectTo(path);
    if (fd >= 0) {
      // The client checks the server's user just as the server checks the client's.
      if (!PeerHasExpectedUid(fd)) {
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
      }
      return AddHandle(std::make_shared<FdObject>(fd));
    }
    // INFINITE never expires; with 0 the connect is tried exactly once before failing.
    if (timeoutMs != INFINITE && std::chrono::steady_clock::now() >= deadline) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
    // The 20 ms pause covers a server that has not yet created or bound its socket.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}
