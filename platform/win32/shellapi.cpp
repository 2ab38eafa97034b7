/*
 * Turns a ShellExecuteW "open" into a ShellOpenRequest and passes it to the installed opener, or
 * to SystemShellOpen when none is installed. ShellExecuteW sorts the file into explorer.exe
 * (OpenPath or ShowItem), an http or https address (OpenUrl), another scheme (refused), or an
 * existing local path (RunProgram when IsProgramFile accepts it, else OpenPath). SystemShellOpen
 * starts xdg-open, gio, gdbus or the program through Spawn, which returns once the child has
 * started. g_opener is shared under g_openerMutex, and ShellOpenRecorder swaps itself in for its
 * lifetime.
 */
#include "platform/win32/shellapi.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cwchar>
#include <cwctype>
#include <string_view>
#include <thread>

#include "platform/win32/codepage.h"
#include "platform/win32/fileapi.h"

extern char** environ;

namespace {

// Guards g_opener only; callers copy the opener under it and call the copy after releasing it.
std::mutex g_openerMutex;
ShellOpener g_opener;

std::string Utf8(std::wstring_view s) { return EncodeCodePage(CP_UTF8, s); }

// Compares after towlower, so letters beyond ASCII fold as the current C locale decides.
bool StartsWithNoCase(std::wstring_view s, std::wstring_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::towlower(static_cast<wint_t>(s[i])) != std::towlower(static_cast<wint_t>(prefix[i]))) return false;
  return true;
}

bool EqualsNoCase(std::wstring_view a, std::wstring_view b) {
  return a.size() == b.size() && StartsWithNoCase(a, b);
}

// "scheme://" at the start of the text.
bool HasUrlScheme(std::wstring_view s) {
  size_t i = 0;
  if (s.empty() || !std::iswalpha(static_cast<wint_t>(s[0]))) return false;
  while (i < s.size() && (std::iswalnum(static_cast<wint_t>(s[i])) || s[i] == L'+' || s[i] == L'-' || s[i] == L'.')) ++i;
  return s.substr(i, 3) == L"://";
}

bool IsWebAddress(std::wstring_view s) {
  for (std::wstring_view scheme : {L"http://", L"https://"}) {
    if (StartsWithNoCase(s, scheme) && s.size() > scheme.size()) {
      for (wchar_t c : s)
        if (c < 0x20 || c == 0x7F) return false;
      return true;
    }
  }
  return false;
}

std::wstring Unquote(std::wstring s) {
  // Only one enclosing pair of quotes is removed; a lone quote stays.
  if (s.size() >= 2 && s.front() == L'"' && s.back() == L'"') return s.substr(1, s.size() - 2);
  return s;
}

std::wstring Absolute(const std::wstring& path) {
  // A relative path is joined to the working folder unresolved; when getcwd fails it stays
  // relative.
  if (!path.empty() && path[0] == L'/') return path;
  char cwd[PATH_MAX];
  if (!::getcwd(cwd, sizeof cwd)) return path;
  return DecodeCodePage(CP_UTF8, std::string(cwd)) + L"/" + path;
}

// A program file: executable, and an ELF image or a script, so that a document on a file
// system that marks every file executable is opened rather than run.
bool IsProgramFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(path.c_str(), X_OK) != 0) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char magic[4] = {};
  // A file shorter than four bytes can still be a script, since "#!" needs only two.
  const ssize_t n = ::read(fd, magic, sizeof magic);
  ::close(fd);
  return (n == 4 && magic[0] == 0x7F && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F') ||
         (n >= 2 && magic[0] == '#' && magic[1] == '!');
}

