// CiBllMain: the image compression module's business logic, one object for the process. It
// keeps the module's settings, its task manager (worker pool and item list) and the result of
// the running batch; the page forwards its buttons, row buttons and window messages here
// (1227 OnTaskResult, 1956 OnConvertFinished, 1225 OnTaskMessage) and is called back only
// through IImgPageView. Every message box is shown here, modally over the owner the
// modal-dialog stack names. UI thread only, apart from the wait of CancelNotifyThreadProc.
//
// The flag word (CStateUtil): 0x02 a conversion runs (a batch or one row), 0x40 a batch started
// with the start button runs, 0x01 the program closes once the pool is idle.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/batch_result.h"
#include "modules/image_compress/img_page_view.h"
#include "modules/image_compress/img_settings.h"
#include "modules/image_compress/img_task_mgr.h"
#include "modules/image_compress/img_task_result.h"
#include "ui/singleton.h"
#include "ui/state_util.h"

class IUIShareCustom;
class IDriveSpace;

// A message 1225 record (no part of the program sends one): the state field is the code, the
// input path names the item, the error text is shown.
using CiImgTaskMessage = CImgTaskResult;

class CiBllMain : public CStateUtil, public CSingleton<CiBllMain> {
 public:
  static constexpr std::uint32_t kFlagCloseWhenIdle = 0x01;
  static constexpr std::uint32_t kFlagConverting = 0x02;
  static constexpr std::uint32_t kFlagBatch = 0x40;

  // The object, created on the first call.
  static CiBllMain* GetInstance() { return Instance(); }
  // The data folder's "module-image/config_img.ini".
  static std::wstring GetConfigPath();

  // The page: its main window becomes the pool's notify window. Null detaches it.
  void SetPage(IImgPageView* page);
  // The questions and free-space source of the custom output-folder check (null: the
  // program's boxes and the system's drives).
  void SetOutputChecks(IUIShareCustom* prompts, IDriveSpace* drives);

  // ---- The file list and the output folder

  // The folder picker for the custom output folder (1233); 1.
  int ChooseOutputDir(HWND owner);
  // The pickers; true when at least one path was chosen (appended to paths).
  bool ShowAddFilesDialog(HWND owner, std::vector<std::wstring>& paths);
  bool ShowAddFolderDialog(HWND owner, std::vector<std::wstring>& paths);
  // The chosen files (or every file below the chosen folders) go to the main window as an
  // import (1334, module 1): 1; 0 when nothing was chosen or a conversion runs.
  int AddFiles();
  int AddFolder();
  // Empties the list after the user agreed: 0 when refused as busy, else 1.
  int ClearList();
  // Opens folder, or (empty) the output folder of the settings, created when missing.
  void OpenOutputDir(HWND owner, std::wstring folder);
  // Shows the row's output selected in the file manager, or the toast when it is gone. True.
  bool OpenItemDir(int index);
  // Removes the row after the user agreed; false when refused (busy, declined, no such row).
  bool RemoveItem(int index);
  // Leaving the module for targetName: 1 when it may go on (list emptied, settings saved).
  int OnModuleSwitch(std::wstring targetName);

  // ---- Batches, rows and results

  // The start button: cancels a running batch, or checks and starts one. 0 when the output
  // folder was refused, else 1.
  int StartBatch();
  // Checks the options and the output folder, then queues every row.
  void PrepareAndStart();
  // A row's action button with the mode it shows: cancels the row's task (mode 0) or runs the
  // row again (no task listed, or mode -1). The mode the row shows next.
  int RerunItem(int index, std::wstring path, int mode);
  // A conversion result (1227); adapter is the page's list adapter, only checked for null.
  // 1, or 0 when either is null. The caller keeps and deletes the result.
  int OnTaskResult(CImgTaskResult* result, const void* adapter);
  // The pool has no running task (1956): the end of a batch or of the close. 1.
  int OnConvertFinished();
  // A prompt about one task (1225); 1, or 0 for a null record.
  int OnTaskMessage(CiImgTaskMessage* record);
  // The main window closes: when the pool is idle, saves the settings, removes the image
  // library's temporary files and empties the list (1); otherwise stops every task and holds
  // the close until the pool is idle (0).
  int SaveAndReset();
  // Waits a second, then hides the busy overlay (1036) on the window.
  static void CancelNotifyThreadProc(HWND mainWnd);

  CBatchResult& BatchResult() { return batchResult_; }
  CiFileArgCmps& Settings() { return settings_; }
  CiImgTaskMgr& TaskMgr() { return taskMgr_; }
  CiImgItemList& Items() { return taskMgr_.Items(); }
  IImgPageView* Page() const { return page_; }
  HWND MainWnd() const;

  ~CiBllMain() override;

 private:
  friend class CSingleton<CiBllMain>;
  CiBllMain();

  // The busy box; the caller then does nothing.
  void ShowBusyRefusal();
  // Custom output folder (outputType other than 0): checked and perhaps replaced; false when
  // the user refused.
  bool CheckCustomOutputDir();
  // Values a conversion cannot use: a target size, scale, width or height below 1 in the
  // mode that uses it. False after the box that says which.
  bool CheckConvertValues();
  // The working output folder exists or can be created; false after the box.
  bool CheckOutputDirExists();
  // The first row without error whose output exists is shown in the file manager, else the
  // toast.
  void OpenFirstOutput();
  // A start that does not happen after all: with no conversion listed, the output batch ends
  // (an empty product sub-folder the output-folder check made goes).
  void AbandonStart();
  void Refresh(int row = IImgPageView::kKeepSelection);

  CBatchResult batchResult_;
  IImgPageView* page_ = nullptr;
  CiFileArgCmps settings_;
  CiImgTaskMgr taskMgr_;
  IUIShareCustom* prompts_ = nullptr;
  IDriveSpace* drives_ = nullptr;
};
