/*
 * Runs the shared flow of a module page whose rows run as missions. The constructor finds the
 * total-progress controls and makes a tooltip window. OnPartInit resets the page on every show and
 * connects the shared buttons only once. Files added by picker, folder or drop become an import
 * request to the main window, and LoadFiles feeds each path to AddImportedFile. Batches start
 * through StartBatch; finished rows arrive as part messages that go to RecordRowResult, and then
 * to the summary once none runs. StopAll, the stop thread and OnStopFinished release the rows on
 * the UI thread and then post WM_CLOSE.
 */
#include "app/module_page.h"

#include <chrono>

#include "app/app_messages.h"
#include "app/batch_summary.h"
#include "app/import_walker.h"
#include "core/text_util.h"
#include "core/ui_hooks.h"
#include "online/stat_event.h"
#include "platform/shell/data_object.h"
#include "platform/soui/controls/sprogress.h"
#include "platform/win32/debug_output.h"
#include "platform/win32/message.h"
#include "platform/win32/window.h"
#include "ui/controls/combobox_ex.h"
#include "ui/dlg_tip_china.h"
#include "ui/modal_dlg_stack.h"
#include "ui/taskbar_progress.h"
#include "ui/wnd_helpers.h"

using namespace SOUI;

namespace {

// Every page text is translated in context "text".
SStringW Tr(const wchar_t* text) { return TranslateText(text, L"text"); }

}  // namespace

CModulePageBase::CModulePageBase(SHostWnd* hostWnd, SCtrlPart* partWnd, const ModulePageNames& names)
    : IModulePart(hostWnd, partWnd), names_(names) {
  batchResult_.Clear();
  totalProgress_ = FindChildByName2<SProgress>(L"proTotalProgress");
  totalStatus_ = FindChildByName(L"txtTotalStatus");
  tooltip_ = new STooltip();
  // If the tooltip window cannot be created, the page runs with a null tooltip_, which the
  // destructor checks.
  if (!tooltip_->CreateTipWindow()) {
    delete tooltip_;
    tooltip_ = nullptr;
  }
}

CModulePageBase::~CModulePageBase() {
  // The stop thread uses this page, so it is joined before anything is destroyed. Derived
  // destructors join first too, while their rows still exist.
  JoinStopThread();
  if (tooltip_) {
    if (tooltip_->m_hWnd) tooltip_->DestroyWindow();
    delete tooltip_;
  }
}

void CModulePageBase::JoinStopThread() {
  if (stopThread_ && stopThread_->joinable()) stopThread_->join();
}

HWND CModulePageBase::MainHwnd() const { return host ? host->m_hWnd : nullptr; }

void CModulePageBase::InstallList(IMcAdapterEx* adapter) {
  // A missing list view or drop area is skipped without error.
  if (auto* list = FindChildByName2<SMCListViewEx>(names_.listView)) list->SetAdapter(adapter);
  if (SWindow* dropAll = FindChildByName(names_.dropArea)) RegisterFileDropHandler(dropAll, this);
}

// ---- Initialisation

