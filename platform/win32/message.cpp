/*
 * Keeps one message queue per thread in a process-wide table; CurrentQueue creates a thread's
 * queue on first use, and a thread_local holder tears it down when the thread exits. Posting
 * appends a MSG to the target queue's posted list. A cross-thread send appends a SentMessage to
 * the owner's inbox, and the sender waits on its own queue until CompleteSent marks the message
 * Done. Every pump serves the inbox first, then looks at posted messages, then the quit flag, then
 * due timers. Each change to a queue is made under its mutex and ends in WakeLocked, which bumps
 * wakeSeq, notifies the condition and signals the optional eventfd, so a waiter that compares
 * sequences cannot miss a wake.
 */
#include "platform/win32/message.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>

#include "platform/win32/last_error.h"
#include "platform/win32/tick.h"
#include "platform/win32/window_internal.h"

namespace qxwin {
namespace {

using Clock = std::chrono::steady_clock;

// Maps a thread id to that thread's queue; mu guards only the map, not the contents of the queues.
struct QueueTable {
  std::mutex mu;
  std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>> queues;
};

// Never destroyed: threads that end during process exit still find it.
QueueTable& Queues() {
  static QueueTable* table = new QueueTable;
  return *table;
}

// Stores result and state under the sender's own mutex, so the predicate in SendAcross sees both
// together; WakeLocked then wakes the sender. Every caller here releases its own queue's mutex
// before calling, so no two queue locks are held at once.
void CompleteSent(const std::shared_ptr<SentMessage>& sm, LRESULT result) {
  const auto& sender = sm->sender;
  std::lock_guard<std::mutex> lk(sender->mu);
  sm->result = result;
  sm->state = SentMessage::State::Done;
  sender->WakeLocked();
}

// Ends the thread's queue when the thread ends: whatever waits for it is released.
struct QueueHolder {
  // Set by CurrentQueue on first use; threads that never touched messaging leave it null, and
  // their destructor does nothing.
  std::shared_ptr<ThreadQueue> queue;
  ~QueueHolder() {
    if (!queue) return;
    ForgetWindowsOfThread(queue->threadId);
    {
      auto& table = Queues();
      std::lock_guard<std::mutex> lk(table.mu);
      auto it = table.queues.find(queue->threadId);
      // Comparing the pointer makes sure only this queue's own slot is erased, and not a newer
      // queue registered under the same thread id.
      if (it != table.queues.end() && it->second == queue) table.queues.erase(it);
    }
    std::deque<std::shared_ptr<SentMessage>> inbox;
    {
      std::lock_guard<std::mutex> lk(queue->mu);
      // With alive false, PushPosted, SendAcross and SetTimer refuse this queue, so no send can
      // enter the inbox after it is swapped out below.
      queue->alive = false;
      inbox.swap(queue->inbox);
      queue->posted.clear();
      queue->timers.clear();
      if (queue->wakeFd >= 0) {
        ::close(queue->wakeFd);
        queue->wakeFd = -1;
      }
    }
    // Senders still waiting are released with result 0 outside the lock, because CompleteSent
    // takes each sender's mutex.
    for (auto& sm : inbox) CompleteSent(sm, 0);
  }
};

// Its destructor runs at exit of every thread that created a queue.
thread_local QueueHolder t_holder;

// A 0..0 filter accepts every message; otherwise both bounds are inclusive, e.g. min 0x100 and max
// 0x109 accept 0x109.
bool MessageInRange(UINT message, UINT minMsg, UINT maxMsg) {
  if (minMsg == 0 && maxMsg == 0) return true;
  return message >= minMsg && message <= maxMsg;
}

// A null filter matches window and thread messages alike; (HWND)-1 matches only thread messages,
// whose hwnd is null; any other value must be equal.
bool WindowMatches(HWND msgHwnd, HWND filter) {
  if (filter == nullptr) return true;
  if (filter == reinterpret_cast<HWND>(-1)) return msgHwnd == nullptr;
  return msgHwnd == filter;
}

// The descriptor is nonblocking, so the loop ends at the first read that does not return a full
// 8-byte counter, leaving it unreadable until the next WakeLocked.
void DrainWakeFd(ThreadQueue& q) {
  std::lock_guard<std::mutex> lk(q.mu);
  if (q.wakeFd < 0) return;
  std::uint64_t value = 0;
  while (::read(q.wakeFd, &value, sizeof value) == static_cast<ssize_t>(sizeof value)) {
  }
}

// Serves one message sent by another thread; false when none waits.
bool ServeOneSent(ThreadQueue& q) {
  // The message is popped under the lock but handled unlocked, so the handler may post, send or
  // pump; Running tells a timed-out SendAcross that it can no longer take the message back.
  std::shared_ptr<SentMessage> sm;
  {
    std::lock_guard<std::mutex> lk(q.mu);
    if (q.inbox.empty()) return false;
    sm = q.inbox.front();
    q.inbox.pop_front();
    sm->state = SentMessage::State::Running;
  }
  LRESULT result = 0;
  // InSendMessage reads this count; a handler that pumps can serve a nested send and raise it to
  // 2.
  ++q.sendDepth;
  if (sm->call) {
    result = sm->call();
  } else if (auto entry = FindWindowEntry(sm->hwnd); entry && entry->threadId == q.threadId) {
    result = CallWindowHandler(entry, sm->message, sm->wParam, sm->lParam);
  }
  --q.sendDepth;
  CompleteSent(sm, result);
  return true;
}

void ServeAllSent(ThreadQueue& q) {
  while (ServeOneSent(q)) {
  }
}

// How long the thread may sleep before a timer comes due; INFINITE when no timer waits, and
// under the test clock (advancing it wakes the queue).
DWORD TimerWaitLocked(ThreadQueue& q, bool forWaiting) {
  if (q.timers.empty()) return INFINITE;
  const ULONGLONG now = GetTickCount64();
  ULONGLONG best = ~0ULL;
  for (const auto& t : q.timers) best = std::min(best, t.due);
  if (best <= now) return 0;
  if (forWaiting && IsTestClockEnabled()) return INFINITE;
  const ULONGLONG delay = best - now;
  // Example: timers due at 1500 and 1200 with now at 1000 give 200; a delay of 2^32 ms or more
  // becomes INFINITE-1, so a far timer never reads as "no timer".
  return delay >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(delay);
}

// Looks for a message; on FALSE, *seq is the wake sequence seen under the lock.
BOOL PeekInternal(ThreadQueue& q, MSG* msg, HWND hwnd, UINT minMsg, UINT maxMsg, UINT remove,
                  std::uint64_t* seq) {
  // The eventfd is drained before the scan, not after, so anything queued during the scan signals
  // it again and is not lost.
  DrainWakeFd(q);
  ServeAllSent(q);
  std::lock_guard<std::mutex> lk(q.mu);
  for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
    // Posted messages leave in FIFO order, the first one matching both filters; skipped ones keep
    // their place.
    if (!WindowMatches(it->hwnd, hwnd) || !MessageInRange(it->message, minMsg, maxMsg)) continue;
    *msg = *it;
    if (remove & PM_REMOVE) q.posted.erase(it);
    return TRUE;
  }
  // WM_QUIT appears only once no posted message matches, and only for window filters that admit
  // thread messages.
  if (q.quit && MessageInRange(WM_QUIT, minMsg, maxMsg) &&
      (hwnd == nullptr || hwnd == reinterpret_cast<HWND>(-1))) {
    *msg = MSG{};
    msg->message = WM_QUIT;
    msg->wParam = static_cast<WPARAM>(q.quitCode);
    msg->time = GetTickCount();
    // With PM_NOREMOVE the flag stays set, so a later GetMessageW still receives WM_QUIT.
    if (remove & PM_REMOVE) q.quit = false;
    return TRUE;
  }
  if (MessageInRange(WM_TIMER, minMsg, maxMsg) && !q.timers.empty()) {
    const ULONGLONG now = GetTickCount64();
    Timer* due = nullptr;
    // Picks the earliest due timer among those due and matching the window filter; on a tie the
    // first in the list wins.
    for (auto& t : q.timers) {
      if (t.due > now || !WindowMatches(t.hwnd, hwnd)) continue;
      if (!due || t.due < due->due) due = &t;
    }
    if (due) {
      *msg = MSG{};
      msg->hwnd = due->hwnd;
      msg->message = WM_TIMER;
      msg->wParam = due->id;
      msg->lParam = reinterpret_cast<LPARAM>(due->proc);
      msg->time = static_cast<DWORD>(now);
      // The next due time counts from now and not from the old due time, so a late pump yields one
      // WM_TIMER instead of a burst: elapse 100, due 1000, pumped at 1350, next due 1450.
      if (remove & PM_REMOVE) due->due = now + due->elapse;
      return TRUE;
    }
  }
  *seq = q.wakeSeq;
  return FALSE;
}

// Sleeps until something arrives after sequence seq, or a timer comes due.
void WaitForWork(ThreadQueue& q, std::uint64_t seq) {
  MessageWaitHook hook;
  void* context;
  DWORD timeout;
  {
    std::lock_guard<std::mutex> lk(q.mu);
    // Hook, context and timeout are copied under the lock and the hook is called unlocked, since a
    // foreign loop run by the hook may post to this queue.
    hook = q.waitHook;
    context = q.waitHookContext;
    timeout = TimerWaitLocked(q, true);
  }
  // A timeout of 0 means a timer is already due, so the caller should peek again at once.
  if (timeout == 0) return;
  if (hook) {
    hook(timeout, context);
    return;
  }
  // Without a hook, the wait ends when wakeSeq moves past seq or when the timer delay runs out.
  std::unique_lock<std::mutex> lk(q.mu);
  auto changed = [&] { return q.wakeSeq != seq; };
  if (timeout == INFINITE) {
    q.cv.wait(lk, changed);
  } else {
    q.cv.wait_for(lk, std::chrono::milliseconds(timeout), changed);
  }
}

bool PushPosted(const std::shared_ptr<ThreadQueue>& q, const MSG& msg) {
  std::lock_guard<std::mutex> lk(q->mu);
  // A queue whose thread has ended refuses the message; each caller turns false into an error.
  if (!q->alive) return false;
  q->posted.push_back(msg);
  q->WakeLocked();
  return true;
}

MSG MakeMsg(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG msg;
  msg.hwnd = hwnd;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  msg.time = GetTickCount();
  return msg;
}

// Sends across threads: queues sm for the owner of entry and waits for it, serving sends to
// this thread meanwhile. Returns false when the window is dead or the time-out passed before
// the owner started on it.
bool SendAcross(const std::shared_ptr<WindowEntry>& entry, std::shared_ptr<SentMessage> sm,
                DWORD timeoutMs, LRESULT* result) {
  *result = 0;
  // The sender needs a queue of its own, since CompleteSent wakes it through that queue and it
  // serves incoming sends while it waits.
  auto me = CurrentQueue();
  sm->sender = me;
  std::shared_ptr<ThreadQueue> target;
  {
    // Locks are taken registry first, then the target queue; holding both across the dead check
    // and the push keeps the window's state from changing between them.
    std::lock_guard<std::mutex> reg(RegistryMutex());
    if (entry->dead || !entry->queue) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    target = entry->queue;
    std::lock_guard<std::mutex> lk(target->mu);
    if (!target->alive) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    target->inbox.push_back(sm);
    target->WakeLocked();
  }
  bool bounded = timeoutMs != INFINITE;
  // For an unbounded wait the deadline is computed but never used.
  const auto deadline = Clock::now() + std::chrono::milliseconds(bounded ? timeoutMs : 0);
  for (;;) {
    // Serving our own inbox first lets two threads that send to each other each handle the other's
    // message instead of waiting forever.
    ServeAllSent(*me);
    {
      std::unique_lock<std::mutex> lk(me->mu);
      // The wait ends for our reply or for a send arriving for this thread, which the next
      // ServeAllSent handles.
      auto ready = [&] { return sm->state == SentMessage::State::Done || !me->inbox.empty(); };
      if (!bounded) {
        me->cv.wait(lk, ready);
      } else {
        me->cv.wait_until(lk, deadline, ready);
      }
      if (sm->state == SentMessage::State::Done) {
        *result = sm->result;
        return true;
      }
      // A wake for an incoming send, or an early return before the deadline, goes round the loop
      // again; only a real time-out reaches the withdrawal below.
      if (!me->inbox.empty() || !bounded || Clock::now() < deadline) continue;
    }
    // Timed out: take the message back unless the owner has started on it.
    std::lock_guard<std::mutex> lk(target->mu);
    // ServeOneSent pops under this same mutex, so the message is either still here and Pending,
    // and removing it is enough, or it was already taken.
    auto it = std::find(target->inbox.begin(), target->inbox.end(), sm);
    if (it != target->inbox.end()) {
      target->inbox.erase(it);
      SetLastError(ERROR_TIMEOUT);
      return false;
    }
    // Started (or done): wait for the end without a bound, since the data it reads is ours.
    bounded = false;
  }
}

}  // namespace

