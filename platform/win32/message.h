// Messages: one queue per thread (created on first use), posting from any thread, sending
// within and across threads, pumping, and per-window timers.
//
// Sending: SendMessageW on the window's own thread calls its handler directly. From another
// thread the call waits until the owner thread handles it; the owner handles sent messages
// whenever it pumps - GetMessageW, PeekMessageW, WaitMessage, while it waits in a send of its
// own, and in WaitServingSentMessages - so nested modal loops serve them too. A send to a
// window that is not alive, or that dies before it is served, returns 0 at once.
//
// Pumping: the usual loop
//   MSG msg;
//   while (GetMessageW(&msg, nullptr, 0, 0) > 0) { TranslateMessage(&msg); DispatchMessageW(&msg); }
// works at the top level and, unchanged, for a nested modal loop: a modal dialog runs the same
// loop until its end flag is set (PostMessageW of WM_NULL to its own window wakes the loop
// after the flag changes; PostQuitMessage ends the outermost loop, and a nested loop that sees
// WM_QUIT should end and post it again so the outer loops end too).
//
// Driving it from another event loop: when GetMessageW or WaitMessage find nothing to do they
// block in the thread's wait hook. The default hook waits on the queue's condition. A GUI
// backend installs its own hook (SetMessageWaitHook), which runs its event loop for one
// blocking iteration - e.g. g_main_context_iteration(ctx, TRUE) with GetMessageWakeFd()
// watched as a GSource and a timeout of the given milliseconds - so that its own events are
// dispatched while our loop waits. Alternatively a foreign loop can be the outer loop: watch
// GetMessageWakeFd() (readable whenever something arrives) and GetNextTimerDelay(), and call
// PeekMessageW/DispatchMessageW until PeekMessageW returns FALSE.
//
// Timers: SetTimer(hwnd, id, ms, proc) makes WM_TIMER (wParam id, lParam proc) come due every
// ms milliseconds by GetTickCount64 (the test clock in tests, see tick.h); 0 ms means
// USER_TIMER_MINIMUM (10 ms). WM_TIMER is generated when the queue has no posted message left,
// one at a time per timer. A timer with a proc is dispatched to the proc.
#pragma once

#include <functional>

#include "platform/win32/types.h"

BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);

LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Like SendMessageW, but gives up when the owner has not started on the message within
// timeoutMs (once started it is waited for to the end). Returns 0 on time-out or a dead window
// (GetLastError: ERROR_TIMEOUT or ERROR_INVALID_WINDOW_HANDLE), non-zero otherwise.
LRESULT SendMessageTimeoutW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags,
                            UINT timeoutMs, DWORD_PTR* result);
// True while the calling thread handles a message sent by another thread.
BOOL InSendMessage();

// Returns 0 for WM_QUIT, -1 for an invalid window filter, otherwise non-zero.
BOOL GetMessageW(MSG* msg, HWND hwnd, UINT msgFilterMin, UINT msgFilterMax);
BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT msgFilterMin, UINT msgFilterMax, UINT removeMsg);
BOOL WaitMessage();
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageW(const MSG* msg);

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// Hooks for another event loop (see above).
using MessageWaitHook = void (*)(DWORD timeoutMs, void* context);
void SetMessageWaitHook(MessageWaitHook hook, void* context);  // for the calling thread
int GetMessageWakeFd();  // the calling thread's eventfd; never closed while the thread lives
DWORD GetNextTimerDelay();  // ms until the calling thread's next timer is due; INFINITE: none

// Waits until ready() holds or timeoutMs passed, handling messages that other threads send to
// this thread meanwhile (posted messages stay queued). ready() is re-checked after every
// handled send and at least every 10 ms. Returns whether ready() held.
bool WaitServingSentMessages(const std::function<bool()>& ready, DWORD timeoutMs = INFINITE);