void CModulePageBase::OnPartInit() {
  // Without a part window nothing is set up, and initialised_ stays false.
  if (!part) return;
  ShowListState();

  if (totalProgress_) totalProgress_->SetValue(0);
  if (totalStatus_) totalStatus_->SetWindowText(Tr(L"无转换任务"));
  // 100 of 100 is the taskbar's idle state, the same value that UpdateTotalProgress sets when
  // nothing has started.
  CTaskbarProgress::Instance()->SetProgress(100, 100);

  if (auto* box = FindChildByName2<SComboBoxEx>(L"cbx_outdir")) {
    // OnPartInit runs on every show, so the entries are added only to an empty box. Their order
    // fixes the indexes: 0 is the program's folder, 1 is the sources' folders, 2 is a custom
    // folder.
    if (box->GetItemCount() == 0) {
      box->AddString(Tr(L"软件路径"), 0, 0);
      box->AddString(Tr(L"与源文件目录相同"), 0, 1);
      box->AddString(Tr(L"自定义目录"), 0, 2);
    }
    // Output type 0 selects entry 1; any other type selects entry 0. outputChoice_ keeps the same
    // index for the change handler.
    const bool beside = OutputType() == 0;
    box->SelectIndex(beside ? 1 : 0);
    outputChoice_ = beside ? 1 : 0;
    FillOutputDirCombo();
  }
  batchResult_.Clear();
  UpdateHeaderText();

  // On later shows only the list is refreshed. Subscribing again would run each handler once more
  // per click.
  if (initialised_) {
    RefreshList();
    return;
  }
  OnFirstInit();
  OnCommand(L"btnDropfile", &CModulePageBase::OnBtnAdd);
  OnCommand(L"btnAdd", &CModulePageBase::OnBtnAdd);
  OnCommand(L"btnAddFolder", &CModulePageBase::OnBtnAddFolder);
  OnCommand(L"btnEmpty", &CModulePageBase::OnBtnEmpty);
  // "btnDropfile" and "btnAdd" both open the file picker.
  OnCommand(names_.convertButton, &CModulePageBase::OnBtnConvert);
  OnCommand(L"btn_opendir", &CModulePageBase::OnBtnOpenOutputDir);
  if (SWindow* box = FindChildByName(L"cbx_outdir"))
    box->SubscribeEvent(EventCBSelChanging::EventID, Subscriber([this](EventArgs* e) { return OnOutputDirChanging(e); }));
  initialised_ = true;
}

// ---- Output folder

bool CModulePageBase::OnOutputDirChanging(EventArgs* evt) {
  // Always returns true. The shared handler gets the new index, the output type, the previous
  // choice and a callback that refills the box.
  const int index = static_cast<EventCBSelChanging*>(evt)->nNewSel;
  OnOutputDirChanged(index, OutputType(), outputChoice_, FindChildByName(L"btn_opendir"), MainHwnd(),
                     [this] { FillOutputDirCombo(); });
  return true;
}

bool CModulePageBase::OnBtnOpenOutputDir(EventArgs*) {
  OnBtnOpenDir(MainHwnd(), OutputDir());
  return true;
}

// The flag is ignored; the box is refilled either way.
void CModulePageBase::RefreshOutputDir(bool) { FillOutputDirCombo(); }

bool CModulePageBase::OnActivate(int, int) { return ActivatePageTimer(MainHwnd()); }

void CModulePageBase::FillOutputDirCombo() { ::FillOutputDirCombo(part, OutputDir(), OutputType()); }

void CModulePageBase::OnSelectOutputDir() {
  ::OnSelectOutputDir(part, MainHwnd(), OutputDir(), OutputType(), outputChoice_);
}

// ---- Adding files

void CModulePageBase::PostImport(std::vector<std::wstring> items) {
  RequestImport(MainHwnd(), std::move(items), names_.moduleId);
}

bool CModulePageBase::OnBtnAdd(EventArgs*) {
  // No picker opens unless CheckIdle passes for running_ and the running count. The event is
  // reported handled either way.
  if (!CheckIdle(running_, RunningCount(), true)) return true;
  std::vector<std::wstring> files;
  const std::vector<COMDLG_FILTERSPEC> filters = ImportFilters();
  PickFiles(files, MainHwnd(), filters.data(), static_cast<UINT>(filters.size()));
  // Cancelling the picker leaves the list empty, and then no import is posted.
  if (!files.empty()) PostImport(std::move(files));
  return true;
}

std::vector<COMDLG_FILTERSPEC> CModulePageBase::ImportFilters() { return {{L"PDF File (*.pdf)", L"*.pdf"}}; }

bool CModulePageBase::OnBtnAddFolder(EventArgs*) {
  if (!CheckIdle(running_, RunningCount(), true)) return true;
  std::vector<std::wstring> folders;
  PickFolders(folders, MainHwnd());
  if (!folders.empty()) PostImport(std::move(folders));
  return true;
}

bool CModulePageBase::OnDropFiles(const std::vector<std::wstring>* paths) {
  // A null list means the drop gave no usable paths. A box asks the user to change the name or
  // path, and false is returned.
  if (!paths) {
    SDlgTipChina box(L"提示", L"确认", L"");
    box.AddLine(L"您选择的文件名或文件路径异常，请调整文件名或路径后再试");
    box.ShowModal(CModalDlgStack::Instance()->GetOwnerWindow());
    return false;
  }
  if (!CheckIdle(running_, RunningCount(), true)) return false;
  PostImport(*paths);
  return true;
}

