// File and folder operations in the Windows shape, over POSIX calls. Paths are wide strings
// with '/' as the separator (a backslash is an ordinary file-name character); they reach the
// system as UTF-8. There is no 260-character limit: the system's PATH_MAX and NAME_MAX apply
// and longer paths fail cleanly.
#pragma once

#include <climits>
#include <string>
#include <vector>

#include "platform/win32/types.h"

inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;
inline constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x00000002;
inline constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x00000004;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
inline constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x00000400;
inline constexpr DWORD FILE_ATTRIBUTE_OFFLINE = 0x00001000;

// Something (of any kind, a dangling symbolic link included) is at the path.
BOOL PathFileExistsW(LPCWSTR path);
// The path names a folder (symbolic links followed).
BOOL PathIsDirectoryW(LPCWSTR path);
// The start of the last path component (a trailing '/' stays with it); the path itself when
// it holds no separator.
LPCWSTR PathFindFileNameW(LPCWSTR path);
// The last '.' of the file name, provided no '/' and no blank follows it; otherwise the
// terminating NUL.
LPCWSTR PathFindExtensionW(LPCWSTR path);

// One folder level (permissions 0777 less the umask); fails when something exists there.
BOOL CreateDirectoryW(LPCWSTR path, void* securityAttributes);
// An empty folder.
BOOL RemoveDirectoryW(LPCWSTR path);
// A file or symbolic link (never a folder).
BOOL DeleteFileW(LPCWSTR path);
// Copies the bytes and permissions of a file; an existing target is replaced unless
// failIfExists. The target is written under a temporary name and renamed into place.
BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfExists);
// Attributes of the entry (FILE_ATTRIBUTE_*), INVALID_FILE_ATTRIBUTES when nothing is there.
DWORD GetFileAttributesW(LPCWSTR path);
BOOL SetCurrentDirectoryW(LPCWSTR path);

struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes = 0;
  DWORD nFileSizeHigh = 0;
  DWORD nFileSizeLow = 0;
  wchar_t cFileName[NAME_MAX + 1] = {};
};

// Enumerates a folder ("dir/*", "dir/*.pdf"; '*' and '?' are wildcards in the last
// component, "*.*" matches every name) or finds one entry (a path without wildcards).
// A wildcard search returns "." and ".." first, then the names in byte order.
// Returns INVALID_HANDLE_VALUE when nothing matches.
HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data);
BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data);
BOOL FindClose(HANDLE find);

// The running program's file (/proc/self/exe). Only the program itself (module null) is
// known. The buffer form truncates like Windows and returns size when the path does not fit.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);
bool GetModuleFileNameW(HMODULE module, std::wstring& path);

struct ULARGE_INTEGER {
  ULONGLONG QuadPart = 0;
};

// Space of the file system holding the path (statvfs): available to the caller (f_bavail),
// total, and free in all (f_bfree). Any output may be null.
BOOL GetDiskFreeSpaceExW(LPCWSTR path, ULARGE_INTEGER* availableToCaller, ULARGE_INTEGER* total,
                         ULARGE_INTEGER* totalFree);

inline constexpr UINT DRIVE_UNKNOWN = 0;
inline constexpr UINT DRIVE_NO_ROOT_DIR = 1;
inline constexpr UINT DRIVE_REMOVABLE = 2;
inline constexpr UINT DRIVE_FIXED = 3;
inline constexpr UINT DRIVE_REMOTE = 4;
inline constexpr UINT DRIVE_CDROM = 5;
inline constexpr UINT DRIVE_RAMDISK = 6;

// The "drives": the root folder "/" (the system drive) and every other folder on which a
// local block device is mounted (/proc/self/mounts), each with a trailing '/'.
std::vector<std::wstring> GetLogicalDriveList();
// The same as a NUL-separated list ended by an empty string; returns the length written
// without the final NUL, or the needed size when the buffer is too small.
DWORD GetLogicalDriveStringsW(DWORD bufferLength, LPWSTR buffer);
// DRIVE_FIXED for a root of the drive list, DRIVE_NO_ROOT_DIR for anything else.
UINT GetDriveTypeW(LPCWSTR root);
