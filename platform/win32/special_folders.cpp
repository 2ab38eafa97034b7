/*
 * Resolves the home, application-data and desktop folders from environment variables, the password
 * database and the XDG user-dirs file, working in UTF-8 and decoding to wide text only in the
 * public functions. HomeUtf8 feeds both other lookups; SHGetSpecialFolderPathW picks one by CSIDL
 * and creates only the application-data folder.
 */
#include "platform/win32/special_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <vector>

#include "platform/win32/codepage.h"

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string HomeUtf8() {
  std::string home = Env("HOME");
  if (!home.empty() && home[0] == '/') return home;
  // getpwuid_r needs caller storage for the entry's strings; when 16384 bytes is too small the
  // call fails and the home is empty.
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
    return found->pw_dir;
  return std::string();
}

std::string TrimSlashes(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

std::string AppDataUtf8() {
  for (const char* var : {"QXPDF_DATA_HOME", "XDG_DATA_HOME"}) {
    const std::string v = Env(var);
    // The first absolute value wins, with trailing slashes removed.
    if (!v.empty() && v[0] == '/') return TrimSlashes(v);
  }
  const std::string home = HomeUtf8();
  return home.empty() ? std::string() : TrimSlashes(home) + "/.local/share";
}

// XDG_DESKTOP_DIR from user-dirs.dirs: a line XDG_DESKTOP_DIR="$HOME/Desktop".
std::string DesktopUtf8() {
  const std::string home = HomeUtf8();
  if (home.empty()) return std::string();
  std::string config = Env("XDG_CONFIG_HOME");
  if (config.empty() || config[0] != '/') config = home + "/.config";
  std::ifstream in(config + "/user-dirs.dirs");
  std::string line, dir;
  while (std::getline(in, line)) {
    const std::string key = "XDG_DESKTOP_DIR=\"";
    // Only a line that starts exactly with the key and ends in a quote counts; the last such line
    // wins, and a leading $HOME is replaced, e.g. "$HOME/Desktop" gives "/home/u/Desktop".
    if (line.rfind(key, 0) != 0 || line.size() < key.size() + 1 || line.back() != '"') continue;
    dir = line.substr(key.size(), line.size() - key.size() - 1);
    if (dir.rfind("$HOME", 0) == 0) dir = home + dir.substr(5);
  }
  struct stat st {};
  if (!dir.empty() && dir[0] == '/' && ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    return TrimSlashes(dir);
  return TrimSlashes(home);
}

bool MakeTree(const std::string& path) {
  // Calls mkdir on each prefix ending before a '/' and on the whole path, e.g. "/a/b" tries "/a"
  // then "/a/b"; existing parts are accepted, and the final stat requires a folder.
  for (size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos != path.size() && path[pos] != '/') continue;
    const std::string part = path.substr(0, pos);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::wstring GetHomeFolder() { return DecodeCodePage(CP_UTF8, HomeUtf8()); }

BOOL SHGetSpecialFolderPathW(HWND, std::wstring& out, int csidl, BOOL create) {
  std::string path;
  if (csidl == CSIDL_COMMON_APPDATA) {
    path = AppDataUtf8();
    if (!path.empty() && create && !MakeTree(path)) return FALSE;
  } else if (csidl == CSIDL_DESKTOP) {
    path = DesktopUtf8();
  }
  // Any other CSIDL, or a folder that cannot be named, leaves out unchanged.
  if (path.empty()) return FALSE;
  out = DecodeCodePage(CP_UTF8, path);
  return TRUE;
}
