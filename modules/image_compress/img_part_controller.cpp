/*
 * Runs the image compression page. The constructor readies the cache folder and the image library,
 * then binds the list adapter to the back end's item list. OnPartInit builds the output-folder box
 * on every call, and on the first call only it sets up the controls, the drop handler, the
 * progress timer and the button subscriptions. Window messages bring heap records that this page
 * owns and lends to the back end, and the timer's message recomputes the total progress over all
 * rows. Buttons, row actions and the main window's questions go to CiBllMain, and the header count
 * is refreshed after each change to the list.
 */
#include "modules/image_compress/img_part_controller.h"

#include <memory>

#include "app/app_messages.h"
#include "app/import_walker.h"
#include "app/module_ids.h"
#include "app/module_list_adapter.h"
#include "app/module_page_shared.h"
#include "app/web_addresses.h"
#include "core/file_util.h"
#include "core/global_setting.h"
#include "core/path_util.h"
#include "core/text_util.h"
#include "core/ui_hooks.h"
#include "modules/image_compress/bll_main.h"
#include "modules/image_compress/convert_task.h"
#include "platform/shell/data_object.h"
#include "platform/soui/controls/sprogress.h"
#include "platform/soui/shostwnd.h"
#include "platform/win32/debug_output.h"
#include "platform/win32/fileapi.h"
#include "platform/win32/message.h"
#include "platform/win32/window.h"
#include "tools/QvmImageConvert2022/QvmImageConvert2022.h"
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

SStringW Tr(const wchar_t* text) { return TranslateText(text, L"text"); }

CiBllMain* Bll() { return CiBllMain::GetInstance(); }

void Log(const std::wstring& line) { OutputDebugStringW((line + L"\n").c_str()); }

// The image library is set up once per process, with the program's path and its cache folder.
void InitImageLibraryOnce(const std::wstring& cacheFolder) {
  // The static initialiser runs once per process, so the library gets only the first page's cache
  // folder; a failed start is not retried, because the result is stored either way.
  static const bool done = [&] {
    std::wstring program;
    GetModuleFileNameW(nullptr, program);
    // Both paths reach the library as UTF-8, and only a return of 1 counts as success.
    return OnInitMagick(WideToUtf8(program).c_str(), WideToUtf8(cacheFolder).c_str(), 0) == 1;
  }();
  (void)done;
}

}  // namespace

SPartMoudleImageController::SPartMoudleImageController(SHostWnd* hostWnd, SCtrlPart* partWnd)
    : SPartMoudleImageUi(hostWnd, partWnd) {
  // An empty cache path skips creating the folder and clearing old temp files, but the library is
  // still initialised with it.
  const std::wstring cache = CiImgTaskMgr::CacheFolder();
  if (!cache.empty()) CreateFolderTreeStd(cache);
  InitImageLibraryOnce(cache);
  if (!cache.empty()) DeleteMagickTempFiles(cache);

  CiBllMain* bll = Bll();
  // Registers this page as the back end's view; the destructor clears that only if it still points
  // to this page.
  bll->SetPage(this);

  totalProgress_ = FindChildByName2<SProgress>(L"proTotalProgress");
  totalStatus_ = FindChildByName(L"txtTotalStatus");
  outDirBox_ = FindChildByName2<SComboBoxEx>(L"cbx_outdir");

  listTooltip_ = MakeTooltip();
  adapter_->SetItemList(&bll->Items());
  // The tooltip manager is passed only when the host's tooltip is an SMgrTooltip; otherwise it is
  // null.
  adapter_->SetTooltips(listTooltip_, host ? dynamic_cast<SMgrTooltip*>(host->GetToolTip()) : nullptr);
  if (auto* list = FindChildByName2<SMCListViewEx>(L"lv_image")) list->SetAdapter(adapter_);
  adapter_->SetListener(this);
}

SPartMoudleImageController::~SPartMoudleImageController() {
  // Exists is checked before the instance is touched, and another page's registration is left
  // alone.
  if (CiBllMain::Exists() && CiBllMain::GetInstance()->Page() == this) CiBllMain::GetInstance()->SetPage(nullptr);
  for (STooltip* tip : {listTooltip_, helpTooltip_}) {
    if (!tip) continue;
    // A tooltip whose window was created has that window destroyed before the object is deleted.
    if (tip->m_hWnd) tip->DestroyWindow();
    delete tip;
  }
}

