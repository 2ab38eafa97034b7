// Launch arguments: a verb naming the module and the name of a list file that the Explorer
// integration wrote into the data folder's "temp" folder. However they reach the running
// instance (its own start, the loopback hand-over or copy-data), they end in
// ProcessLaunchArgs, which reads and deletes the list file and hands the paths to the import
// flow (message 1334).
//
// The list file, as the reader accepts it: a name of exactly 16 ASCII letters and digits,
// a regular file of the user (a symbolic link is never followed), at most kMaxLaunchListBytes;
// one line per path (LF, an optional CR before it is dropped), each the Base64 text of the
// path's UTF-16LE units plus the terminating NUL.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/module_ids.h"

inline constexpr std::uintmax_t kMaxLaunchListBytes = 16u << 20;
// Failure reasons of the list (keys of the failed-files dialog).
inline constexpr wchar_t kReasonTooLong[] = L"不支持该文件格式";
inline constexpr wchar_t kReasonDuplicate[] = L"已存在重复文件";
// A path longer than this (in characters) is refused.
inline constexpr size_t kMaxLaunchPathLength = 200;

// "compresspdf" 4, "compressvideo" 2, "compressimage" 1, "image2pdf" 10, "pdf2image" 9
// (exact, case-sensitive); anything else kModuleOther.
int LaunchVerbModuleId(const std::wstring& verb);
bool IsKnownLaunchVerb(const std::wstring& verb);
// A name of the accepted form: 16 characters, each A-Z, a-z or 0-9.
bool IsValidLaunchListName(const std::wstring& name);
// Deletes the list file of an accepted name from the data folder's "temp" folder when
// something is there (a link is removed itself, never its target). Other names delete nothing.
void DeleteLaunchListFile(const std::wstring& name);

struct LaunchListContent {
  std::vector<std::wstring> paths;      // accepted, in file order, as decoded
  std::vector<std::wstring> tooLong;    // longer than kMaxLaunchPathLength
  std::vector<std::wstring> duplicates; // equal to a path read earlier
  // The name was refused, or the file is no regular file of the user, too large or unreadable.
  bool refused = false;
};

// Reads the list file of that name and deletes it (also when it could not be read). A refused
// name reads and deletes nothing; a missing folder or file gives an empty content that is not
// refused (a newer hand-over may have deleted the file).
LaunchListContent ReadLaunchListFile(const std::wstring& name);

// ReadLaunchListFile with its messages: a refused list is told to the user; too long paths, or
// three or more duplicates, are listed in the failed-files dialog. Returns the accepted paths
// on the heap; the caller owns them.
std::vector<std::wstring>* ReadLaunchFileList(const std::wstring& name);

// What ProcessLaunchArgs needs of the main window.
class ILaunchHost {
 public:
  virtual ~ILaunchHost() = default;
  // Shows the main window normally and brings it to the front and the top of the z-order.
  virtual void RaiseMainWindow() = 0;
  // The module shown now (0 the home page).
  virtual int CurrentModuleId() = 0;
  // Asks the current page once whether it may be left for the module (its leave question).
  // False without asking when the module's page cannot be had.
  virtual bool ConfirmLeave(int targetModuleId) = 0;
  // Switches to the module; the current page has agreed to be left already.
  virtual void SwitchModuleAgreed(int targetModuleId) = 0;
  // Posts 1334 with the paths (ownership passes with the message) and the module id.
  virtual void PostImport(std::vector<std::wstring>* paths, int moduleId) = 0;
};

// Processes a copy of the pending launch arguments (entry 0 the verb, entry 1 the list-file
// name; fewer than two: nothing happens). Reads the list, raises the window, lets the current
// page refuse to be left (asked once; when it agrees the switch happens here, so no page is
// ever left without its messages) and posts the import. A verb that names no module imports
// nothing. UI thread.
void ProcessLaunchArgs(const std::vector<std::wstring>& args, ILaunchHost& host);
