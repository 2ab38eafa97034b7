/*
 * Shared helpers for the module pages. They reset a page's list area to its empty look, label the
 * file-count header, start the page timer, and place and highlight the drop prompt. They also
 * block actions while a batch runs or is cancelling. The output-folder box works through three
 * calls: OnOutputDirChanged reacts to a selection and posts UM_CHOOSE_OUTPUT for the custom entry,
 * and OnSelectOutputDir runs the folder picker and ends in FillOutputDirCombo. Each step writes
 * the caller's outputDir, outputType and outputChoice. The file and folder pickers share one
 * dialog routine, and two waits post UM_HIDE_BUSY when a stop is over.
 */
#include "app/module_page_shared.h"

#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "app/app_messages.h"
#include "app/batch_summary.h"

#include "app/module_list_adapter.h"
#include "core/global_setting.h"
#include "core/file_util.h"
#include "core/path_util.h"
#include "core/text_util.h"
#include "core/ui_hooks.h"
#include "platform/shell/shell_item.h"
#include "platform/win32/debug_output.h"
#include "platform/win32/message.h"
#include "ui/controls/combobox_ex.h"
#include "ui/dlg_tip_china.h"
#include "ui/modal_dlg_stack.h"
#include "ui/wnd_helpers.h"

namespace SOUI {

// Each null pointer is skipped, so a page that lacks one of these controls still gets the rest.
// Only the drop prompt is made visible, and the settings panel is disabled rather than hidden.
void ShowEmptyListLook(SWindow* clearButton, SWindow* listContainer, SWindow* dropPrompt, SWindow* settingsPanel) {
  if (clearButton) clearButton->SetVisible(FALSE, TRUE);
  if (listContainer) listContainer->SetVisible(FALSE, TRUE);
  if (dropPrompt) dropPrompt->SetVisible(TRUE, TRUE);
  if (settingsPanel) settingsPanel->EnableWindow(FALSE, TRUE);
}

void SetFileCountHeader(SCtrlHeaderCtrl* header, int rows) {
  if (!header) return;
  // With rows 0 the column shows the plain translated title. Otherwise the count goes into the
  // translated pattern, so rows 3 gives "   文件名称（3）".
  if (rows == 0) {
    header->SetItemText(0, TranslateText(L"   文件名称"));
    return;
  }
  SStringW text;
  text.Format(TranslateText(L"   文件名称（%d）").c_str(), rows);
  header->SetItemText(0, text);
}

}  // namespace SOUI

bool ActivatePageTimer(HWND mainWnd) {
  // Win32 replaces a timer that has the same window and id, so activating a page again restarts
  // the tick instead of adding a second timer. The result is always true.
  SetTimer(mainWnd, kPageProgressTimerId, kPageProgressTimerMs, nullptr);
  return true;
}

void PlaceDropPromptTips(SOUI::SWindow* part, const wchar_t* tip1, const wchar_t* tip2, const wchar_t* tip3) {
  const struct {
    const wchar_t* name;
    const wchar_t* pos;
    const wchar_t* size;
  } places[] = {{tip1, L"136,249", L"86,-1"}, {tip2, L"[87,249", L"90,-1"}, {tip3, L"[87,249", L"95,-1"}};
  // A hint whose name is not found under the part is skipped. The others get the fixed pos and
  // size attributes from the table.
  for (const auto& place : places) {
    SOUI::SWindow* w = part ? part->FindChildByName(place.name) : nullptr;
    if (!w) continue;
    w->SetAttribute(L"pos", place.pos);
    w->SetAttribute(L"size", place.size);
  }
}

void SetDropPromptHover(SOUI::SWindow* part, bool hover) {
  SOUI::SWindow* prompt = part ? part->FindChildByName(L"btnDropfile") : nullptr;
  if (!prompt) return;
  if (hover) {
    // The hover state is set only while the prompt's own visible flag is on. Clearing happens
    // regardless, and both cases repaint.
    if (prompt->IsVisible(FALSE)) prompt->ModifyState(SOUI::WndState_Hover, 0, TRUE);
  } else {
    prompt->ModifyState(0, SOUI::WndState_Hover, TRUE);
  }
  prompt->Invalidate();
}

bool CheckIdle(bool cancelling, int32_t runningCount, bool allowWhileRunning) {
  // Passes at once when no cancel is pending and either running work is allowed or nothing runs.
  // For example, cancelling false with runningCount 2 passes only when allowWhileRunning is true.
  // Otherwise a modal notice is shown over the CModalDlgStack owner and false is returned.
  if (!cancelling && (allowWhileRunning || runningCount == 0)) return true;
  SOUI::SDlgTipChina box(L"提示", L"确认", L"");
  box.AddLine(L"正在执行转换操作中！");
  box.AddLine(L"请在转换完成后再执行此操作。");
  box.ShowModal(CModalDlgStack::Instance()->GetOwnerWindow());
  return false;
}

