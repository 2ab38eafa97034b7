#include "core/task_pool.h"

#include <algorithm>

#include "platform/win32/debug_output.h"
#include "platform/win32/message.h"
#include "platform/win32/window.h"

CTaskPool::~CTaskPool() { StopAll(true); }

void CTaskPool::AddTask(const std::wstring& name, std::shared_ptr<ITask> task) {
  if (!task) return;
  {
    // The check and the insertion are one step, so two callers cannot both add a name.
    std::lock_guard<std::mutex> lk(m_tasks.Mutex());
    if (m_tasks.FindLocked(name) >= 0) return;
    m_tasks.Append(name, std::move(task));
  }
  bool start = false;
  {
    std::lock_guard<std::mutex> lk(m_counterMutex);
    if (m_activeWorkers < m_workerLimit) {
      ++m_activeWorkers;  // counted here, in the step that decides to start it
      start = true;
    }
  }
  if (start) StartWorker();
}

void CTaskPool::StartWorker() {
  std::vector<std::thread> done;
  {
    std::lock_guard<std::mutex> lk(m_workerListMutex);
    // Reap the threads of workers that have left, so they do not pile up across batches.
    for (auto it = m_workers.begin(); it != m_workers.end();) {
      if (it->finished->load() && it->thread.get_id() != std::this_thread::get_id()) {
        done.push_back(std::move(it->thread));
        it = m_workers.erase(it);
      } else {
        ++it;
      }
    }
    Worker worker;
    worker.finished = std::make_shared<std::atomic<bool>>(false);
    worker.threadId = std::make_shared<std::atomic<DWORD>>(0);
    worker.thread = std::thread(&CTaskPool::WorkerProc, this, worker.finished, worker.threadId);
    m_workers.push_back(std::move(worker));
  }
  for (auto& t : done) t.join();  // each has returned from WorkerProc already
}

void CTaskPool::WorkerProc(std::shared_ptr<std::atomic<bool>> finished,
                           std::shared_ptr<std::atomic<DWORD>> threadId) {
  threadId->store(GetCurrentThreadId());
  for (;;) {
    std::shared_ptr<ITask> task;
    {
      std::lock_guard<std::mutex> lk(m_counterMutex);
      const bool tooMany = m_activeWorkers > m_workerLimit;
      if (!tooMany) task = FindTaskByState(ITask::kPending);
      // Leave only after seeing, under the counter mutex, that nothing is pending: an AddTask
      // that comes later sees this worker gone and starts another.
      if (tooMany || !task) {
        --m_activeWorkers;
        // The idle pair goes out while the decision holds: a worker that a later AddTask
        // starts can reach its own pair only after this one, so pairs never interleave.
        if (m_activeWorkers <= 0) {
          PostNotify(WM_TASKPOOL_NO_RUNNING);
          PostNotify(WM_TASKPOOL_NO_WORKER);
        }
        break;
      }
    }
    RunTask(task);
  }
  finished->store(true);
}

void CTaskPool::RunTask(const std::shared_ptr<ITask>& task) {
  bool claimed = false;
  {
    std::lock_guard<std::mutex> lk(task->m_taskMutex);
    if (task->m_state.load() & ITask::kPending) {
      task->m_state.fetch_and(~ITask::kPending);
      task->m_state.fetch_or(ITask::kRunning);
      claimed = true;
    }
  }
  if (!claimed) return;
  task->Run();
  RemoveTask(task);
}

bool CTaskPool::RequestStop(const std::shared_ptr<ITask>& task) {
  std::lock_guard<std::mutex> lk(task->m_taskMutex);
  if (task->m_state.load() & ITask::kRunning) {
    task->m_state.fetch_or(ITask::kStopRequested);
    return true;  // listed until its Run returns
  }
  task->m_state.fetch_and(~ITask::kPending);
  task->m_state.fetch_or(ITask::kStopRequested);
  RemoveTask(task);
  return false;
}

void CTaskPool::StopTask(const std::shared_ptr<ITask>& task) {
  bool requested = false;
  {
    std::lock_guard<std::mutex> lk(task->m_taskMutex);
    if (task->m_state.load() & ITask::kStopRequested) {
      task->m_state.fetch_and(~ITask::kStopRequested);
      task->m_state.fetch_or(ITask::kStopped);
      requested = true;
    }
  }
  if (requested) task->Cancel();
}