std::string FileUri(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "file://";
  // Letters, digits and /-._~ stay; every other byte, each byte of a UTF-8 sequence included,
  // becomes %XX, e.g. a space becomes %20.
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

// Starts argv[0] (an absolute path) without a shell, in a new session, with stdin and
// stdout on /dev/null and no other inherited descriptor; a detached thread reaps it and
// passes its exit status on. Returns false when it could not be started.
bool Spawn(const std::vector<std::string>& argv, const std::string& directory,
           std::function<void(int)> onExit = nullptr) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // Closes every descriptor from 3 up in the child; stderr stays shared with this process.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  // The child gets an empty signal mask and the default SIGPIPE action, whatever this process
  // blocks or ignores.
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn does not search PATH, so argv[0] must be a path; it is also the child's own
  // argv[0].
  const int rc = posix_spawn(&pid, argv[0].c_str(), &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return false;
  // Retrying waitpid on EINTR makes sure the child is reaped; onExit runs on this detached thread.
  std::thread([pid, onExit = std::move(onExit)] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (onExit) onExit(status);
  }).detach();
  return true;
}

bool OpenWithDesktop(const std::string& target) {
  // Fixed locations tried in order, not searched in PATH; false when neither is executable.
  if (::access("/usr/bin/xdg-open", X_OK) == 0) return Spawn({"/usr/bin/xdg-open", target}, "");
  if (::access("/usr/bin/gio", X_OK) == 0) return Spawn({"/usr/bin/gio", "open", target}, "");
  return false;
}

HINSTANCE Result(int code) { return reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(code)); }

}  // namespace

ShellOpener SetShellOpener(ShellOpener opener) {
  std::lock_guard<std::mutex> lock(g_openerMutex);
  ShellOpener previous = std::move(g_opener);
  g_opener = std::move(opener);
  return previous;
}

bool SystemShellOpen(const ShellOpenRequest& request) {
  const std::string target = Utf8(request.target);
  switch (request.kind) {
    case ShellOpenRequest::Kind::OpenUrl:
    case ShellOpenRequest::Kind::OpenPath:
      return OpenWithDesktop(target);
    case ShellOpenRequest::Kind::ShowItem: {
      // Keeps the text through the last '/', e.g. "/home/u/a.pdf" gives "/home/u/"; with no '/',
      // npos + 1 wraps to 0 and "/" is used.
      std::string folder = target.substr(0, target.find_last_of('/') + 1);
      if (folder.empty()) folder = "/";
      if (::access("/usr/bin/gdbus", X_OK) != 0) return OpenWithDesktop(folder);
      // ShowItems takes an array of URIs and a startup id; the empty last argument is that id.
      const std::string items = "['" + FileUri(target) + "']";
      return Spawn({"/usr/bin/gdbus", "call", "--session", "--timeout", "5", "--dest",
                    "org.freedesktop.FileManager1", "--object-path", "/org/freedesktop/FileManager1",
                    "--method", "org.freedesktop.FileManager1.ShowItems", items, ""},
                   "", [folder](int status) {
                     // Runs on the reaping thread: when gdbus ends by a signal or with a nonzero
                     // status, such as no file manager answering within five seconds, the folder
                     // is opened instead.
                     if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) OpenWithDesktop(folder);
                   });
    }
    case ShellOpenRequest::Kind::RunProgram: {
      std::vector<std::string> argv{target};
      for (const auto& a : request.arguments) argv.push_back(Utf8(a));
      return Spawn(argv, Utf8(request.directory));
    }
  }
  return false;
}

ShellOpenRecorder::ShellOpenRecorder(bool result) {
  // The lambda captures this, so the recorder must outlive every call through it; requests may
  // arrive from other threads, hence the lock.
  previous_ = SetShellOpener([this, result](const ShellOpenRequest& r) {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(r);
    return result;
  });
}

// Restoring the previous opener lets recorders nest when destroyed in reverse order.
ShellOpenRecorder::~ShellOpenRecorder() { SetShellOpener(std::move(previous_)); }

std::vector<ShellOpenRequest> ShellOpenRecorder::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

