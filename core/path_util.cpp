/*
 * Finds the system folders through the platform calls SHGetSpecialFolderPathW and
 * GetModuleFileNameW, builds the data-folder paths from them, splits paths into folder, name and
 * extension, and creates or deletes folders with POSIX calls. Each path derived from GetDataFolder
 * is empty when that folder is empty, so callers need only one emptiness check. CreateFolderTree
 * calls are serialised by one process-wide mutex. DeleteFolder and RemoveTreeAt work relative to
 * open folder descriptors and never descend through symbolic links.
 */
#include "core/path_util.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cwchar>
#include <mutex>
#include <vector>

#include "core/text_util.h"
#include "platform/win32/fileapi.h"
#include "platform/win32/special_folders.h"

namespace {

constexpr wchar_t kDataFolderName[] = L"QXPDFCompressor";

std::string Utf8(const std::wstring& s) { return WideToUtf8(s); }

// An empty string stays empty, so callers' emptiness checks still hold; "/a" becomes "/a/" and
// "/a/" is unchanged.
std::wstring WithSlash(std::wstring s) {
  if (!s.empty() && s.back() != L'/') s.push_back(L'/');
  return s;
}

// A function-local static is built on first use, so the mutex exists whatever the order of static
// initialisation.
std::mutex& FolderTreeMutex() {
  static std::mutex m;
  return m;
}

bool IsDirectory(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool RemoveTreeAt(int dirFd, const std::string& name) {
  // O_NOFOLLOW makes the open fail when the entry is a symbolic link, so a link is never
  // descended.
  const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* dir = ::fdopendir(fd);
  // fdopendir owns fd only on success; on failure it must be closed here.
  if (!dir) {
    ::close(fd);
    return false;
  }
  // Names are collected before anything is removed, so unlinking does not disturb the readdir
  // stream.
  std::vector<std::string> names;
  while (dirent* e = ::readdir(dir)) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  bool ok = true;
  for (const auto& n : names) {
    struct stat st {};
    if (::fstatat(fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      ok = false;
    } else if (S_ISDIR(st.st_mode)) {
      // The recursive call comes before "&& ok", so it runs even after an earlier failure; each
      // entry is still attempted.
      ok = RemoveTreeAt(fd, n) && ok;
    } else {
      ok = ::unlinkat(fd, n.c_str(), 0) == 0 && ok;
    }
  }
  ::closedir(dir);
  // The folder itself goes last; this fails if any entry inside it remained.
  return ::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) == 0 && ok;
}

std::wstring GetCommonAppDataDir() {
  std::wstring dir;
  if (!SHGetSpecialFolderPathW(nullptr, dir, CSIDL_COMMON_APPDATA, FALSE)) return std::wstring();
  dir = WithSlash(dir);
  NormalizeSlashes(dir);
  return dir;
}

SOUI::SStringW GetCommonAppDataFolder() {
  std::wstring dir;
  if (!SHGetSpecialFolderPathW(nullptr, dir, CSIDL_COMMON_APPDATA, FALSE)) return SOUI::SStringW();
  return SOUI::SStringW(dir);
}

SOUI::SStringW GetDesktopFolder() {
  std::wstring dir;
  if (!SHGetSpecialFolderPathW(nullptr, dir, CSIDL_DESKTOP, FALSE)) return SOUI::SStringW();
  return SOUI::SStringW(dir);
}

// Without an application-data folder there is no data folder either: the paths below stay
// empty rather than pointing at a folder of that name in the file-system root.
SOUI::SStringW GetDataFolder() {
  const SOUI::SStringW root = GetCommonAppDataFolder();
  if (root.IsEmpty()) return SOUI::SStringW();
  // A root of "/x" gives "/x/QXPDFCompressor/".
  return SOUI::SStringW(WithSlash(root.ToStd()) + kDataFolderName + L"/");
}

SOUI::SStringW GetConfigIniPath() {
  const SOUI::SStringW data = GetDataFolder();
  return data.IsEmpty() ? data : data + L"config.ini";
}

std::wstring GetConfigIniPathStd() {
  std::wstring dir = GetCommonAppDataDir();
  if (dir.empty()) return dir;
  dir = WithSlash(dir) + kDataFolderName;
  dir = WithSlash(dir) + L"config.ini";
  NormalizeSlashes(dir);
  return dir;
}

SOUI::SStringW GetTempFolder() {
  const SOUI::SStringW data = GetDataFolder();
  return data.IsEmpty() ? data : data + L"temp/";
}

bool GetExePath(std::wstring& out) {
  std::wstring path;
  if (!GetModuleFileNameW(nullptr, path)) return false;
  out = path;
  return true;
}

bool GetExeDir(std::wstring& out) {
  std::wstring path;
  if (!GetExePath(path)) return false;
  // "/opt/app/bin" gives "/opt/app/"; a path without '/' fails and leaves out unchanged.
  const size_t slash = path.rfind(L'/');
  if (slash == std::wstring::npos) return false;
  path = WithSlash(path.substr(0, slash));
  NormalizeSlashes(path);
  out = path;
  return true;
}

void CreateAppFolders() {
  const SOUI::SStringW data = GetDataFolder();
  // Only the last level is made; a missing parent makes mkdir fail silently.
  if (data.IsEmpty() || PathFileExistsW(data)) return;
  ::mkdir(Utf8(data.ToStd()).c_str(), 0700);
}

// Left empty on purpose: '/' is the only separator.
void NormalizeSlashes(std::wstring&) {}

// "/a/b.tar.gz" gives "b.tar"; "b.pdf" with no '/' gives an empty string.
SOUI::SStringW GetBaseNameS(SOUI::SStringW path) {
  const int slash = path.ReverseFind(L'/');
  if (slash < 0) return SOUI::SStringW();
  SOUI::SStringW name = path.Mid(slash + 1);
  const int dot = name.ReverseFind(L'.');
  return dot < 0 ? name : name.Left(dot);
}

// The whole path is searched: "/a.b/c" gives "b/c".
SOUI::SStringW GetExtensionS(SOUI::SStringW path) {
  const int dot = path.ReverseFind(L'.');
  return dot < 0 ? SOUI::SStringW() : path.Mid(dot + 1);
}

std::wstring GetExtension(std::wstring path) {
  const wchar_t* ext = PathFindExtensionW(path.c_str());
  return *ext == L'.' ? std::wstring(ext + 1) : std::wstring();
}

std::wstring GetBaseName(std::wstring path) {
  const wchar_t* name = PathFindFileNameW(path.c_str());
  const wchar_t* ext = PathFindExtensionW(path.c_str());
  // Keeps the range [name, ext) from running backwards; the whole file name is used instead.
  if (ext < name) ext = name + std::wcslen(name);
  return std::wstring(name, ext);
}

std::wstring GetFileNamePart(std::wstring path) {
  const wchar_t* name = PathFindFileNameW(path.c_str());
  // "/a/b.pdf" gives "/a/".
  return path.substr(0, static_cast<size_t>(name - path.c_str()));
}

bool DeleteFolder(SOUI::SStringW path) {
  std::string p = Utf8(path.ToStd());
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  // Trailing slashes are stripped first, so "/" and "///" both end as "/" and are refused, as is a
  // relative path.
  if (p.empty() || p[0] != '/' || p == "/") return false;
  for (size_t start = 1; start <= p.size();) {
    size_t end = p.find('/', start);
    if (end == std::string::npos) end = p.size();
    const std::string part = p.substr(start, end - start);
    // An empty component from "//" passes; "/tmp/x/../y" is refused.
    if (part == "." || part == "..") return false;
    start = end + 1;
  }
  const size_t slash = p.rfind('/');
  // The parent of "/x" is "/".
  const std::string parent = slash == 0 ? "/" : p.substr(0, slash);
  const std::string name = p.substr(slash + 1);
  const int parentFd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parentFd < 0) return false;
  struct stat st {};
  bool ok = false;
  if (::fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    // A symbolic link is neither a folder nor removed, so ok stays false.
    if (S_ISDIR(st.st_mode)) ok = RemoveTreeAt(parentFd, name);
    else if (!S_ISLNK(st.st_mode)) ok = ::unlinkat(parentFd, name.c_str(), 0) == 0;
  }
  ::close(parentFd);
  return ok;
}

bool CreateFolderTree(const SOUI::SStringW& path) {
  std::lock_guard<std::mutex> lock(FolderTreeMutex());
  const std::string p = Utf8(path.ToStd());
  if (p.empty()) return false;
  // Each prefix ending in '/' is checked; entries that already exist, links included, are skipped,
  // and EEXIST from a concurrent creation is tolerated.
  for (size_t pos = 1; pos < p.size(); ++pos) {
    if (p[pos] != '/') continue;
    const std::string prefix = p.substr(0, pos + 1);
    struct stat st {};
    if (::lstat(prefix.c_str(), &st) == 0) continue;
    if (::mkdir(prefix.c_str(), kOwnFolderMode) != 0 && errno != EEXIST) return false;
  }
  // stat follows links, so a link to a folder counts as success.
  if (IsDirectory(p)) return true;
  if (::mkdir(p.c_str(), kOwnFolderMode) != 0 && errno != EEXIST) return false;
  return IsDirectory(p);
}

bool CreateFolderTreeStd(std::wstring path) { return CreateFolderTree(SOUI::SStringW(path)); }

SOUI::SStringW MakeUniqueFolder(SOUI::SStringW base) {
  std::wstring b = base.ToStd();
  while (b.size() > 1 && b.back() == L'/') b.pop_back();
  if (b.empty()) return SOUI::SStringW();
  std::wstring candidate = b;
  // For base "/o/out" that is a file: "/o/out(0)", then "/o/out(1)". A directory found under a
  // candidate is returned as it is.
  for (int i = 0; i < INT_MAX;) {
    const std::string c = Utf8(candidate);
    struct stat st {};
    if (::lstat(c.c_str(), &st) != 0) {
      if (errno != ENOENT) return SOUI::SStringW();
      if (::mkdir(c.c_str(), kOwnFolderMode) == 0) return SOUI::SStringW(WithSlash(candidate));
      // i is not advanced, so the same candidate is checked again.
      if (errno == EEXIST) continue;  // appeared meanwhile: look at it again
      return SOUI::SStringW();
    }
    if (IsDirectory(c)) return SOUI::SStringW(WithSlash(candidate));
    candidate = b + FormatWString(L"(%d)", i);
    ++i;
  }
  return SOUI::SStringW();
}
