/*
 * CiBllMain's method bodies: list actions are refused while kFlagConverting is set, and every
 * question goes through ShowTip, whose answer 1 is the only one that lets an action go on. Files
 * reach the main window as a posted import message, while folders are walked by RequestImport. A
 * start runs StartBatch, then CheckCustomOutputDir, then PrepareAndStart, which checks values and
 * the folder before setting the flags and queuing rows. Results come back through OnTaskResult
 * into the item list and batchResult_, and OnConvertFinished ends the output batch and shows the
 * summary. SaveAndReset and kFlagCloseWhenIdle hold a window close until the pool is idle.
 */
#include "modules/image_compress/bll_main.h"

#include <algorithm>
#include <chrono>
#include <cwctype>
#include <map>
#include <thread>

#include "app/app_messages.h"
#include "app/batch_summary.h"
#include "app/import_walker.h"
#include "app/module_ids.h"
#include "app/module_page_shared.h"
#include "app/output_dir.h"
#include "core/file_util.h"
#include "core/global_setting.h"
#include "core/path_util.h"
#include "core/text_util.h"
#include "core/ui_hooks.h"
#include "online/stat_event.h"
#include "platform/win32/fileapi.h"
#include "platform/win32/message.h"
#include "platform/win32/window.h"
#include "ui/dlg_file_sel.h"
#include "ui/dlg_tip_china.h"
#include "ui/modal_dlg_stack.h"

using namespace SOUI;

namespace {

constexpr wchar_t kReasonCompressFailed[] = L"文件压缩失败";

// Lowercases each character with towlower; used for the picker's pattern list and the statistics
// parameters.
std::wstring Lower(std::wstring s) {
  for (auto& c : s) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return s;
}

// Drops one trailing '/' but keeps a lone "/", so "D:/out/" gives "D:/out" and "/" stays "/"; used
// so both sides of a comparison have the same form.
std::wstring WithoutTrailingSlash(std::wstring path) {
  if (path.size() > 1 && path.back() == L'/') path.pop_back();
  return path;
}

// The program's message box with a title "提示", its lines and buttons (source texts).
int ShowTip(std::initializer_list<std::wstring> lines, const wchar_t* ok, const wchar_t* no = L"") {
  // Gives the dialog's ShowModal result; callers treat 1 as the first (ok) button.
  SDlgTipChina box(L"提示", ok, no);
  for (const std::wstring& line : lines) box.AddLine(line);
  return static_cast<int>(box.ShowModal(CModalDlgStack::Instance()->GetOwnerWindow()));
}

}  // namespace

// The persisted record is loaded from the ini file and copied into the working record, which the
// page edits; only CopyWorkingToPersisted brings edits back.
CiBllMain::CiBllMain() {
  batchResult_.Clear();
  settings_.SetFile(GetConfigPath().c_str());
  settings_.Load();
  settings_.working = settings_.persisted;
}

CiBllMain::~CiBllMain() {
  // Running tasks report to the page's window until they end; they end here, while the list
  // and the batch result still exist.
  taskMgr_.SetNotifyWindow(nullptr);
  taskMgr_.StopAll(true);
}

std::wstring CiBllMain::GetConfigPath() { return CiImgTaskMgr::ModuleFolder() + L"config_img.ini"; }

void CiBllMain::SetPage(IImgPageView* page) {
  page_ = page;
  // A null page also clears the pool's notify window.
  taskMgr_.SetNotifyWindow(page ? page->GetMainWnd() : nullptr);
}

void CiBllMain::SetOutputChecks(IUIShareCustom* prompts, IDriveSpace* drives) {
  prompts_ = prompts;
  drives_ = drives;
}

HWND CiBllMain::MainWnd() const { return page_ ? page_->GetMainWnd() : nullptr; }

void CiBllMain::Refresh(int row) {
  if (page_) page_->RefreshList(row);
}

void CiBllMain::ShowBusyRefusal() { ShowTip({L"正在执行转换操作中！", L"请在转换完成后再执行此操作。"}, L"确定"); }

// ---- The file list and the output folder

