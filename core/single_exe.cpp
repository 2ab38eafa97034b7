/*
 * Keeps one instance per mutex name: Check creates the named mutex and, when the name already
 * existed, may poll for the earlier instance's window and raise it. SingleExe hands out one static
 * guard.
 */
#include "core/single_exe.h"

#include "platform/win32/kernel_handle.h"
#include "platform/win32/last_error.h"
#include "platform/win32/named_mutex.h"
#include "platform/win32/tick.h"
#include "platform/win32/window.h"

namespace {

bool IsValid(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

// An empty class or title becomes null, which FindWindowW treats as matching any value.
const wchar_t* OrAny(const std::wstring& text) { return text.empty() ? nullptr : text.c_str(); }

}  // namespace

CSingleExe::~CSingleExe() { Close(); }

bool CSingleExe::Check() {
  Close();
  mutexHandle = CreateMutexW(nullptr, FALSE, mutexName.c_str());
  if (!mutexHandle) return false;
  // Must be read right after CreateMutexW: ERROR_ALREADY_EXISTS means the name existed first,
  // though a handle is still returned.
  if (GetLastError() != ERROR_ALREADY_EXISTS) return true;
  if (!activateExisting) return false;
  const DWORD start = GetTickCount();
  HWND window = nullptr;
  for (;;) {
    window = FindWindowW(OrAny(windowClass), OrAny(windowTitle));
    // The unsigned subtraction keeps the elapsed time right across the wrap of GetTickCount.
    if (window || GetTickCount() - start >= waitMs) break;
    Sleep(100);
  }
  if (window) RaiseWindowToFront(window);
  return false;
}

bool CSingleExe::Release() {
  Close();
  return true;
}

void CSingleExe::Reset() {
  mutexName.clear();
  windowClass.clear();
  mutexHandle = nullptr;
  activateExisting = true;
  waitMs = 120000;
}

void CSingleExe::Close() {
  if (IsValid(mutexHandle)) CloseHandle(mutexHandle);
  mutexHandle = nullptr;
}

CSingleExe& SingleExe() {
  static CSingleExe guard;
  return guard;
}

void SetSingleExeTitle(const std::wstring& title) { SingleExe().windowTitle = title; }
