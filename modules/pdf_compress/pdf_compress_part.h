// The page of the PDF compression module (module id 4) on the part window "part_pdf". It turns
// the user's actions into imports (1334 to the main window), imports files into its list on
// the loading dialog's worker, starts and cancels batches through its controller, shows the
// total progress every second (timer 38), records every finished row in its batch result and
// in a usage event, shows the summary at the end of a batch, and answers the main window:
// may the module be left (ConfirmSwitch), is it idle so that the window may close (StopAll).
//
// Everything runs on the UI thread except LoadFiles (import worker), the stop thread and the
// cancel wait thread. Rows leave the list only on the UI thread (see CPDFAdapter).
#pragma once

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/batch_result.h"
#include "app/file_drop_handler.h"
#include "app/module_part.h"
#include "modules/pdf_compress/pdf_adapter.h"
#include "modules/pdf_compress/pdf_compress_controller.h"

namespace SOUI {
class SProgress;
class SComboBoxEx;
class STooltip;
}  // namespace SOUI

class CPDFCompressPart : public IModulePart, public IFileDropHandler {
 public:
  // host: the main window; part: the page's part window, its layout already loaded.
  CPDFCompressPart(SOUI::SHostWnd* host, SOUI::SCtrlPart* part);
  ~CPDFCompressPart() override;

  // ---- ISCtrlPartHandler
  void OnPartInit() override;
  void OnPartCommand(UINT notifyCode, UINT id, HWND control) override {}
  LRESULT OnPartMessage(UINT msg, WPARAM wp, LPARAM lp) override;
  void OnPartCopyData(HWND sender, COPYDATASTRUCT* data) override {}
  void OnPartTimer(UINT_PTR timerId) override;

  // ---- IModulePart
  void RefreshOutputDir(bool changed) override;
  bool OnActivate(int moduleId, int flag) override;
  bool StopAll() override;
  bool ConfirmSwitch(std::wstring targetTitle) override;
  void RefreshListState() override;

  // ---- ILoadingFilePart (import worker)
  void LoadFiles(std::vector<std::wstring> paths) override;

  // ---- IFileDropHandler: drops on "winPDFDropall" and everything in it.
  void OnDropFiles(HDROP drop) override;
  void OnDragEnter(IDataObject* data, DWORD keyState, POINTL point) override;
  void OnDragLeave() override;
  // The dropped paths; null when the drop carried no file list.
  bool OnDropFiles(const std::vector<std::wstring>* paths);

  // ---- Buttons and boxes
  bool OnBtnAdd(SOUI::EventArgs* evt);
  bool OnBtnAddFolder(SOUI::EventArgs* evt);
  bool OnBtnEmpty(SOUI::EventArgs* evt);
  bool OnBtnConvert(SOUI::EventArgs* evt);
  bool OnBtnOpenOutputDir(SOUI::EventArgs* evt);
  bool OnModelChanged(SOUI::EventArgs* evt);
  bool OnLevelChanged(SOUI::EventArgs* evt);
  bool OnRatioChanged(SOUI::EventArgs* evt);
  bool OnOutputDirChanging(SOUI::EventArgs* evt);

  // The end-of-batch summary.
  void ShowBatchResult();

  CPDFCompressController& Controller() { return controller_; }
  CPDFAdapter* Adapter() const { return adapter_; }
  CBatchResult& BatchResult() { return batchResult_; }
  bool IsRunning() const { return running_; }
  bool IsStopping() const { return stopping_; }
  bool IsInitialised() const { return initialised_; }
  int GetOutputChoice() const { return outputChoice_; }

 private:
  HWND MainHwnd() const;
  void OnRowFinished(CPDFFileItem* row);
  void OnRowUnreadable(CPDFFileItem* row);
  void OnStopFinished();
  void WaitStopAndClear();
  void FillOutputDirCombo();
  void OnSelectOutputDir();
  void ShowModelRow(int model);
  // Which of the drop prompt and the list shows, the clear button, the options panel.
  void ShowListState();
  // Posts the files (and every file under the folders) as one import to the main window.
  void PostImport(std::vector<std::wstring> items);
  void UpdateTotalProgress();

  bool initialised_ = false;
  bool running_ = false;
  bool stopping_ = false;
  CPDFAdapter* adapter_ = nullptr;  // the list view keeps a reference too
  std::unique_ptr<std::thread> stopThread_;
  CPDFCompressController controller_;
  SOUI::STooltip* tooltip_ = nullptr;
  SOUI::SProgress* totalProgress_ = nullptr;
  SOUI::SWindow* totalStatus_ = nullptr;
  CBatchResult batchResult_;
  int outputChoice_ = 0;  // the entry of "cbx_outdir" last applied: 0 the chosen folder, 1 the sources' folders
};
