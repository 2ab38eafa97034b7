#include "modules/pdf_compress/pdf_compress_part.h"

#include <chrono>

#include "app/app_messages.h"
#include "app/batch_summary.h"
#include "app/file_drop_handler.h"
#include "app/import_walker.h"
#include "app/module_ids.h"
#include "app/module_page_shared.h"
#include "core/file_util.h"
#include "core/global_setting.h"
#include "core/path_util.h"
#include "core/text_util.h"
#include "core/ui_hooks.h"
#include "modules/pdf_compress/pdf_page_actions.h"
#include "online/stat_event.h"
#include "platform/shell/data_object.h"
#include "platform/shell/file_dialog.h"
#include "platform/soui/controls/sprogress.h"
#include "platform/soui/shostwnd.h"
#include "platform/win32/debug_output.h"
#include "platform/win32/fileapi.h"
#include "platform/win32/message.h"
#include "platform/win32/window.h"
#include "ui/controls/combobox_ex.h"
#include "ui/dlg_tip_china.h"
#include "ui/header_ctrl_ex.h"
#include "ui/mc_listview_ex.h"
#include "ui/modal_dlg_stack.h"
#include "ui/taskbar_progress.h"
#include "ui/tooltips.h"
#include "ui/wnd_helpers.h"

using namespace SOUI;

namespace {

constexpr UINT_PTR kTotalTimer = kPageProgressTimerId;  // 38

SStringW Tr(const wchar_t* text) { return TranslateText(text, L"text"); }

}  // namespace

CPDFCompressPart::CPDFCompressPart(SHostWnd* hostWnd, SCtrlPart* partWnd)
    : IModulePart(hostWnd, partWnd), controller_(hostWnd ? hostWnd->m_hWnd : nullptr) {
  controller_.Settings().Load();
  batchResult_.Clear();

  SWindow* dropAll = FindChildByName(L"winPDFDropall");
  auto* header = FindChildByName2<SCtrlHeaderCtrl>(L"lvPDFHeader");
  totalProgress_ = FindChildByName2<SProgress>(L"proTotalProgress");
  totalStatus_ = FindChildByName(L"txtTotalStatus");

  if (header) {
    header->SetItemText(0, Tr(L"   文件名称"));
    const int widths[] = {0, 84, 120, 148, 120};
    for (int i = 0; i < 5; ++i) header->SetItemWidth(i, widths[i]);
  }

  tooltip_ = new STooltip();
  if (!tooltip_->CreateTipWindow()) {
    delete tooltip_;
    tooltip_ = nullptr;
  }

  auto attr = [this](const wchar_t* name, const wchar_t* key, const wchar_t* value) {
    if (SWindow* w = FindChildByName(name)) w->SetAttribute(key, value);
  };
  attr(L"tip1", L"pos", L"136,249");
  attr(L"tip1", L"size", L"86,-1");
  attr(L"tip2", L"pos", L"[87,249");
  attr(L"tip2", L"size", L"90,-1");
  attr(L"tip3", L"pos", L"[87,249");
  attr(L"tip3", L"size", L"95,-1");
  attr(L"win_pdf_compress_mode", L"class", L"os_cls_pdf_win_title_width");
  const std::pair<const wchar_t*, const wchar_t*> boxes[] = {{L"cbxPDFCompressModel", L"os_cls_pdf_cbx_mode"},
                                                             {L"cbxPDFCompressLevel", L"os_cls_pdf_cbx_level"},
                                                             {L"cbxPDFCompressRatio", L"os_cls_pdf_cbx_compresssize"}};
  for (const auto& [name, cls] : boxes) {
    if (auto* box = FindChildByName2<SComboBoxEx>(name)) {
      box->SetAttribute(L"class", cls);
      if (SWindow* list = box->GetDropDownList()) list->SetAttribute(L"class", L"os_all_cls_cbx_lst_ft_12");
    }
  }

  adapter_ = new CPDFAdapter(FindChildByName(L"btnDropfile"), FindChildByName(L"btnEmpty"), FindChildByName(L"divFileList"),
                             FindChildByName(L"winPDFRight"), header, &controller_, MainHwnd());
  if (host) adapter_->SetTooltips(tooltip_, dynamic_cast<SMgrTooltip*>(host->GetToolTip()));
  if (auto* list = FindChildByName2<SMCListViewEx>(L"lvPDF")) {
    list->SetAdapter(adapter_);
    adapter_->SetListView(list);
  }

  if (dropAll) RegisterFileDropHandler(dropAll, this);
}

