// What the PDF compression, PDF to image, image to PDF and video pages share beyond their list
// adapters (module_list_adapter.h): the activation timer, the drop prompt's highlight under a
// drag, the guard that keeps actions away from a running or cancelling batch, the output-folder
// box of the three PDF pages ("cbx_outdir": entry 0 the chosen folder, 1 "与源文件目录相同",
// 2 "自定义目录") with its open button, the waits that take the busy overlay down after a
// cancel, opening a row's result, and the file and folder pickers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/shell/file_dialog.h"
#include "platform/soui/swindow.h"
#include "platform/win32/types.h"

// The page's total-progress timer on the main window.
inline constexpr UINT_PTR kPageProgressTimerId = 38;
inline constexpr UINT kPageProgressTimerMs = 1000;

// A page's activation: starts timer 38 on the main window; true.
bool ActivatePageTimer(HWND mainWnd);

// A drag enters (hover true) or leaves the page: the drop prompt "btnDropfile" of the part
// lights up while it is visible itself (its parents aside); leaving always clears it.
void SetDropPromptHover(SOUI::SWindow* part, bool hover);
// Places the three step hints under the drop prompt (the page's names of its hint texts).
void PlaceDropPromptTips(SOUI::SWindow* part, const wchar_t* tip1, const wchar_t* tip2, const wchar_t* tip3);

// The busy guard: true when the action may go on (no cancel in progress, and no worker runs
// unless allowWhileRunning); otherwise tells the user that a conversion runs and gives false.
// Adding files passes true; leaving the module and clearing the list pass false.
bool CheckIdle(bool cancelling, int32_t runningCount, bool allowWhileRunning);

// Entry 0 of the page's "cbx_outdir" becomes the output folder (with "/Tamblevort PDF File
// Compressor/" when results go into a sub-folder), shortened in the middle to the box's width;
// the box keeps its selection. With entry 1 ("same as source") chosen, "btn_opendir" is
// disabled, the box has no tip and outputType becomes 0; otherwise the button is enabled, the
// tip shows the whole folder and outputType becomes 1. Without a folder (none set, results
// not in a sub-folder) entry 0 reads "软件路径" and the button is disabled.
void FillOutputDirCombo(SOUI::SWindow* part, const std::wstring& outputDir, int& outputType);
// 1233: the folder picker over the main window, starting at outputDir. A chosen folder (created
// when missing, with a trailing '/') becomes outputDir with outputType 1, entry 0 selected and
// remembered in outputChoice; without a choice the box goes back to entry outputChoice. Then
// FillOutputDirCombo.
void OnSelectOutputDir(SOUI::SWindow* part, HWND mainWnd, std::wstring& outputDir, int& outputType,
                       int& outputChoice);

// The folder the pages write into when the chosen folder is used: outputdir without one
// trailing '/', plus "/Tamblevort PDF File Compressor/" when doneCreatDir is on.
std::wstring PageOutputFolder(const std::wstring& outputdir, bool doneCreatDir);

// "btn_opendir": the output folder (PageOutputFolder with the global setting) is made to exist
// and opened in the file manager over the main window.
void OnBtnOpenDir(HWND mainWnd, const std::wstring& outputdir);

// The choice of the output-folder box "cbx_outdir" (the entry the user picked): 0 the chosen
// folder (outputType 1, the open button enabled, choice 0); 1 "与源文件目录相同" (outputType 0,
// the button disabled, choice 1); 2 "自定义目录" (1233 is posted to the main window, which
// lets the page pick a folder). Then fillCombo refreshes the box.
void OnOutputDirChanged(int index, int& outputType, int& outputChoice, SOUI::SWindow* openButton, HWND mainWnd,
                        const std::function<void()>& fillCombo);

// The thread body after a cancelled batch: polls the running count every 20 ms until it is 0,
// then posts 1036 (the busy overlay's counter - 1) to the main window.
void WaitIdleAndPostStopFinished(const std::function<int32_t()>& runningCount, HWND mainWnd);
// The thread body after a row's stop: sleeps one second, then posts 1036 to the main window.
void PostStopFinishedLater(HWND mainWnd);

// A row's result in the file manager: a folder is opened, a file shown selected in its folder
// (SelectExistingFile); false (nothing opened) when nothing is there any more.
bool OpenRowOutput(HWND owner, const std::wstring& path);

// The file-open dialog with several files (filters: count pairs of name and patterns; none:
// "All File Suport(*.*)"), or with several folders. The chosen paths are appended to out. The
// result is that of the last step done (the dialog's cancel code when the user cancelled).
HRESULT PickFiles(std::vector<std::wstring>& out, HWND owner, const COMDLG_FILTERSPEC* filters, UINT count);
HRESULT PickFolders(std::vector<std::wstring>& out, HWND owner);