int CiBllMain::ChooseOutputDir(HWND owner) {
  CDlgFileSel picker;
  picker.options = FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR | FOS_FILEMUSTEXIST;
  picker.nameKind = SIGDN_FILESYSPATH;
  picker.folder = settings_.working.dir;
  // Any result other than 101, or no chosen path, counts as a cancel: the page's selector goes
  // back to its current choice and the settings are untouched.
  if (picker.Show(owner) != 101 || picker.results.empty()) {
    if (page_) page_->SetOutputDir(page_->GetOutputDirChoice());
    return 1;
  }
  // Stored with a trailing '/', as the settings keep every folder; the folder already chosen
  // leaves both records as they are.
  const std::wstring chosen = WithoutTrailingSlash(picker.results.front());
  if (chosen != WithoutTrailingSlash(settings_.working.dir)) {
    // Example: "D:/pics" is stored as "D:/pics/".
    settings_.working.dir = chosen == L"/" ? chosen : chosen + L"/";
    settings_.CopyWorkingToPersisted();
  }
  // After a folder was picked the page's selector is set to choice 0, whether or not the folder
  // changed.
  if (page_) page_->SetOutputDir(0);
  return 1;
}

bool CiBllMain::ShowAddFilesDialog(HWND owner, std::vector<std::wstring>& paths) {
  std::wstring all;
  // One "*.ext;" per supported format key, e.g. keys jpg and png give "*.jpg;*.png;" before
  // lowercasing.
  for (const auto& [ext, row] : taskMgr_.supportedFormats) all += L"*." + ext + L";";
  CDlgFileSel picker;
  picker.options = FOS_FILEMUSTEXIST | FOS_ALLOWMULTISELECT | FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR;
  picker.nameKind = SIGDN_FILESYSPATH;
  picker.AddFilter(L"All Support", Lower(all))
      .AddFilter(L"JPG", L"*.jpg;*.jpeg")
      .AddFilter(L"PNG", L"*.png;*.png8;*.png24;*.png32;*.png48;*.png64");
  // The picker's result is ignored; the return value only tells whether paths holds anything,
  // including entries it held before the call.
  picker.Show(owner);
  paths.insert(paths.end(), picker.results.begin(), picker.results.end());
  return !paths.empty();
}

bool CiBllMain::ShowAddFolderDialog(HWND owner, std::vector<std::wstring>& paths) {
  CDlgFileSel picker;
  picker.options = FOS_FILEMUSTEXIST | FOS_ALLOWMULTISELECT | FOS_FORCEFILESYSTEM | FOS_PICKFOLDERS | FOS_NOCHANGEDIR;
  picker.nameKind = SIGDN_FILESYSPATH;
  picker.Show(owner);
  paths.insert(paths.end(), picker.results.begin(), picker.results.end());
  return !paths.empty();
}

int CiBllMain::AddFiles() {
  if (HasFlags(kFlagConverting)) {
    ShowBusyRefusal();
    return 0;
  }
  // Allocated because ownership travels with the posted message to the receiver; deleted here when
  // nothing was chosen or the post failed.
  auto* files = new std::vector<std::wstring>();
  if (!ShowAddFilesDialog(MainWnd(), *files) ||
      !PostMessageW(MainWnd(), UM_IMPORT_FILES, reinterpret_cast<WPARAM>(files), kModuleImageCompress)) {
    delete files;
    return 0;
  }
  return 1;
}

int CiBllMain::AddFolder() {
  if (HasFlags(kFlagConverting)) {
    ShowBusyRefusal();
    return 0;
  }
  std::vector<std::wstring> folders;
  if (!ShowAddFolderDialog(MainWnd(), folders)) return 0;
  // The folders are walked on a thread of their own (a deep folder does not freeze the
  // window), which posts 1334 with every file found, also when there is none.
  RequestImport(MainWnd(), std::move(folders), kModuleImageCompress);
  return 1;
}

int CiBllMain::ClearList() {
  if (HasFlags(kFlagConverting)) {
    ShowBusyRefusal();
    return 0;
  }
  // An empty list needs no question.
  if (Items().GetCount() == 0) return 1;
  // Declining leaves the list as it is and still gives 1.
  if (ShowTip({L"是否从列表中移除所有文件？"}, L"确定", L"取消") != 1) return 1;
  // Tasks are stopped before their rows are removed.
  taskMgr_.StopAll(false);
  Items().RemoveAll();
  Refresh(-1);
  if (page_) page_->EnableControls(0);
  return 1;
}

void CiBllMain::OpenOutputDir(HWND owner, std::wstring folder) {
  if (!folder.empty()) {
    OpenFolder(owner, folder);
    return;
  }
  // The folder that was made is opened: when a file holds the sub-folder's name, a "(N)"
  // folder stands in for it.
  OnBtnOpenDir(owner, settings_.working.dir);
}

