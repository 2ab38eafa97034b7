// Helpers around files used by the module pages, their missions and the application shell:
// size and duration texts, file sizes, opening the file manager, unique output names,
// removal of the image library's temporary files, joining and splitting string lists, free
// space and the drives.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/soui/sstring.h"
#include "platform/win32/types.h"

// "%lld.%d %s" with the units B, KB, MB, GB, TB, PB, EB (steps of 1024); the tenths digit is
// the last remainder / 102, at most 9. 1536 -> "1.5 KB".
SOUI::SStringW FormatFileSize(ULONGLONG bytes);
// "hh:mm:ss" (hours take as many digits as they need); a negative count gives the
// translated "未知".
SOUI::SStringW FormatDuration(int seconds);
// The size of the file at the path; 0 when nothing (or no regular file) is there.
ULONGLONG QueryFileSize(SOUI::SStringW path);

// Shows the file in the file manager (UI thread).
void OpenFolderSelect(HWND owner, SOUI::SStringW path);
// Opens the folder in the file manager, creating it first when it is missing; when it can be
// neither found nor created, shows the box "该目录不存在" with the path (UI thread).
void OpenFolder(HWND owner, SOUI::SStringW folder);

// Reserves "folder/title.ext", else "folder/title(n).ext" for n = 1..65534, by creating the
// first free name as an empty file (exclusive creation). Empty when no name is free, or on
// any failure other than "name taken" (missing folder, no access, name too long).
SOUI::SStringW MakeUniqueFileName(SOUI::SStringW folder, SOUI::SStringW title, SOUI::SStringW extension);
// Reserves the path itself, else "title_0.ext", "title_1.ext", ... in its folder (the
// extension taken from the file name), by exclusive creation of an empty file. Empty on any
// failure other than "name taken".
SOUI::SStringW ReserveUniqueFileName(SOUI::SStringW path);
// Deletes the files whose names begin with "magick-" in the folder (not sub-folders).
void DeleteMagickTempFiles(const std::wstring& folder);

std::wstring JoinStrings(const std::vector<std::wstring>& list, const std::wstring& separator);
// Splits at every occurrence of the (non-empty) separator, keeping empty elements: "" gives
// one empty element, a trailing separator a last empty element.
std::vector<std::wstring> SplitString(const std::wstring& text, const std::wstring& separator);

// Bytes the calling user may still write on the file system holding the path (or its
// nearest existing parent folder); 0 for a relative path or when it cannot be determined.
ULONGLONG GetDriveFreeSpace(std::wstring path);
// Appends every drive root under its drive type and under the key -1.
void EnumLogicalDrives(std::map<int, std::vector<std::wstring>>& drives);
