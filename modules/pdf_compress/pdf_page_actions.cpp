/*
 * Free functions the PDF pages share. They compute the output folder, open it, apply the
 * output-combo choice, and provide two thread bodies that post UM_HIDE_BUSY once a stop has
 * settled.
 */
#include "modules/pdf_compress/pdf_page_actions.h"

#include <chrono>
#include <thread>

#include "app/app_messages.h"
#include "core/file_util.h"
#include "core/global_setting.h"
#include "core/path_util.h"
#include "platform/soui/swindow.h"
#include "platform/win32/message.h"

// With the sub-folder on, "D:/out/" gives "D:/out/" + kProductTitle + "/". With it off, outputdir
// is returned unchanged, trailing slash included.
std::wstring PageOutputFolder(const std::wstring& outputdir, bool doneCreatDir) {
  std::wstring folder = outputdir;
  if (!doneCreatDir) return folder;
  if (!folder.empty() && folder.back() == L'/') folder.pop_back();
  return folder + L"/" + kProductTitle + L"/";
}

void OnBtnOpenDir(HWND mainWnd, const std::wstring& outputdir) {
  const std::wstring folder = PageOutputFolder(outputdir, GlobalSetting::Instance().doneCreatDir);
  const SOUI::SStringW made = MakeUniqueFolder(folder);
  // When MakeUniqueFolder returns an empty name, the computed folder is opened as it is.
  OpenFolder(mainWnd, made.IsEmpty() ? SOUI::SStringW(folder) : made);
}

void OnOutputDirChanged(int index, int& outputType, int& outputChoice, SOUI::SWindow* openButton, HWND mainWnd,
                        const std::function<void()>& fillCombo) {
  // Index 2 changes neither outputType nor outputChoice; the main window's handler takes it from
  // there. fillCombo runs for every index, unknown ones included.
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
      PostMessageW(mainWnd, UM_CHOOSE_OUTPUT, 0, 0);
      break;
    default:
      break;
  }
  if (fillCombo) fillCombo();
}

// Blocks its thread in 20 ms sleeps until no mission runs, so it must not run on the UI thread.
void WaitIdleAndPostStopFinished(const std::function<int32_t()>& runningCount, HWND mainWnd) {
  while (runningCount() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  PostMessageW(mainWnd, UM_HIDE_BUSY, 0, 0);
}

// Waits a fixed second, whatever the state of the stopped job.
void PostStopFinishedLater(HWND mainWnd) {
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  PostMessageW(mainWnd, UM_HIDE_BUSY, 0, 0);
}