bool CiBllMain::OpenItemDir(int index) {
  // The index is clamped to 0 so GetAt never gets a negative value; a negative index still ends in
  // the toast.
  const CiImgItem item = Items().GetAt(static_cast<std::uint64_t>(std::max(index, 0)));
  const HWND owner = CModalDlgStack::Instance()->GetOwnerWindow();
  if (index < 0 || !SelectExistingFile(owner, item.outputPath)) ShowFileMissingToast();
  return true;
}

bool CiBllMain::RemoveItem(int index) {
  // Refuses while any conversion task is listed, not only when the flag is set.
  if (taskMgr_.HasAnyConvertTask()) {
    ShowBusyRefusal();
    return false;
  }
  if (ShowTip({L"是否从列表中移除该文件？"}, L"确定", L"取消") != 1) return false;
  // Checked after the question, so an out-of-range index is also reported as false.
  if (index < 0 || static_cast<std::size_t>(index) >= Items().GetCount()) return false;
  taskMgr_.CancelConvert(Items().GetAt(static_cast<std::uint64_t>(index)).path);
  Items().RemoveAt(static_cast<std::uint64_t>(index));
  const int count = static_cast<int>(Items().GetCount());
  // Refreshes the row now at the removed index, or the new last row: removing row 4 of 5 refreshes
  // row 3; removing the only row refreshes -1.
  Refresh(std::min(index, count - 1));
  if (count == 0 && page_) page_->EnableControls(0);
  return true;
}

int CiBllMain::OnModuleSwitch(std::wstring targetName) {
  if (HasFlags(kFlagConverting)) {
    ShowBusyRefusal();
    return 0;
  }
  // The question is asked only when there are rows to lose.
  if (Items().GetCount() != 0 &&
      ShowTip({TranslateText(L"切换将清空当前列表文件\n是否确认切换至").ToStd() + targetName + L"？"}, L"确定", L"取消") != 1)
    return 0;
  taskMgr_.StopAll(false);
  Items().RemoveAll();
  Refresh(-1);
  // What the user set is kept: the output type lives only in the working record.
  settings_.CopyWorkingToPersisted();
  settings_.Save();
  return 1;
}

// ---- Checks before a start

bool CiBllMain::CheckCustomOutputDir() {
  const bool subFolder = GlobalSetting::Instance().doneCreatDir;
  bool replaced = false;
  // The custom prompts and drive-space source fall back to the program's own; replaced tells
  // whether the check put another folder in the working record.
  if (!ResolveChosenOutputDir(settings_.working.dir, subFolder, kOutputSpaceRequired, *taskMgr_.CurrentOutputBatch(),
                              prompts_ ? prompts_ : SUIShareCustom::Instance(), drives_ ? *drives_ : SystemDriveSpace(),
                              &replaced))
    return false;
  // wParam is 1 when outputs go to a product sub-folder.
  if (replaced) PostMessageW(MainWnd(), UM_OUTPUT_CHANGED, subFolder ? 1 : 0, 0);
  return true;
}

bool CiBllMain::CheckConvertValues() {
  const CiImgParam& p = settings_.working;
  // A target of 0 would mean "no target"; a scale or side below 1 has no picture to give.
  if (p.mode == 3 && p.filesize == 0) {
    ShowTip({L"输出大小不能小于0，请重新输入"}, L"确定");
    return false;
  }
  if (p.mode == 1 && RatioToPercent(p.ratio_size) < 1) {
    ShowTip({L"宽高同比不能小于1，请重新输入"}, L"确定");
    return false;
  }
  if (p.mode == 2 && (p.pixel_width < 1 || p.pixel_height < 1)) {
    ShowTip({L"宽度和高度不能小于1，请重新输入"}, L"确定");
    return false;
  }
  return true;
}

bool CiBllMain::CheckOutputDirExists() {
  const std::wstring dir = settings_.working.dir;
  // An empty folder passes; a missing one is created, and only a failed creation shows the box.
  if (dir.empty() || PathIsDirectoryW(dir.c_str()) || CreateFolderTree(dir)) return true;
  ShowTip({L"该输出目录不存在！", dir}, L"确定");
  return false;
}

// ---- Batches, rows and results

int CiBllMain::StartBatch() {
  // Pressing start while converting acts as cancel: the busy overlay is shown and every conversion
  // is cancelled.
  if (HasFlags(kFlagConverting | kFlagBatch)) {
    PostMessageW(MainWnd(), UM_SHOW_BUSY, 0, 0);
    taskMgr_.CancelAllConvert();
    return 1;
  }
  // An empty list starts nothing and still gives 1.
  if (Items().GetCount() == 0) return 1;
  // Outputs go into the chosen folder whenever the output type is not 0.
  if (settings_.working.outputType != 0 && !CheckCustomOutputDir()) {
    AbandonStart();
    return 0;
  }
  PrepareAndStart();
  return 1;
}