// The caller must hold mu. The eventfd write adds 1 to its counter; its result is ignored because
// wakeSeq and cv still wake waiters in this process.
void ThreadQueue::WakeLocked() {
  ++wakeSeq;
  cv.notify_all();
  if (wakeFd >= 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFd, &one, sizeof one);
  }
}

std::shared_ptr<ThreadQueue> CurrentQueue() {
  // The table slot is overwritten, so a stale queue left under the same thread id is replaced.
  if (!t_holder.queue) {
    auto q = std::make_shared<ThreadQueue>();
    q->threadId = ::GetCurrentThreadId();
    auto& table = Queues();
    std::lock_guard<std::mutex> lk(table.mu);
    table.queues[q->threadId] = q;
    t_holder.queue = q;
  }
  return t_holder.queue;
}

std::shared_ptr<ThreadQueue> QueueOfThread(DWORD threadId) {
  auto& table = Queues();
  std::lock_guard<std::mutex> lk(table.mu);
  auto it = table.queues.find(threadId);
  // nullptr when the thread never used messaging or has already ended.
  return it == table.queues.end() ? nullptr : it->second;
}

// Removes the window's posted messages and timers and completes its pending sends with 0, so their
// senders stop waiting. Sends that carry a call are kept, since ServeOneSent runs them without
// looking up the window.
void PurgeWindowFromQueue(ThreadQueue& q, HWND hwnd) {
  std::vector<std::shared_ptr<SentMessage>> orphans;
  {
    std::lock_guard<std::mutex> lk(q.mu);
    std::erase_if(q.posted, [&](const MSG& m) { return m.hwnd == hwnd; });
    std::erase_if(q.timers, [&](const Timer& t) { return t.hwnd == hwnd; });
    for (auto it = q.inbox.begin(); it != q.inbox.end();) {
      if ((*it)->hwnd == hwnd && !(*it)->call) {
        orphans.push_back(*it);
        it = q.inbox.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& sm : orphans) CompleteSent(sm, 0);
}

// The list is copied under the table lock and each queue is woken under its own mutex, so the
// table lock is never held together with a queue lock.
void WakeAllQueues() {
  std::vector<std::shared_ptr<ThreadQueue>> all;
  {
    auto& table = Queues();
    std::lock_guard<std::mutex> lk(table.mu);
    for (auto& [tid, q] : table.queues) all.push_back(q);
  }
  for (auto& q : all) {
    std::lock_guard<std::mutex> lk(q->mu);
    q->WakeLocked();
  }
}

// Runs call on the thread that owns hwnd: directly when that is the calling thread, otherwise as a
// send served by the owner's pump. Returns false for an unknown or remote window, or when
// SendAcross fails.
bool CallOnWindowThread(HWND hwnd, std::function<LRESULT()> call, DWORD timeoutMs,
                        LRESULT* result) {
  *result = 0;
  auto entry = FindWindowEntry(hwnd);
  if (!entry || entry->remote) return false;
  if (entry->threadId == ::GetCurrentThreadId()) {
    *result = call();
    return true;
  }
  auto sm = std::make_shared<SentMessage>();
  sm->hwnd = hwnd;
  sm->call = std::move(call);
  return SendAcross(entry, sm, timeoutMs, result);
}

}  // namespace qxwin

using namespace qxwin;

BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // A null hwnd posts a thread message to the caller's own queue.
  if (hwnd == nullptr) return PushPosted(CurrentQueue(), MakeMsg(nullptr, msg, wParam, lParam));
  std::shared_ptr<ThreadQueue> q;
  {
    std::lock_guard<std::mutex> reg(RegistryMutex());
    auto entry = FindWindowEntryLocked(hwnd);
    if (!entry || entry->remote || !entry->queue) {
      // Numbered messages may carry pointers: they never leave the process.
      SetLastError(entry ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    q = entry->queue;
    // Queued under the registry lock, so a DestroyWindow that follows purges it.
    if (PushPosted(q, MakeMsg(hwnd, msg, wParam, lParam))) return TRUE;
  }
  // Reached when the owner's queue ended between the lookup and the push.
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return FALSE;
}

BOOL PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto q = QueueOfThread(threadId);
  // An unknown thread id and a thread whose queue has ended both give ERROR_INVALID_PARAMETER.
  if (!q || !PushPosted(q, MakeMsg(nullptr, msg, wParam, lParam))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

void PostQuitMessage(int exitCode) {
  auto q = CurrentQueue();
  std::lock_guard<std::mutex> lk(q->mu);
  // Quit is a flag, not a queued message: a second call only replaces the code, and WM_QUIT is
  // delivered after every matching posted message.
  q->quit = true;
  q->quitCode = exitCode;
  q->WakeLocked();
}

LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto entry = FindWindowEntry(hwnd);
  if (!entry) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // Same-thread sends call the handler directly without queueing, so the handler runs nested
  // inside the caller.
  if (entry->remote) return SendToRemoteWindow(*entry, msg, wParam, lParam);
  if (entry->threadId == GetCurrentThreadId()) return CallWindowHandler(entry, msg, wParam, lParam);
  auto sm = std::make_shared<SentMessage>();
  sm->hwnd = hwnd;
  sm->message = msg;
  sm->wParam = wParam;
  sm->lParam = lParam;
  LRESULT result = 0;
  // When SendAcross fails, result stays 0 and the error is left in GetLastError.
  SendAcross(entry, sm, INFINITE, &result);
  return result;
}

LRESULT SendMessageTimeoutW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags,
                            UINT timeoutMs, DWORD_PTR* result) {
  if (result) *result = 0;
  auto entry = FindWindowEntry(hwnd);
  if (!entry) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  LRESULT r = 0;
  // Only the cross-thread branch can fail; remote and same-thread sends always report success.
  bool ok = true;
  if (entry->remote) {
    r = SendToRemoteWindow(*entry, msg, wParam, lParam);
  } else if (entry->threadId == GetCurrentThreadId()) {
    r = CallWindowHandler(entry, msg, wParam, lParam);
  } else {
    auto sm = std::make_shared<SentMessage>();
    sm->hwnd = hwnd;
    sm->message = msg;
    sm->wParam = wParam;
    sm->lParam = lParam;
    ok = SendAcross(entry, sm, timeoutMs, &r);
  }
  if (result) *result = static_cast<DWORD_PTR>(r);
  return ok ? 1 : 0;
}

// Goes through CurrentQueue, so the call creates the thread's queue if none exists yet.
BOOL InSendMessage() { return CurrentQueue()->sendDepth > 0 ? TRUE : FALSE; }

BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT msgFilterMin, UINT msgFilterMax, UINT removeMsg) {
  if (!msg) return FALSE;
  std::uint64_t seq = 0;
  // seq is discarded because peeking never waits.
  return PeekInternal(*CurrentQueue(), msg, hwnd, msgFilterMin, msgFilterMax, removeMsg, &seq);
}

