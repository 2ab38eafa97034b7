// The system's folders (data folder, desktop, program folder), the parts of a path, and the
// folder operations the modules use for their output folders and the shutdown uses for the
// temporary folders. Paths use '/'; folder paths that are passed on end in '/'. Nothing here
// shows anything to the user.
//
// The data folder is "QXPDFCompressor/" in the per-user application-data folder
// ($QXPDF_DATA_HOME, else $XDG_DATA_HOME, else ~/.local/share).
#pragma once

#include <string>

#include "platform/soui/sstring.h"

// Folders of the system; empty when the folder cannot be named.
std::wstring GetCommonAppDataDir();              // with a trailing '/'
SOUI::SStringW GetCommonAppDataFolder();         // without a trailing separator
SOUI::SStringW GetDesktopFolder();               // without a trailing separator
SOUI::SStringW GetDataFolder();                  // ".../QXPDFCompressor/"
SOUI::SStringW GetConfigIniPath();               // ".../QXPDFCompressor/config.ini"
std::wstring GetConfigIniPathStd();              // the same path
SOUI::SStringW GetTempFolder();                  // ".../QXPDFCompressor/temp/"
bool GetExePath(std::wstring& out);              // the program file; false: out unchanged
bool GetExeDir(std::wstring& out);               // the program folder with a trailing '/'
// Creates the data folder (one level, owner-only access) when it does not exist.
void CreateAppFolders();

// Slash normalisation. With '/' as the only separator and '\' an ordinary file-name
// character there is nothing to rewrite: the path is left as it is.
void NormalizeSlashes(std::wstring& path);

// The text after the last '/' without its last '.' and what follows; empty when the path
// holds no '/'.
SOUI::SStringW GetBaseNameS(SOUI::SStringW path);
// The text after the last '.' of the whole path (a dot in a folder name counts), case kept.
SOUI::SStringW GetExtensionS(SOUI::SStringW path);
// The file name's extension without the dot (PathFindExtensionW), case kept.
std::wstring GetExtension(std::wstring path);
// The file name up to its extension; the whole file name when it has none.
std::wstring GetBaseName(std::wstring path);
// The path up to where its file name begins: the folder with its trailing '/'.
std::wstring GetFileNamePart(std::wstring path);

// Deletes a folder and everything in it for good. Refuses an empty or relative path, the
// root, a path with "." or ".." components and a symbolic link; never follows a symbolic link
// inside the folder (the link itself is removed). True when everything was removed.
bool DeleteFolder(SOUI::SStringW path);
// Removes the entry `name` of the open folder dirFd with everything below it, never following
// symbolic links (a link is removed itself). True when everything was removed.
bool RemoveTreeAt(int dirFd, const std::string& name);
// Mode of the folders the program makes: never writable by others, whatever the umask, so a
// folder we made always passes our own check of an output folder.
constexpr unsigned kOwnFolderMode = 0775;
// Creates every missing level of the path; true only when the folder named by exactly this
// path exists at the end. Folder-tree creations of the process are serialised.
bool CreateFolderTree(const SOUI::SStringW& path);
bool CreateFolderTreeStd(std::wstring path);
// The base folder when it is free or already a folder, else base(0), base(1), ... past names
// taken by other entries; created when missing. Returned with a trailing '/'; empty on
// failure.
SOUI::SStringW MakeUniqueFolder(SOUI::SStringW base);