STooltip* SPartMoudleImageController::MakeTooltip() {
  auto tip = std::make_unique<STooltip>();
  // If window creation fails, the unique_ptr deletes the tooltip and null is returned; every user
  // of the result checks for null.
  return tip->CreateTipWindow() ? tip.release() : nullptr;
}

// ---- Initialisation

void SPartMoudleImageController::OnPartInit() {
  if (!part) return;
  const int count = static_cast<int>(Bll()->Items().GetCount());
  EnableControls(count != 0 ? 1 : 0);

  PlaceDropPromptTips(part, L"imgtip1", L"imgtip2", L"imgtip3");

  if (totalProgress_) totalProgress_->SetValue(0);
  if (totalStatus_) totalStatus_->SetWindowText(Tr(L"无转换任务"));
  CTaskbarProgress* taskbar = CTaskbarProgress::Instance();
  taskbar->Init();
  // The taskbar starts at 100 of 100, the same value RefreshProgress sets when nothing is running.
  taskbar->SetProgress(100, 100);

  if (outDirBox_) {
    // Entries are added only while the box is empty, so later OnPartInit calls do not duplicate
    // them.
    if (outDirBox_->GetItemCount() == 0) {
      outDirBox_->AddString(Tr(L"软件路径"), 0, 0);
      outDirBox_->AddString(Tr(L"与源文件目录相同"), 0, 1);
      outDirBox_->AddString(Tr(L"自定义目录"), 0, 2);
    }
    // A non-zero outputType selects entry 0 and zero selects entry 1.
    outputChoice_ = Bll()->Settings().working.outputType != 0 ? 0 : 1;
    outDirBox_->SelectIndex(outputChoice_);
    RefreshOutDirCombo();
  }

  // Later calls, when the page is shown again, only refresh the header and rows. Everything below
  // must run once, because it subscribes events and starts the timer.
  if (initialised_) {
    UpdateListHeader();
    adapter_->notifyDataSetChanged();
    return;
  }

  owner_ = GetMainWnd();
  InitControls();
  if (dropArea_) RegisterFileDropHandler(dropArea_, this);
  UpdateListHeader();
  UpdateFormatWidgets(Bll()->Settings().working);
  // The timer is set on the main window; without a main window no periodic progress refresh runs.
  if (owner_) SetTimer(owner_, kImgProgressTimerId, kImgProgressTimerMs, nullptr);

  // Each named child's command event calls the given member handler on this page; a child that is
  // not found is skipped silently.
  auto command = [this](const wchar_t* name, bool (SPartMoudleImageController::*handler)(EventArgs*)) {
    if (SWindow* w = FindChildByName(name))
      w->SubscribeEvent(EventCmd::EventID, Subscriber([this, handler](EventArgs* e) { return (this->*handler)(e); }));
  };
  command(L"btn_img_convert", &SPartMoudleImageController::OnBtnConvert);
  command(L"btn_img_addfile", &SPartMoudleImageController::OnBtnAdd);
  command(L"btnDropfile", &SPartMoudleImageController::OnBtnAdd);
  command(L"btn_img_addfolder", &SPartMoudleImageController::OnBtnAddFolder);
  command(L"btnEmpty", &SPartMoudleImageController::OnBtnEmpty);
  command(L"btn_opendir", &SPartMoudleImageController::OnBtnOpenDir);
  command(L"lnk_helper", &SPartMoudleImageController::OnLinkHelp);
  command(L"lnk_cmpsSize_helper", &SPartMoudleImageController::OnLinkHelp);
  SubscribeOptions();

  // Created here only if it does not exist yet, before SetUpHelpAndArrows attaches it to the help
  // buttons.
  if (!helpTooltip_) helpTooltip_ = MakeTooltip();
  SetUpHelpAndArrows();
  initialised_ = true;
}

// ---- The main window's questions

void SPartMoudleImageController::RefreshOutputDir(bool) { RefreshOutDirCombo(); }

bool SPartMoudleImageController::OnActivate(int, int) {
  EnableControls(Bll()->Items().GetCount() != 0 ? 1 : 0);
  return true;
}

