// Actions that the pages of the PDF modules (PDF compression, PDF to image, image to PDF) share:
// the open-output-folder button, the output-folder combo box's choice, and the two waits that
// take the busy overlay down again after a cancel. Every page passes what the action touches.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/win32/types.h"

namespace SOUI {
class SWindow;
}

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