namespace {

constexpr FILEOPENDIALOGOPTIONS kPickFilesOptions =
    FOS_NOCHANGEDIR | FOS_FORCEFILESYSTEM | FOS_ALLOWMULTISELECT | FOS_FILEMUSTEXIST;
constexpr FILEOPENDIALOGOPTIONS kPickFoldersOptions = kPickFilesOptions | FOS_PICKFOLDERS;
// The output-folder chooser leaves out FOS_ALLOWMULTISELECT, so it yields at most one folder. The
// file and folder pickers allow several.
constexpr FILEOPENDIALOGOPTIONS kOutputFolderOptions =
    FOS_NOCHANGEDIR | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_FILEMUSTEXIST;
const COMDLG_FILTERSPEC kAllFiles = {L"All File Suport(*.*)", L"*.*"};

// Runs the file-open dialog with the options added to its own and appends the chosen
// file-system paths to out.
HRESULT ShowOpenDialog(std::vector<std::wstring>& out, HWND owner, FILEOPENDIALOGOPTIONS options,
                       const COMDLG_FILTERSPEC* filters, UINT count, const std::wstring& startFolder) {
  IFileOpenDialog* dialog = nullptr;
  HRESULT hr = CreateFileOpenDialog(IID_IFileOpenDialog, reinterpret_cast<void**>(&dialog));
  if (FAILED(hr)) return hr;
  FILEOPENDIALOGOPTIONS current = 0;
  hr = dialog->GetOptions(&current);
  // The requested options are added to the dialog's own defaults rather than replacing them.
  if (SUCCEEDED(hr)) hr = dialog->SetOptions(current | options);
  if (SUCCEEDED(hr) && count > 0) hr = dialog->SetFileTypes(count, filters);
  // A start folder that cannot be parsed is ignored, and the dialog opens at its default place.
  if (SUCCEEDED(hr) && !startFolder.empty()) {
    IShellItem* folder = nullptr;
    if (SUCCEEDED(SHCreateItemFromParsingName(startFolder.c_str(), nullptr, IID_IShellItem,
                                              reinterpret_cast<void**>(&folder)))) {
      dialog->SetFolder(folder);
      folder->Release();
    }
  }
  // When the user cancels, Show's failure code skips the results and is returned to the caller.
  if (SUCCEEDED(hr)) hr = dialog->Show(owner);
  IShellItemArray* results = nullptr;
  if (SUCCEEDED(hr)) hr = dialog->GetResults(&results);
  if (SUCCEEDED(hr)) {
    DWORD items = 0;
    hr = results->GetCount(&items);
    // The loop stops at the first item whose entry or file-system path cannot be read. Paths
    // appended before that stay in out, and that error is returned.
    for (DWORD i = 0; SUCCEEDED(hr) && i < items; ++i) {
      IShellItem* item = nullptr;
      hr = results->GetItemAt(i, &item);
      if (FAILED(hr)) break;
      LPWSTR path = nullptr;
      hr = item->GetDisplayName(SIGDN_FILESYSPATH, &path);
      if (SUCCEEDED(hr)) {
        out.emplace_back(path);
        CoTaskMemFree(path);
      }
      item->Release();
    }
    results->Release();
  }
  dialog->Release();
  return hr;
}

}  // namespace

void FillOutputDirCombo(SOUI::SWindow* part, const std::wstring& outputDir, int& outputType) {
  auto* box = part ? part->FindChildByName2<SOUI::SComboBoxEx>(L"cbx_outdir") : nullptr;
  if (!box) return;
  // The selection is read before entry 0 is replaced and is selected again afterwards, so the
  // user's choice survives the rebuild.
  const int selected = box->GetCurrentIndex();
  const std::wstring folder = PageOutputFolder(outputDir, GlobalSetting::Instance().doneCreatDir);
  // Without a folder the entry keeps its placeholder, and there is nothing to open.
  const SOUI::SStringW shown = folder.empty() ? TranslateText(L"软件路径") : EllipsizeTextToWidth(folder, box);
  if (SOUI::SListBoxEx* list = box->GetListBox()) {
    // Entry 0 is removed only when the list has entries, then the new text is inserted at the top.
    if (list->GetCount() > 0) list->DeleteString(0);
    list->InsertString(0, shown, 0, 0);
  }
  box->SelectIndex(selected);
  SOUI::SWindow* open = part->FindChildByName(L"btn_opendir");
  // The open button needs both a non-empty folder and a selection other than 1, the same-as-source
  // entry.
  if (open) open->EnableWindow(selected != 1 && !folder.empty(), TRUE);
  box->SetAttribute(L"tip", selected == 1 ? SOUI::SStringW() : SOUI::SStringW(folder));
  // Selection 1 maps to outputType 0. Every other index, including 2, maps to 1.
  outputType = selected == 1 ? 0 : 1;
  box->Invalidate();
}