// True only when SaveAndReset reports 1.
bool SPartMoudleImageController::StopAll() { return Bll()->SaveAndReset() == 1; }

bool SPartMoudleImageController::ConfirmSwitch(std::wstring targetTitle) {
  return Bll()->OnModuleSwitch(std::move(targetTitle)) == 1;
}

void SPartMoudleImageController::RefreshListState() {
  const int count = static_cast<int>(Bll()->Items().GetCount());
  EnableControls(count != 0 ? 1 : 0);
  UpdateListHeader();
  adapter_->notifyDataSetChanged();
}

void SPartMoudleImageController::UpdateListHeader() {
  const int count = static_cast<int>(Bll()->Items().GetCount());
  SetFileCountHeader(header_, count);
  Log(FormatWString(L"Module %d lists %d files", kModuleImageCompress, count));
}

// ---- Output folder

void SPartMoudleImageController::SetOutputDir(int index) {
  if (outDirBox_) outDirBox_->SelectIndex(index);
  // Stored even when the box is missing, since GetOutputDirChoice returns this value.
  outputChoice_ = index;
  RefreshOutDirCombo();
  LogSettings(L"output chosen");
}

void SPartMoudleImageController::RefreshOutDirCombo() {
  CiImgParam& working = Bll()->Settings().working;
  std::wstring dir = working.dir;
  // The folder is shown with its separator at the end, as the box always shows one.
  if (!dir.empty() && dir.back() != L'/') dir += L'/';
  FillOutputDirCombo(part, dir, working.outputType);
}

// ---- Messages

LRESULT SPartMoudleImageController::OnPartMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case UM_IMG_REFRESH_PROGRESS:
      RefreshProgress();
      break;
    case UM_IMG_TASK_MESSAGE: {
      // The record in lp is owned here and deleted when the case ends, after the back end has used
      // it, so the back end may only borrow it.
      std::unique_ptr<CiImgTaskMessage> record(reinterpret_cast<CiImgTaskMessage*>(lp));
      Bll()->OnTaskMessage(record.get());
      break;
    }
    case UM_IMG_TASK_STARTED: {
      // This record comes in wp, not lp; a null record still triggers a redraw.
      std::unique_ptr<CImgTaskResult> record(reinterpret_cast<CImgTaskResult*>(wp));
      if (record) Bll()->Items().SetStateByKey(record->inputPath, kImgItemQueued);
      adapter_->notifyDataSetChanged();
      break;
    }
    case WM_IMG_TASK_RESULT: {
      // The result in wp is owned here too; a null result is still passed on to OnTaskResult.
      std::unique_ptr<CImgTaskResult> result(reinterpret_cast<CImgTaskResult*>(wp));
      if (result) {
        Log(FormatWString(L"Image compression: row finished, %s, state %d, %s -> %s",
                          result->cancelled ? L"cancelled" : L"ended", result->state, result->inputPath.c_str(),
                          result->outputPath.c_str()));
      }
      Bll()->OnTaskResult(result.get(), adapter_);
      break;
    }
    case UM_CHOOSE_OUTPUT:
      Bll()->ChooseOutputDir(owner_ ? owner_ : GetMainWnd());
      break;
    case UM_MODULE_SWITCHED:
      RefreshOutDirCombo();
      break;
    case WM_TASKPOOL_NO_RUNNING: {
      // The main window is brought forward whenever the pool falls idle.
      const HWND main = GetMainWnd();
      if (main && IsWindow(main)) ActivateWindow(main);
      CiBllMain* bll = Bll();
      // The batch summary is logged only when no conversion task remains and the close-when-idle
      // flag is unset; the counts are read under the result's own mutex.
      if (!bll->TaskMgr().HasAnyConvertTask() && !bll->HasFlags(CiBllMain::kFlagCloseWhenIdle)) {
        CBatchResult& result = bll->BatchResult();
        std::lock_guard<std::mutex> lock(result.mutex);
        Log(FormatWString(L"Image compression: batch finished, %d succeeded, %d failed, %d cancelled", result.succeeded,
                          result.failed, result.cancelled));
      }
      // Runs in every case, after the lock has been released.
      bll->OnConvertFinished();
      break;
    }
    default:
      break;
  }
  return 0;
}

