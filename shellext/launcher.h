// Hands a selection to the program: writes the paths into a launch list file in the data
// folder's "temp" folder and starts the program with the command's verb and the file's name.
//
// The list file: a name of 16 letters and digits without extension; one line per path, in
// the order of the selection, each the Base64 text of the path's UTF-16LE code units plus the
// two zero bytes of a terminating NUL, ended by CR LF. The extension creates it (exclusively,
// readable by its owner only) and never deletes it once the program has been started; the
// program deletes it after reading.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/types.h"

inline constexpr int kLaunchListNameLength = 16;

// S_OK when the list file was written and the program started; E_INVALIDARG otherwise. The
// via-cmd flag is the Explorer command handler's hidden start; both forms start the program
// directly.
HRESULT LaunchMainProgram(int commandId, const std::vector<std::wstring>& paths, bool viaCmd);

// The program file: two folder levels above the folder that holds the extension.
std::wstring GetMainProgramPath(const std::wstring& modulePath);
// The application-data folder that holds the program's data folder, with a trailing '/';
// empty when there is none.
std::wstring GetCommonAppDataPath();
// The folder of the launch list files: the data folder's "temp"; empty without a data folder.
std::wstring GetLaunchListFolder();
// The folder of a path with a trailing '/'; empty when the last component cannot be removed.
std::wstring GetParentFolder(const std::wstring& path);
// 0 when the folder exists afterwards (levels it creates are owner-only), non-zero otherwise.
int CreateDirectoryRecursive(const std::wstring& path);
std::wstring MakeRandomName(int count);
// One line of the list file, without its line end.
std::wstring Base64EncodeBytes(const void* bytes, size_t count);
std::wstring EncodeLaunchListLine(const std::wstring& path);
bool PathExists(const std::wstring& path);
