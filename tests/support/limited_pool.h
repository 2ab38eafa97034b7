// A worker pool set up the way its owners set theirs: a limit of simultaneous tasks and a
// window that receives the idle notices.
#pragma once

#include <mutex>

#include "core/task_pool.h"

namespace qxtest {

class LimitedPool : public CTaskPool {
 public:
  LimitedPool(int limit, HWND notify) {
    {
      std::lock_guard<std::mutex> lock(m_counterMutex);
      m_workerLimit = limit;
    }
    std::lock_guard<std::mutex> lock(m_notifyMutex);
    m_notifyWnd = notify;
  }
};

}  // namespace qxtest
