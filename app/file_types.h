// Which files a module takes, and how dropped or picked folders become file lists:
//
//   - the video format table, the input and output extension sets derived from it, and the
//     filter list of the add-files pickers;
//   - the PDF test of the two PDF modules;
//   - the folder walk of every drop and folder pick.
#pragma once

#include <atomic>
#include <string>
#include <utility>
#include <vector>

// One row of a format table (the video table below, the image-to-PDF module's image table).
struct FileTypeRow {
  const wchar_t* patterns;     // "*.ext" patterns joined by ";"
  const wchar_t* mimeType;     // not read
  const wchar_t* description;  // shown in the file dialog
  bool input;                  // the module reads files of this row
  bool output;                 // the module can also write this container
};

// The video format table (23 rows, every one an input row).
extern const FileTypeRow kVideoFileTypes[];
extern const int kVideoFileTypeCount;

// The extensions (without "*.") of every row whose input (input true) or output (input false)
// flag is set, in table order and, within a row, in pattern order.
std::vector<std::wstring> GetVideoExtensions(bool input);
// Whether the file name's extension (after its last dot) is in the input / output set; letters
// compare without regard to case.
bool IsSupportedInputVideo(const std::wstring& path);
bool IsSupportedOutputVideo(const std::wstring& path);
// Whether the file name's extension is exactly "pdf" in any case.
bool IsPdfFile(const std::wstring& path);

// (name, patterns) pairs for a file dialog: first ("All Supported Formats File (<all>)", <all>),
// then one pair per input row. The pairs point into allName, allPatterns and the rows, which
// the caller keeps alive as long as the pairs.
using FileFilterSpec = std::pair<const wchar_t*, const wchar_t*>;
std::vector<FileFilterSpec> BuildVideoFileFilters(const FileTypeRow* rows, int rowCount, std::wstring& allPatterns,
                                                  std::wstring& allName);

// Appends every file at or below path: a file adds itself, a folder every file below it, depth
// first in the file system's order. Symbolic links met inside a folder are not followed (neither
// walked nor added), and nor is anything met there that is no regular file (a named pipe, a
// socket, a device); a symbolic link given as path is followed: it adds itself when it names a
// file, and the folder it names is walked (its files listed under the link's path). Each folder
// is walked once (a visited set of device and inode guards against loops through mounts). A
// folder that cannot be read adds nothing. When stop is given, the walk ends early once it is
// set. Callers run it off the UI thread (ImportWalker).
void EnumFilesRecursive(const wchar_t* path, std::vector<std::wstring>& out,
                        const std::atomic<bool>* stop = nullptr);