void SPartMoudleImageController::OnPartTimer(UINT_PTR timerId) {
  // The base handler runs first; only timer 99, with a main window present, sends 1133, and
  // SendMessageW waits until that message is handled.
  ISCtrlPartHandler::OnPartTimer(timerId);
  if (timerId == kImgProgressTimerId && GetMainWnd()) ::SendMessageW(GetMainWnd(), UM_IMG_REFRESH_PROGRESS, 0, 0);
}

void SPartMoudleImageController::RefreshProgress() {
  CiImgItemList& items = Bll()->Items();
  int started = 0, finished = 0;
  double total = 0;
  // Waiting rows are skipped. Every other row counts as started, and as finished unless it is
  // queued. A failed row adds 100, and any other row adds its progress value, or 0 without one.
  // Example: one row finished at 100, one failed and one queued at 40 give started 3, finished 2
  // and total 240, so the text is "80% 2/3".
  for (std::size_t i = 0; i < items.GetCount(); ++i) {
    const CiImgItem item = items.GetAt(i);
    if (item.state == kImgItemWaiting) continue;
    ++started;
    if (item.state != kImgItemQueued) ++finished;
    total += item.state == kImgItemFailed ? 100 : (item.progress ? item.progress->load() : 0);
  }
  CTaskbarProgress* taskbar = CTaskbarProgress::Instance();
  SStringW text;
  int percent = 0;
  if (started == 0) {
    text = Tr(L"无转换任务");
    // The taskbar is reset only while loading is false.
    if (!loading) taskbar->SetProgress(100, 100);
  } else {
    // The average over the started rows, truncated toward zero.
    percent = static_cast<int>(total * (1.0 / started));
    text.Format(L"%d%% %d/%d", percent, finished, started);
    // Done of 100; at 100 or more, and once every started item has ended, no progress.
    taskbar->SetProgress(finished < started ? static_cast<ULONGLONG>(std::max(percent, 0)) : 100, 100);
  }
  if (totalProgress_) totalProgress_->SetValue(percent);
  if (totalStatus_) totalStatus_->SetWindowText(text);
  // A line is logged only when the text changes, so each 800 ms tick does not repeat it.
  if (text.ToStd() != lastTotalText_) {
    lastTotalText_ = text.ToStd();
    const TaskbarProgressRecord bar = GetTaskbarProgress(taskbar->target);
    Log(FormatWString(L"Image compression: total %s, taskbar %s", lastTotalText_.c_str(),
                      bar.state == TBPF_NOPROGRESS ? L"off"
                                                   : FormatWString(L"%d of %d", static_cast<int>(bar.completed),
                                                                   static_cast<int>(bar.total)).c_str()));
  }
  // Rows are redrawn on every refresh so that each row's own progress moves.
  adapter_->notifyDataSetChanged();
}

// ---- Import

void SPartMoudleImageController::LoadFiles(std::vector<std::wstring> paths) {
  CiBllMain* bll = Bll();
  // The owner is captured by value for the worker's analysis step.
  const HWND owner = owner_ ? owner_ : GetMainWnd();
  LoadSteps steps;
  steps.moduleId = kModuleImageCompress;
  steps.mainWnd = GetMainWnd();
  // Row notifications are requested only once the page has been initialised.
  steps.notifyRows = initialised_;
  // Each path is rejected with a reason if its extension is unsupported, if it is already listed,
  // or if analysis returns non-zero. Otherwise the analysed item is added or updated.
  steps.addRow = [bll, owner](const std::wstring& path, std::wstring& reason) {
    CiImgTaskMgr& tasks = bll->TaskMgr();
    if (!tasks.IsSupportedExt(path)) {
      reason = L"不支持该文件格式";
      return false;
    }
    // The duplicate test is by path: Find gives a negative index when the path is absent.
    if (bll->Items().Find(path) >= 0) {
      reason = L"已存在重复文件";
      return false;
    }
    CiImgItem item;
    if (tasks.AnalyzeFile(path, owner, item) != 0) {
      reason = L"解析失败";
      return false;
    }
    Log(FormatWString(L"Image compression: imported %s, %s, %s", path.c_str(), item.sizeText.c_str(),
                      item.resolutionText.c_str()));
    bll->Items().AddOrUpdate(std::move(item));
    return true;
  };
  steps.hasRows = [bll] { return bll->Items().GetCount() > 0; };
  RunLoadSteps(paths, steps);
}

