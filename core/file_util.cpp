/*
 * Holds the file helpers behind file_util.h. The two unique-name functions reserve a name by
 * creating an empty file with O_EXCL, so two callers never get the same name; the caller then
 * overwrites that file. The folder and drive helpers go through the Win32-style shell and file
 * APIs. The string and size helpers are pure functions.
 */
#include "core/file_util.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "core/path_util.h"
#include "core/text_util.h"
#include "core/ui_hooks.h"
#include "platform/win32/fileapi.h"
#include "platform/win32/shellapi.h"

namespace {

enum class Reserve { Created, Taken, Failed };

// Creates the path as a new empty file; "taken" when something already bears the name.
Reserve CreateExclusive(const std::wstring& path) {
  // O_EXCL makes the name check and the creation one atomic step. The mode 0666 is further reduced
  // by the process umask.
  const int fd = ::open(WideToUtf8(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) {
    ::close(fd);
    return Reserve::Created;
  }
  return errno == EEXIST ? Reserve::Taken : Reserve::Failed;
}

}  // namespace

SOUI::SStringW FormatFileSize(ULONGLONG bytes) {
  static const wchar_t* const kUnits[] = {L"B", L"KB", L"MB", L"GB", L"TB", L"PB", L"EB"};
  int unit = 0;
  ULONGLONG remainder = 0;
  // Each step divides by 1024 and keeps only this step's remainder, so the tenths come from the
  // last division. 2^64 − 1 takes six steps and ends at "EB", the last unit.
  while (bytes >= 1024) {
    remainder = bytes & 1023;
    bytes >>= 10;
    ++unit;
  }
  int tenths = static_cast<int>(remainder / 102);
  // A remainder from 1020 to 1023 would give 10; it is held at 9, so 2047 gives "1.9 KB" rather
  // than "1.10 KB".
  if (tenths == 10) tenths = 9;
  SOUI::SStringW text;
  text.Format(L"%lld.%d %s", static_cast<long long>(bytes), tenths, kUnits[unit]);
  return text;
}

SOUI::SStringW FormatDuration(int seconds) {
  if (seconds < 0) return TranslateText(L"未知", L"text");
  const int hours = seconds / 3600;
  // For 3725 seconds: hours 1, minutes 62 − 60 = 2, seconds 5, giving "01:02:05".
  const int minutes = seconds / 60 - hours * 60;
  SOUI::SStringW text;
  text.Format(L"%.2d:%.2d:%.2d", hours, minutes, seconds % 60);
  return text;
}

ULONGLONG QueryFileSize(SOUI::SStringW path) {
  struct stat st {};
  // stat follows symbolic links, so a link to a regular file reports the target's size, and a
  // directory gives 0.
  if (path.IsEmpty() || ::stat(WideToUtf8(path.ToStd()).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return static_cast<ULONGLONG>(st.st_size);
}

void OpenFolderSelect(HWND owner, SOUI::SStringW path) {
  SOUI::SStringW params;
  params.Format(L"/select,\"%s\"", path.c_str());
  ShellExecuteW(owner, L"open", L"explorer.exe", params, nullptr, SW_SHOWNORMAL);
}

void OpenFolder(HWND owner, SOUI::SStringW folder) {
  // An existing directory is opened directly; otherwise CreateFolderTree is tried first and the
  // box appears only when that also fails.
  if (PathIsDirectoryW(folder) || CreateFolderTree(folder)) {
    ShellExecuteW(owner, L"open", L"explorer.exe", folder, nullptr, SW_SHOWNORMAL);
    return;
  }
  TipBoxRequest box;
  box.owner = owner;
  box.title = TranslateText(L"提示", L"text");
  box.lines = {folder, TranslateText(L"该目录不存在", L"text")};
  box.okText = TranslateText(L"确认", L"text");
  box.noText = TranslateText(L"取消", L"text");
  ShowTipBox(box);
}

SOUI::SStringW MakeUniqueFileName(SOUI::SStringW folder, SOUI::SStringW title, SOUI::SStringW extension) {
  // Without the trailing slash the title would be glued onto the last folder name.
  if (!folder.EndsWith(L"/")) folder += L"/";
  const SOUI::SStringW base = folder + title;
  for (int n = 0; n <= 65534; ++n) {
    SOUI::SStringW candidate;
    // Here the extension is passed without its dot; the format adds it. n = 0 tries the plain
    // name, then "title(1).ext" and up.
    if (n == 0) candidate.Format(L"%s.%s", base.c_str(), extension.c_str());
    else candidate.Format(L"%s(%d).%s", base.c_str(), n, extension.c_str());
    switch (CreateExclusive(candidate.ToStd())) {
      case Reserve::Created: return candidate;
      case Reserve::Taken: continue;
      // Any error other than EEXIST would repeat for every candidate, so the search stops at once.
      case Reserve::Failed: return SOUI::SStringW();
    }
  }
  return SOUI::SStringW();
}

SOUI::SStringW ReserveUniqueFileName(SOUI::SStringW path) {
  if (path.IsEmpty()) return SOUI::SStringW();
  // With no '/', slash is −1: the folder becomes empty and the whole path is the name.
  const int slash = path.ReverseFind(L'/');
  const SOUI::SStringW folder = path.Left(slash + 1);
  const SOUI::SStringW name = path.Mid(slash + 1);
  const int dot = name.ReverseFind(L'.');
  const SOUI::SStringW title = dot < 0 ? name : name.Left(dot);
  // The dot stays in the extension, so "/out/a.pdf" gives "/out/a_0.pdf" next. A name like ".cfg"
  // has an empty title and gives "_0.cfg".
  const SOUI::SStringW extension = dot < 0 ? SOUI::SStringW() : name.Mid(dot);  // with its '.'
  SOUI::SStringW candidate = path;
  for (int i = 0; i < INT_MAX; ++i) {
    if (i > 0) {
      candidate = folder + title;
      candidate.AppendFormat(L"_%d", i - 1);
      candidate += extension;
    }
    switch (CreateExclusive(candidate.ToStd())) {
      case Reserve::Created: return candidate;
      case Reserve::Taken: continue;
      case Reserve::Failed: return SOUI::SStringW();
    }
  }
  return SOUI::SStringW();
}

void DeleteMagickTempFiles(const std::wstring& folder) {
  const std::string dir = WideToUtf8(folder);
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // On success fdopendir owns fd and closedir closes it; only on failure must fd be closed here.
  DIR* d = ::fdopendir(fd);
  if (!d) {
    ::close(fd);
    return;
  }
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    // rfind with position 0 matches only at the start, so this is a prefix test for "magick-".
    if (name == "." || name == ".." || name.rfind("magick-", 0) != 0) continue;
    struct stat st {};
    // fstatat without AT_SYMLINK_NOFOLLOW follows links, so links to folders are skipped too. A
    // failed stat does not skip the name; unlinkat is still tried.
    if (::fstatat(fd, name.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode)) continue;
    ::unlinkat(fd, name.c_str(), 0);
  }
  ::closedir(d);
}

std::wstring JoinStrings(const std::vector<std::wstring>& list, const std::wstring& separator) {
  std::wstring out;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i) out += separator;
    out += list[i];
  }
  return out;
}

