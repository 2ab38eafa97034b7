// The program's own window messages and timers (decimal numbers, as every subsystem knows
// them). Workers never touch windows: they post or send these to the main window, whose hub
// offers what it does not handle itself to the caption bar, the bottom bar and the current
// module page.
#pragma once

#include "platform/win32/types.h"

// File import (the loading dialog).
inline constexpr UINT UM_IMPORT_FILES = 1334;     // wParam: heap std::vector<std::wstring>*, owned by the receiver; lParam: module id
inline constexpr UINT UM_IMPORT_FINISHED = 1335;  // wParam: the page's failure map (read only); lParam: module id or -1
inline constexpr UINT UM_FILE_IMPORTED = 1336;    // one row added; the current page refreshes its list
inline constexpr UINT UM_MODULE_SWITCHED = 1337;  // pages refresh their output-folder choice

// Missions and batches.
inline constexpr UINT UM_ROW_FINISHED = 1045;  // sent with the row, or posted with lParam 1 when the batch ended
inline constexpr UINT UM_ROW_FINISHED_EX = 1046;
inline constexpr UINT UM_SHOW_BUSY = 1035;  // the busy overlay's counter + 1
inline constexpr UINT UM_HIDE_BUSY = 1036;  // the busy overlay's counter - 1
inline constexpr UINT UM_STOP_FINISHED = 1145;
inline constexpr UINT UM_OUTPUT_CHANGED = 1232;  // the output folder or the settings changed
inline constexpr UINT UM_CHOOSE_OUTPUT = 1233;

// Start-up and launch arguments.
inline constexpr UINT UM_AFTER_START = 1154;
inline constexpr UINT UM_READY = 1165;
inline constexpr UINT UM_PROCESS_LAUNCH_ARGS = 1345;

// Messages no part of the program sends; the main window still answers them.
inline constexpr UINT UM_SWITCH_MODULE = 1037;  // wParam module id, lParam activation argument
inline constexpr UINT UM_SHOW_MAIN = 1246;
inline constexpr UINT UM_CLOSE_OR_SHOW = 1344;

// WM_COMMAND ids the main window handles itself (then still offered to the parts).
inline constexpr UINT IDC_SETTINGS = 14;
inline constexpr UINT IDC_HIDE_MAIN = 41;
inline constexpr UINT IDC_TOGGLE_MAIN = 42;
inline constexpr UINT IDC_CLOSE_MAIN = 43;

// The loading dialog's progress timer.
inline constexpr UINT_PTR kLoadingTimerId = 67;
inline constexpr UINT kLoadingTimerMs = 50;
