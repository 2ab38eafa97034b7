/*
 * Implements ITaskbarList4 by recording progress instead of showing it. Every TaskbarList instance
 * writes into one process-wide map keyed by window and guarded by g_mutex. GetTaskbarProgress
 * copies a record out of the same map, so a record outlives the list that set it.
 */
#include "platform/shell/taskbar_list.h"

#include <atomic>
#include <mutex>

namespace {

std::mutex g_mutex;
// An entry is created on a window's first set and is never removed.
std::map<HWND, TaskbarProgressRecord> g_records;

class TaskbarList : public ITaskbarList4 {
 public:
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ITaskbarList4) {
      *object = static_cast<ITaskbarList4*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT HrInit() override { return S_OK; }
  HRESULT SetProgressValue(HWND hwnd, ULONGLONG completed, ULONGLONG total) override {
    std::lock_guard<std::mutex> lock(g_mutex);
    TaskbarProgressRecord& r = g_records[hwnd];
    r.completed = completed;
    r.total = total;
    // Setting a value shows a normal bar unless another state was chosen.
    if (r.state == TBPF_NOPROGRESS) r.state = TBPF_NORMAL;
    return S_OK;
  }
  HRESULT SetProgressState(HWND hwnd, TBPFLAG flags) override {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Changing the state keeps the stored values.
    g_records[hwnd].state = flags;
    return S_OK;
  }

 private:
  // Private, so only Release deletes the object.
  virtual ~TaskbarList() = default;
  // Starts at 1, the reference CreateTaskbarList holds until QueryInterface has added the
  // caller's.
  std::atomic<ULONG> refs_{1};
};

}  // namespace

HRESULT CreateTaskbarList(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  auto* list = new TaskbarList();
  // On an unknown riid the Release below deletes the list and the call returns E_NOINTERFACE.
  const HRESULT hr = list->QueryInterface(riid, object);
  list->Release();
  return hr;
}

TaskbarProgressRecord GetTaskbarProgress(HWND hwnd) {
  std::lock_guard<std::mutex> lock(g_mutex);
  const auto it = g_records.find(hwnd);
  return it == g_records.end() ? TaskbarProgressRecord{} : it->second;
}
