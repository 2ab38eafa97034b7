/*
 * Keeps the process-wide table from HANDLE values to shared kernel objects. CloseHandle,
 * WaitForSingleObject, ReadFile, WriteFile and PeekNamedPipe look a handle up and call the
 * object's virtual method, whose base version fails with ERROR_INVALID_HANDLE. FdObject and the
 * free descriptor functions turn POSIX results into Windows ones.
 */
#include "platform/win32/kernel_handle.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <mutex>
#include <unordered_map>

#include "platform/win32/last_error.h"

namespace qxwin {
namespace {

struct HandleTable {
  std::mutex mu;
  std::unordered_map<std::uintptr_t, std::shared_ptr<KernelObject>> objects;
  // Values start at 0x1000 and step by 4; each is handed out once.
  std::uintptr_t next = 0x1000;
};

HandleTable& Table() {
  // Allocated once and never destroyed, so the table stays usable while static objects are torn
  // down at exit.
  static HandleTable* table = new HandleTable;
  return *table;
}

bool IsSocket(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

DWORD KernelObject::Wait(DWORD) {
  SetLastError(ERROR_INVALID_HANDLE);
  return WAIT_FAILED;
}

BOOL KernelObject::Read(void*, DWORD, DWORD* done) {
  if (done) *done = 0;
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

BOOL KernelObject::Write(const void*, DWORD, DWORD* done) {
  if (done) *done = 0;
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

BOOL KernelObject::Peek(void*, DWORD, DWORD* copied, DWORD* available) {
  if (copied) *copied = 0;
  if (available) *available = 0;
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

HANDLE AddHandle(std::shared_ptr<KernelObject> object) {
  auto& t = Table();
  std::lock_guard<std::mutex> lk(t.mu);
  const auto value = t.next;
  t.next += 4;
  t.objects[value] = std::move(object);
  return reinterpret_cast<HANDLE>(value);
}

// The returned shared pointer keeps the object alive for the caller even if another thread closes
// the handle meanwhile.
std::shared_ptr<KernelObject> HandleObject(HANDLE handle) {
  auto& t = Table();
  std::lock_guard<std::mutex> lk(t.mu);
  auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(handle));
  return it == t.objects.end() ? nullptr : it->second;
}

FdObject::~FdObject() {
  if (fd_ >= 0) ::close(fd_);
}

BOOL FdObject::Read(void* buffer, DWORD size, DWORD* done) { return ReadFd(fd_, buffer, size, done); }

BOOL FdObject::Write(const void* buffer, DWORD size, DWORD* done) {
  return WriteFd(fd_, buffer, size, done);
}

BOOL FdObject::Peek(void* buffer, DWORD size, DWORD* copied, DWORD* available) {
  return PeekFd(fd_, buffer, size, copied, available);
}

BOOL PeekFd(int fd, void* buffer, DWORD size, DWORD* copied, DWORD* available) {
  if (copied) *copied = 0;
  if (available) *available = 0;
  int waiting = 0;
  if (::ioctl(fd, FIONREAD, &waiting) != 0) {
    SetLastError(Win32ErrorFromErrno(errno));
    return FALSE;
  }
  if (waiting == 0) {
    // Nothing waits: either the writer is still there, or the stream has ended.
    pollfd p{fd, POLLIN, 0};
    // A zero-timeout poll and a one-byte peek tell the two cases apart. recv gives 0 at end of
    // stream, or a byte that arrived after the ioctl, which then counts as 1 waiting.
    if (::poll(&p, 1, 0) == 1 && (p.revents & (POLLIN | POLLHUP | POLLERR))) {
      char probe;
      const ssize_t n = ::recv(fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
      if (n <= 0) {
        SetLastError(ERROR_BROKEN_PIPE);
        return FALSE;
      }
      waiting = 1;
    }
  }
  if (available) *available = static_cast<DWORD>(waiting);
  // At most min(size, waiting) bytes are peeked without blocking; copied stays 0 if that recv
  // fails.
  if (buffer && size > 0 && waiting > 0) {
    const ssize_t n = ::recv(fd, buffer, std::min<DWORD>(size, static_cast<DWORD>(waiting)),
                             MSG_PEEK | MSG_DONTWAIT);
    if (n > 0 && copied) *copied = static_cast<DWORD>(n);
  }
  return TRUE;
}

BOOL ReadFd(int fd, void* buffer, DWORD size, DWORD* done) {
  if (done) *done = 0;
  // A zero size never touches the descriptor; one read is made, so fewer bytes than size may come
  // back.
  if (size == 0) return TRUE;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, size);
    if (n > 0) {
      if (done) *done = static_cast<DWORD>(n);
      return TRUE;
    }
    if (n == 0) {
      SetLastError(ERROR_BROKEN_PIPE);
      return FALSE;
    }
    if (errno == EINTR) continue;
    // A reset connection reads as a broken pipe, like an ended stream.
    SetLastError(errno == ECONNRESET ? ERROR_BROKEN_PIPE : Win32ErrorFromErrno(errno));
    return FALSE;
  }
}

BOOL WriteFd(int fd, const void* buffer, DWORD size, DWORD* done) {
  if (done) *done = 0;
  // Sockets avoid SIGPIPE per call with MSG_NOSIGNAL, so the mask work below is for other
  // descriptors only.
  const bool socket = IsSocket(fd);
  // A pipe without readers raises SIGPIPE: keep it blocked on this thread and take back a
  // signal that this write raised, so only the error remains.
  sigset_t pipeSet, old;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  bool pendingBefore = false;
  if (!socket) {
    pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
    sigset_t pending;
    sigpending(&pending);
    // A SIGPIPE already pending before this write is left alone and delivered when the old mask
    // returns.
    pendingBefore = sigismember(&pending, SIGPIPE);
  }
  const char* p = static_cast<const char*>(buffer);
  DWORD written = 0;
  int err = 0;
  // Short writes repeat until all bytes are out; a zero return counts as EIO so the loop cannot
  // spin.
  while (written < size) {
    const ssize_t n = socket ? ::send(fd, p + written, size - written, MSG_NOSIGNAL)
                             : ::write(fd, p + written, size - written);
    if (n > 0) {
      written += static_cast<DWORD>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      err = n < 0 ? errno : EIO;
      break;
    }
  }
  if (!socket) {
    if (err == EPIPE && !pendingBefore) {
      const timespec zero{0, 0};
      sigtimedwait(&pipeSet, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }
  // done counts bytes written even when the write fails partway, e.g. 4096 of 10000 before EPIPE.
  if (done) *done = written;
  if (err) {
    SetLastError(err == EPIPE || err == ECONNRESET ? ERROR_NO_DATA : Win32ErrorFromErrno(err));
    return FALSE;
  }
  return TRUE;
}

}  // namespace qxwin

using namespace qxwin;

BOOL CloseHandle(HANDLE handle) {
  std::shared_ptr<KernelObject> object;
  {
    auto& t = Table();
    std::lock_guard<std::mutex> lk(t.mu);
    auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == t.objects.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    // The destructor runs only after the lock is released, so one that calls back into the table
    // cannot deadlock on the non-recursive mutex.
    object = std::move(it->second);
    t.objects.erase(it);
  }
  object.reset();  // the object's own clean-up runs outside the table lock
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD timeoutMs) {
  auto object = HandleObject(handle);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  return object->Wait(timeoutMs);
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, DWORD* read, void*) {
  auto object = HandleObject(file);
  if (!object) {
    if (read) *read = 0;
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return object->Read(buffer, toRead, read);
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, DWORD* written, void*) {
  auto object = HandleObject(file);
  if (!object) {
    if (written) *written = 0;
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return object->Write(buffer, toWrite, written);
}

BOOL PeekNamedPipe(HANDLE pipe, LPVOID buffer, DWORD size, DWORD* read, DWORD* totalAvailable,
                   DWORD* leftThisMessage) {
  // Streams carry no messages, so leftThisMessage is always 0.
  if (leftThisMessage) *leftThisMessage = 0;
  auto object = HandleObject(pipe);
  if (!object) {
    if (read) *read = 0;
    if (totalAvailable) *totalAvailable = 0;
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return object->Peek(buffer, size, read, totalAvailable);
}
