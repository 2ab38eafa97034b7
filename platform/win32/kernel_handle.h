// Kernel handles: a table from HANDLE values to the objects behind them (pipe ends, processes,
// mutexes, file mappings, named pipes, jobs). Handle values are never reused, so a stale handle
// fails instead of reaching another object. Every descriptor behind a handle is close-on-exec:
// a child process gets only the descriptors its start names.
#pragma once

#include <memory>

#include "platform/win32/types.h"

namespace qxwin {

class KernelObject {
 public:
  virtual ~KernelObject() = default;
  // WAIT_OBJECT_0 when signalled (a process that ended), WAIT_TIMEOUT, or WAIT_FAILED.
  virtual DWORD Wait(DWORD timeoutMs);
  // Stream objects read and write; others fail with ERROR_INVALID_HANDLE.
  virtual BOOL Read(void* buffer, DWORD size, DWORD* done);
  virtual BOOL Write(const void* buffer, DWORD size, DWORD* done);
  // Reports the bytes waiting without taking them (PeekNamedPipe): copies up to size of them
  // into buffer when it is given.
  virtual BOOL Peek(void* buffer, DWORD size, DWORD* copied, DWORD* available);
  // The descriptor a child process may get as a standard handle; -1 when there is none.
  virtual int StdioFd() { return -1; }
};

HANDLE AddHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> HandleObject(HANDLE handle);
template <class T>
std::shared_ptr<T> HandleObjectAs(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(HandleObject(handle));
}

// A plain descriptor: an anonymous pipe end or a connected socket. Owns the descriptor.
class FdObject : public KernelObject {
 public:
  explicit FdObject(int fd) : fd_(fd) {}
  ~FdObject() override;
  BOOL Read(void* buffer, DWORD size, DWORD* done) override;
  BOOL Write(const void* buffer, DWORD size, DWORD* done) override;
  BOOL Peek(void* buffer, DWORD size, DWORD* copied, DWORD* available) override;
  int StdioFd() override { return fd_; }
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Reads and writes on a descriptor with the Windows results: a read at end of stream fails
// with ERROR_BROKEN_PIPE, a write to a stream nobody reads fails with ERROR_NO_DATA (no
// SIGPIPE reaches the process).
BOOL ReadFd(int fd, void* buffer, DWORD size, DWORD* done);
BOOL WriteFd(int fd, const void* buffer, DWORD size, DWORD* done);
// Peeks at a stream socket; at end of stream with nothing left it fails with ERROR_BROKEN_PIPE.
BOOL PeekFd(int fd, void* buffer, DWORD size, DWORD* copied, DWORD* available);

}  // namespace qxwin

BOOL CloseHandle(HANDLE handle);
DWORD WaitForSingleObject(HANDLE handle, DWORD timeoutMs);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, DWORD* read, void* overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, DWORD* written, void* overlapped);
BOOL PeekNamedPipe(HANDLE pipe, LPVOID buffer, DWORD size, DWORD* read, DWORD* totalAvailable,
                   DWORD* leftThisMessage);