BOOL GetMessageW(MSG* msg, HWND hwnd, UINT msgFilterMin, UINT msgFilterMax) {
  if (!msg) return -1;
  // Null and (HWND)-1 are filter values, not windows, so they skip the IsWindow check.
  if (hwnd && hwnd != reinterpret_cast<HWND>(-1) && !IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  auto q = CurrentQueue();
  for (;;) {
    std::uint64_t seq = 0;
    if (PeekInternal(*q, msg, hwnd, msgFilterMin, msgFilterMax, PM_REMOVE, &seq)) {
      // WM_QUIT is still copied into msg with the exit code in wParam; only the return value
      // differs.
      return msg->message == WM_QUIT ? FALSE : TRUE;
    }
    // After waiting, the loop peeks again; a wake that brought nothing matching simply waits once
    // more.
    WaitForWork(*q, seq);
  }
}

BOOL WaitMessage() {
  auto q = CurrentQueue();
  MSG msg;
  std::uint64_t seq = 0;
  // Sent messages are served during the peek; any posted message, quit or due timer returns at
  // once and stays queued.
  if (PeekInternal(*q, &msg, nullptr, 0, 0, PM_NOREMOVE, &seq)) return TRUE;
  WaitForWork(*q, seq);
  return TRUE;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessageW(const MSG* msg) {
  if (!msg) return 0;
  // A timer with a proc calls the proc instead of the window handler; PeekInternal put the proc in
  // lParam, and the fourth argument is the current tick.
  if (msg->message == WM_TIMER && msg->lParam) {
    auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  if (!msg->hwnd) return 0;
  auto entry = FindWindowEntry(msg->hwnd);
  // Only handlers owned by the calling thread run; messages for other or remote windows return 0.
  if (!entry || entry->remote || entry->threadId != GetCurrentThreadId()) return 0;
  return CallWindowHandler(entry, msg->message, msg->wParam, msg->lParam);
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
  // Thread timers (hwnd null) ignore the id passed in and take the next value of this process-wide
  // counter.
  static std::atomic<UINT_PTR> nextThreadTimer{0x7FFF0000};
  std::shared_ptr<ThreadQueue> q;
  if (hwnd) {
    auto entry = FindWindowEntry(hwnd);
    if (!entry || entry->remote || !entry->queue) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    q = entry->queue;
  } else {
    q = CurrentQueue();
    id = nextThreadTimer.fetch_add(1);
  }
  // 0 ms is raised to USER_TIMER_MINIMUM, and values above USER_TIMER_MAXIMUM are lowered to it.
  elapseMs = std::clamp(elapseMs, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  std::lock_guard<std::mutex> lk(q->mu);
  if (!q->alive) return 0;
  const ULONGLONG due = GetTickCount64() + elapseMs;
  auto it = std::find_if(q->timers.begin(), q->timers.end(),
                         [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  // Setting an existing (hwnd, id) pair overwrites it, which restarts its period from now.
  if (it == q->timers.end()) it = q->timers.insert(q->timers.end(), Timer{});
  *it = Timer{hwnd, id, elapseMs, due, proc};
  q->WakeLocked();
  // Returns id, or 1 when id is 0, so that success never reads as 0.
  return id ? id : 1;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  std::shared_ptr<ThreadQueue> q;
  if (hwnd) {
    auto entry = FindWindowEntry(hwnd);
    if (!entry || !entry->queue) return FALSE;
    q = entry->queue;
  } else {
    q = CurrentQueue();
  }
  std::lock_guard<std::mutex> lk(q->mu);
  // Removes the pair; a thread timer has to be killed with the id that SetTimer returned.
  const auto removed =
      std::erase_if(q->timers, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  return removed > 0 ? TRUE : FALSE;
}

void SetMessageWaitHook(MessageWaitHook hook, void* context) {
  auto q = CurrentQueue();
  std::lock_guard<std::mutex> lk(q->mu);
  // Kept per queue and read by WaitForWork on its next wait.
  q->waitHook = hook;
  q->waitHookContext = context;
}

int GetMessageWakeFd() {
  auto q = CurrentQueue();
  std::lock_guard<std::mutex> lk(q->mu);
  if (q->wakeFd < 0) {
    // Created once per thread, nonblocking so that DrainWakeFd can read until empty; only the
    // thread-exit teardown closes it.
    q->wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // Anything already queued must make the new descriptor readable.
    if (q->wakeFd >= 0 && (!q->posted.empty() || !q->inbox.empty() || q->quit)) q->WakeLocked();
  }
  return q->wakeFd;
}

DWORD GetNextTimerDelay() {
  auto q = CurrentQueue();
  std::lock_guard<std::mutex> lk(q->mu);
  // Unlike the wait path, this returns the real delay even under the test clock.
  return TimerWaitLocked(*q, false);
}

bool WaitServingSentMessages(const std::function<bool()>& ready, DWORD timeoutMs) {
  auto q = CurrentQueue();
  // The deadline goes unused for INFINITE; the loop then wakes every 10 ms to re-check ready().
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs == INFINITE ? 0 : timeoutMs);
  for (;;) {
    ServeAllSent(*q);
    if (ready()) return true;
    auto slice = std::chrono::milliseconds(10);
    if (timeoutMs != INFINITE) {
      const auto now = Clock::now();
      if (now >= deadline) return false;
      // duration_cast truncates, so 1 ms is added to keep the last slice from ending just short of
      // the deadline: 3.6 ms left gives a 4 ms slice.
      slice = std::min(slice, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
                                  std::chrono::milliseconds(1));
    }
    std::unique_lock<std::mutex> lk(q->mu);
    // Only an incoming send ends the slice early; posted messages and timers stay queued.
    q->cv.wait_for(lk, slice, [&] { return !q->inbox.empty(); });
  }
}
