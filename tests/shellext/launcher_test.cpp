// The launcher's pieces in-process: list lines, names, the program's place, folders, and
// the failures that stop a launch before anything is written.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/win32/base64.h"
#include "platform/win32/codepage.h"
#include "shellext/extension_services.h"
#include "shellext/launcher.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(Launcher, ListLinesCarryTheUtf16UnitsAndTheirTerminator) {
  // The bytes 43 00 3A 00 5C 00 61 00 2E 00 70 00 64 00 66 00 00 00.
  EXPECT_EQ(EncodeLaunchListLine(L"C:\\a.pdf"), L"QwA6AFwAYQAuAHAAZABmAAAA");
  // Chinese, a blank and a character outside the basic plane (a surrogate pair).
  EXPECT_EQ(EncodeLaunchListLine(L"/数据/\U0001F600 x.pdf"), L"LwBwZW5jLwA92ADeIAB4AC4AcABkAGYAAAA=");
  // Nothing is cut, however long the path.
  const std::wstring longPath = L"/" + std::wstring(600, L'长') + L".pdf";
  const auto units = Base64Decode(EncodeCodePage(CP_UTF8, EncodeLaunchListLine(longPath)));
  ASSERT_TRUE(units.has_value());
  EXPECT_EQ(units->size(), (longPath.size() + 1) * 2);
  EXPECT_EQ(Utf16LEBytesToWide(units->substr(0, units->size() - 2)), longPath);
}

TEST(Launcher, NamesAndPlaces) {
  const std::wstring a = MakeRandomName(kLaunchListNameLength);
  const std::wstring b = MakeRandomName(kLaunchListNameLength);
  ASSERT_EQ(a.size(), 16u);
  EXPECT_NE(a, b);
  for (wchar_t c : a + b) EXPECT_TRUE(std::iswalnum(c) && c < 0x80) << static_cast<int>(c);

  EXPECT_EQ(GetMainProgramPath(L"/opt/程序 A/shell/x64/libVNExt.so"),
            L"/opt/程序 A/shell/x64/../../QXPDFCompressor");
  EXPECT_EQ(GetParentFolder(L"/opt/a/lib.so"), L"/opt/a/");
  EXPECT_EQ(GetParentFolder(L"lib.so"), L"");
  EXPECT_EQ(GetMainProgramPath(L"lib.so"), L"");

  qxtest::ScopedEnv dataHome("QXPDF_DATA_HOME", "/srv/数据");
  EXPECT_EQ(GetCommonAppDataPath(), L"/srv/数据/");
  EXPECT_EQ(GetLaunchListFolder(), L"/srv/数据/QXPDFCompressor/temp/");
}

TEST(Launcher, CreateDirectoryRecursiveMakesOwnerOnlyLevels) {
  qxtest::TempDir dir;
  const std::wstring base = DecodeCodePage(CP_UTF8, dir.path().string());
  const std::wstring nested = base + L"/数据 a/b/temp/";
  EXPECT_EQ(CreateDirectoryRecursive(nested), 0);
  struct stat st {};
  ASSERT_EQ(::stat((dir.path() / "数据 a" / "b" / "temp").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(CreateDirectoryRecursive(nested), 0);  // already there

  dir.Write("file", "x");
  EXPECT_NE(CreateDirectoryRecursive(base + L"/file"), 0);
  EXPECT_NE(CreateDirectoryRecursive(base + L"/file/below"), 0);
}

class LaunchFailureTest : public testing::Test {
 protected:
  LaunchFailureTest() : dataHome_("QXPDF_DATA_HOME", dir_.path().string()) {
    previous_ = SetExtensionMessageSink([this](const std::wstring& caption, const std::wstring& text) {
      messages_.push_back(caption + L": " + text);
    });
  }
  ~LaunchFailureTest() override { SetExtensionMessageSink(previous_); }

  qxtest::TempDir dir_;
  qxtest::ScopedEnv dataHome_;
  ExtensionMessageSink previous_;
  std::vector<std::wstring> messages_;
};

// No icon cache has recorded a module path in this process: the launcher cannot know
// where the program is.
TEST_F(LaunchFailureTest, UnknownCommandOrModuleWritesNothing) {
  EXPECT_EQ(LaunchMainProgram(0, {L"/a.pdf"}, true), E_INVALIDARG);
  EXPECT_EQ(LaunchMainProgram(6, {L"/a.pdf"}, false), E_INVALIDARG);
  EXPECT_TRUE(messages_.empty());

  EXPECT_EQ(LaunchMainProgram(1, {L"/a.pdf"}, true), E_INVALIDARG);
  EXPECT_EQ(messages_, (std::vector<std::wstring>{L"Tamblevort PDF File Compressor: 获取目录异常"}));
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "QXPDFCompressor"));
}

}  // namespace
