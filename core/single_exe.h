// The single-instance guard. The first process to create the named mutex is the running
// instance; a later one learns that the name exists and, when asked, waits for the first
// instance's window (found by class and title, also in another process) and brings it to the
// front.
#pragma once

#include <string>

#include "platform/win32/types.h"

class CSingleExe {
 public:
  CSingleExe() = default;
  virtual ~CSingleExe();
  CSingleExe(const CSingleExe&) = delete;
  CSingleExe& operator=(const CSingleExe&) = delete;

  // True when this process now holds a newly created mutex (the first instance). Otherwise
  // false; with activateExisting it first waits up to waitMs (checking every 100 ms) for the
  // first instance's window and raises it. A later instance keeps its handle to the mutex.
  virtual bool Check();
  // Closes a held mutex handle; true.
  virtual bool Release();
  // Empties the mutex name and window class (the title stays), forgets the handle, and sets
  // activateExisting and waitMs back.
  virtual void Reset();
  virtual void Close();

  std::wstring mutexName;
  std::wstring windowClass;
  std::wstring windowTitle;
  HANDLE mutexHandle = nullptr;
  bool activateExisting = true;
  DWORD waitMs = 120000;
};

// The process-wide guard.
CSingleExe& SingleExe();
// Sets the window title of the process-wide guard.
void SetSingleExeTitle(const std::wstring& title);