bool CTaskPool::CancelTask(const std::wstring& name) {
  std::shared_ptr<ITask> task;
  {
    std::lock_guard<std::mutex> lk(m_tasks.Mutex());
    const auto pos = m_tasks.FindLocked(name);
    if (pos < 0) return false;
    task = m_tasks.AtLocked(static_cast<std::uint64_t>(pos));
  }
  RequestStop(task);
  StopTask(task);
  return true;
}

bool CTaskPool::StopAll(bool join) {
  std::uint64_t pos = 0;
  for (;;) {
    if (pos >= m_tasks.GetCount()) break;
    auto task = m_tasks.GetAt(pos);
    if (!task) break;
    const bool stillListed = RequestStop(task);
    StopTask(task);
    // A removal shifts the list: start again from the front. Workers also remove the tasks
    // that end meanwhile, so a running task is looked up again and the walk goes on after it
    // (or from the front when it has left too); counting on from pos would skip a task.
    pos = stillListed ? PositionAfter(task) : 0;
  }
  if (join) {
    JoinWorkers();
    std::lock_guard<std::mutex> lk(m_tasks.Mutex());
    m_tasks.Clear();
  }
  return true;
}

std::shared_ptr<ITask> CTaskPool::FindTaskByState(std::uint32_t bits) {
  std::lock_guard<std::mutex> lk(m_tasks.Mutex());
  for (std::size_t i = 0; i < m_tasks.CountLocked(); ++i) {
    const auto& task = m_tasks.AtLocked(i);
    if ((task->m_state.load() & bits) == bits) return task;
  }
  return nullptr;
}

std::uint64_t CTaskPool::PositionAfter(const std::shared_ptr<ITask>& task) {
  std::lock_guard<std::mutex> lk(m_tasks.Mutex());
  for (std::size_t i = 0; i < m_tasks.CountLocked(); ++i) {
    if (m_tasks.AtLocked(i) == task) return i + 1;
  }
  return 0;
}

void CTaskPool::RemoveTask(const std::shared_ptr<ITask>& task) {
  std::lock_guard<std::mutex> lk(m_tasks.Mutex());
  for (std::size_t i = 0; i < m_tasks.CountLocked(); ++i) {
    if (m_tasks.AtLocked(i) == task) {
      m_tasks.EraseAt(i);
      return;
    }
  }
}

void CTaskPool::JoinWorkers() {
  for (;;) {
    Worker worker;
    {
      std::lock_guard<std::mutex> lk(m_workerListMutex);
      if (m_workers.empty()) return;
      worker = std::move(m_workers.front());
      m_workers.erase(m_workers.begin());
    }
    OutputDebugStringW((L"线程取消： id " + std::to_wstring(worker.threadId->load()) + L"\n").c_str());
    if (!worker.thread.joinable()) continue;
    if (worker.thread.get_id() == std::this_thread::get_id()) {
      worker.thread.detach();  // a worker cannot join itself
      continue;
    }
    // A worker may be waiting in SendMessageW to this thread: serve it until the worker ends.
    auto finished = worker.finished;
    WaitServingSentMessages([&finished] { return finished->load(); });
    worker.thread.join();
  }
}

void CTaskPool::SetWorkerLimit(std::int32_t limit) {
  std::lock_guard<std::mutex> lk(m_counterMutex);
  m_workerLimit = limit;
}

std::int32_t CTaskPool::GetWorkerLimit() {
  std::lock_guard<std::mutex> lk(m_counterMutex);
  return m_workerLimit;
}

void CTaskPool::SetNotifyWindow(HWND window) {
  std::lock_guard<std::mutex> lk(m_notifyMutex);
  m_notifyWnd = window;
}

HWND CTaskPool::GetNotifyWindow() {
  std::lock_guard<std::mutex> lk(m_notifyMutex);
  return m_notifyWnd;
}

bool CTaskPool::IsIdle() {
  // The counter mutex first, then the list's, as the workers take them.
  std::lock_guard<std::mutex> lk(m_counterMutex);
  return m_activeWorkers == 0 && m_tasks.GetCount() == 0;
}

std::size_t CTaskPool::WorkerThreadsHeld() {
  std::lock_guard<std::mutex> lk(m_workerListMutex);
  return m_workers.size();
}

void CTaskPool::PostNotify(UINT message) {
  HWND window;
  {
    std::lock_guard<std::mutex> lk(m_notifyMutex);
    window = m_notifyWnd;
  }
  if (window && IsWindow(window)) PostMessageW(window, message, 0, reinterpret_cast<LPARAM>(this));
}