CPDFCompressPart::~CPDFCompressPart() {
  if (stopThread_ && stopThread_->joinable()) stopThread_->join();
  if (tooltip_) {
    if (tooltip_->m_hWnd) tooltip_->DestroyWindow();
    delete tooltip_;
  }
  if (adapter_) adapter_->Release();
}

HWND CPDFCompressPart::MainHwnd() const { return host ? host->m_hWnd : nullptr; }

// ---- Initialisation

void CPDFCompressPart::OnPartInit() {
  if (!part) return;
  ShowListState();

  if (totalProgress_) totalProgress_->SetValue(0);
  if (totalStatus_) totalStatus_->SetWindowText(Tr(L"无转换任务"));
  CTaskbarProgress::Instance()->SetProgress(100, 100);

  if (auto* box = FindChildByName2<SComboBoxEx>(L"cbx_outdir")) {
    if (box->GetItemCount() == 0) {
      box->AddString(Tr(L"软件路径"), 0, 0);
      box->AddString(Tr(L"与源文件目录相同"), 0, 1);
      box->AddString(Tr(L"自定义目录"), 0, 2);
    }
    const bool beside = controller_.Settings().outputType == 0;
    box->SelectIndex(beside ? 1 : 0);
    outputChoice_ = beside ? 1 : 0;
    FillOutputDirCombo();
  }
  batchResult_.Clear();
  if (adapter_) adapter_->UpdateHeaderText();

  if (initialised_) {
    if (adapter_) adapter_->Refresh();
    return;
  }

  CPDFOutParam& settings = controller_.Settings();
  if (auto* box = FindChildByName2<SComboBoxEx>(L"cbxPDFCompressLevel")) {
    box->AddString(Tr(L"高"), 0, 0);
    box->AddString(Tr(L"中"), 0, 1);
    box->AddString(Tr(L"低"), 0, 2);
    box->SelectIndex(settings.level);
    box->SubscribeEvent(EventCBSelChange::EventID, Subscriber([this](EventArgs* e) { return OnLevelChanged(e); }));
  }
  if (auto* box = FindChildByName2<SComboBoxEx>(L"cbxPDFCompressModel")) {
    box->AddString(Tr(L"快速压缩"), 0, 0);
    box->AddString(Tr(L"自定义压缩"), 0, 1);
    box->SelectIndex(settings.model);
    ShowModelRow(settings.model);
    box->SubscribeEvent(EventCBSelChange::EventID, Subscriber([this](EventArgs* e) { return OnModelChanged(e); }));
  }
  if (auto* box = FindChildByName2<SComboBoxEx>(L"cbxPDFCompressRatio")) {
    for (int r = 10; r <= 100; r += 10) {
      SStringW text;
      text.Format(L"%d", r);
      box->AddString(text, 0, r);
    }
    box->SelectIndex(settings.ratio / 10 - 1);  // below 10 selects nothing; 55 selects "50"
    box->SubscribeEvent(EventCBSelChange::EventID, Subscriber([this](EventArgs* e) { return OnRatioChanged(e); }));
  }
  auto command = [this](const wchar_t* name, bool (CPDFCompressPart::*handler)(EventArgs*)) {
    if (SWindow* w = FindChildByName(name))
      w->SubscribeEvent(EventCmd::EventID, Subscriber([this, handler](EventArgs* e) { return (this->*handler)(e); }));
  };
  command(L"btnDropfile", &CPDFCompressPart::OnBtnAdd);
  command(L"btnAdd", &CPDFCompressPart::OnBtnAdd);
  command(L"btnAddFolder", &CPDFCompressPart::OnBtnAddFolder);
  command(L"btnEmpty", &CPDFCompressPart::OnBtnEmpty);
  command(L"btnPDFConvert", &CPDFCompressPart::OnBtnConvert);
  command(L"btn_opendir", &CPDFCompressPart::OnBtnOpenOutputDir);
  if (SWindow* box = FindChildByName(L"cbx_outdir"))
    box->SubscribeEvent(EventCBSelChanging::EventID, Subscriber([this](EventArgs* e) { return OnOutputDirChanging(e); }));

  if (SWindow* help = FindChildByName(L"btnHelpCompressRatio")) {
    help->SetToolTipText(Tr(L"注: 质量参数越高,导出的文件越小,图片清晰度也会越低"));
    if (tooltip_ && host) {
      if (auto* mgr = dynamic_cast<SMgrTooltip*>(host->GetToolTip())) mgr->SetWindowTip(help, tooltip_);
    }
  }
  initialised_ = true;
}

