// Turning dropped or picked paths into an import: the folders are walked on a thread of their
// own (a deep folder never freezes the window), then the file list travels to the main window
// in message 1334 with the module id; the main window owns the list from then on.
#pragma once

#include <atomic>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/types.h"

class CImportWalker {
 public:
  // The process-wide walker.
  static CImportWalker& Instance();
  ~CImportWalker();

  // Walks the roots (EnumFilesRecursive) and posts 1334 with the files to target. When the
  // post fails (the window is gone) the list is freed here.
  void Start(HWND target, std::vector<std::wstring> roots, int moduleId);
  // Stops the running walks (they post nothing) and waits for them.
  void StopAll();
  // Waits until every walk started so far has posted its list.
  void WaitIdle();

 private:
  struct Walk {
    std::thread thread;
    std::atomic<bool> done{false};
  };
  void Reap(bool all);

  std::mutex mu_;
  std::list<Walk> walks_;
  std::atomic<bool> stop_{false};
};

// Shorthand: CImportWalker::Instance().Start(...).
void RequestImport(HWND target, std::vector<std::wstring> roots, int moduleId);
