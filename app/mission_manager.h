// The mission manager of a module: a queue of missions (one per list row) run one at a time on
// a background worker. The PDF compression, PDF to image, image to PDF and video modules each
// have one, made from this template:
//
//   using CPDFMissionManager =
//       CMissionManager<CPDFFileItem, CPDFCompressMission, CPDFMissionCreateFactory, CPDFMissionTraits>;
//
// (module_controller.h builds a module's controller and manager together from these types.)
//
// What the template needs of its types:
//   - Row: atomics `state` (0 idle, 1 running, 2 done, 3 failed) and `phase` (0 idle, 1 queued or
//     running, 2 finished), `progress`, `errorCode`, `errorText`, `resultKind`, a `mutex`, and the
//     flags `loaded` and `deleteOnRelease` (a queued mission runs only when both are set).
//   - Mission: `Run()` (the whole work on the worker; writes the row as it goes), `Cancel()`
//     (from the UI thread while Run may run; makes Run end soon and marks the row), `GetRow()`.
//     The manager owns its missions and deletes them through a pointer to Mission.
//   - Factory: `CreateMission(Row*)` -> a new Mission the caller owns (the module's controller).
//     When it also has `OnBatchEnded()`, the worker calls it (with the manager's mutex held)
//     once the queue has run empty, before the batch-end message: the moment to end the batch's
//     outputs (core/safe_output.h), removing output folders the batch made and left empty.
//   - Traits (per module): kResetRowOnAdd (false for video, whose controller prepares the row),
//     kClearResultSize (the "--" of the result-size column `resultSizeText` when a queued row is
//     dropped), Succeeded(row) (default: state 2 with error code 0), and kRequiredOutputSpace
//     (the free space the controller's output-folder check asks of a chosen folder).
//
// The worker tells the main window about each finished row by sending 1045 (wParam the row,
// lParam 0; the worker waits until it is handled) and, when the queue has run empty, posts 1045
// with lParam 1. The manager's mutex is never held while 1045 is sent, so the page may call
// into the manager (cancel, add) while it handles it. Lock order: the manager's mutex, then a
// row's mutex.
//
// Before a row's 1045 the worker writes its result kind: succeeded when Succeeded(row) holds
// (also after a stop that came too late to change the row), else cancelled when the row's
// mission was stopped, else failed.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "app/app_messages.h"
#include "app/output_dir.h"
#include "platform/win32/message.h"

// What the manager asks of its module's controller: a new mission for a row, owned by the caller,
// and the end of a batch (see OnBatchEnded above; nothing by default).
template <class Row, class Mission>
class CMissionCreateFactory {
 public:
  virtual Mission* CreateMission(Row* row) = 0;
  virtual void OnBatchEnded() {}

 protected:
  ~CMissionCreateFactory() = default;
};

// The default per-module options; modules derive their traits from it and change what differs.
struct CMissionTraitsBase {
  static constexpr bool kResetRowOnAdd = true;
  static constexpr bool kClearResultSize = false;
  // Free bytes a chosen output folder must offer before a start (the controller's check).
  static constexpr ULONGLONG kRequiredOutputSpace = kOutputSpaceRequired;
  // A row counts as succeeded only when its mission left it done without an error code (a
  // mission that failed without a text, or never finished, is no success).
  template <class Row>
  static bool Succeeded(const Row& row) {
    return row.state == 2 && row.errorCode == 0;
  }
};

template <class Row, class Mission, class Factory, class Traits = CMissionTraitsBase>
class CMissionManager {
 public:
  // One worker slot.
  struct CPWorkStatus {
    std::future<int> future;
    bool busy = false;
    Mission* mission = nullptr;  // owned by the worker while it runs
    bool cancelled = false;
  };

  // Result kinds the worker writes before 1045.
  static constexpr int32_t kResultSucceeded = 0;
  static constexpr int32_t kResultFailed = 1;
  static constexpr int32_t kResultCancelled = 2;
  // How often a worker looks again for a row that is not ready yet.
  static constexpr std::chrono::milliseconds kPollInterval{20};

  // mainWindow receives 1045; the factory (the module's controller) is not owned.
  CMissionManager(Factory* factory, HWND mainWindow) : factory_(factory), mainWindow_(mainWindow) {
    slots_.push_back(new CPWorkStatus());
  }

