// How processes of the same user find each other's windows.
//
// Each process that has a top-level window listens on a Unix socket "win-<pid>" in the
// per-user runtime folder (runtime_dir.h), served by one thread. FindWindowW asks every such
// process for a top-level window of the class and title; a window found there is represented
// here by a stand-in handle. Through it, SendMessageW(WM_COPYDATA) carries dwData and the bytes
// and waits for the LRESULT, and the raising calls (ShowWindow, SetForegroundWindow,
// SetWindowPos to the top, WM_SYSCOMMAND/SC_RESTORE) become one bring-to-front request.
//
// The receiving side refuses a peer whose user id (SO_PEERCRED) is not its own, bounds the
// sizes and times of a request, and runs copy-data and raising on the window's own thread
// (a send served when that thread pumps), so the window's handler sees WM_COPYDATA with a
// COPYDATASTRUCT in its own memory. Nothing else (no posted message, no pointer) crosses.
#pragma once

#include <cstddef>

namespace qxwin {

// The largest copy-data payload that crosses processes.
inline constexpr std::size_t kMaxCopyDataBytes = 16u << 20;

// Removes the window sockets that processes which have ended (killed, crashed) left in the
// runtime folder. Returns how many went.
int RemoveStaleWindowSockets();

}  // namespace qxwin
