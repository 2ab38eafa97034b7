#include "shellext/launcher.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "shellext/extension_services.h"
#include "shellext/icon_bitmap_cache.h"
#include "shellext/shell_commands.h"

namespace {

constexpr wchar_t kProgramName[] = L"QXPDFCompressor";
constexpr wchar_t kDataFolderName[] = L"QXPDFCompressor";
constexpr wchar_t kMessageNoFolder[] = L"获取目录异常";
constexpr wchar_t kMessageIncomplete[] = L"检测到程序不完整，请重新下载安装！";
// Names are drawn afresh when one is already taken; this many draws before giving up.
constexpr int kNameAttempts = 16;

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Creates a new list file in the folder; the descriptor, or -1. Never opens a file that
// already exists (nor follows a link planted under the name).
int CreateListFile(const std::wstring& folder, std::wstring* name) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    *name = MakeRandomName(kLaunchListNameLength);
    if (name->size() != static_cast<size_t>(kLaunchListNameLength)) return -1;
    const std::string path = ToUtf8(folder + *name);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

std::wstring GetCommonAppDataPath() {
  std::wstring path = GetApplicationDataRoot();
  if (!path.empty() && path.back() != L'/') path += L'/';
  return path;
}

std::wstring GetLaunchListFolder() {
  // Without an application-data folder there is no place the program would look for the
  // list: a path relative to whatever the current folder is would be wrong.
  const std::wstring root = GetCommonAppDataPath();
  return root.empty() ? std::wstring() : root + kDataFolderName + L"/temp/";
}

std::wstring GetParentFolder(const std::wstring& path) {
  const size_t slash = path.rfind(L'/');
  if (slash == std::wstring::npos) return {};
  return path.substr(0, slash + 1);
}

std::wstring GetMainProgramPath(const std::wstring& modulePath) {
  const std::wstring folder = GetParentFolder(modulePath);
  if (folder.empty()) return {};
  return folder + L"../../" + kProgramName;
}

bool PathExists(const std::wstring& path) {
  struct stat st {};
  return !path.empty() && ::lstat(ToUtf8(path).c_str(), &st) == 0;
}

int CreateDirectoryRecursive(const std::wstring& path) {
  const std::string whole = ToUtf8(path);
  if (IsDirectory(whole)) return 0;
  std::string trimmed = whole;
  while (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
  if (trimmed.empty()) return -1;
  for (size_t pos = trimmed.find('/', 1); pos != std::string::npos; pos = trimmed.find('/', pos + 1)) {
    const std::string level = trimmed.substr(0, pos);
    if (::access(level.c_str(), F_OK) != 0 && ::mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) {
      return -1;
    }
  }
  if (::mkdir(trimmed.c_str(), 0700) != 0 && !IsDirectory(trimmed)) return -1;
  return IsDirectory(trimmed) ? 0 : -1;
}

std::wstring MakeRandomName(int count) { return DrawRandomAlnum(count); }

std::wstring Base64EncodeBytes(const void* bytes, size_t count) {
  return EncodeBase64(std::string(static_cast<const char*>(bytes), count));
}

std::wstring EncodeLaunchListLine(const std::wstring& path) {
  std::string units = ToUtf16LE(path);
  units.append(2, '\0');  // the terminating NUL travels with the path
  return Base64EncodeBytes(units.data(), units.size());
}

HRESULT LaunchMainProgram(int commandId, const std::vector<std::wstring>& paths, bool viaCmd) {
  const std::wstring verb = GetCommandVerb(commandId);
  if (verb.empty()) return E_INVALIDARG;

  const std::wstring modulePath = GetExtensionModulePath();
  if (modulePath.empty()) {
    ShowExtensionMessage(kMessageNoFolder);
    return E_INVALIDARG;
  }

  const std::wstring program = GetMainProgramPath(modulePath);
  if (program.empty() || !PathExists(program)) {
    ShowExtensionMessage(kMessageIncomplete);
    return E_INVALIDARG;
  }

  const std::wstring folder = GetLaunchListFolder();
  if (folder.empty() || CreateDirectoryRecursive(folder) != 0) {
    ShowExtensionMessage(kMessageIncomplete);
    return E_INVALIDARG;
  }

  std::wstring name;
  const int fd = CreateListFile(folder, &name);
  if (fd < 0) return E_INVALIDARG;
  bool written = true;
  for (const auto& path : paths) {
    written = WriteAll(fd, ToUtf8(EncodeLaunchListLine(path)) + "\r\n");
    if (!written) break;
  }
  written = ::close(fd) == 0 && written;
  // A list that did not reach the disk whole, or a program that did not start, would leave
  // the user with a partial import or a stray file: remove it and report the failure.
  const std::string listPath = ToUtf8(folder + name);
  if (!written) {
    ::unlink(listPath.c_str());
    return E_INVALIDARG;
  }
  if (!StartProgram(program, {verb, name}, viaCmd ? SW_HIDE : SW_SHOWNORMAL)) {
    ::unlink(listPath.c_str());
    return E_INVALIDARG;
  }
  return S_OK;
}
