// What the PDF compression, PDF to image, image to PDF and video pages share beyond their list
// adapters (module_list_adapter.h): the activation timer, the drop prompt's highlight under a
// drag, and the guard that keeps actions away from a running or cancelling batch.
#pragma once

#include <cstdint>

#include "platform/soui/swindow.h"
#include "platform/win32/types.h"

// The page's total-progress timer on the main window.
inline constexpr UINT_PTR kPageProgressTimerId = 38;
inline constexpr UINT kPageProgressTimerMs = 1000;

// A page's activation: starts timer 38 on the main window; true.
bool ActivatePageTimer(HWND mainWnd);

// A drag enters (hover true) or leaves the page: the drop prompt "btnDropfile" of the part
// lights up while it is visible itself (its parents aside); leaving always clears it.
void SetDropPromptHover(SOUI::SWindow* part, bool hover);

// The busy guard: true when the action may go on (no cancel in progress, and no worker runs
// unless allowWhileRunning); otherwise tells the user that a conversion runs and gives false.
// Adding files passes true; leaving the module and clearing the list pass false.
bool CheckIdle(bool cancelling, int32_t runningCount, bool allowWhileRunning);
