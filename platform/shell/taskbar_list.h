// The taskbar button's progress bar (ITaskbarList4's progress calls). Linux has no such bar:
// the list records the last state and value per window, which tests read.
#pragma once

#include <map>

#include "platform/shell/com_base.h"

enum TBPFLAG : DWORD {
  TBPF_NOPROGRESS = 0x0,
  TBPF_INDETERMINATE = 0x1,
  TBPF_NORMAL = 0x2,
  TBPF_ERROR = 0x4,
  TBPF_PAUSED = 0x8,
};

inline constexpr CLSID CLSID_TaskbarList{0x56FDF344, 0xFD6D, 0x11D0, {0x95, 0x8A, 0x00, 0x60, 0x97, 0xC9, 0xA0, 0x90}};
inline constexpr IID IID_ITaskbarList4{0xC43DC798, 0x95D1, 0x4BEA, {0x90, 0x30, 0xBB, 0x99, 0xE2, 0x98, 0x3A, 0x1A}};

struct ITaskbarList4 : IUnknown {
  virtual HRESULT HrInit() = 0;
  virtual HRESULT SetProgressValue(HWND hwnd, ULONGLONG completed, ULONGLONG total) = 0;
  virtual HRESULT SetProgressState(HWND hwnd, TBPFLAG flags) = 0;

 protected:
  ~ITaskbarList4() = default;
};

// A new taskbar list with one reference (what CoCreateInstance of CLSID_TaskbarList gives).
HRESULT CreateTaskbarList(REFIID riid, void** object);

// What the taskbar shows for a window: its state, and its value out of its total.
struct TaskbarProgressRecord {
  TBPFLAG state = TBPF_NOPROGRESS;
  ULONGLONG completed = 0;
  ULONGLONG total = 0;
};
// The record of a window (a window never set shows no progress).
TaskbarProgressRecord GetTaskbarProgress(HWND hwnd);
