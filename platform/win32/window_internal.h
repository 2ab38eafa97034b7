// Internal state shared by the window registry, the message queues and the cross-process
// window link. Not for use outside platform/win32.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/win32/message.h"
#include "platform/win32/types.h"
#include "platform/win32/window.h"

namespace qxwin {

struct ThreadQueue;

// One live window (or a stand-in for a window of another process).
struct WindowEntry {
  HWND hwnd = nullptr;
  DWORD threadId = 0;
  std::shared_ptr<ThreadQueue> queue;
  IWindowProc* proc = nullptr;
  std::wstring className;
  std::wstring title;
  DWORD style = 0;
  DWORD exStyle = 0;
  RECT rect;
  HWND parent = nullptr;
  HWND owner = nullptr;
  LONG_PTR userData = 0;
  LONG_PTR id = 0;
  bool visible = false;
  bool enabled = true;
  bool iconic = false;
  bool zoomed = false;
  bool topmost = false;
  bool destroying = false;
  bool dead = false;
  // Set for a window of another process found through the runtime folder.
  bool remote = false;
  int remotePid = 0;
  std::uint64_t remoteHandle = 0;
};

// A message sent from one thread to a window of another, waiting to be served.
struct SentMessage {
  enum class State { Queued, Running, Done };
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  // When set, the target thread runs this instead of delivering a message.
  std::function<LRESULT()> call;
  LRESULT result = 0;
  std::atomic<State> state{State::Queued};
  std::shared_ptr<ThreadQueue> sender;
};

struct Timer {
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  UINT elapse = 0;
  ULONGLONG due = 0;
  TIMERPROC proc = nullptr;
};

// The message queue of one thread.
struct ThreadQueue {
  DWORD threadId = 0;
  std::mutex mu;
  std::condition_variable cv;
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SentMessage>> inbox;
  std::vector<Timer> timers;
  bool quit = false;
  int quitCode = 0;
  bool alive = true;
  int wakeFd = -1;
  std::uint64_t wakeSeq = 0;
  int sendDepth = 0;  // > 0 while a sent message from another thread is being handled
  MessageWaitHook waitHook = nullptr;
  void* waitHookContext = nullptr;

  // Called with mu held: wakes the thread (condition and wake descriptor).
  void WakeLocked();
};

// Locks the registry. Window entries' fields are read and written under this lock.
std::mutex& RegistryMutex();

// Looks up a live window (nullptr when the handle is not a live window).
std::shared_ptr<WindowEntry> FindWindowEntry(HWND hwnd);
// The same, with the registry mutex already held.
std::shared_ptr<WindowEntry> FindWindowEntryLocked(HWND hwnd);

// Drops the windows of a thread that ends, without sending them anything.
void ForgetWindowsOfThread(DWORD threadId);

// The calling thread's queue, created on first use.
std::shared_ptr<ThreadQueue> CurrentQueue();
// The queue of a thread, when it has one.
std::shared_ptr<ThreadQueue> QueueOfThread(DWORD threadId);

// Removes what is queued for a window that has died: posted messages and timers are dropped,
// sends waiting for it complete with 0.
void PurgeWindowFromQueue(ThreadQueue& queue, HWND hwnd);

// Wakes every queue (the test clock moved).
void WakeAllQueues();

// Delivers a message to a window's handler on the calling thread.
LRESULT CallWindowHandler(const std::shared_ptr<WindowEntry>& entry, UINT msg, WPARAM wParam,
                          LPARAM lParam);

// Runs a call on the thread that owns the window, waiting for its result while serving sends
// to the calling thread. Returns false (and leaves result 0) when the window dies first or
// the owner does not pick the call up within timeoutMs.
bool CallOnWindowThread(HWND hwnd, std::function<LRESULT()> call, DWORD timeoutMs, LRESULT* result);

// The first live top-level window of this process with that class and title (nullptr: any).
HWND FindLocalTopLevelWindow(const wchar_t* className, const wchar_t* title);

// Cross-process hooks, implemented by the window link.
void PublishWindowsOfThisProcess();
HWND FindRemoteWindow(const wchar_t* className, const wchar_t* title);
LRESULT SendToRemoteWindow(const WindowEntry& proxy, UINT msg, WPARAM wParam, LPARAM lParam);
bool RemoteWindowAlive(const WindowEntry& proxy);
// Returns the stand-in handle for a window of another process (created on first use).
HWND RemoteProxyHandle(int pid, std::uint64_t remoteHandle);

}  // namespace qxwin