void CiBllMain::AbandonStart() {
  // The output batch is kept while any task still writes into it.
  if (!taskMgr_.HasAnyConvertTask()) taskMgr_.EndOutputBatch();
}

void CiBllMain::PrepareAndStart() {
  if (!CheckConvertValues() || !CheckOutputDirExists()) {
    AbandonStart();
    return;
  }
  // Set before queuing; OnConvertFinished clears both flags once the pool has no task.
  AddFlags(kFlagConverting | kFlagBatch);
  taskMgr_.currentOptions = settings_.BuildConvertOptions();
  batchResult_.Clear();
  if (page_) page_->SetStatusText(L"取消压缩");
  const HWND main = MainWnd();
  taskMgr_.SetNotifyWindow(main);
  // Every row is converted again, done or failed before; a row whose task is still listed
  // (a re-run) keeps that task.
  const std::size_t count = Items().GetCount();
  for (std::size_t i = 0; i < count; ++i) {
    const CiImgItem item = Items().QueueAt(i);
    // QueueAt gives an item with an empty path past the end of the list.
    if (item.path.empty()) break;  // the list shrank
    taskMgr_.AddConvertTask(item, taskMgr_.currentOptions, main);
  }
  Refresh();
}

int CiBllMain::RerunItem(int index, std::wstring path, int mode) {
  if (index < 0 || static_cast<std::size_t>(index) >= Items().GetCount()) return mode;
  const HWND main = MainWnd();
  // With a task listed, only the cancel mode acts and other modes come back unchanged; mode -1
  // skips this and runs the row again.
  if (taskMgr_.HasConvertTask(path) && mode >= 0) {
    if (mode != kImgButtonCancel) return mode;
    PostMessageW(main, UM_SHOW_BUSY, 0, 0);
    // The detached thread gets only the window handle, never this object, and posts the hide after
    // a second.
    std::thread(&CiBllMain::CancelNotifyThreadProc, main).detach();
    taskMgr_.CancelConvert(path);
    return kImgButtonStart;
  }
  if ((settings_.working.outputType != 0 && !CheckCustomOutputDir()) || !CheckConvertValues() ||
      !CheckOutputDirExists()) {
    AbandonStart();
    return mode;
  }
  const auto pos = Items().Find(path);
  if (pos < 0) return mode;
  const CiImgItem item = Items().QueueAt(static_cast<std::uint64_t>(pos));
  Refresh();
  taskMgr_.currentOptions = settings_.BuildConvertOptions();
  // A single-row run sets only kFlagConverting, so a later batch start is not mistaken for a
  // running batch.
  taskMgr_.AddConvertTask(item, settings_.BuildConvertOptions(), main);
  AddFlags(kFlagConverting);
  return kImgButtonCancel;
}

void CiBllMain::CancelNotifyThreadProc(HWND mainWnd) {
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  PostMessageW(mainWnd, UM_HIDE_BUSY, 0, 0);
}

int CiBllMain::OnTaskResult(CImgTaskResult* result, const void* adapter) {
  if (!result || !adapter) return 0;
  const std::wstring& key = result->inputPath;
  CiImgItemList& items = Items();
  // A cancelled row goes back to waiting with its start button, its progress taken and its output
  // size 0.
  if (result->cancelled) {
    batchResult_.AddCancelled(key);
    items.SetStateByKey(key, kImgItemWaiting);
    items.TakeProgressByKey(key);
    items.SetButtonModeByKey(key, kImgButtonStart);
    items.SetOutputSizeByKey(key, 0);
  } else {
    std::int64_t size = 0;
    if (result->state == kImgConvertSucceeded) {
      batchResult_.AddSuccess(key);
      items.SetStateByKey(key, kImgItemDone);
      // The written file's size; a failed run keeps size 0.
      size = static_cast<std::int64_t>(QueryFileSize(result->outputPath));
    } else {
      batchResult_.AddFailed(key, kReasonCompressFailed);
      items.SetStateByKey(key, kImgItemFailed);
      // The library's texts are its own; the program's (an output that could not be kept) are
      // source texts, shown translated.
      items.SetErrorByKey(key, result->state, TranslateText(result->errorText).ToStd());
    }
    items.SetButtonModeByKey(key, kImgButtonRerun);
    items.SetOutputSizeByKey(key, size);
    items.SetOutputPathByKey(key, result->outputPath);
  }

  // Cancelled results carry a failed state, so they are reported with result 0.
  const bool succeeded = result->state == kImgConvertSucceeded;
  std::map<std::wstring, std::wstring> params = {
      {L"function_module", L"Image_compression"},
      {L"export_format", Lower(settings_.working.formatName)},
      {L"material_phonology", Lower(items.Get(key).extension)},
      {L"result", succeeded ? L"1" : L"0"},
      {L"cause", succeeded ? std::wstring() : FormatWString(L"%d %s", result->state, result->errorText.c_str())},
  };
  // Sent for every result, cancelled ones included.
  SendStatEvent(L"MainWnd", L"<开始转换>按钮", L"click", std::move(params));
  Refresh();
  return 1;
}