// ---- Drops

void SPartMoudleImageController::OnDropFiles(HDROP drop) {
  SetDropPromptHover(part, false);
  // A null drop handle is reported the same way as a drop that carries no file list.
  if (!drop) {
    OnDropPaths(nullptr);
    return;
  }
  const std::vector<std::wstring> paths = DragQueryFilePaths(drop);
  OnDropPaths(&paths);
}

void SPartMoudleImageController::OnDropPaths(const std::vector<std::wstring>* paths) {
  if (!paths) {
    // A drop without paths shows a modal notice over the dialog stack's owner and imports nothing.
    SDlgTipChina box(L"提示", L"确认", L"");
    box.AddLine(L"您选择的文件名或文件路径异常，请调整文件名或路径后再试");
    box.ShowModal(CModalDlgStack::Instance()->GetOwnerWindow());
    return;
  }
  // Taken during a batch too; the folders are walked off the UI thread.
  RequestImport(GetMainWnd(), *paths, kModuleImageCompress);
  UpdateListHeader();
}

void SPartMoudleImageController::OnDragEnter(IDataObject*, DWORD, POINTL) { SetDropPromptHover(part, true); }
void SPartMoudleImageController::OnDragLeave() { SetDropPromptHover(part, false); }

// ---- Rows

void SPartMoudleImageController::OnItemOpenDir(int row) { Bll()->OpenItemDir(row); }

bool SPartMoudleImageController::OnItemRemove(int row) {
  // The header is recounted only when the back end actually removed the row.
  if (!Bll()->RemoveItem(row)) return false;
  UpdateListHeader();
  return true;
}

int SPartMoudleImageController::OnItemAction(int row, std::wstring path, int mode) {
  const int next = Bll()->RerunItem(row, path, mode);
  Log(FormatWString(L"Image compression: row %d button %d -> %d", row, mode, next));
  return next;
}

// ---- Buttons

bool SPartMoudleImageController::OnBtnConvert(EventArgs* evt) {
  // Focus is taken from the sending button before the batch is toggled.
  if (auto* w = evt ? sobj_cast<SWindow>(evt->sender) : nullptr) w->KillFocus();
  CiBllMain* bll = Bll();
  // StartBatch both starts and cancels, so the flag before and after tells which happened; if the
  // flag is unset both times, nothing is logged.
  const bool batchBefore = bll->HasFlags(CiBllMain::kFlagBatch);
  bll->StartBatch();
  if (!batchBefore && bll->HasFlags(CiBllMain::kFlagBatch))
    Log(FormatWString(L"Image compression: batch of %d rows started", static_cast<int>(bll->Items().GetCount())));
  else if (batchBefore)
    Log(L"Image compression: batch cancelled");
  return true;
}

bool SPartMoudleImageController::OnBtnAdd(EventArgs*) {
  // A non-zero result marks the event as handled; the header is refreshed either way.
  const int result = Bll()->AddFiles();
  UpdateListHeader();
  return result != 0;
}

bool SPartMoudleImageController::OnBtnAddFolder(EventArgs*) {
  const int result = Bll()->AddFolder();
  UpdateListHeader();
  return result != 0;
}

bool SPartMoudleImageController::OnBtnEmpty(EventArgs*) {
  const int result = Bll()->ClearList();
  UpdateListHeader();
  return result != 0;
}

bool SPartMoudleImageController::OnBtnOpenDir(EventArgs*) {
  Bll()->OpenOutputDir(owner_ ? owner_ : GetMainWnd(), L"");
  return true;
}

bool SPartMoudleImageController::OnLinkHelp(EventArgs*) {
  std::wstring page = GetWebAddresses().productPageUrl;
  // One trailing slash is cut so that the joined page path has a single separator.
  if (!page.empty() && page.back() == L'/') page.pop_back();
  OpenWebAddress(GetMainWnd(), page + L"/support/301.html");
  return false;
}