void CPDFCompressPart::ShowModelRow(int model) {
  if (SWindow* w = FindChildByName(L"winCompressLevel")) w->SetVisible(model == 0, TRUE);
  if (SWindow* w = FindChildByName(L"winCompressRatio")) w->SetVisible(model != 0, TRUE);
  if (SWindow* w = FindChildByName(L"winPDFRight")) w->RequestRelayout();
}

// ---- Options

bool CPDFCompressPart::OnModelChanged(EventArgs* evt) {
  if (!SubscribeComboSelChange(evt)) return true;
  const int index = static_cast<EventCBSelChange*>(evt)->nCurSel;
  ShowModelRow(index == 0 ? 0 : 1);
  controller_.Settings().model = index == 0 ? 0 : 1;
  return true;
}

bool CPDFCompressPart::OnLevelChanged(EventArgs* evt) {
  if (!SubscribeComboSelChange(evt)) return true;
  const int index = static_cast<EventCBSelChange*>(evt)->nCurSel;
  if (index >= 0 && index <= 2) controller_.Settings().level = index;
  return true;
}

bool CPDFCompressPart::OnRatioChanged(EventArgs* evt) {
  if (!SubscribeComboSelChange(evt)) return true;
  controller_.Settings().ratio = static_cast<EventCBSelChange*>(evt)->nCurSel * 10 + 10;
  return true;
}

bool CPDFCompressPart::OnOutputDirChanging(EventArgs* evt) {
  const int index = static_cast<EventCBSelChanging*>(evt)->nNewSel;
  OnOutputDirChanged(index, controller_.Settings().outputType, outputChoice_, FindChildByName(L"btn_opendir"),
                     MainHwnd(), [this] { FillOutputDirCombo(); });
  return true;
}

bool CPDFCompressPart::OnBtnOpenOutputDir(EventArgs*) {
  OnBtnOpenDir(MainHwnd(), controller_.Settings().outputdir);
  return true;
}

void CPDFCompressPart::RefreshOutputDir(bool) { FillOutputDirCombo(); }

bool CPDFCompressPart::OnActivate(int, int) { return ActivatePageTimer(MainHwnd()); }

void CPDFCompressPart::FillOutputDirCombo() {
  ::FillOutputDirCombo(part, controller_.Settings().outputdir, controller_.Settings().outputType);
}

void CPDFCompressPart::OnSelectOutputDir() {
  ::OnSelectOutputDir(part, MainHwnd(), controller_.Settings().outputdir, controller_.Settings().outputType,
                      outputChoice_);
}

// ---- Adding files

void CPDFCompressPart::PostImport(std::vector<std::wstring> items) {
  RequestImport(MainHwnd(), std::move(items), kModulePdfCompress);
}

bool CPDFCompressPart::OnBtnAdd(EventArgs*) {
  if (!CheckIdle(running_, controller_.Manager().GetRunningCount(), true)) return true;
  std::vector<std::wstring> files;
  const COMDLG_FILTERSPEC pdf{L"PDF File (*.pdf)", L"*.pdf"};
  PickFiles(files, MainHwnd(), &pdf, 1);
  if (!files.empty()) PostImport(std::move(files));
  return true;
}

