// The page of a module whose rows run as missions (PDF compression, PDF to image, and the
// modules built the same way). It turns the user's actions into imports (1334 to the main
// window), imports files into its list on the loading dialog's worker, starts and cancels
// batches through its controller, shows the total progress every second (timer 38), records
// every finished row in its batch result and in a usage event, shows the summary at the end of
// a batch, and answers the main window: may the module be left (ConfirmSwitch), is it idle so
// that the window may close (StopAll).
//
// CModulePageBase holds the flow, compiled once; CModulePage<AdapterT, ControllerT> adds what
// depends on the module's row, adapter and controller types; a module's page derives from that,
// builds its adapter in its constructor (InstallAdapter) and fills its own options
// (OnFirstInit). Names of the page's controls that differ between modules come in
// ModulePageNames; the rest are shared: "btnDropfile", "btnAdd", "btnAddFolder", "btnEmpty",
// "divFileList", "cbx_outdir", "btn_opendir", "proTotalProgress", "txtTotalStatus".
//
// Everything runs on the UI thread except LoadFiles (import worker), the stop thread and the
// cancel wait thread. Rows leave the list only on the UI thread (module_row_adapter.h).
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/batch_result.h"
#include "app/file_drop_handler.h"
#include "app/module_page_shared.h"
#include "app/module_part.h"
#include "app/module_row_adapter.h"
#include "app/file_types.h"
#include "platform/soui/shostwnd.h"
#include "ui/mc_listview_ex.h"
#include "ui/tooltips.h"

namespace SOUI {
class SProgress;
class STooltip;
}  // namespace SOUI

// What a module page calls by its own names.
struct ModulePageNames {
  int moduleId;
  const wchar_t* logName;        // in the debug log: "PDF compression"
  const wchar_t* statModule;     // "function_module" of the usage events
  const wchar_t* dropArea;       // the window (with all in it) that takes drops
  const wchar_t* listView;       // the mclistviewex of the rows
  const wchar_t* settingsPanel;  // the options, enabled only while rows exist
  const wchar_t* convertButton;  // start or cancel the batch
  const wchar_t* convertText;    // its text at rest
  const wchar_t* cancelText;     // its text during a batch
};

class CModulePageBase : public IModulePart, public IFileDropHandler {
 public:
  ~CModulePageBase() override;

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

  // ---- IFileDropHandler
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
  bool OnOutputDirChanging(SOUI::EventArgs* evt);

  // The end-of-batch summary.
  void ShowBatchResult();

  CBatchResult& BatchResult() { return batchResult_; }
  bool IsRunning() const { return running_; }
  bool IsStopping() const { return stopping_; }
  bool IsInitialised() const { return initialised_; }
  int GetOutputChoice() const { return outputChoice_; }

 protected:
  CModulePageBase(SOUI::SHostWnd* host, SOUI::SCtrlPart* part, const ModulePageNames& names);

  HWND MainHwnd() const;
  // The drop target on the drop area, the list view's adapter and the row tooltips.
  void InstallList(SOUI::IMcAdapterEx* adapter);
  // Joins the stop thread (a page's destructor calls it while its rows still exist).
  void JoinStopThread();
  // Subscribes a command handler of one of the page's windows (by name).
  template <class Page>
  void OnCommand(const wchar_t* name, bool (Page::*handler)(SOUI::EventArgs*)) {
    OnCommandOf(FindChildByName(name), handler);
  }
  template <class Page>
  void OnCommandOf(SOUI::SWindow* w, bool (Page::*handler)(SOUI::EventArgs*)) {
    auto* self = static_cast<Page*>(this);
    if (w)
      w->SubscribeEvent(SOUI::EventCmd::EventID,
                        SOUI::Subscriber([self, handler](SOUI::EventArgs* e) { return (self->*handler)(e); }));
  }
  // A finished row into the batch result and a usage event.
  // exportFormat and sourceFormat: the extensions (without the dot) of the result and the source.
  void RecordRowResult(int32_t kind, const std::wstring& path, int32_t errorCode, const std::wstring& errorText,
                       const std::wstring& exportFormat = L"pdf", const std::wstring& sourceFormat = L"pdf");
  // 1046: the row's file could not be parsed; removed from the list (path: its source).
  void ReportUnreadable(const std::wstring& path);

  // ---- What the module's types give (CModulePage)
  virtual int RowCount() = 0;
  virtual int32_t RunningCount() = 0;
  virtual void CancelAllMissions() = 0;
  virtual std::wstring& OutputDir() = 0;
  virtual int& OutputType() = 0;
  virtual void SaveSettings() = 0;
  virtual void RemoveAllRows() = 0;
  virtual void RefreshList() = 0;
  virtual void UpdateHeaderText() = 0;
  // Starts every row; false when nothing was started. rows: how many.
  virtual bool StartBatch(int& rows) = 0;
  // Opens the first row's result; false when no row has one that still exists.
  virtual bool OpenFirstOutput(HWND owner) = 0;
  // Started rows (state not idle), finished ones (done or failed) and their progress sum
  // (a failed row counts 100).
  virtual void CountProgress(int& started, int& finished, double& sum) = 0;
  virtual void ReleaseAllRows() = 0;
  virtual void OnRowFinished(WPARAM row) = 0;
  virtual void OnRowUnreadable(LPARAM row) = 0;
  virtual bool AddImportedFile(const std::wstring& path, std::wstring& reason) = 0;
  // The module's own options, once, before the shared buttons are connected.
  virtual void OnFirstInit() {}
  // The filters of the add-files picker (PDF files by default).
  virtual std::vector<COMDLG_FILTERSPEC> ImportFilters();