void CModulePageBase::OnDropFiles(HDROP drop) {
  // The hover look is cleared first, whatever the drop holds.
  SetDropPromptHover(part, false);
  if (!drop) {
    OnDropFiles(static_cast<const std::vector<std::wstring>*>(nullptr));
    return;
  }
  const std::vector<std::wstring> paths = DragQueryFilePaths(drop);
  OnDropFiles(&paths);
}

void CModulePageBase::OnDragEnter(IDataObject*, DWORD, POINTL) { SetDropPromptHover(part, true); }
void CModulePageBase::OnDragLeave() { SetDropPromptHover(part, false); }

void CModulePageBase::LoadFiles(std::vector<std::wstring> paths) {
  LoadSteps steps;
  steps.moduleId = names_.moduleId;
  steps.mainWnd = MainHwnd();
  // A load that runs before the first OnPartInit has notifyRows false.
  steps.notifyRows = initialised_;
  steps.addRow = [this](const std::wstring& path, std::wstring& reason) { return AddImportedFile(path, reason); };
  steps.hasRows = [this] { return RowCount() > 0; };
  RunLoadSteps(paths, steps);
}

void CModulePageBase::ShowListState() {
  const int rows = RowCount();
  // With rows, the list and the clear button show, the drop prompt hides and the options are
  // enabled. Without rows, each is reversed.
  if (SWindow* w = FindChildByName(L"divFileList")) w->SetVisible(rows > 0, TRUE);
  if (SWindow* w = FindChildByName(L"btnEmpty")) w->SetVisible(rows > 0, TRUE);
  if (SWindow* w = FindChildByName(L"btnDropfile")) w->SetVisible(rows == 0, TRUE);
  if (SWindow* w = FindChildByName(names_.settingsPanel)) w->EnableWindow(rows > 0, TRUE);
  RefreshList();
  OutputDebugStringW(FormatWString(L"Module %d lists %d files\n", names_.moduleId, rows).c_str());
}

void CModulePageBase::RefreshListState() {
  ShowListState();
  UpdateHeaderText();
}

bool CModulePageBase::OnBtnEmpty(EventArgs*) {
  // An empty list needs no confirmation.
  if (RowCount() == 0) return true;
  if (!CheckIdle(running_, RunningCount(), false)) return true;
  SDlgTipChina box(L"提示", L"确认", L"取消");
  box.AddLine(L"是否从列表中移除所有文件？");
  // Only the first button (result 1) clears the list.
  if (box.ShowModal(CModalDlgStack::Instance()->GetOwnerWindow()) == 1) RemoveAllRows();
  return true;
}

// ---- Batches

bool CModulePageBase::OnBtnConvert(EventArgs* evt) {
  // The sender loses focus first. A missing event, or a sender that is not an SWindow, is skipped.
  if (auto* w = evt ? dynamic_cast<SWindow*>(evt->sender) : nullptr) w->KillFocus();
  SWindow* button = FindChildByName(names_.convertButton);
  // The same button starts a batch when idle and cancels one while running.
  if (!running_) {
    if (RowCount() == 0) return true;
    batchResult_.Clear();
    int rows = 0;
    // When StartBatch fails, the button text and running_ stay as they were.
    if (StartBatch(rows)) {
      OutputDebugStringW(FormatWString(L"%s: batch of %d rows started\n", names_.logName, rows).c_str());
      if (button) button->SetWindowText(names_.cancelText);
      running_ = true;
      RefreshList();
    }
    return true;
  }
  OutputDebugStringW(FormatWString(L"%s: batch cancelled\n", names_.logName).c_str());
  // Cancelling leaves running_ set; only ShowBatchResult clears it. A detached thread waits on
  // RunningCount and posts the stop-finished message to the main window.
  CancelAllMissions();
  PostMessageW(MainHwnd(), UM_SHOW_BUSY, 0, 0);
  std::thread([this, w = MainHwnd()] { WaitIdleAndPostStopFinished([this] { return RunningCount(); }, w); }).detach();
  return true;
}

