// Named pipes: a Unix stream socket in the per-user runtime folder (runtime_dir.h) whose name
// comes from the pipe name ("\\.\pipe\NAME" and "NAME" are the same pipe). The server end
// holds the listening socket and at most one connected client, accepted when the server first
// reads, writes, peeks or connects; a client of another user is refused (closed at once), so
// remote and foreign clients never get through. A second server of a name that has a live
// server fails (first-instance semantics); the socket of a server that died is replaced.
#pragma once

#include "platform/win32/process.h"
#include "platform/win32/types.h"

inline constexpr DWORD PIPE_ACCESS_INBOUND = 0x00000001;
inline constexpr DWORD PIPE_ACCESS_OUTBOUND = 0x00000002;
inline constexpr DWORD PIPE_ACCESS_DUPLEX = 0x00000003;
inline constexpr DWORD FILE_FLAG_FIRST_PIPE_INSTANCE = 0x00080000;
inline constexpr DWORD WRITE_DAC = 0x00040000;
inline constexpr DWORD PIPE_TYPE_BYTE = 0x00000000;
inline constexpr DWORD PIPE_READMODE_BYTE = 0x00000000;
inline constexpr DWORD PIPE_WAIT = 0x00000000;
inline constexpr DWORD PIPE_REJECT_REMOTE_CLIENTS = 0x00000008;
inline constexpr DWORD PIPE_UNLIMITED_INSTANCES = 255;

// The server end; INVALID_HANDLE_VALUE on failure (ERROR_ACCESS_DENIED when a live server of
// that name exists). Only byte pipes with one instance are offered; the other arguments are
// accepted for the calling shape.
HANDLE CreateNamedPipeW(LPCWSTR name, DWORD openMode, DWORD pipeMode, DWORD maxInstances,
                        DWORD outBufferSize, DWORD inBufferSize, DWORD defaultTimeOut,
                        SECURITY_ATTRIBUTES* attributes);
// Waits for a client. FALSE with ERROR_PIPE_CONNECTED when one is connected already.
BOOL ConnectNamedPipe(HANDLE pipe, void* overlapped);
// Waits up to timeoutMs until a read or peek on the server end would not block (bytes or the end
// of the stream wait), accepting the client first when none is connected yet. FALSE at the
// time-out (last error WAIT_TIMEOUT) or when the handle is no pipe's server end.
BOOL WaitNamedPipeData(HANDLE pipe, DWORD timeoutMs);

// The client end: connects to a server of the same user, waiting up to timeoutMs for the
// server to appear. INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND when there is none, or
// ERROR_ACCESS_DENIED when the server is another user's.
HANDLE OpenNamedPipeW(LPCWSTR name, DWORD timeoutMs);
