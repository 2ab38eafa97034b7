/*
 * Decides where a batch writes its output. ResolveOutputDir keeps the requested folder when files
 * can be created in it and its drive has the required bytes. Otherwise it tests the product
 * sub-folder on each fixed drive, largest free space first, and lets the user switch, keep or
 * cancel through IUIShareCustom. ResolveChosenOutputDir wraps this for the setting's folder,
 * optionally with the sub-folder appended, and reports whether the folder changed. Disk queries go
 * through IDriveSpace, which the caller can supply.
 */
#include "app/output_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <map>
#include <mutex>

#include "core/file_util.h"
#include "core/path_util.h"
#include "core/safe_output.h"
#include "core/text_util.h"
#include "platform/win32/fileapi.h"
#include "ui/dlg_tip_china.h"
#include "ui/modal_dlg_stack.h"

namespace {

class SystemDrives : public IDriveSpace {
 public:
  ULONGLONG FreeSpace(const std::wstring& path) override { return GetDriveFreeSpace(path); }
  // With this implementation, only the drives the enumeration files under DRIVE_FIXED become
  // candidates.
  std::vector<std::wstring> FixedDrives() override {
    std::map<int, std::vector<std::wstring>> drives;
    EnumLogicalDrives(drives);
    return drives[DRIVE_FIXED];
  }
};

// Whether files can be created in the folder (created first when missing).
bool CanWriteInto(const std::wstring& folder) {
  // Creates the folder tree first, so the test can leave a new folder behind; ResolveOutputDir
  // removes it for candidates.
  if (!EnsureDirectory(folder)) return false;
  const std::wstring test = MakeTestFilePath(folder + L"/test");
  // Empty when no unused name could be made or creation failed.
  if (test.empty()) return false;
  FILE* file = OpenFileW(test, L"wb");
  const bool writable = file != nullptr;
  if (file) std::fclose(file);
  // Deleted whether or not fopen succeeded, because MakeTestFilePath already created the file.
  DeleteFileW(test.c_str());
  return writable;
}

int ShowBox(const wchar_t* ok, const wchar_t* no, std::initializer_list<std::wstring> lines) {
  SOUI::SDlgTipChina box(L"提示", ok, no);
  for (const auto& line : lines) box.AddLine(line);
  // Callers read 1 as the first button and 2 as the second; any other value counts as neither.
  return static_cast<int>(box.ShowModal(CModalDlgStack::Instance()->GetOwnerWindow()));
}

}  // namespace

IDriveSpace& SystemDriveSpace() {
  static SystemDrives drives;
  return drives;
}

SUIShareCustom* SUIShareCustom::Instance() {
  static SUIShareCustom instance;
  return &instance;
}

bool SUIShareCustom::AskCannotCreate(std::wstring folder) {
  // True only for the first button, which switches to folder.
  return ShowBox(L"更换到推荐目录", L"取消", {L"当前路径下无法创建文件，推荐导出至", folder}) == 1;
}

// Returns 0 to keep the folder, 1 to switch, -1 for a dismissed box. With an empty folder, only
// the first button gives 0 and anything else gives 1, which the caller treats as cancel.
int SUIShareCustom::AskLowSpace(std::wstring folder) {
  if (folder.empty()) {
    return ShowBox(L"继续处理", L"取消处理", {L"输出目录剩余空间不足，继续处理可能导", L"致部分任务失败"}) == 1 ? 0 : 1;
  }
  const int result =
      ShowBox(L"更换到推荐目录", L"继续处理", {L"输出目录剩余空间不足，继续处理可能导致部分任务失败，推荐导出至", folder});
  if (result == 1) return 1;
  if (result == 2) return 0;
  return -1;
}

void SUIShareCustom::ShowCannotWrite(std::wstring folder) {
  ShowBox(L"确定", L"", {L"当前路径下无法创建文件，请更换输出目录", folder});
}

std::wstring ResolveOutputDir(std::wstring folder, ULONGLONG requiredBytes, std::wstring subFolderName,
                              IUIShareCustom* prompts, IDriveSpace& drives) {
  // Callers get this text back, trailing slash included, when the folder is kept.
  const std::wstring inputCopy = folder;
  // Drops one trailing slash but leaves a lone "/".
  if (folder.size() > 1 && folder.back() == L'/') folder.pop_back();

  const bool writable = CanWriteInto(folder);
  if (writable && drives.FreeSpace(folder) >= requiredBytes) return inputCopy;

  // Drives by free space, largest first; the first whose product folder takes files and has
  // the room is recommended.
  std::vector<std::pair<ULONGLONG, std::wstring>> candidates;
  for (const auto& root : drives.FixedDrives()) candidates.emplace_back(drives.FreeSpace(root), root);
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::wstring recommended;
  for (const auto& [space, root] : candidates) {
    std::wstring candidate = root;
    if (candidate.empty() || candidate.back() != L'/') candidate += L'/';
    candidate += subFolderName;
    // Skips the requested folder, which has already failed the test.
    if (candidate == folder) continue;
    const bool existed = PathFileExistsW(candidate.c_str()) != FALSE;
    const bool usable = CanWriteInto(candidate) && drives.FreeSpace(candidate) >= requiredBytes;
    // A folder created only for the test does not stay (its parents do).
    if (!existed) DeleteDirectoryRecursive(candidate);
    if (usable) {
      recommended = candidate;
      break;
    }
  }

  // With no recommendation, an unwritable folder ends in a notice and an empty result. A writable
  // one is read for free space again and kept if it now fits; otherwise the user decides between
  // continuing and cancelling.
  if (recommended.empty()) {
    if (!writable) {
      prompts->ShowCannotWrite(folder);
      return {};
    }
    if (drives.FreeSpace(folder) >= requiredBytes) return inputCopy;
    return prompts->AskLowSpace(L"") == 0 ? inputCopy : std::wstring();
  }
  // Writable but short of space: 0 keeps the folder, 1 takes the recommendation, anything else
  // cancels.
  if (writable) {
    switch (prompts->AskLowSpace(recommended)) {
      case 0:
        return inputCopy;
      case 1:
        return recommended;
      default:
        return {};
    }
  }
  // Unwritable: switches only if the user agrees; otherwise the result is empty.
  return prompts->AskCannotCreate(recommended) ? recommended : std::wstring();
}