LRESULT CModulePageBase::OnPartMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case UM_ROW_FINISHED:
      // An lp of 1 is an end-of-batch check. It is ignored while missions still run, answered with
      // 1 during a stop, and otherwise shows the summary. Any other lp records the row in wp, if
      // wp is nonzero.
      if (lp == 1) {
        if (RunningCount() != 0) return 0;
        if (stopping_) return 1;
        ShowBatchResult();
        return 0;
      }
      if (wp) OnRowFinished(wp);
      return 0;
    case UM_ROW_FINISHED_EX:
      // During a stop, row messages are answered with 1 and dropped, since the rows are about to
      // be released.
      if (stopping_) return 1;
      // When wp and lp are both nonzero, the row in lp is removed as unreadable. Otherwise the
      // list is only repainted.
      if (wp && lp) OnRowUnreadable(lp);
      else RefreshList();
      return 0;
    case UM_STOP_FINISHED:
      OnStopFinished();
      return 0;
    case UM_CHOOSE_OUTPUT:
      OnSelectOutputDir();
      return 0;
    case UM_MODULE_SWITCHED:
      FillOutputDirCombo();
      return 0;
    default:
      return 0;
  }
}

void CModulePageBase::RecordRowResult(int32_t kind, const std::wstring& path, int32_t errorCode,
                                      const std::wstring& errorText, const std::wstring& exportFormat,
                                      const std::wstring& sourceFormat) {
  // Any kind other than succeeded or cancelled counts as failed, with its error text.
  if (kind == kResultSucceeded) batchResult_.AddSuccess(path);
  else if (kind == kResultCancelled) batchResult_.AddCancelled(path);
  else batchResult_.AddFailed(path, errorText);

  std::map<std::wstring, std::wstring> params = {
      {L"function_module", names_.statModule}, {L"export_format", exportFormat}, {L"material_phonology", sourceFormat}};
  // The result is "1" only on success. cause is "code text" otherwise: code 5 with text "bad"
  // gives "5 bad".
  params[L"result"] = kind == kResultSucceeded ? L"1" : L"0";
  params[L"cause"] = kind == kResultSucceeded ? std::wstring() : FormatWString(L"%d %s", errorCode, errorText.c_str());
  std::wstring logged;
  // Built before params is moved into SendStatEvent, so the log can still show them. Keys come out
  // in map order.
  for (const auto& [key, value] : params) logged += L" " + key + L"=" + value;
  SendStatEvent(L"MainWnd", L"<开始转换>按钮", L"click", std::move(params));
  OutputDebugStringW(FormatWString(L"%s: row finished, result %d, %s%s%s\n", names_.logName, kind, path.c_str(),
                                   errorText.empty() ? L"" : L", ", errorText.c_str()).c_str());
  OutputDebugStringW(FormatWString(L"%s: usage event%s\n", names_.logName, logged.c_str()).c_str());
}

void CModulePageBase::ReportUnreadable(const std::wstring& path) {
  // No box for an empty path, which OnRowUnreadable passes when the row was no longer listed.
  if (path.empty()) return;
  SDlgTipChina box(L"提示", L"确定", L"");
  SStringW line;
  line.Format(Tr(L"%s,文件解析失败").c_str(), path.c_str());
  box.AddLine(line);
  box.ShowModal(CModalDlgStack::Instance()->GetOwnerWindow());
}

void CModulePageBase::ShowBatchResult() {
  OutputDebugStringW(FormatWString(L"%s: batch finished, %d succeeded, %d failed, %d cancelled\n", names_.logName,
                                   batchResult_.succeeded, batchResult_.failed, batchResult_.cancelled).c_str());
  const HWND main = MainHwnd();
  // The main window is brought forward before the summary shows.
  if (main && IsWindow(main)) ActivateWindow(main);

  // When the summary returns true, the first existing output is opened. If none opens, a toast
  // says the file is missing.
  if (ShowBatchSummary(batchResult_) && !OpenFirstOutput(CModalDlgStack::Instance()->GetOwnerWindow()))
    ShowFileMissingToast();
  batchResult_.Clear();
  // Button text and running_ are reset only after the summary.
  if (SWindow* button = FindChildByName(names_.convertButton)) button->SetWindowText(names_.convertText);
  running_ = false;
}

// ---- Total progress

void CModulePageBase::OnPartTimer(UINT_PTR timerId) {
  // The base handler runs first; only the page's progress timer updates the total.
  ISCtrlPartHandler::OnPartTimer(timerId);
  if (timerId != kPageProgressTimerId) return;
  UpdateTotalProgress();
}

