// Shared pieces of the application shell's tests: a private data folder and runtime folder per
// test, and launch list files written the way the Explorer integration writes them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/win32/base64.h"
#include "platform/win32/codepage.h"
#include "tests/support/runtime_dir_fixture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace apptest {

inline std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// One line of a list file: the Base64 text of the path's UTF-16LE units and the NUL.
inline std::string ListLine(const std::wstring& path) {
  std::string bytes = WideToUtf16LEBytes(path);
  bytes.append(2, '\0');
  return Base64Encode(bytes);
}

// A private data folder ($QXPDF_DATA_HOME) with its "temp" folder, for one scope.
class DataFolder {
 public:
  DataFolder() { std::filesystem::create_directories(TempFolder()); }
  std::filesystem::path TempFolder() const { return home_.path() / "QXPDFCompressor" / "temp"; }
  std::filesystem::path ListPath(const std::string& name) const { return TempFolder() / name; }
  // Writes a list file with CR LF line ends, as the Explorer integration does.
  std::filesystem::path WriteList(const std::string& name, const std::vector<std::wstring>& paths) const {
    std::string text;
    for (const auto& p : paths) text += ListLine(p) + "\r\n";
    return home_.Write("QXPDFCompressor/temp/" + name, text);
  }

 private:
  qxtest::TempDir home_{"qxhome"};
  qxtest::ScopedEnv dataHome_{"QXPDF_DATA_HOME", home_.path().string()};
};

// A test with its own data folder and runtime folder.
class DataFolderTest : public qxtest::RuntimeDirTest {
 protected:
  std::filesystem::path TempFolder() const { return data_.TempFolder(); }
  std::filesystem::path ListPath(const std::string& name) const { return data_.ListPath(name); }
  std::filesystem::path WriteList(const std::string& name, const std::vector<std::wstring>& paths) const {
    return data_.WriteList(name, paths);
  }

  DataFolder data_;
};

}  // namespace apptest
