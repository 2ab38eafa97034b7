// CTaskPool: named tasks run on a few worker threads that start when tasks arrive and leave
// when none is pending. A task is an ITask shared through std::shared_ptr between the pool and
// its creator, listed under a unique name, and can be cancelled by name or all together. When
// the last worker leaves, the pool posts 1956 and then 1957 (wParam 0, lParam the pool) to its
// notify window.
//
// Workers are counted active in the same locked step that decides to start them, and a worker
// leaves only after checking, under that lock, that nothing is pending; so a burst of AddTask
// from several threads never strands a pending task and never runs more workers than the limit.
// The last worker posts its idle pair under that lock too, so two pairs never interleave
// (lock order: the counter mutex, then the notify mutex).
// Finished worker threads are joined when new ones start. Joining (StopAll(true), the
// destructor) handles messages that workers send to the joining thread meanwhile, so a worker
// blocked in SendMessageW to it cannot deadlock the join.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/kt_vector.h"
#include "platform/win32/types.h"

inline constexpr UINT WM_TASKPOOL_NO_RUNNING = 1956;
inline constexpr UINT WM_TASKPOOL_NO_WORKER = 1957;

class ITask {
 public:
  static constexpr std::uint32_t kPending = 1;
  static constexpr std::uint32_t kRunning = 2;
  static constexpr std::uint32_t kStopRequested = 4;
  static constexpr std::uint32_t kStopped = 8;

  ITask() = default;
  virtual ~ITask() = default;
  ITask(const ITask&) = delete;
  ITask& operator=(const ITask&) = delete;

  // The work, on a worker thread. Must not let an exception escape. The result is ignored.
  virtual bool Run() = 0;
  // Asks a pending or running task to give up: safe from any thread, more than once, and
  // before Run; may overlap Run.
  virtual bool Cancel() = 0;
  // A query the pool never calls; true unless overridden.
  virtual bool IsValid() { return true; }

  std::uint32_t State() const { return m_state.load(); }

 protected:
  friend class CTaskPool;
  std::mutex m_taskMutex;
  std::atomic<std::uint32_t> m_state{kPending};
};

class CTaskPool {
 public:
  CTaskPool() = default;
  ~CTaskPool();
  CTaskPool(const CTaskPool&) = delete;
  CTaskPool& operator=(const CTaskPool&) = delete;

  // Queues a task under a name; a name that is listed already leaves everything unchanged.
  void AddTask(const std::wstring& name, std::shared_ptr<ITask> task);
  // True when the name was listed and its task told to stop (Cancel is called once); a
  // pending task leaves the list at once, a running one when its Run returns.
  bool CancelTask(const std::wstring& name);
  // Stops every listed task; with join also waits for every worker and empties the list.
  // Always true. Not from one of the pool's own workers with join.
  bool StopAll(bool join);
  // The first listed task whose state holds all the bits; empty when none.
  std::shared_ptr<ITask> FindTaskByState(std::uint32_t bits);

  KTVector<std::wstring, std::shared_ptr<ITask>>& Tasks() { return m_tasks; }

  // The limit of tasks running at once (under the counter mutex).
  void SetWorkerLimit(std::int32_t limit);
  std::int32_t GetWorkerLimit();
  // The window that receives 1956 and 1957 (under the notify mutex).
  void SetNotifyWindow(HWND window);
  HWND GetNotifyWindow();
  // No worker is counted active and no task is listed: nothing runs and nothing will start.
  // Worker threads that have left but are not joined yet do not count.
  bool IsIdle();

 protected:
  // Subclasses set the limit under the counter mutex and the window under the notify mutex.
  std::mutex m_counterMutex;
  std::int32_t m_activeWorkers = 0;
  std::int32_t m_workerLimit = 1;
  std::mutex m_notifyMutex;
  HWND m_notifyWnd = nullptr;

  // Worker threads not joined yet (running, or ended and waiting to be reaped).
  std::size_t WorkerThreadsHeld();

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
    std::shared_ptr<std::atomic<DWORD>> threadId;
  };

  void StartWorker();
  void WorkerProc(std::shared_ptr<std::atomic<bool>> finished,
                  std::shared_ptr<std::atomic<DWORD>> threadId);
  void RunTask(const std::shared_ptr<ITask>& task);
  bool RequestStop(const std::shared_ptr<ITask>& task);
  void StopTask(const std::shared_ptr<ITask>& task);
  void RemoveTask(const std::shared_ptr<ITask>& task);
  // The position just after the task in the list; 0 when it is no longer listed.
  std::uint64_t PositionAfter(const std::shared_ptr<ITask>& task);
  void JoinWorkers();
  void PostNotify(UINT message);

  std::mutex m_workerListMutex;
  std::vector<Worker> m_workers;
  KTVector<std::wstring, std::shared_ptr<ITask>> m_tasks;
};
