// The stack of open modal dialogs: which window should own a new dialog, message box or toast,
// and which dialogs must close because the dialog they were opened from is closing.
//
// Every modal run registers itself here (Push at its start, Pop at its end). The top-level
// windows registered with AddOwnerWindow stay disabled while any entry is open.
#pragma once

#include <vector>

#include "platform/win32/types.h"

// What every entry of the stack implements.
class IDlgRecall {
 public:
  virtual ~IDlgRecall() = default;
  // Closes the entry now; 100 for every entry of the program.
  virtual int Recall() = 0;
  // The entry's window, or null when it has no window of the program's own (the file picker).
  virtual HWND GetRecallWindow() = 0;
};

class CModalDlgStack {
 public:
  // The single instance, created on first use and kept until the process ends.
  static CModalDlgStack* Instance();

  // Registers an entry that starts its modal run and disables the owner windows; returns 101.
  int Push(IDlgRecall* entry);
  // Unregisters an entry that ends its modal run. The entries opened after it are recalled
  // (newest first; entries without a live window are only dropped), and the owner windows are
  // enabled again when nothing is left open. Returns 100; an unknown entry changes nothing.
  int Pop(IDlgRecall* entry);
  // The window that should own a new modal window or toast: the newest open dialog that is
  // visible and not minimised, else the last registered owner window that is, else the
  // desktop window. Never null.
  HWND GetOwnerWindow() const;
  // Registers a top-level window to be disabled while entries are open (at once when one is).
  void AddOwnerWindow(HWND window);

  const std::vector<HWND>& GetOwnerWindows() const { return owners_; }
  const std::vector<IDlgRecall*>& GetOpenDialogs() const { return open_; }
  // True while an entry is open and the window is one of the registered owner windows: the end
  // of one modal run must then leave it disabled for the runs still open.
  bool KeepsDisabled(HWND window) const;

 private:
  CModalDlgStack() = default;
  std::vector<IDlgRecall*> open_;  // oldest first, not owned
  std::vector<HWND> owners_;       // registration order
};
