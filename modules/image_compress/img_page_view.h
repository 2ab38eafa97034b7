// What the image module's back end (CiBllMain) asks of its page: redraws, the start button's
// caption, the output-folder box, the main window, and the mark that lets the main window close
// without asking the page again. The module's page implements it; the back end never reaches
// the page's controls otherwise. UI thread only.
#pragma once

#include <string>

#include "platform/win32/types.h"

class IImgPageView {
 public:
  // RefreshList's row that leaves the selection as it is.
  static constexpr int kKeepSelection = -2;

  // The main window: owner of the module's dialogs, the window conversions report to (1227)
  // and the pool's notify window (1956), and the target of the messages the back end posts.
  virtual HWND GetMainWnd() = 0;
  // 1: the list holds files (list, clear button and options shown); 0: the empty look.
  virtual void EnableControls(int value) = 0;
  // The start button's caption, a source text ("批量压缩", "取消压缩").
  virtual void SetStatusText(const std::wstring& text) = 0;
  // The rows changed: redraw them and select the row (-1: none; kKeepSelection: unchanged).
  virtual void RefreshList(int row) = 0;
  // Selects entry index of the output-folder box (0 the chosen folder, 1 beside the sources),
  // remembers it as the page's choice and shows the working output folder in entry 0.
  virtual void SetOutputDir(int index) = 0;
  // The output-folder entry the page remembers (restored when the folder picker is cancelled).
  virtual int GetOutputDirChoice() = 0;
  // The page's stop has finished: the main window's close goes on without asking it again.
  virtual void SetStopFinished() = 0;

 protected:
  ~IImgPageView() = default;
};
