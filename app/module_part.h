// What the application shell knows of a module page. The shell never sees a page's own class:
//
//   - IModulePart: the page as a part handler of the main window (its part window is one of
//     "part_image", "part_video", "part_pdf", "part_pdf2image", "part_image2pdf") plus the page
//     life cycle: activation, stop, leave confirmation, refreshes.
//   - ILoadingFilePart: the import side. The loading dialog runs LoadFiles on its worker thread
//     and reads the progress fields from its timer on the UI thread.
//
// Every page also implements IFileDropHandler (file_drop_handler.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ui/ctrl_part.h"

// Failure reason -> the paths that failed for it, each list in failure order.
using LoadFailureMap = std::map<std::wstring, std::vector<std::wstring>>;

class ILoadingFilePart {
 public:
  virtual ~ILoadingFilePart() = default;

  // Runs on the loading dialog's worker thread, never on the UI thread. Steps every page
  // follows: empty loadFailures, loadedCount 0, loading 1; per path i: currentIndex i,
  // currentFileName its base name, add a row or AddLoadFailure, loadedCount i + 1, 1336 to the
  // main window after an added row (once the page's layout exists), stop early when
  // stopRequested is set; at the end post 1335 (wParam &loadFailures, lParam the module id, or
  // -1 when the list holds no row) and set loading to 0.
  virtual void LoadFiles(std::vector<std::wstring> paths) = 0;
  // Appends the path to the reason's list. Only the import worker writes the map; the UI
  // thread reads it after 1335.
  virtual void AddLoadFailure(std::wstring reason, std::wstring path);

  // The file being handled, as the loading dialog's timer reads it (a copy, under the mutex).
  std::wstring GetCurrentFileName() const;
  void SetCurrentFileName(std::wstring name);

  std::atomic<int32_t> loadedCount{0};
  std::atomic<int32_t> currentIndex{0};
  std::atomic<int32_t> totalCount{0};
  std::wstring currentFileName;  // under progressMutex
  LoadFailureMap loadFailures;
  std::atomic<int32_t> stopRequested{0};
  std::atomic<int32_t> loading{0};
  mutable std::mutex progressMutex;

 protected:
  // The steps above for a page whose decision per file is `addRow` (true: a row was added;
  // false: `reason` says why not). hasRows tells, after the loop, whether the list holds a row;
  // notifyRows whether 1336 is posted for added rows (the page's layout exists).
  struct LoadSteps {
    int moduleId = 0;
    HWND mainWnd = nullptr;
    bool notifyRows = true;
    std::function<bool(const std::wstring& path, std::wstring& reason)> addRow;
    std::function<bool()> hasRows;
  };
  void RunLoadSteps(const std::vector<std::wstring>& paths, const LoadSteps& steps);
};

class IModulePart : public SOUI::ISCtrlPartHandler, public ILoadingFilePart {
 public:
  // host: the main window; part: the page's part window.
  IModulePart(SOUI::SHostWnd* host, SOUI::SCtrlPart* part);
  ~IModulePart() override = default;

  // The output-folder settings may have changed (1232, current page only).
  virtual void RefreshOutputDir(bool changed) = 0;
  // Right after the module manager switched this page in; flag is the lParam of 1037 or 0.
  // False: the page failed to start.
  virtual bool OnActivate(int moduleId, int flag) = 0;
  // The main window is closing: cancel everything, save the settings, answer whether the page
  // is idle now. False: once the last worker ended the page posts 1145 to the main window,
  // and on 1145 sets stopFinished and posts WM_CLOSE to it again.
  virtual bool StopAll() = 0;
  // The page is about to be left for the module titled targetTitle; false keeps it.
  virtual bool ConfirmSwitch(std::wstring targetTitle) = 0;
  // Rows were added by an import (1336).
  virtual void RefreshListState() = 0;

  bool stopFinished = false;
};
