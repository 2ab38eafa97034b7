// The controller of a module whose rows run as missions (PDF compression, PDF to image, and the
// modules built the same way): it owns the module's settings and its mission manager with one
// worker, is the manager's mission factory, checks a chosen output folder before anything is
// queued, resets rows before queuing them, and starts or stops one row or a whole list.
//
//   class CPDFCompressController
//       : public CModuleController<CPDFFileItem, CPDFCompressMission, CPDFOutParam, CPDFMissionTraits> {...};
//
// What it needs of its types: Row as in mission_manager.h; Mission built from (Row*, const
// SettingsT&, the batch's outputs: std::shared_ptr<COutputBatch>); SettingsT with outputdir, outputType and Save() (CModuleOutParam); Traits as in
// mission_manager.h (kClearResultSize also makes a reset row show "--" in `resultSizeText`).
// UI thread only.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/mission_manager.h"
#include "app/module_row.h"
#include "core/safe_output.h"
#include "platform/win32/types.h"

class IUIShareCustom;
class IDriveSpace;

// The output-folder check of a start with a chosen folder (outputType 1): the folder, with the
// product's sub-folder when results go there, must take files and have room, else the user is
// offered another one (ResolveOutputDir); the room asked for is the module's
// (Traits::kRequiredOutputSpace). False when the user gave up; a replacement becomes
// outputdir (with a trailing '/') and 1232 tells the main window. A product sub-folder that the
// check made belongs to the batch (it goes at the batch's end unless an output went into it).
// Null prompts and drives: the program's boxes and the system's drives.
bool ResolveChosenOutputFolder(std::wstring& outputdir, ULONGLONG requiredBytes, HWND mainWindow,
                               IUIShareCustom* prompts, IDriveSpace* drives, COutputBatch& batch);

template <class Row, class Mission, class SettingsT, class Traits = CMissionTraitsBase>
class CModuleController : public CMissionCreateFactory<Row, Mission> {
 public:
  using Factory = CMissionCreateFactory<Row, Mission>;
  using MissionManager = CMissionManager<Row, Mission, Factory, Traits>;

  // mainWindow receives the manager's 1045 and the controller's 1232.
  explicit CModuleController(HWND mainWindow) : manager_(this, mainWindow), mainWindow_(mainWindow) {}
  // Saves the settings, then the manager drops its queue and waits for its worker.
  virtual ~CModuleController() { settings_.Save(); }
  CModuleController(const CModuleController&) = delete;
  CModuleController& operator=(const CModuleController&) = delete;

  // A new mission for the row with a copy of the current settings and the current batch of
  // outputs; the caller owns it.
  Mission* CreateMission(Row* row) override { return new Mission(row, settings_, CurrentBatch()); }
  // The worker found the queue empty: the batch's outputs are over (folders it made and left
  // empty go); the next start begins a new batch. Worker thread, manager mutex held.
  void OnBatchEnded() override {
    std::shared_ptr<COutputBatch> ended;
    {
      std::lock_guard<std::mutex> lock(batchMutex_);
      ended.swap(batch_);
    }
    if (ended) ended->End();
  }

  // The row button, with the phase the caller read: 1 (queued or running) stops the row;
  // 0 or 2 queues it again (after the output folder check when outputType is 1). Always false.
  virtual bool StartOrCancel(Row* row, int phase) {
    if (phase != kPhaseIdle && phase != kPhaseFinished) {
      manager_.CancelMission(row);
      return false;
    }
    if (!CheckOutputFolder()) return false;
    ResetRow(row);
    manager_.AddMission(row);
    return false;
  }

  // The page's start button: checks the output folder once (outputType 1), then resets and
  // queues every row in list order (a row that is already queued or running keeps its mission:
  // a reset under a running job and a second job for the same row would both be wrong). False
  // for an empty list or a refused folder.
  virtual bool StartAll(const std::vector<Row*>& rows) {
    if (rows.empty()) return false;
    if (!CheckOutputFolder()) return false;
    for (Row* row : rows) {
      if (row->phase == kPhaseActive) continue;
      ResetRow(row);
      manager_.AddMission(row);
    }
    return true;
  }

  // The row as it is before it is queued: idle, no progress, result kind queued, no error.
  static void ResetRow(Row* row) {
    row->phase.exchange(kPhaseIdle);
    row->state.exchange(kRowIdle);
    row->progress = 0.0;
    if constexpr (Traits::kClearResultSize) row->resultSizeText = L"--";
    row->resultKind = kResultQueued;
    row->SetError(0, std::wstring());
  }

  void SetMainWindow(HWND window) {
    mainWindow_ = window;
    manager_.SetMainWindow(window);
  }
  // The questions and the free-space source of the output-folder check (tests give their own).
  void SetOutputChecks(IUIShareCustom* prompts, IDriveSpace* drives) {
    prompts_ = prompts;
    drives_ = drives;
  }

  MissionManager& Manager() { return manager_; }
  SettingsT& Settings() { return settings_; }

 protected:
  // The output-folder check of a start: passes at once unless outputType is 1.
  bool CheckOutputFolder() {
    if (settings_.outputType != 1) return true;
    if (ResolveChosenOutputFolder(settings_.outputdir, Traits::kRequiredOutputSpace, mainWindow_, prompts_, drives_,
                                  *CurrentBatch()))
      return true;
    if (manager_.GetRunningCount() == 0) OnBatchEnded();  // no batch starts after all
    return false;
  }
  // The batch that missions created now belong to (a new one after the last ended).
  std::shared_ptr<COutputBatch> CurrentBatch() {
    std::lock_guard<std::mutex> lock(batchMutex_);
    if (!batch_) batch_ = COutputBatch::Create();
    return batch_;
  }

 private:
  // Before the manager, so they outlive it: its destructor waits for the worker, whose last
  // turn ends the batch (OnBatchEnded).
  std::mutex batchMutex_;  // after the manager's mutex when both are held
  std::shared_ptr<COutputBatch> batch_;
  MissionManager manager_;
  SettingsT settings_;
  HWND mainWindow_;
  IUIShareCustom* prompts_ = nullptr;
  IDriveSpace* drives_ = nullptr;
};