int CiBllMain::OnConvertFinished() {
  const HWND main = MainWnd();
  // The close path: SaveAndReset either finishes the close now or stops the pool again and waits.
  if (HasFlags(kFlagCloseWhenIdle)) {
    // A pool that was given work again meanwhile is stopped once more (with its own 1035);
    // the close goes on at its next idle notice.
    const bool reset = SaveAndReset() == 1;
    PostMessageW(main, UM_HIDE_BUSY, 0, 0);
    if (reset) {
      if (page_) page_->SetStopFinished();
      PostMessageW(main, WM_CLOSE, 0, 0);
    }
    return 1;
  }
  // Tasks still listed: nothing ends until the next idle notice.
  if (taskMgr_.HasAnyConvertTask()) return 1;
  taskMgr_.EndOutputBatch();
  if (HasFlags(kFlagConverting | kFlagBatch)) {
    PostMessageW(main, UM_HIDE_BUSY, 0, 0);
    if (page_) page_->SetStatusText(L"批量压缩");
    RemoveFlags(kFlagBatch | kFlagConverting);
  }
  // Also clears the flag of single-row runs, which never set kFlagBatch.
  RemoveFlags(kFlagConverting);

  int total;
  {
    // The counters are read under the batch result's own mutex.
    std::lock_guard<std::mutex> lk(batchResult_.mutex);
    total = batchResult_.succeeded + batchResult_.failed + batchResult_.cancelled;
  }
  // A run that counted nothing shows no summary.
  if (total == 0) return 1;
  if (ShowBatchSummary(batchResult_)) OpenFirstOutput();
  batchResult_.Clear();
  return 1;
}

void CiBllMain::OpenFirstOutput() {
  const HWND main = MainWnd();
  const std::size_t count = Items().GetCount();
  for (std::size_t i = 0; i < count; ++i) {
    const CiImgItem item = Items().GetAt(i);
    // Only rows without an error code are tried, in list order.
    if (item.errorCode == 0 && SelectExistingFile(main, item.outputPath)) return;
  }
  ShowFileMissingToast();
}

int CiBllMain::OnTaskMessage(CiImgTaskMessage* record) {
  if (!record) return 0;
  // A nonzero state shows the record's path and error text in a box whose answer is ignored; state
  // 0 refreshes only the record's row.
  if (record->state != 0) {
    SDlgTipChina box(L"提示", L"确定", L"取消");
    box.AddLine(FormatWString(L"%s", record->inputPath.c_str()));
    box.AddLine(record->errorText);
    box.ShowModal(CModalDlgStack::Instance()->GetOwnerWindow());
    Refresh();
  } else {
    Refresh(static_cast<int>(Items().Find(record->inputPath)));
  }
  if (Items().GetCount() == 0 && page_) page_->EnableControls(0);
  return 1;
}

int CiBllMain::SaveAndReset() {
  // Idle pool: the close may go on at once.
  if (taskMgr_.IsIdle()) {
    taskMgr_.EndOutputBatch();
    settings_.CopyWorkingToPersisted();
    settings_.Save();
    // An empty cache folder name skips the cleanup.
    if (const std::wstring cache = CiImgTaskMgr::CacheFolder(); !cache.empty()) DeleteMagickTempFiles(cache);
    Items().RemoveAll();
    return 1;
  }
  // The flag is set before the stop, so the pool's next idle notice in OnConvertFinished calls
  // this again.
  AddFlags(kFlagCloseWhenIdle);
  taskMgr_.StopAll(false);
  PostMessageW(MainWnd(), UM_SHOW_BUSY, 0, 0);
  return 0;
}
