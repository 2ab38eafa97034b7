// Hand-over between instances: a later launch with arguments passes them to the running
// instance and exits.
//
// The running instance listens on a TCP socket on 127.0.0.1 and publishes its port (32-bit
// little-endian) in the 4-byte named mapping "QXPDFCompressorSocketSharedMemory". A later
// instance connects and sends one frame, "//||" + the arguments joined by "\n" + "||//" in
// UTF-16LE. When that fails it sends WM_COPYDATA with dwData 1824 and the arguments as
// consecutive NUL-terminated UTF-16 strings.
//
// What arrives joins the main window's queue of pending launches, in arrival order, and 1345
// (posted once the program is ready) processes the next one; each becomes its own import after
// the one before has ended, so launches that arrive together are all imported. The listener accepts only connections of its own user,
// gives each connection about 2 s and 64 KiB, reads each connection's frames on their own (a
// connection never mixes into the next one) and takes only a known verb with a list-file name
// of the accepted form.
#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/app_messages.h"
#include "core/shared_memory.h"
#include "platform/win32/types.h"

inline constexpr ULONG_PTR kCopyDataLaunchArgs = 1824;
inline constexpr size_t kMaxHandOverFrameBytes = 64 * 1024;
inline constexpr DWORD kHandOverConnectionMs = 2000;

// The frame's bytes for the arguments.
std::string BuildHandOverFrame(const std::vector<std::wstring>& args);

// Takes one connection's bytes in chunks of any size (an odd byte waits for its partner) and
// gives the payload of every complete frame. Text outside frames is dropped.
class CHandOverFrameReader {
 public:
  // Appends the bytes and returns the payloads completed by them, in order.
  std::vector<std::wstring> Feed(const char* bytes, size_t count);
  // More than kMaxHandOverFrameBytes arrived on this connection: the rest is not read.
  bool Overflowed() const { return overflowed_; }

 private:
  std::u16string text_;
  std::string oddByte_;
  size_t total_ = 0;
  bool overflowed_ = false;
};

// The copy-data payload for the arguments, and the arguments of a payload (strings up to an
// empty one or to the last one complete within the bytes).
std::string BuildLaunchCopyData(const std::vector<std::wstring>& args);
std::vector<std::wstring> ParseLaunchCopyData(const void* data, size_t bytes);
// Sends the arguments to the first instance's window as WM_COPYDATA (dwData 1824).
LRESULT SendLaunchCopyData(HWND window, const std::vector<std::wstring>& args);

// A later instance: 1 when the running instance's listener took the whole frame (it read to
// the end and closed the connection), 0 when there is no mapping or no listener, or sending or
// the listener's answer failed within about 3 s (then copy-data is the way).
int ForwardArgsToFirstInstance(const std::vector<std::wstring>& args);

// The running instance's side: the queue of pending launches with its mutex, the ready flag,
// the loopback listener with its thread and the port mapping. Owned by the main window.
class CHandOver {
 public:
  CHandOver() = default;
  ~CHandOver();
  CHandOver(const CHandOver&) = delete;
  CHandOver& operator=(const CHandOver&) = delete;

  // The process's own launch arguments (two or more): the first launch of the queue, stored
  // before the listener starts so that they come before any hand-over.
  void SetPendingArgs(std::vector<std::wstring> args);
  // The launches waiting, oldest first.
  std::vector<std::vector<std::wstring>> PendingLaunches() const;
  // Takes the oldest waiting launch; false when none waits.
  bool TakeNextLaunch(std::vector<std::wstring>* args);

  // Start-up is complete (1165): hand-overs now post 1345 at once.
  void SetReady() { ready_ = true; }
  bool IsReady() const { return ready_; }

  // Creates the listener and publishes its port; 1345 goes to notifyWindow. False: no
  // listener (later launches then come by copy-data).
  bool StartListener(HWND notifyWindow);
  // Stops and joins the listener thread and closes the port mapping.
  void StopListener();
  unsigned short Port() const { return port_; }

  // WM_COPYDATA: true (handled) for dwData 1824, whose arguments are copied and queued; the
  // processing follows by 1345 once the program is ready. Other records: false.
  bool OnCopyData(const COPYDATASTRUCT* data);

  // Queues arguments that arrived (listener or copy-data): a known verb with a valid list-file
  // name joins the end of the queue; anything else is ignored. Returns whether they were taken.
  bool StoreArrivedArgs(const std::vector<std::wstring>& args);

  // Connections taken and frames accepted by the listener so far.
  int AcceptedFrames() const { return acceptedFrames_; }

 private:
  void ListenThread();
  void NotifyIfReady();

  mutable std::mutex pendingMutex_;
  std::deque<std::vector<std::wstring>> pending_;
  std::atomic<bool> ready_{false};

  HWND notify_ = nullptr;
  int listenFd_ = -1;
  int stopFd_ = -1;
  unsigned short port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  CSharedMemory portMapping_;
  std::atomic<int> acceptedFrames_{0};
};