bool CPDFCompressPart::OnBtnAddFolder(EventArgs*) {
  if (!CheckIdle(running_, controller_.Manager().GetRunningCount(), true)) return true;
  std::vector<std::wstring> folders;
  PickFolders(folders, MainHwnd());
  if (!folders.empty()) PostImport(std::move(folders));
  return true;
}

bool CPDFCompressPart::OnDropFiles(const std::vector<std::wstring>* paths) {
  if (!paths) {
    SDlgTipChina box(L"提示", L"确认", L"");
    box.AddLine(L"您选择的文件名或文件路径异常，请调整文件名或路径后再试");
    box.ShowModal(CModalDlgStack::Instance()->GetOwnerWindow());
    return false;
  }
  if (!CheckIdle(running_, controller_.Manager().GetRunningCount(), true)) return false;
  PostImport(*paths);
  return true;
}

void CPDFCompressPart::OnDropFiles(HDROP drop) {
  SetDropPromptHover(part, false);
  if (!drop) {
    OnDropFiles(static_cast<const std::vector<std::wstring>*>(nullptr));
    return;
  }
  const std::vector<std::wstring> paths = DragQueryFilePaths(drop);
  OnDropFiles(&paths);
}

void CPDFCompressPart::OnDragEnter(IDataObject*, DWORD, POINTL) { SetDropPromptHover(part, true); }
void CPDFCompressPart::OnDragLeave() { SetDropPromptHover(part, false); }

void CPDFCompressPart::LoadFiles(std::vector<std::wstring> paths) {
  LoadSteps steps;
  steps.moduleId = kModulePdfCompress;
  steps.mainWnd = MainHwnd();
  steps.notifyRows = initialised_;
  steps.addRow = [this](const std::wstring& path, std::wstring& reason) { return adapter_->AddFile(path, reason); };
  steps.hasRows = [this] { return adapter_->getCount() > 0; };
  RunLoadSteps(paths, steps);
}

void CPDFCompressPart::ShowListState() {
  const int rows = adapter_ ? adapter_->getCount() : 0;
  if (SWindow* w = FindChildByName(L"divFileList")) w->SetVisible(rows > 0, TRUE);
  if (SWindow* w = FindChildByName(L"btnEmpty")) w->SetVisible(rows > 0, TRUE);
  if (SWindow* w = FindChildByName(L"btnDropfile")) w->SetVisible(rows == 0, TRUE);
  if (SWindow* w = FindChildByName(L"winPDFRight")) w->EnableWindow(rows > 0, TRUE);
  if (adapter_) adapter_->notifyDataSetChanged();
  OutputDebugStringW(FormatWString(L"Module %d lists %d files\n", kModulePdfCompress, rows).c_str());
}

void CPDFCompressPart::RefreshListState() {
  ShowListState();
  if (adapter_) adapter_->UpdateHeaderText();
}

bool CPDFCompressPart::OnBtnEmpty(EventArgs*) {
  if (!adapter_ || adapter_->getCount() == 0) return true;
  if (!CheckIdle(running_, controller_.Manager().GetRunningCount(), false)) return true;
  SDlgTipChina box(L"提示", L"确认", L"取消");
  box.AddLine(L"是否从列表中移除所有文件？");
  if (box.ShowModal(CModalDlgStack::Instance()->GetOwnerWindow()) == 1) adapter_->RemoveAll();
  return true;
}

// ---- Batches

