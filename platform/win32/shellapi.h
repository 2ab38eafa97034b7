// ShellExecuteW("open", ...) and the command-line splitter of the shell.
//
// "open" becomes one of four requests: open an http/https address, open an existing local
// file or folder (both with xdg-open, else "gio open"), show a file in the file manager
// (explorer.exe "/select,<path>": the FileManager1 ShowItems D-Bus call, falling back to
// opening its folder), or start an existing executable file with its parameters split into an
// argv (never through a shell). Other schemes, verbs and missing paths are refused. The
// request goes to the installed opener; tests install a recorder instead of the system one.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/types.h"

// Result codes at or below 32 mean failure.
inline constexpr int SE_ERR_FNF = 2;
inline constexpr int SE_ERR_PNF = 3;
inline constexpr int SE_ERR_ACCESSDENIED = 5;
inline constexpr int SE_ERR_NOASSOC = 31;

HINSTANCE ShellExecuteW(HWND owner, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters,
                        LPCWSTR directory, int showCommand);

// Splits a command line with the Windows rules: blanks and tabs separate, double quotes
// group, 2n backslashes before a quote give n backslashes, 2n+1 give n and a literal quote.
// The first element (the program) ends at the first blank outside quotes, without escapes.
std::vector<std::wstring> CommandLineToArgvW(LPCWSTR commandLine);

struct ShellOpenRequest {
  enum class Kind { OpenUrl, OpenPath, ShowItem, RunProgram };
  Kind kind = Kind::OpenPath;
  std::wstring target;                  // address, path, or program file
  std::vector<std::wstring> arguments;  // RunProgram only
  std::wstring directory;               // RunProgram only: working folder, empty to inherit
  int showCommand = 0;
};

// Returns true when the request was handed to the system.
using ShellOpener = std::function<bool(const ShellOpenRequest&)>;

// Installs an opener (empty: the system opener) and returns the previous one.
ShellOpener SetShellOpener(ShellOpener opener);
// The system opener: starts xdg-open / gio / gdbus / the program and returns at once.
bool SystemShellOpen(const ShellOpenRequest& request);

// Installs itself as the opener for its lifetime and keeps every request.
class ShellOpenRecorder {
 public:
  explicit ShellOpenRecorder(bool result = true);
  ~ShellOpenRecorder();
  ShellOpenRecorder(const ShellOpenRecorder&) = delete;
  ShellOpenRecorder& operator=(const ShellOpenRecorder&) = delete;

  std::vector<ShellOpenRequest> Requests() const;

 private:
  mutable std::mutex mutex_;
  std::vector<ShellOpenRequest> requests_;
  ShellOpener previous_;
};