void CModulePageBase::UpdateTotalProgress() {
  int started = 0, finished = 0;
  double sum = 0;
  CountProgress(started, finished, sum);
  CTaskbarProgress* taskbar = CTaskbarProgress::Instance();
  if (started > 0) {
    // The percent is sum divided by started, truncated. Rows at 100 and 50 plus a failed one give
    // sum 250 over 3, so 83%.
    const int percent = static_cast<int>((1.0 / started) * sum);
    if (totalProgress_) totalProgress_->SetValue(percent);
    if (totalStatus_) {
      SStringW text;
      text.Format(L"%d%% %d/%d", percent, finished, started);
      // Logged only when the text changes, so repeated ticks log once.
      if (text != totalStatus_->GetWindowText())
        OutputDebugStringW(FormatWString(L"%s: total %s\n", names_.logName, text.c_str()).c_str());
      totalStatus_->SetWindowText(text);
    }
    // The taskbar shows full when every started row finished or the percent reached 100.
    if (finished >= started || percent >= 100) taskbar->SetProgress(100, 100);
    else taskbar->SetProgress(static_cast<ULONGLONG>(percent), 100);
  } else {
    if (totalProgress_) totalProgress_->SetValue(0);
    if (totalStatus_) totalStatus_->SetWindowText(L"无转换任务");
    // While loading is set, the taskbar is left as it is.
    if (!loading) taskbar->SetProgress(100, 100);
  }
  RefreshList();
}

// ---- Leaving and closing

bool CModulePageBase::ConfirmSwitch(std::wstring targetTitle) {
  // A busy page refuses at once, before any question.
  if (!CheckIdle(running_, RunningCount(), false)) return false;
  if (RowCount() > 0) {
    SDlgTipChina box(L"提示", L"确认", L"取消");
    box.centered = true;
    box.AddLine(Tr(L"切换将清空当前列表文件\n是否确认切换至") + Tr(targetTitle.c_str()) + L"？");
    // Any answer but the confirm button keeps the rows and refuses.
    if (box.ShowModal(CModalDlgStack::Instance()->GetOwnerWindow()) != 1) return false;
    RemoveAllRows();
  }
  // If rows remain after RemoveAllRows, leaving is refused.
  if (RowCount() != 0) return false;
  // Settings are saved and the timer killed only once leaving is certain.
  SaveSettings();
  KillTimer(MainHwnd(), kPageProgressTimerId);
  return true;
}

bool CModulePageBase::StopAll() {
  CancelAllMissions();
  // Measured after the cancel: idle only if no batch is marked and no mission runs.
  const bool idle = !running_ && RunningCount() == 0;
  PostMessageW(MainHwnd(), UM_SHOW_BUSY, 0, 0);
  KillTimer(MainHwnd(), kPageProgressTimerId);
  stopping_ = true;
  // stopping_ makes the row messages drop from now on. Only one stop thread is ever started, so a
  // repeated StopAll adds none.
  if (!idle && !stopThread_) stopThread_ = std::make_unique<std::thread>([this] { WaitStopAndClear(); });
  SaveSettings();
  // True lets the window close now. Otherwise closing waits for OnStopFinished, which posts
  // WM_CLOSE.
  return idle;
}

// The stop thread only waits; the rows are released on the UI thread when 1145 arrives, so
// that no drawing of the list can meet a released row.
void CModulePageBase::WaitStopAndClear() {
  while (RunningCount() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Polls every 20 ms until no mission runs.
  PostMessageW(MainHwnd(), UM_HIDE_BUSY, 0, 0);
  PostMessageW(MainHwnd(), UM_STOP_FINISHED, 0, 0);
}

void CModulePageBase::OnStopFinished() {
  // Joined before reset, since destroying a joinable std::thread terminates the program.
  if (stopThread_) {
    JoinStopThread();
    stopThread_.reset();
  }
  // Without stopping_ (no close was asked), only the thread is cleaned up.
  if (!stopping_) return;
  ReleaseAllRows();
  // Set before WM_CLOSE is posted, so it is already true when the close is handled.
  stopFinished = true;
  PostMessageW(MainHwnd(), WM_CLOSE, 0, 0);
}
