// Named shared memory. A named mapping is a file of the mapping's size in the per-user runtime
// folder (runtime_dir.h), 0600, mapped with mmap: only the same user can open or read it. It
// exists while any handle to it is open, in any process, and starts zero-filled. Mappings of
// files are not offered (only INVALID_HANDLE_VALUE, the page file, as the backing).
#pragma once

#include "platform/win32/process.h"
#include "platform/win32/types.h"

inline constexpr DWORD PAGE_READONLY = 0x02;
inline constexpr DWORD PAGE_READWRITE = 0x04;
inline constexpr DWORD FILE_MAP_WRITE = 0x0002;
inline constexpr DWORD FILE_MAP_READ = 0x0004;
inline constexpr DWORD FILE_MAP_ALL_ACCESS = 0x000F001F;

// Creates the mapping, or opens an existing one of that name (GetLastError then
// ERROR_ALREADY_EXISTS; it keeps its size). A null name gives a private mapping.
HANDLE CreateFileMappingW(HANDLE file, SECURITY_ATTRIBUTES* attributes, DWORD protect,
                          DWORD maximumSizeHigh, DWORD maximumSizeLow, LPCWSTR name);
// Opens an existing mapping; nullptr with ERROR_FILE_NOT_FOUND when nobody holds the name.
HANDLE OpenFileMappingW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name);
// Maps bytes (0: to the end) from the offset; nullptr on failure.
LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow,
                     SIZE_T bytes);
BOOL UnmapViewOfFile(LPCVOID address);