std::vector<std::wstring> CommandLineToArgvW(LPCWSTR commandLine) {
  std::vector<std::wstring> args;
  // A null or empty command line yields only this program's own file name.
  if (!commandLine || !*commandLine) {
    std::wstring self;
    GetModuleFileNameW(nullptr, self);
    args.push_back(self);
    return args;
  }
  const wchar_t* p = commandLine;
  std::wstring arg;
  // The program element treats quotes only as grouping, with no backslash escapes.
  if (*p == L'"') {
    for (++p; *p && *p != L'"'; ++p) arg.push_back(*p);
    if (*p) ++p;
  } else {
    for (; *p && *p != L' ' && *p != L'\t'; ++p) arg.push_back(*p);
  }
  args.push_back(arg);
  for (;;) {
    while (*p == L' ' || *p == L'\t') ++p;
    if (!*p) break;
    arg.clear();
    bool quoted = false;
    while (*p && (quoted || (*p != L' ' && *p != L'\t'))) {
      // Counts a run of backslashes: three then a quote give one backslash and a literal quote,
      // which does not toggle quoting; without a following quote all are kept.
      if (*p == L'\\') {
        size_t n = 0;
        while (*p == L'\\') ++n, ++p;
        if (*p == L'"') {
          arg.append(n / 2, L'\\');
          if (n % 2) arg.push_back(L'"'), ++p;
        } else {
          arg.append(n, L'\\');
        }
      } else if (*p == L'"') {
        // Inside quotes a doubled quote gives one literal quote and quoting stays on; any other
        // quote toggles quoting and is dropped.
        if (quoted && p[1] == L'"') {
          arg.push_back(L'"');
          p += 2;
        } else {
          quoted = !quoted;
          ++p;
        }
      } else {
        arg.push_back(*p++);
      }
    }
    args.push_back(arg);
  }
  return args;
}

HINSTANCE ShellExecuteW(HWND, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory,
                        int showCommand) {
  // A null or empty verb means "open"; every other verb is refused.
  if (operation && *operation && !EqualsNoCase(operation, L"open")) return Result(SE_ERR_NOASSOC);
  if (!file || !*file) return Result(SE_ERR_FNF);
  const std::wstring f(file);
  const std::wstring params = parameters ? parameters : L"";
  ShellOpenRequest request;
  request.showCommand = showCommand;

  if (EqualsNoCase(f, L"explorer.exe")) {
    // substr(8) skips the eight characters of "/select,", so "/select,"a.pdf"" gives a.pdf, made
    // absolute against the working folder.
    const bool select = StartsWithNoCase(params, L"/select,");
    request.kind = select ? ShellOpenRequest::Kind::ShowItem : ShellOpenRequest::Kind::OpenPath;
    const std::wstring path = Unquote(select ? params.substr(8) : params);
    if (path.empty()) return Result(SE_ERR_FNF);
    request.target = Absolute(path);
    // Both explorer modes need the path to exist, so a missing one fails before any opener runs.
    if (!PathFileExistsW(request.target.c_str())) return Result(SE_ERR_FNF);
  } else if (IsWebAddress(f)) {
    request.kind = ShellOpenRequest::Kind::OpenUrl;
    request.target = f;
  } else if (HasUrlScheme(f)) {
    return Result(SE_ERR_NOASSOC);
  } else {
    request.target = Absolute(f);
    if (!PathFileExistsW(request.target.c_str())) return Result(SE_ERR_FNF);
    // Only an executable ELF or #! file runs; any other existing file is opened as a document,
    // whatever its mode bits.
    if (IsProgramFile(Utf8(request.target))) {
      request.kind = ShellOpenRequest::Kind::RunProgram;
      // The "x " prefix fills the program slot, which has no escape rules, so every real parameter
      // is split with full quoting; element 0 is dropped.
      const std::vector<std::wstring> split = CommandLineToArgvW((L"x " + params).c_str());
      request.arguments.assign(split.begin() + 1, split.end());
      if (directory && *directory) request.directory = Absolute(directory);
    } else {
      request.kind = ShellOpenRequest::Kind::OpenPath;
    }
  }

  ShellOpener opener;
  {
    std::lock_guard<std::mutex> lock(g_openerMutex);
    // Copied under the lock and called outside it, so a slow opener does not hold up
    // SetShellOpener.
    opener = g_opener;
  }
  const bool ok = opener ? opener(request) : SystemShellOpen(request);
  // Any value above 32 reads as success; a refusing opener reports SE_ERR_NOASSOC.
  return Result(ok ? 42 : SE_ERR_NOASSOC);
}