std::vector<std::wstring> SplitString(const std::wstring& text, const std::wstring& separator) {
  std::vector<std::wstring> out;
  // An empty separator would match at every position; the text is returned as one element instead.
  if (separator.empty()) {
    out.push_back(text);
    return out;
  }
  size_t pos = 0;
  for (;;) {
    const size_t found = text.find(separator, pos);
    if (found == std::wstring::npos) {
      out.push_back(text.substr(pos));
      break;
    }
    out.push_back(text.substr(pos, found - pos));
    pos = found + separator.size();
  }
  return out;
}

ULONGLONG GetDriveFreeSpace(std::wstring path) {
  if (path.empty() || path[0] != L'/') return 0;
  // The folder of an output path may not exist yet: ask the file system of its nearest
  // existing parent.
  while (!PathFileExistsW(path.c_str())) {
    // The search starts before the last character, so a trailing slash is skipped. "/a/b/c"
    // shortens to "/a/b", then "/a", then "/" (slash at 0 keeps the root).
    const size_t slash = path.find_last_of(L'/', path.size() > 1 ? path.size() - 2 : 0);
    if (slash == std::wstring::npos) return 0;
    path.resize(slash == 0 ? 1 : slash);
  }
  ULARGE_INTEGER available;
  return GetDiskFreeSpaceExW(path.c_str(), &available, nullptr, nullptr) ? available.QuadPart : 0;
}

void EnumLogicalDrives(std::map<int, std::vector<std::wstring>>& drives) {
  for (const auto& root : GetLogicalDriveList()) {
    // The map is not cleared first, so calling twice lists each root twice.
    drives[static_cast<int>(GetDriveTypeW(root.c_str()))].push_back(root);
    drives[-1].push_back(root);
  }
}