void OnSelectOutputDir(SOUI::SWindow* part, HWND mainWnd, std::wstring& outputDir, int& outputType,
                       int& outputChoice) {
  auto* box = part ? part->FindChildByName2<SOUI::SComboBoxEx>(L"cbx_outdir") : nullptr;
  std::vector<std::wstring> chosen;
  // The picker's result code is not checked. A cancel or failure leaves chosen empty, which is
  // then handled as no choice.
  ShowOpenDialog(chosen, mainWnd, kOutputFolderOptions, nullptr, 0, outputDir);
  const SOUI::SStringW folder = chosen.empty() ? SOUI::SStringW() : MakeUniqueFolder(chosen.front());
  if (folder.IsEmpty()) {
    // Without a new folder the box goes back to the remembered entry. This undoes a pick of the
    // custom entry.
    if (box) box->SelectIndex(outputChoice);
  } else {
    outputDir = folder.ToStd();
    outputType = 1;
    if (box) box->SelectIndex(0);
    outputChoice = 0;
  }
  // The combo is always rebuilt, so entry 0, the tip and the open button match the outputDir and
  // selection just set.
  FillOutputDirCombo(part, outputDir, outputType);
  OutputDebugStringW(
      FormatWString(L"Output folder after the chooser: %s, type %d\n", outputDir.c_str(), outputType).c_str());
}

std::wstring PageOutputFolder(const std::wstring& outputdir, bool doneCreatDir) {
  std::wstring folder = outputdir;
  // With doneCreatDir off the folder comes back unchanged, even when empty.
  if (!doneCreatDir) return folder;
  // One trailing '/' is dropped so the join has a single slash. For example, "D:/out/" becomes
  // "D:/out/" + kProductTitle + "/".
  if (!folder.empty() && folder.back() == L'/') folder.pop_back();
  return folder + L"/" + kProductTitle + L"/";
}

void OnBtnOpenDir(HWND mainWnd, const std::wstring& outputdir) {
  const std::wstring folder = PageOutputFolder(outputdir, GlobalSetting::Instance().doneCreatDir);
  const SOUI::SStringW made = MakeUniqueFolder(folder);
  // If MakeUniqueFolder gives an empty result, the computed path is opened as it is.
  OpenFolder(mainWnd, made.IsEmpty() ? SOUI::SStringW(folder) : made);
}

void OnOutputDirChanged(int index, int& outputType, int& outputChoice, SOUI::SWindow* openButton, HWND mainWnd,
                        const std::function<void()>& fillCombo) {
  // Entries 0 and 1 set outputType and outputChoice directly. Entry 2 changes neither, so a
  // cancelled picker can fall back to outputChoice. Any other index only triggers the refresh.
  switch (index) {
    case 0:
      outputType = 1;
      if (openButton) openButton->EnableWindow(TRUE, TRUE);
      outputChoice = 0;
      break;
    case 1:
      outputType = 0;
      if (openButton) openButton->EnableWindow(FALSE, TRUE);
      outputChoice = 1;
      break;
    case 2:
      // The message is posted, not sent, so the picker opens after this selection handler has
      // returned.
      PostMessageW(mainWnd, UM_CHOOSE_OUTPUT, 0, 0);
      break;
    default:
      break;
  }
  if (fillCombo) fillCombo();
}

void WaitIdleAndPostStopFinished(const std::function<int32_t()>& runningCount, HWND mainWnd) {
  while (runningCount() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  PostMessageW(mainWnd, UM_HIDE_BUSY, 0, 0);
}

void PostStopFinishedLater(HWND mainWnd) {
  // Waits a fixed second, without looking at any worker, before the busy overlay is told to go.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  PostMessageW(mainWnd, UM_HIDE_BUSY, 0, 0);
}

bool OpenRowOutput(HWND owner, const std::wstring& path) {
  struct stat st {};
  // The path is checked with stat on its UTF-8 form. An empty or missing path gives false, and
  // nothing is opened.
  if (path.empty() || ::stat(WideToUtf8(path).c_str(), &st) != 0) return false;
  const bool folder = S_ISDIR(st.st_mode);
  OutputDebugStringW(FormatWString(L"Result %s: %s\n", folder ? L"opened" : L"shown", path.c_str()).c_str());
  // A non-folder is shown selected in its folder, and SelectExistingFile's result is returned. A
  // folder is opened and always counts as success.
  if (!folder) return SelectExistingFile(owner, path);
  OpenFolder(owner, path);
  return true;
}

HRESULT PickFiles(std::vector<std::wstring>& out, HWND owner, const COMDLG_FILTERSPEC* filters, UINT count) {
  // Without filters a single catch-all filter is used, and count is set to 1 to match it.
  if (!filters) {
    filters = &kAllFiles;
    count = 1;
  }
  return ShowOpenDialog(out, owner, kPickFilesOptions, filters, count, L"");
}

HRESULT PickFolders(std::vector<std::wstring>& out, HWND owner) {
  return ShowOpenDialog(out, owner, kPickFoldersOptions, nullptr, 0, L"");
}
