/*
 * Implements Windows-style file calls over POSIX. Each wide path goes through Utf8 to lstat, stat,
 * mkdir and the like, and each result comes back as Windows attribute bits, split sizes or a BOOL.
 * A folder search reads all matches at FindFirstFileW into a heap FindState, and the pointer to it
 * serves as the search handle. FindNextFileW walks that state and FindClose frees it, so these
 * handles live outside the kernel handle table. The drive calls rebuild their list from
 * /proc/self/mounts on every call.
 */
#include "platform/win32/fileapi.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string_view>

#include "platform/win32/codepage.h"

namespace {

std::string Utf8(LPCWSTR path) {
  return path ? EncodeCodePage(CP_UTF8, std::wstring_view(path, std::wcslen(path))) : std::string();
}

std::wstring Wide(const std::string& s) { return DecodeCodePage(CP_UTF8, s); }

// Bits come from lstat and, for a symbolic link, from stat of its target, so a link to a folder
// gets both REPARSE_POINT and DIRECTORY, while a dangling link keeps its own mode. READONLY
// follows only the owner write bit, and SYSTEM marks anything that is neither folder, file nor
// link, such as a device or socket. With no bit set the result is FILE_ATTRIBUTE_NORMAL.
DWORD AttributesOf(const std::string& path, const std::string& name) {
  struct stat ls {};
  if (::lstat(path.c_str(), &ls) != 0) return INVALID_FILE_ATTRIBUTES;
  struct stat st = ls;
  DWORD attrs = 0;
  if (S_ISLNK(ls.st_mode)) {
    attrs |= FILE_ATTRIBUTE_REPARSE_POINT;
    if (::stat(path.c_str(), &st) != 0) st = ls;
  }
  if (S_ISDIR(st.st_mode)) attrs |= FILE_ATTRIBUTE_DIRECTORY;
  if ((st.st_mode & S_IWUSR) == 0) attrs |= FILE_ATTRIBUTE_READONLY;
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") attrs |= FILE_ATTRIBUTE_HIDDEN;
  if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) attrs |= FILE_ATTRIBUTE_SYSTEM;
  return attrs ? attrs : FILE_ATTRIBUTE_NORMAL;
}

// Trailing slashes go first, so "a/b//" gives "b"; a lone "/" gives an empty name.
std::string LastComponent(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

// One search result, taken when FindFirstFileW runs; later changes to the folder are not seen.
struct FindEntry {
  std::string name;
  DWORD attributes = 0;
  unsigned long long size = 0;
};

// The search handle points at one of these; next starts at 1 because FindFirstFileW already
// returned entry 0.
struct FindState {
  std::vector<FindEntry> entries;
  size_t next = 0;
};

// Size is set only for regular files (symbolic links followed), so folders, devices and dangling
// links report 0.
FindEntry MakeEntry(const std::string& full, const std::string& name) {
  FindEntry e;
  e.name = name;
  e.attributes = AttributesOf(full, name);
  struct stat st {};
  if (!(e.attributes & FILE_ATTRIBUTE_DIRECTORY) && ::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode))
    e.size = static_cast<unsigned long long>(st.st_size);
  return e;
}

// Example: 5 GiB (0x140000000) gives high 1 and low 0x40000000. The name is cut to NAME_MAX wide
// characters so the NUL still fits in cFileName.
void Fill(const FindEntry& e, WIN32_FIND_DATAW* data) {
  *data = WIN32_FIND_DATAW{};
  data->dwFileAttributes = e.attributes;
  data->nFileSizeHigh = static_cast<DWORD>(e.size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(e.size & 0xFFFFFFFFu);
  const std::wstring w = Wide(e.name);
  const size_t n = std::min(w.size(), static_cast<size_t>(NAME_MAX));
  std::wmemcpy(data->cFileName, w.data(), n);
  data->cFileName[n] = L'\0';
}

struct Mount {
  std::string source, target, type;
};

// Mount-table fields escape blanks and a few other bytes as \ooo.
std::string Unescape(const std::string& s) {
  std::string out;
  // A backslash followed by a digit, with three characters after it, is read as three octal
  // digits, e.g. "\040" becomes a blank.
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1]))) {
      out.push_back(static_cast<char>(std::stoi(s.substr(i + 1, 3), nullptr, 8)));
      i += 3;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// Keeps the first three fields of each line (source, mount point, type); shorter lines are
// skipped, and an unreadable file gives an empty list.
std::vector<Mount> ReadMounts() {
  std::vector<Mount> mounts;
  std::ifstream in("/proc/self/mounts");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Mount m;
    if (fields >> m.source >> m.target >> m.type) {
      m.source = Unescape(m.source);
      m.target = Unescape(m.target);
      mounts.push_back(m);
    }
  }
  return mounts;
}

}  // namespace

// lstat, not stat, so a dangling symbolic link still counts as present.
BOOL PathFileExistsW(LPCWSTR path) {
  struct stat st {};
  return path && *path && ::lstat(Utf8(path).c_str(), &st) == 0;
}

