// Output folder resolution: before a module writes into a folder the user chose, it makes sure
// that files can be created there and that its file system has room. When the folder is
// unusable or short of space, a folder named after the product on the drive with the most
// free space that passes the same tests is recommended, and the user is asked.
//
// Requirements: 100 MiB for the PDF modules and image compression, 1 GiB for video compression.
// UI thread only (the prompts are modal boxes).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/win32/types.h"

class COutputBatch;

inline constexpr ULONGLONG kOutputSpaceRequired = 104857600ull;       // 100 MiB
inline constexpr ULONGLONG kVideoOutputSpaceRequired = 1073741824ull;  // 1 GiB
inline constexpr wchar_t kOutputSubFolderName[] = L"Tamblevort PDF File Compressor";

// The questions ResolveOutputDir asks.
class IUIShareCustom {
 public:
  // The folder cannot take files; true: switch to the recommended folder.
  virtual bool AskCannotCreate(std::wstring folder) = 0;
  // The folder is short of space. With a recommended folder: 1 switch, 0 continue here, -1 the
  // box was closed. Without one (empty text): 0 continue, 1 cancel.
  virtual int AskLowSpace(std::wstring folder) = 0;
  // The folder cannot take files and there is nothing to recommend: the start is refused.
  virtual void ShowCannotWrite(std::wstring folder) = 0;

 protected:
  ~IUIShareCustom() = default;
};

// The prompts as message boxes over the owner the modal-dialog stack names.
class SUIShareCustom : public IUIShareCustom {
 public:
  static SUIShareCustom* Instance();
  bool AskCannotCreate(std::wstring folder) override;
  int AskLowSpace(std::wstring folder) override;
  void ShowCannotWrite(std::wstring folder) override;
};

// Where free space and the drives come from; tests give their own.
class IDriveSpace {
 public:
  // Bytes the user may still write on the file system of the path (or its nearest parent).
  virtual ULONGLONG FreeSpace(const std::wstring& path) = 0;
  // Roots of the fixed drives (the mounted local file systems), each ending in '/'.
  virtual std::vector<std::wstring> FixedDrives() = 0;

 protected:
  ~IDriveSpace() = default;
};
IDriveSpace& SystemDriveSpace();

// The folder to write into: the input unchanged, a recommended folder, or empty when the user
// cancelled or the folder cannot take files and nothing better exists (the caller then does
// not start). Creates the folder (and its parents) when missing.
std::wstring ResolveOutputDir(std::wstring folder, ULONGLONG requiredBytes, std::wstring subFolderName,
                              IUIShareCustom* prompts, IDriveSpace& drives = SystemDriveSpace());

// The output-folder check of a start button for the folder a setting names (a trailing '/' or
// not): ResolveOutputDir on it with the module's requiredBytes, inside the product sub-folder
// when subFolder. A product
// sub-folder the check made is handed to the batch, which removes it at its end when it stays
// empty. False when the user refused; true otherwise, with folder replaced by the accepted one
// (with a trailing '/') and *replaced set when the user took another folder.
bool ResolveChosenOutputDir(std::wstring& folder, bool subFolder, ULONGLONG requiredBytes, COutputBatch& batch,
                            IUIShareCustom* prompts, IDriveSpace& drives, bool* replaced);

// Creates the folder and every missing parent; whether the path is a folder afterwards.
bool EnsureDirectory(std::wstring path);
// A path that did not exist, derived from path ("name.ext", then "name(1).ext", ...), created
// empty (exclusively) so that no other caller gets it. Empty when none could be created.
std::wstring MakeTestFilePath(std::wstring path);
// fopen with a wide path and mode; null on failure.
FILE* OpenFileW(std::wstring path, std::wstring mode);
// Deletes the folder with everything in it (links are removed, never followed). False for an
// empty text or when no folder is there.
bool DeleteDirectoryRecursive(std::wstring folder);