bool CPDFCompressPart::OnBtnConvert(EventArgs* evt) {
  if (auto* w = evt ? dynamic_cast<SWindow*>(evt->sender) : nullptr) w->KillFocus();
  SWindow* button = FindChildByName(L"btnPDFConvert");
  if (!running_) {
    const std::vector<CPDFFileItem*> rows = adapter_ ? adapter_->GetRows() : std::vector<CPDFFileItem*>();
    if (rows.empty()) return true;
    batchResult_.Clear();
    if (controller_.StartAll(rows)) {
      OutputDebugStringW(FormatWString(L"PDF compression: batch of %d rows started\n", static_cast<int>(rows.size())).c_str());
      if (button) button->SetWindowText(L"取消压缩");
      running_ = true;
      if (adapter_) adapter_->Refresh();
    }
    return true;
  }
  OutputDebugStringW(L"PDF compression: batch cancelled\n");
  controller_.Manager().CancelAll();
  PostMessageW(MainHwnd(), UM_SHOW_BUSY, 0, 0);
  CPDFMissionManager* manager = &controller_.Manager();
  std::thread([manager, w = MainHwnd()] {
    WaitIdleAndPostStopFinished([manager] { return manager->GetRunningCount(); }, w);
  }).detach();
  return true;
}

LRESULT CPDFCompressPart::OnPartMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case UM_ROW_FINISHED:
      if (lp == 1) {
        if (controller_.Manager().GetRunningCount() != 0) return 0;
        if (stopping_) return 1;
        ShowBatchResult();
        return 0;
      }
      if (wp) OnRowFinished(reinterpret_cast<CPDFFileItem*>(wp));
      return 0;
    case UM_ROW_FINISHED_EX:
      if (stopping_) return 1;
      if (wp && lp) OnRowUnreadable(reinterpret_cast<CPDFFileItem*>(lp));
      else if (adapter_) adapter_->Refresh();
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

void CPDFCompressPart::OnRowFinished(CPDFFileItem* row) {
  const int32_t kind = row->resultKind;
  const std::wstring errorText = row->errorText.get();
  if (kind == kResultSucceeded) batchResult_.AddSuccess(row->path);
  else if (kind == kResultCancelled) batchResult_.AddCancelled(row->path);
  else batchResult_.AddFailed(row->path, errorText);

  std::map<std::wstring, std::wstring> params = {
      {L"function_module", L"PDF_compression"}, {L"export_format", L"pdf"}, {L"material_phonology", L"pdf"}};
  params[L"result"] = kind == kResultSucceeded ? L"1" : L"0";
  params[L"cause"] = kind == kResultSucceeded ? std::wstring() : FormatWString(L"%d %s", row->errorCode.load(), errorText.c_str());
  SendStatEvent(L"MainWnd", L"<开始转换>按钮", L"click", std::move(params));
  OutputDebugStringW(FormatWString(L"PDF compression: row finished, result %d, %s\n", kind, row->path.c_str()).c_str());
  if (adapter_) adapter_->Refresh();
}

void CPDFCompressPart::OnRowUnreadable(CPDFFileItem* target) {
  std::wstring path;
  for (;;) {
    const std::vector<CPDFFileItem*> rows = adapter_->GetRows();
    const auto it = std::find(rows.begin(), rows.end(), target);
    if (it == rows.end()) break;
    path = (*it)->path;
    adapter_->RemoveAt(static_cast<int>(it - rows.begin()));
  }
  if (path.empty()) return;
  SDlgTipChina box(L"提示", L"确定", L"");
  SStringW line;
  line.Format(Tr(L"%s,文件解析失败").c_str(), path.c_str());
  box.AddLine(line);
  box.ShowModal(CModalDlgStack::Instance()->GetOwnerWindow());
}

void CPDFCompressPart::ShowBatchResult() {
  OutputDebugStringW(FormatWString(L"PDF compression: batch finished, %d succeeded, %d failed, %d cancelled\n",
                                   batchResult_.succeeded, batchResult_.failed, batchResult_.cancelled).c_str());
  const HWND main = MainHwnd();
  if (main && IsWindow(main)) ActivateWindow(main);
  if (ShowBatchSummary(batchResult_)) {
    bool shown = false;
    for (CPDFFileItem* row : adapter_->GetRows())
      if (row->errorCode == 0 && (shown = SelectExistingFile(main, row->outputPath.get()))) break;
    if (!shown) ShowFileMissingToast();
  }
  batchResult_.Clear();
  if (SWindow* button = FindChildByName(L"btnPDFConvert")) button->SetWindowText(L"批量压缩");
  running_ = false;
}