BOOL PathIsDirectoryW(LPCWSTR path) {
  struct stat st {};
  return path && *path && ::stat(Utf8(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// last moves only past a '/' followed by a non-slash character, so "a/b/" gives "b/" and "/" gives
// the whole path.
LPCWSTR PathFindFileNameW(LPCWSTR path) {
  if (!path) return nullptr;
  LPCWSTR last = path;
  for (LPCWSTR p = path; *p; ++p)
    if (*p == L'/' && p[1] && p[1] != L'/') last = p + 1;
  return last;
}

// A later '/' or blank cancels a dot: "a.b/c" and "x.y z" return the end of the string, "a.tar.gz"
// returns ".gz".
LPCWSTR PathFindExtensionW(LPCWSTR path) {
  if (!path) return nullptr;
  LPCWSTR dot = nullptr;
  LPCWSTR p = path;
  for (; *p; ++p) {
    if (*p == L'/' || *p == L' ') dot = nullptr;
    else if (*p == L'.') dot = p;
  }
  return dot ? dot : p;
}

BOOL CreateDirectoryW(LPCWSTR path, void*) {
  return path && *path && ::mkdir(Utf8(path).c_str(), 0777) == 0;
}

BOOL RemoveDirectoryW(LPCWSTR path) { return path && *path && ::rmdir(Utf8(path).c_str()) == 0; }

// A symbolic link to a folder passes the lstat check and is removed as a link.
BOOL DeleteFileW(LPCWSTR path) {
  if (!path || !*path) return FALSE;
  const std::string p = Utf8(path);
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return FALSE;
  return ::unlink(p.c_str()) == 0;
}

BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfExists) {
  if (!from || !to || !*from || !*to) return FALSE;
  const std::string src = Utf8(from), dst = Utf8(to);
  struct stat st {};
  if (failIfExists && ::lstat(dst.c_str(), &st) == 0) return FALSE;
  const int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return FALSE;
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return FALSE;
  }
  // The temporary file sits next to the target, so the final rename or link stays on one file
  // system.
  std::string tmpl = dst + ".copy-XXXXXX";
  const int out = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (out < 0) {
    ::close(in);
    return FALSE;
  }
  // Only permission bits are copied; the file-type bits are masked off.
  bool ok = ::fchmod(out, st.st_mode & 07777) == 0;
  char buf[65536];
  while (ok) {
    const ssize_t n = ::read(in, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    // write may take fewer bytes than asked, so the rest is retried; a zero return fails, so the
    // loop cannot spin.
    for (ssize_t done = 0; ok && done < n;) {
      const ssize_t w = ::write(out, buf + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) ok = false;
      else done += w;
    }
  }
  // close can report a write error that write did not, so its result counts too.
  ok = ::close(out) == 0 && ok;
  ::close(in);
  // The unlink below runs in every case. After rename the temporary name is already gone, and
  // after link the target stays as the only name. After a failure the unlink removes the partial
  // copy.
  if (ok) {
    // With failIfExists the final step must not replace a target that appeared meanwhile.
    ok = failIfExists ? ::link(tmpl.c_str(), dst.c_str()) == 0 : ::rename(tmpl.c_str(), dst.c_str()) == 0;
  }
  ::unlink(tmpl.c_str());
  return ok;
}

// The last component is passed so that "dir/.cfg" is reported hidden.
DWORD GetFileAttributesW(LPCWSTR path) {
  if (!path || !*path) return INVALID_FILE_ATTRIBUTES;
  const std::string p = Utf8(path);
  return AttributesOf(p, LastComponent(p));
}

BOOL SetCurrentDirectoryW(LPCWSTR path) { return path && *path && ::chdir(Utf8(path).c_str()) == 0; }

HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data) {
  if (!pattern || !*pattern || !data) return INVALID_HANDLE_VALUE;
  const std::string p = Utf8(pattern);
  const size_t slash = p.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
  std::string mask = slash == std::string::npos ? p : p.substr(slash + 1);
  auto state = std::make_unique<FindState>();
  // Without '*' or '?' the pattern names one entry, found with lstat so a dangling link is
  // included.
  if (mask.find_first_of("*?") == std::string::npos) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return INVALID_HANDLE_VALUE;
    state->entries.push_back(MakeEntry(p, LastComponent(p)));
  } else {
    // fnmatch would require a dot for "*.*", so it is widened to "*" to match every name.
    if (mask == "*.*") mask = "*";
    DIR* d = ::opendir(dir.c_str());
    if (!d) return INVALID_HANDLE_VALUE;
    std::vector<std::string> names;
    // With no flags, '*' also matches a leading dot, so hidden names are listed.
    while (dirent* e = ::readdir(d))
      if (::fnmatch(mask.c_str(), e->d_name, 0) == 0) names.emplace_back(e->d_name);
    ::closedir(d);
    // "." ranks 0, ".." 1, all else 2; equal ranks compare by bytes, giving ".", "..", "B", "a".
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
      const int ra = a == "." ? 0 : a == ".." ? 1 : 2, rb = b == "." ? 0 : b == ".." ? 1 : 2;
      return ra != rb ? ra < rb : a < b;
    });
    const std::string prefix = dir == "/" ? "/" : dir + "/";
    for (const auto& n : names) state->entries.push_back(MakeEntry(prefix + n, n));
  }
  // On no match the unique_ptr frees the state; only a successful search hands ownership to the
  // caller.
  if (state->entries.empty()) return INVALID_HANDLE_VALUE;
  Fill(state->entries[0], data);
  state->next = 1;
  return static_cast<HANDLE>(state.release());
}

BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data) {
  if (!find || find == INVALID_HANDLE_VALUE || !data) return FALSE;
  auto* state = static_cast<FindState*>(find);
  // Once every entry has been handed out this returns FALSE; the state remains until FindClose.
  if (state->next >= state->entries.size()) return FALSE;
  Fill(state->entries[state->next++], data);
  return TRUE;
}

BOOL FindClose(HANDLE find) {
  if (!find || find == INVALID_HANDLE_VALUE) return FALSE;
  delete static_cast<FindState*>(find);
  return TRUE;
}

bool GetModuleFileNameW(HMODULE module, std::wstring& path) {
  if (module) return false;
  std::vector<char> buf(PATH_MAX + 1);
  // readlink adds no NUL and truncates silently, so a result that fills the buffer is treated as
  // cut and fails.
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0 || static_cast<size_t>(n) >= buf.size() - 1) return false;
  path = Wide(std::string(buf.data(), static_cast<size_t>(n)));
  return true;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
  std::wstring path;
  if (!buffer || size == 0 || !GetModuleFileNameW(module, path)) return 0;
  // Example: size 5 and "/usr/bin/x" copies "/usr" and a NUL and returns 5; with size 20 it
  // returns 10.
  if (path.size() >= size) {
    std::wmemcpy(buffer, path.data(), size - 1);
    buffer[size - 1] = L'\0';
    return size;
  }
  std::wmemcpy(buffer, path.c_str(), path.size() + 1);
  return static_cast<DWORD>(path.size());
}

BOOL GetDiskFreeSpaceExW(LPCWSTR path, ULARGE_INTEGER* availableToCaller, ULARGE_INTEGER* total,
                         ULARGE_INTEGER* totalFree) {
  if (!path || !*path) return FALSE;
  struct statvfs vfs {};
  if (::statvfs(Utf8(path).c_str(), &vfs) != 0) return FALSE;
  // f_frsize is the unit of the block counts, with f_bsize used when it is zero; f_bavail 1000 at
  // 4096 reports 4,096,000 bytes.
  const ULONGLONG unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
  if (availableToCaller) availableToCaller->QuadPart = static_cast<ULONGLONG>(vfs.f_bavail) * unit;
  if (total) total->QuadPart = static_cast<ULONGLONG>(vfs.f_blocks) * unit;
  if (totalFree) totalFree->QuadPart = static_cast<ULONGLONG>(vfs.f_bfree) * unit;
  return TRUE;
}

std::vector<std::wstring> GetLogicalDriveList() {
  // "/" comes first and is already marked seen, so a root mount is not repeated. Each target gains
  // a '/', e.g. "/mnt/usb/".
  std::vector<std::wstring> roots{L"/"};
  std::set<std::string> seen{"/"};
  for (const Mount& m : ReadMounts()) {
    if (m.source.rfind("/dev/", 0) != 0 || m.type == "squashfs") continue;
    struct stat st {};
    if (::stat(m.target.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;  // file bind mounts
    // A folder mounted more than once is listed once.
    if (!seen.insert(m.target).second) continue;
    roots.push_back(Wide(m.target + "/"));
  }
  return roots;
}

DWORD GetLogicalDriveStringsW(DWORD bufferLength, LPWSTR buffer) {
  std::wstring all;
  for (const auto& r : GetLogicalDriveList()) {
    all += r;
    all.push_back(L'\0');
  }
  // Example: roots "/" and "/mnt/a/" give 10 characters with their NULs. A buffer under 11 gets 11
  // back, while a larger one gets the text plus a closing NUL and a return of 10.
  if (!buffer || bufferLength < all.size() + 1) return static_cast<DWORD>(all.size() + 1);
  std::wmemcpy(buffer, all.data(), all.size());
  buffer[all.size()] = L'\0';
  return static_cast<DWORD>(all.size());
}

UINT GetDriveTypeW(LPCWSTR root) {
  if (!root) return DRIVE_NO_ROOT_DIR;
  std::wstring r(root);
  // The '/' is added so "/mnt/a" matches "/mnt/a/"; an empty string becomes "/" and so counts as
  // fixed.
  if (r.empty() || r.back() != L'/') r.push_back(L'/');
  for (const auto& d : GetLogicalDriveList())
    if (d == r) return DRIVE_FIXED;
  return DRIVE_NO_ROOT_DIR;
}
