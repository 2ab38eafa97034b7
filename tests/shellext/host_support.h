// A test host that plays the file manager: it loads an extension library, installs it with
// a stand-in program at the place the extension expects the program, and reads back what
// the stand-in received and the launch list file it was given.
#pragma once

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/base64.h"
#include "platform/win32/codepage.h"
#include "shellext/shellext_ids.h"
#include "tests/support/temp_dir.h"

namespace qxtest {

inline std::filesystem::path ProgramDir() {
  if (const char* dir = std::getenv("QX_PROGRAM_DIR"); dir && *dir) return dir;
  return QX_TEST_PROGRAM_DIR;
}

inline std::wstring Wide(const std::filesystem::path& p) {
  return DecodeCodePage(CP_UTF8, p.string());
}

// One loaded extension library and its exports.
class ExtensionLibrary {
 public:
  explicit ExtensionLibrary(const std::filesystem::path& file) {
    handle_ = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) return;
    canUnloadNow = reinterpret_cast<DllCanUnloadNowFn>(::dlsym(handle_, "DllCanUnloadNow"));
    getClassObject = reinterpret_cast<DllGetClassObjectFn>(::dlsym(handle_, "DllGetClassObject"));
    registerServer = reinterpret_cast<DllRegisterServerFn>(::dlsym(handle_, "DllRegisterServer"));
    unregisterServer = reinterpret_cast<DllUnregisterServerFn>(::dlsym(handle_, "DllUnregisterServer"));
    install = reinterpret_cast<DllInstallFn>(::dlsym(handle_, "DllInstall"));
  }
  ~ExtensionLibrary() {
    if (handle_) ::dlclose(handle_);
  }
  ExtensionLibrary(const ExtensionLibrary&) = delete;
  ExtensionLibrary& operator=(const ExtensionLibrary&) = delete;

  bool loaded() const { return handle_ && canUnloadNow && getClassObject && registerServer &&
                               unregisterServer && install; }

  // Creates the library's class through its factory.
  template <class I>
  HRESULT Create(REFCLSID clsid, REFIID riid, I** object) {
    IClassFactory* factory = nullptr;
    HRESULT hr = getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    hr = factory->CreateInstance(nullptr, riid, reinterpret_cast<void**>(object));
    factory->Release();
    return hr;
  }

  DllCanUnloadNowFn canUnloadNow = nullptr;
  DllGetClassObjectFn getClassObject = nullptr;
  DllRegisterServerFn registerServer = nullptr;
  DllUnregisterServerFn unregisterServer = nullptr;
  DllInstallFn install = nullptr;

 private:
  void* handle_ = nullptr;
};

// What the stand-in program recorded about its start.
struct LaunchRecord {
  std::vector<std::string> arguments;
  std::string stdinTarget;
  std::string stdoutTarget;
  std::string stderrTarget;
  std::string openFiles;  // every descriptor's target, joined by '|'
  long sessionId = 0;
};

// A program folder (with a blank and Chinese in its name) that holds a stand-in program,
// a copy of an extension library two folder levels below it, and a data folder root that
// QXPDF_DATA_HOME points to.
class InstalledExtension {
 public:
  InstalledExtension(const std::string& libraryName, bool withProgram = true)
      : root_("qx-shellext") {
    programDir_ = root_.path() / "安装 目录";
    const std::filesystem::path libraryDir = programDir_ / "shell ext" / "x64";
    std::filesystem::create_directories(libraryDir);
    library_ = libraryDir / libraryName;
    std::filesystem::copy_file(ProgramDir() / libraryName, library_);
    dataHome_ = root_.path() / "数据 home";
    ::setenv("QXPDF_DATA_HOME", dataHome_.c_str(), 1);
    if (withProgram) WriteStandIn();
  }

  // Puts a file that cannot be run where the program belongs.
  void WriteUnrunnableProgram() const { std::ofstream(programDir_ / "QXPDFCompressor") << "not a program"; }

  const std::filesystem::path& library() const { return library_; }
  std::filesystem::path listFolder() const { return dataHome_ / "QXPDFCompressor" / "temp"; }
  std::filesystem::path recordFile() const { return programDir_ / "launch.txt"; }
  const std::filesystem::path& root() const { return root_.path(); }

  std::vector<std::filesystem::path> ListFiles() const {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(listFolder(), ec)) {
      files.push_back(entry.path());
    }
    return files;
  }

  // Waits (bounded) for the stand-in's record.
  std::optional<LaunchRecord> WaitForLaunch() const {
    for (int i = 0; i < 200; ++i) {
      if (std::filesystem::exists(recordFile())) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    std::ifstream in(recordFile());
    if (!in) return std::nullopt;
    // Records its arguments, where its standard streams lead, how many descriptors it holds
    // and its session.
    LaunchRecord record;
    std::string line;
    std::getline(in, line);
    const int count = std::stoi(line);
    for (int i = 0; i < count && std::getline(in, line); ++i) record.arguments.push_back(line);
    std::getline(in, record.stdinTarget);
    std::getline(in, record.stdoutTarget);
    std::getline(in, record.stderrTarget);
    std::getline(in, record.openFiles);
    std::getline(in, line);
    record.sessionId = std::stol(line);
    return record;
  }

 private:
  void WriteStandIn() {
    // Records its arguments, where its standard input and output lead and its session; the
    // record appears whole (written aside, then renamed).
    const std::filesystem::path program = programDir_ / "QXPDFCompressor";
    std::ofstream(program) << "#!/bin/sh\n"
                              "dir=$(dirname \"$0\")\n"
                              "in=$(readlink /proc/$$/fd/0); out=$(readlink /proc/$$/fd/1); err=$(readlink /proc/$$/fd/2)\n"
                              "fds=$(for f in /proc/$$/fd/*; do readlink \"$f\"; done | tr '\\n' '|')\n"
                              "{ echo $#; for a in \"$@\"; do printf '%s\\n' \"$a\"; done;\n"
                              "  echo \"$in\"; echo \"$out\"; echo \"$err\"; echo \"$fds\";\n"
                              "  cut -d' ' -f6 /proc/$$/stat; } > \"$dir/launch.tmp\"\n"
                              "mv \"$dir/launch.tmp\" \"$dir/launch.txt\"\n";
    ::chmod(program.c_str(), 0755);
  }

  TempDir root_;
  std::filesystem::path programDir_;
  std::filesystem::path library_;
  std::filesystem::path dataHome_;
};

// The test's own reader of a launch list file: every line must end in CR LF and be the
// Base64 text of a path's UTF-16LE units with a terminating NUL. Empty on any deviation.
inline std::optional<std::vector<std::wstring>> DecodeLaunchList(const std::filesystem::path& file) {
  const std::string bytes = ReadFile(file);
  std::vector<std::wstring> paths;
  size_t pos = 0;
  while (pos < bytes.size()) {
    const size_t end = bytes.find("\r\n", pos);
    if (end == std::string::npos) return std::nullopt;
    const std::optional<std::string> units = Base64Decode(std::string_view(bytes).substr(pos, end - pos));
    if (!units || units->size() < 2 || units->size() % 2 != 0 ||
        units->compare(units->size() - 2, 2, std::string(2, '\0')) != 0) {
      return std::nullopt;
    }
    paths.push_back(Utf16LEBytesToWide(std::string_view(*units).substr(0, units->size() - 2)));
    pos = end + 2;
  }
  return paths;
}

inline bool IsLaunchListName(const std::string& name) {
  if (name.size() != 16) return false;
  for (char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace qxtest