  const ModulePageNames names_;
  bool initialised_ = false;
  bool running_ = false;
  bool stopping_ = false;
  std::unique_ptr<std::thread> stopThread_;
  SOUI::STooltip* tooltip_ = nullptr;
  SOUI::SProgress* totalProgress_ = nullptr;
  SOUI::SWindow* totalStatus_ = nullptr;
  CBatchResult batchResult_;
  int outputChoice_ = 0;  // the entry of "cbx_outdir" last applied: 0 the chosen folder, 1 the sources' folders

 private:
  void OnStopFinished();
  void WaitStopAndClear();
  void FillOutputDirCombo();
  void OnSelectOutputDir();
  // Which of the drop prompt and the list shows, the clear button, the options panel.
  void ShowListState();
  // Posts the files (and every file under the folders) as one import to the main window.
  void PostImport(std::vector<std::wstring> items);
  void UpdateTotalProgress();
};

template <class AdapterT, class ControllerT>
class CModulePage : public CModulePageBase {
 public:
  using Row = typename AdapterT::RowType;

  ~CModulePage() override {
    JoinStopThread();
    if (adapter_) adapter_->Release();
  }

  ControllerT& Controller() { return controller_; }
  AdapterT* Adapter() const { return adapter_; }

 protected:
  CModulePage(SOUI::SHostWnd* host, SOUI::SCtrlPart* part, const ModulePageNames& names)
      : CModulePageBase(host, part, names), controller_(host ? host->m_hWnd : nullptr) {
    controller_.Settings().Load();
  }

  // The module's adapter (made by its page), given to the list view, which keeps a reference.
  void InstallAdapter(AdapterT* adapter) {
    adapter_ = adapter;
    if (host) adapter_->SetTooltips(tooltip_, dynamic_cast<SOUI::SMgrTooltip*>(host->GetToolTip()));
    if (auto* list = FindChildByName2<SOUI::SMCListViewEx>(names_.listView)) adapter_->SetListView(list);
    InstallList(adapter_);
  }

  int RowCount() override { return adapter_ ? adapter_->getCount() : 0; }
  int32_t RunningCount() override { return controller_.Manager().GetRunningCount(); }
  void CancelAllMissions() override { controller_.Manager().CancelAll(); }
  std::wstring& OutputDir() override { return controller_.Settings().outputdir; }
  int& OutputType() override { return controller_.Settings().outputType; }
  void SaveSettings() override { controller_.Settings().Save(); }
  void RemoveAllRows() override {
    if (adapter_) adapter_->RemoveAll();
  }
  void RefreshList() override {
    if (adapter_) adapter_->Refresh();
  }
  void UpdateHeaderText() override {
    if (adapter_) adapter_->UpdateHeaderText();
  }
  bool StartBatch(int& count) override {
    const std::vector<Row*> rows = adapter_ ? adapter_->GetRows() : std::vector<Row*>();
    count = static_cast<int>(rows.size());
    return !rows.empty() && controller_.StartAll(rows);
  }
  bool OpenFirstOutput(HWND owner) override {
    for (Row* row : adapter_->GetRows()) {
      if (row->errorCode == 0 && OpenRowOutput(owner, row->outputPath.get())) return true;
    }
    return false;
  }
  void CountProgress(int& started, int& finished, double& sum) override {
    if (!adapter_) return;
    for (Row* row : adapter_->GetRows()) {
      const int32_t state = adapter_->LookState(*row);
      if (state == kRowIdle) continue;
      ++started;
      if (state == kRowDone || state == kRowFailed) ++finished;
      sum += state == kRowFailed ? 100 : static_cast<int>(row->progress.load());
    }
  }
  void ReleaseAllRows() override {
    if (!adapter_) return;
    adapter_->ReleaseAllRows();
    adapter_->notifyDataSetChanged();
  }
  void OnRowFinished(WPARAM wp) override {
    auto* row = reinterpret_cast<Row*>(wp);
    RecordRowResult(row->resultKind, row->filePath, row->errorCode, row->errorText.get());
    RefreshList();
  }
  void OnRowUnreadable(LPARAM lp) override {
    auto* target = reinterpret_cast<Row*>(lp);
    std::wstring path;
    for (;;) {
      const std::vector<Row*> rows = adapter_->GetRows();
      const auto it = std::find(rows.begin(), rows.end(), target);
      if (it == rows.end()) break;
      path = (*it)->filePath;
      adapter_->RemoveAt(static_cast<int>(it - rows.begin()));
    }
    ReportUnreadable(path);
  }
  bool AddImportedFile(const std::wstring& path, std::wstring& reason) override {
    if (!IsPdfFile(path)) {
      reason = L"不支持该文件格式";
      return false;
    }
    return adapter_->AddFile(path, reason);
  }

  AdapterT* adapter_ = nullptr;  // the list view keeps a reference too
  ControllerT controller_;
};
