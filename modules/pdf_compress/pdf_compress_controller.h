// Turns the page's start and stop requests into work for the module's mission manager. Owns the
// module's settings and its mission queue (one worker), resolves a chosen output folder before
// anything is queued, resets rows before queuing them, and makes one mission per queued row.
// UI thread only.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "app/mission_manager.h"
#include "modules/pdf_compress/pdf_compress_mission.h"
#include "modules/pdf_compress/pdf_file_item.h"
#include "modules/pdf_compress/pdf_out_param.h"
#include "platform/win32/types.h"

class IUIShareCustom;
class IDriveSpace;

// What the mission manager asks of the controller.
class CPDFMissionCreateFactory {
 public:
  virtual CPDFCompressMission* CreateMission(CPDFFileItem* row) = 0;

 protected:
  ~CPDFMissionCreateFactory() = default;
};

// A dropped queued row shows "--" again in its compressed-size column.
struct CPDFMissionTraits : CMissionTraitsBase {
  static constexpr bool kClearResultSize = true;
};

using CPDFMissionManager = CMissionManager<CPDFFileItem, CPDFCompressMission, CPDFMissionCreateFactory, CPDFMissionTraits>;

class CPDFCompressController : public CPDFMissionCreateFactory {
 public:
  // mainWindow receives the manager's 1045 and the controller's 1232.
  explicit CPDFCompressController(HWND mainWindow = nullptr);
  // Saves the settings, then lets the manager drop its queue and wait for its worker.
  virtual ~CPDFCompressController();
  CPDFCompressController(const CPDFCompressController&) = delete;
  CPDFCompressController& operator=(const CPDFCompressController&) = delete;

  // A new mission for the row with a copy of the current settings and the current batch; the
  // caller owns it.
  CPDFCompressMission* CreateMission(CPDFFileItem* row) override;
  // The worker found the queue empty: the batch's outputs are over (folders it made and left
  // empty go); the next start begins a new batch. Worker thread, manager mutex held.
  void OnBatchEnded();
  // The row button, with the phase the caller read: 1 (queued or running) stops the row;
  // 0 or 2 queues it again (after the output folder check when outputType is 1). Always false.
  virtual bool StartOrCancel(CPDFFileItem* row, int phase);
  // The page's start button: resolves the output folder once (outputType 1), then resets and
  // queues every row in list order (a row that is already queued or running stays as it is).
  // False for an empty list or a refused folder.
  virtual bool StartAll(const std::vector<CPDFFileItem*>& rows);

  // The row as it is before it is queued: idle, no progress, "--", result kind queued, no error.
  static void ResetRow(CPDFFileItem* row);

  void SetMainWindow(HWND window);
  // The questions and the free-space source of the output-folder check (tests give their own).
  void SetOutputChecks(IUIShareCustom* prompts, IDriveSpace* drives);

  CPDFMissionManager& Manager() { return manager_; }
  CPDFOutParam& Settings() { return settings_; }

 private:
  // The chosen folder checked and perhaps replaced; false when the user gave up.
  bool ResolveOutputFolder();
  // The batch that missions created now belong to (a new one after the last ended).
  std::shared_ptr<COutputBatch> CurrentBatch();

  CPDFMissionManager manager_;
  CPDFOutParam settings_;
  HWND mainWindow_;
  IUIShareCustom* prompts_ = nullptr;  // null: SUIShareCustom::Instance()
  IDriveSpace* drives_ = nullptr;      // null: the system's
  std::mutex batchMutex_;  // after the manager's mutex when both are held
  std::shared_ptr<COutputBatch> batch_;
};