// ---- Total progress

void CPDFCompressPart::OnPartTimer(UINT_PTR timerId) {
  ISCtrlPartHandler::OnPartTimer(timerId);
  if (timerId != kTotalTimer) return;
  UpdateTotalProgress();
}

void CPDFCompressPart::UpdateTotalProgress() {
  int started = 0, finished = 0;
  double sum = 0;
  if (adapter_) {
    for (CPDFFileItem* row : adapter_->GetRows()) {
      const int32_t state = row->state;
      if (state == kRowIdle) continue;
      ++started;
      if (state == kRowDone || state == kRowFailed) ++finished;
      sum += state == kRowFailed ? 100 : static_cast<int>(row->progress.load());
    }
  }
  CTaskbarProgress* taskbar = CTaskbarProgress::Instance();
  if (started > 0) {
    const int percent = static_cast<int>((1.0 / started) * sum);
    if (totalProgress_) totalProgress_->SetValue(percent);
    if (totalStatus_) {
      SStringW text;
      text.Format(L"%d%% %d/%d", percent, finished, started);
      totalStatus_->SetWindowText(text);
    }
    if (finished >= started || percent >= 100) taskbar->SetProgress(100, 100);
    else taskbar->SetProgress(static_cast<ULONGLONG>(percent), 100);
  } else {
    if (totalProgress_) totalProgress_->SetValue(0);
    if (totalStatus_) totalStatus_->SetWindowText(L"无转换任务");
    if (!loading) taskbar->SetProgress(100, 100);
  }
  if (adapter_) adapter_->Refresh();
}

// ---- Leaving and closing

bool CPDFCompressPart::ConfirmSwitch(std::wstring targetTitle) {
  if (!CheckIdle(running_, controller_.Manager().GetRunningCount(), false)) return false;
  if (adapter_ && adapter_->getCount() > 0) {
    SDlgTipChina box(L"提示", L"确认", L"取消");
    box.centered = true;
    box.AddLine(Tr(L"切换将清空当前列表文件\n是否确认切换至") + Tr(targetTitle.c_str()) + L"？");
    if (box.ShowModal(CModalDlgStack::Instance()->GetOwnerWindow()) != 1) return false;
    adapter_->RemoveAll();
  }
  if (adapter_ && adapter_->getCount() != 0) return false;
  controller_.Settings().Save();
  KillTimer(MainHwnd(), kTotalTimer);
  return true;
}

bool CPDFCompressPart::StopAll() {
  controller_.Manager().CancelAll();
  const bool idle = !running_ && controller_.Manager().GetRunningCount() == 0;
  PostMessageW(MainHwnd(), UM_SHOW_BUSY, 0, 0);
  KillTimer(MainHwnd(), kTotalTimer);
  stopping_ = true;
  if (!idle && !stopThread_) stopThread_ = std::make_unique<std::thread>([this] { WaitStopAndClear(); });
  controller_.Settings().Save();
  return idle;
}

// The stop thread only waits; the rows are released on the UI thread when 1145 arrives, so
// that no drawing of the list can meet a released row.
void CPDFCompressPart::WaitStopAndClear() {
  while (controller_.Manager().GetRunningCount() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  PostMessageW(MainHwnd(), UM_HIDE_BUSY, 0, 0);
  PostMessageW(MainHwnd(), UM_STOP_FINISHED, 0, 0);
}

void CPDFCompressPart::OnStopFinished() {
  if (stopThread_) {
    if (stopThread_->joinable()) stopThread_->join();
    stopThread_.reset();
  }
  if (!stopping_) return;
  if (adapter_) {
    adapter_->ReleaseAllRows();
    adapter_->notifyDataSetChanged();
  }
  stopFinished = true;
  PostMessageW(MainHwnd(), WM_CLOSE, 0, 0);
}