bool ResolveChosenOutputDir(std::wstring& folder, bool subFolder, ULONGLONG requiredBytes, COutputBatch& batch,
                            IUIShareCustom* prompts, IDriveSpace& drives, bool* replaced) {
  *replaced = false;
  std::wstring requested = folder;
  if (requested.size() > 1 && requested.back() == L'/') requested.pop_back();
  const std::wstring parent = requested;
  if (subFolder) requested += std::wstring(L"/") + kOutputSubFolderName;
  struct stat st {};
  // lstat records whether the sub-folder existed before the check could create it.
  const bool subFolderExisted = subFolder && ::lstat(WideToUtf8(requested).c_str(), &st) == 0;
  std::wstring answer = ResolveOutputDir(requested, requiredBytes, kOutputSubFolderName, prompts, drives);
  // The check makes the product sub-folder when it is missing: it belongs to the batch, and
  // goes at its end unless an output went into it.
  if (subFolder && !subFolderExisted) batch.AdoptFolder(parent, kOutputSubFolderName);
  if (answer.empty()) return false;
  if (answer.size() > 1 && answer.back() == L'/') answer.pop_back();
  // Example: the setting "/data/out/" with subFolder gives requested "/data/out/<sub>". An answer
  // "/mnt/<sub>" becomes "/mnt", which differs from "/data/out", so folder becomes "/mnt/" and
  // replaced is true.
  if (subFolder) {
    // Both without the product's sub-folder: the setting names the folder above it.
    if (const size_t slash = answer.rfind(L'/'); slash != std::wstring::npos) answer.erase(slash);
    if (const size_t slash = requested.rfind(L'/'); slash != std::wstring::npos) requested.erase(slash);
  }
  if (answer != requested) {
    folder = answer + L"/";
    *replaced = true;
  }
  return true;
}

// True only when the path ends up as a directory; the result of CreateFolderTreeStd is not used.
bool EnsureDirectory(std::wstring path) {
  if (path.empty()) return false;
  CreateFolderTreeStd(path);
  return PathIsDirectoryW(path.c_str()) != FALSE;
}

// Finds a free name by creating the file: O_EXCL makes creation fail when the name exists, so the
// name returned is one this call made. The lock keeps callers in this process from racing for the
// same suffix. For example, if "/x/test" is taken, "/x/test(1)" is tried next, then "/x/test(2)".
std::wstring MakeTestFilePath(std::wstring path) {
  static std::mutex mutex;
  std::lock_guard<std::mutex> lk(mutex);
  const size_t slash = path.rfind(L'/');
  const std::wstring folder = slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
  const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
  // The dot is sought only in the file name, so a dot in a folder name is kept.
  const size_t dot = name.rfind(L'.');
  const std::wstring stem = dot == std::wstring::npos ? name : name.substr(0, dot);
  const std::wstring extension = dot == std::wstring::npos ? std::wstring() : name.substr(dot);  // with its dot

  std::wstring candidate = path;
  for (long n = 1;; ++n) {
    const int fd = ::open(WideToUtf8(candidate).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      ::close(fd);
      return candidate;
    }
    // Any error other than an existing name gives an empty string, as does running out of
    // suffixes.
    if (errno != EEXIST || n == INT_MAX) return {};
    candidate = folder + stem + L"(" + std::to_wstring(n) + L")" + extension;
  }
}

FILE* OpenFileW(std::wstring path, std::wstring mode) {
  // Both path and mode are converted to UTF-8 for fopen.
  return std::fopen(WideToUtf8(path).c_str(), WideToUtf8(mode).c_str());
}

bool DeleteDirectoryRecursive(std::wstring folder) {
  // False for an empty path or one that is not a directory; otherwise true, whatever DeleteFolder
  // does.
  if (folder.empty() || !PathIsDirectoryW(folder.c_str())) return false;
  DeleteFolder(folder);
  return true;
}