  // Drops the queued missions, cancels the running one and waits for the worker. On the main
  // window's thread the worker's last 1045 is served while waiting.
  ~CMissionManager() {
    {
      std::lock_guard<std::mutex> lk(mutex_);
      for (auto& [row, mission] : missions_) delete mission;
      missions_.clear();
      queue_.clear();
      CancelRunningLocked(nullptr);
    }
    for (CPWorkStatus* slot : slots_) {
      if (slot->future.valid()) {
        WaitServingSentMessages(
            [slot] { return slot->future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
      }
      delete slot;
    }
  }

  CMissionManager(const CMissionManager&) = delete;
  CMissionManager& operator=(const CMissionManager&) = delete;

  void SetMainWindow(HWND window) { mainWindow_ = window; }

  // Queues the row's mission and makes sure a worker runs. A row already queued is left alone;
  // a row whose mission runs gets a second one.
  void AddMission(Row* row) {
    std::lock_guard<std::mutex> lk(mutex_);
    if (missions_.count(row)) return;
    if constexpr (Traits::kResetRowOnAdd) {
      row->errorCode = 0;
      row->errorText.clear();
      row->state.exchange(1);
      row->phase.exchange(1);
    }
    Mission* mission = factory_->CreateMission(row);
    missions_[row] = mission;
    queue_.push_back(mission);
    StartWorkers();
  }

  // Drops the row's queued mission (the row goes back to idle), or cancels it when it runs.
  void CancelMission(Row* row) {
    std::lock_guard<std::mutex> lk(mutex_);
    auto it = missions_.find(row);
    if (it != missions_.end()) {
      Mission* mission = it->second;
      ResetDroppedRow(row);
      for (auto q = queue_.begin(); q != queue_.end(); ++q) {
        if (*q == mission) {
          queue_.erase(q);
          break;
        }
      }
      missions_.erase(it);
      delete mission;
      return;
    }
    CancelRunningLocked(row);
  }

  // Drops every queued mission and cancels the running one; the worker then ends with the
  // posted 1045 (lParam 1) once the running mission has returned.
  void CancelAll() {
    std::lock_guard<std::mutex> lk(mutex_);
    for (auto& [row, mission] : missions_) {
      ResetDroppedRow(row);
      delete mission;  // last: it may hold the row's last reference
    }
    CancelRunningLocked(nullptr);
    missions_.clear();
    queue_.clear();
  }

  // Workers started and not yet ended (0 or 1).
  int32_t GetRunningCount() const { return runningCount_; }
  bool HasQueued() const {
    std::lock_guard<std::mutex> lk(mutex_);
    return !queue_.empty();
  }

 private:
  // Mutex held.
  void StartWorkers() {
    for (CPWorkStatus* slot : slots_) {
      if (runningCount_ == static_cast<int32_t>(slots_.size())) break;
      if (slot->busy) continue;
      slot->busy = true;
      ++runningCount_;
      slot->future = std::async(std::launch::async, [this, slot] { return WorkProc(slot); });
    }
  }

  // Mutex held: the row of a queued mission that is dropped goes back to idle.
  static void ResetDroppedRow(Row* row) {
    row->phase.exchange(0);
    row->state.exchange(0);
    row->progress = 0;
    if constexpr (Traits::kClearResultSize) row->resultSizeText = L"--";
  }

  // Mutex held: cancels the running missions of the row (every running one for null).
  void CancelRunningLocked(Row* row) {
    for (CPWorkStatus* slot : slots_) {
      if (slot->busy && slot->mission && (!row || slot->mission->GetRow() == row)) {
        slot->cancelled = true;
        slot->mission->Cancel();
      }
    }
  }

  int WorkProc(CPWorkStatus* slot) {
    for (;;) {
      Mission* mission = nullptr;
      {
        std::unique_lock<std::mutex> lk(mutex_);
        if (queue_.empty()) {
          if constexpr (requires(Factory* f) { f->OnBatchEnded(); }) factory_->OnBatchEnded();
          --runningCount_;
          slot->busy = false;
          slot->mission = nullptr;
          if (runningCount_ == 0) PostMessageW(mainWindow_, UM_ROW_FINISHED, 0, 1);
          return 0;
        }
        for (auto q = queue_.begin(); q != queue_.end(); ++q) {
          Row* row = (*q)->GetRow();
          bool ready = false;
          {
            std::lock_guard<std::mutex> rowLock(row->mutex);
            ready = row->loaded && row->deleteOnRelease;
          }
          if (ready) {
            mission = *q;
            slot->mission = mission;
            slot->cancelled = false;
            missions_.erase(row);
            queue_.erase(q);
            break;
          }
        }
      }
      if (!mission) {
        std::this_thread::sleep_for(kPollInterval);
        continue;
      }

      mission->Run();
      Row* row = mission->GetRow();
      bool cancelled = false;
      {
        std::lock_guard<std::mutex> lk(mutex_);
        cancelled = slot->cancelled;
      }
      // A stop that came only after the mission had done its work (the mission leaves such a
      // row as it ended) does not turn its success into a cancel.
      row->resultKind = Traits::Succeeded(*row) ? kResultSucceeded : (cancelled ? kResultCancelled : kResultFailed);
      // Sent without the manager's mutex: the page may cancel or add while it handles it.
      SendMessageW(mainWindow_, UM_ROW_FINISHED, reinterpret_cast<WPARAM>(row), 0);
      {
        std::lock_guard<std::mutex> lk(mutex_);
        slot->mission = nullptr;
      }
      delete mission;
    }
  }

  Factory* factory_;
  HWND mainWindow_;
  std::map<Row*, Mission*> missions_;
  std::vector<CPWorkStatus*> slots_;
  std::vector<Mission*> queue_;
  mutable std::mutex mutex_;
  std::atomic<int32_t> runningCount_{0};
};
