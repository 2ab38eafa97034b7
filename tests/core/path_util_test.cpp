/*
 * Tests the path helpers: splitting a path into base name, extension and folder; locating the data
 * folder from QXPDF_DATA_HOME, XDG_DATA_HOME or HOME; the desktop folder; the program's own path;
 * and creating, reserving and deleting folders. Environment variables are set, or unset with
 * std::nullopt, by ScopedEnv objects inside each test. Folders made by the tree and unique-folder
 * helpers get mode 0775 whatever the umask is.
 */
#include "core/path_util.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <atomic>
#include <filesystem>
#include <thread>

#include "core/text_util.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using SOUI::SStringW;

namespace {

// Turns a filesystem path into the wide string the functions under test take, through its UTF-8
// form.
std::wstring W(const fs::path& p) { return Utf8ToWide(p.string()); }


}  // namespace

// Both families of helpers are checked against the same table. The S forms cut at the last dot of
// the whole path: "/my.dir/file" gives the extension "dir/file", and a path with no '/' gives an
// empty baseNameS. The plain forms look only at the file name: an extension containing a blank
// does not count, ".hidden" has the extension "hidden" and an empty base, and '\\' is not a
// separator. GetFileNamePart returns the folder with its trailing '/'.
TEST(PathParts, Table) {
  struct Case {
    std::wstring path, baseNameS, extensionS, extension, baseName, folder;
  } cases[] = {
      {L"/a/report.final.pdf", L"report.final", L"pdf", L"pdf", L"report.final", L"/a/"},
      {L"report.pdf", L"", L"pdf", L"pdf", L"report", L""},
      {L"/my.dir/file", L"file", L"dir/file", L"", L"file", L"/my.dir/"},
      {L"/a/scan.pdf.pdf", L"scan.pdf", L"pdf", L"pdf", L"scan.pdf", L"/a/"},
      {L"/a/README", L"README", L"", L"", L"README", L"/a/"},
      {L"/data/data.pdf", L"data", L"pdf", L"pdf", L"data", L"/data/"},
      {L"/a/a", L"a", L"", L"", L"a", L"/a/"},
      {L"/文档/报告 2024 (终稿).PDF", L"报告 2024 (终稿)", L"PDF", L"PDF", L"报告 2024 (终稿)", L"/文档/"},
      {L"/x/100% done.v2/a b.tar.gz", L"a b.tar", L"gz", L"gz", L"a b.tar", L"/x/100% done.v2/"},
      {L"/x/name.with space", L"name", L"with space", L"", L"name.with space", L"/x/"},
      {L"/x/a\\b.txt", L"a\\b", L"txt", L"txt", L"a\\b", L"/x/"},
      {L"/x/.hidden", L"", L"hidden", L"hidden", L"", L"/x/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.path));
    // The S forms return SStringW, so ToStd converts the result before it is compared.
    EXPECT_EQ(GetBaseNameS(c.path).ToStd(), c.baseNameS);
    EXPECT_EQ(GetExtensionS(c.path).ToStd(), c.extensionS);
    EXPECT_EQ(GetExtension(c.path), c.extension);
    EXPECT_EQ(GetBaseName(c.path), c.baseName);
    EXPECT_EQ(GetFileNamePart(c.path), c.folder);
  }
}

// NormalizeSlashes leaves a doubled leading slash, backslashes and relative paths exactly as they
// were.
TEST(PathParts, NormalizeSlashesLeavesPathsAlone) {
  for (std::wstring p : {L"//server/share/a b", L"/a\\b/c", L"rel/x"}) {
    const std::wstring before = p;
    NormalizeSlashes(p);
    EXPECT_EQ(p, before);
  }
}

// With the override set, every data path lies under it. GetCommonAppDataDir ends with '/' but
// GetCommonAppDataFolder does not, and the product folder and temp folder paths end with '/'.
TEST(DataFolder, FollowsTheOverrideVariable) {
  qxtest::TempDir tmp;
  const fs::path root = tmp / "数据 root";
  fs::create_directories(root);
  qxtest::ScopedEnv home("QXPDF_DATA_HOME", root.string());
  const std::wstring r = W(root);
  EXPECT_EQ(GetCommonAppDataDir(), r + L"/");
  EXPECT_EQ(GetCommonAppDataFolder().ToStd(), r);
  EXPECT_EQ(GetDataFolder().ToStd(), r + L"/QXPDFCompressor/");
  EXPECT_EQ(GetConfigIniPath().ToStd(), r + L"/QXPDFCompressor/config.ini");
  EXPECT_EQ(GetConfigIniPathStd(), GetConfigIniPath().ToStd());
  EXPECT_EQ(GetTempFolder().ToStd(), r + L"/QXPDFCompressor/temp/");

  // CreateAppFolders makes the product folder with mode 0700 (checked through stat). A second call
  // finds it there and still succeeds.
  CreateAppFolders();
  struct stat st {};
  ASSERT_EQ(::stat((root / "QXPDFCompressor").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  CreateAppFolders();  // existing: nothing changes
}

// With no override, XDG_DATA_HOME is used only when it is an absolute path. A relative value, or
// no value at all, falls back to HOME + "/.local/share".
TEST(DataFolder, DefaultsToXdgDataHomeThenHome) {
  qxtest::ScopedEnv noOverride("QXPDF_DATA_HOME", std::nullopt);
  qxtest::ScopedEnv home("HOME", "/home/someone");
  {
    qxtest::ScopedEnv xdg("XDG_DATA_HOME", "/tmp/xdg-data");
    EXPECT_EQ(GetCommonAppDataDir(), L"/tmp/xdg-data/");
  }
  {
    qxtest::ScopedEnv xdg("XDG_DATA_HOME", "relative/ignored");
    EXPECT_EQ(GetCommonAppDataFolder().ToStd(), L"/home/someone/.local/share");
  }
  qxtest::ScopedEnv noXdg("XDG_DATA_HOME", std::nullopt);
  EXPECT_EQ(GetDataFolder().ToStd(), L"/home/someone/.local/share/QXPDFCompressor/");
}

// The desktop comes from XDG_DESKTOP_DIR in user-dirs.dirs under XDG_CONFIG_HOME, with $HOME
// expanded. It is used only once that folder exists; before that, and with no config file at all,
// HOME is returned.
TEST(DataFolder, DesktopIsTheXdgFolderOrHome) {
  qxtest::TempDir tmp;
  qxtest::ScopedEnv home("HOME", tmp.path().string());
  qxtest::ScopedEnv config("XDG_CONFIG_HOME", (tmp / "cfg").string());
  EXPECT_EQ(GetDesktopFolder().ToStd(), W(tmp.path()));
  tmp.Write("cfg/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/桌面\"\n");
  EXPECT_EQ(GetDesktopFolder().ToStd(), W(tmp.path())) << "missing desktop folder is not created";
  EXPECT_FALSE(fs::exists(tmp / "桌面"));
  fs::create_directory(tmp / "桌面");
  EXPECT_EQ(GetDesktopFolder().ToStd(), W(tmp / "桌面"));
}

// GetExePath matches the target of /proc/self/exe. GetExeDir returns its folder with a trailing
// '/'. Both report success as a bool.
TEST(ProgramFolder, ExePathAndDir) {
  std::wstring exe, dir = L"unchanged";
  ASSERT_TRUE(GetExePath(exe));
  EXPECT_EQ(exe, W(fs::read_symlink("/proc/self/exe")));
  ASSERT_TRUE(GetExeDir(dir));
  EXPECT_EQ(dir, GetFileNamePart(exe));
  EXPECT_EQ(dir.back(), L'/');
}

// CreateFolderTree makes every missing level and returns true when the folder exists at the end,
// including when it was already there. A regular file in the way, or an empty path, gives false.
TEST(FolderTree, CreatesEveryLevelAndOnlyWhatItNames) {
  qxtest::TempDir tmp;
  const std::wstring base = W(tmp.path());
  EXPECT_TRUE(CreateFolderTree(SStringW(base + L"/out/x/y/")));
  EXPECT_TRUE(fs::is_directory(tmp / "out/x/y"));
  // A name ending in '.' or a blank is made exactly as named.
  SStringW dotted(base + L"/out/name.");
  EXPECT_TRUE(CreateFolderTree(dotted));
  EXPECT_TRUE(fs::is_directory(tmp / "out/name."));
  EXPECT_FALSE(fs::exists(tmp / "out/name.(1)"));
  // The argument keeps its text: no counter is added to it and nothing is trimmed.
  EXPECT_EQ(dotted.ToStd(), base + L"/out/name.");
  EXPECT_TRUE(CreateFolderTreeStd(base + L"/out/中文 (1)/100%/a.b"));
  EXPECT_TRUE(fs::is_directory(tmp / "out/中文 (1)/100%/a.b"));
  EXPECT_TRUE(CreateFolderTree(SStringW(base + L"/out/x")));  // already there
  // A file in the way: not reported as created.
  tmp.Write("out/file", "x");
  EXPECT_FALSE(CreateFolderTree(SStringW(base + L"/out/file")));
  EXPECT_FALSE(CreateFolderTree(SStringW(base + L"/out/file/sub")));
  EXPECT_FALSE(CreateFolderTree(SStringW(L"")));
}

TEST(FolderTree, FoldersItMakesAreClosedToOthersEvenUnderAnOpenUmask) {
  // Under umask 000 a product sub-folder made with 0777 was writable by everyone, and the
  // output check that follows then refused the program's own folder.
  qxtest::TempDir tmp;
  // The umask is set to 0 only around the two calls and put back before any ASSERT, so a failed
  // assertion cannot leave later tests running under an open umask.
  const mode_t old = ::umask(0);
  const bool made = CreateFolderTreeStd(W(tmp.path()) + L"/a/b");
  const std::wstring unique = MakeUniqueFolder(SStringW(W(tmp.path()) + L"/u")).ToStd();
  ::umask(old);
  ASSERT_TRUE(made);
  ASSERT_FALSE(unique.empty());
  for (const char* name : {"a", "a/b", "u"}) {
    struct stat st {};
    ASSERT_EQ(::stat((tmp.path() / name).c_str(), &st), 0) << name;
    // Under umask 0 a default mode would show up in full, so 0775 here shows the mode is set
    // explicitly.
    EXPECT_EQ(st.st_mode & 0777, 0775u) << name;
  }
}

// Eight threads build the same four-level tree at once. Each must report true, even when another
// thread made a level first.
TEST(FolderTree, ConcurrentCreationsAgree) {
  qxtest::TempDir tmp;
  const std::wstring target = W(tmp.path()) + L"/a/b/c/d";
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&] { ok += CreateFolderTreeStd(target) ? 1 : 0; });
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok, 8);
}

// "Res" is a regular file, so counting starts at "(0)". "Res(0)" is already a folder, so it is
// reused and returned with a trailing '/'.
TEST(UniqueFolder, ReusesFoldersSkipsFilesAndCreates) {
  qxtest::TempDir tmp;
  const std::wstring base = W(tmp.path());
  tmp.Write("Res", "file");
  fs::create_directory(tmp / "Res(0)");
  EXPECT_EQ(MakeUniqueFolder(SStringW(base + L"/Res")).ToStd(), base + L"/Res(0)/");
  // Only "Res" and "Res(0)" remain in the folder: nothing new was created.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 2);

  tmp.Write("报告 v1.0", "file");
  // The dot in "v1.0" is not treated as an extension, so the counter goes at the end of the name.
  EXPECT_EQ(MakeUniqueFolder(SStringW(base + L"/报告 v1.0")).ToStd(), base + L"/报告 v1.0(0)/");
  EXPECT_TRUE(fs::is_directory(tmp / "报告 v1.0(0)"));

  // A free name is created as given, with no counter.
  EXPECT_EQ(MakeUniqueFolder(SStringW(base + L"/new")).ToStd(), base + L"/new/");
  EXPECT_TRUE(fs::is_directory(tmp / "new"));
  // Parent missing: failure is an empty result.
  EXPECT_EQ(MakeUniqueFolder(SStringW(base + L"/missing/child")).ToStd(), L"");
  // The root is a folder already: it comes back with its one separator.
  EXPECT_EQ(MakeUniqueFolder(SStringW(L"/")).ToStd(), L"/");
  // "//" comes back as the single "/".
  EXPECT_EQ(MakeUniqueFolder(SStringW(L"//")).ToStd(), L"/");
}

// DeleteFolder removes the whole tree, Chinese names included. A directory symlink inside it is
// removed as a link, and its target stays in place.
TEST(DeleteFolderTest, DeletesTreeWithoutFollowingLinks) {
  qxtest::TempDir tmp;
  const std::wstring base = W(tmp.path());
  tmp.Write("temp/a/b/c.txt", "x");
  tmp.Write("temp/中 文.pdf", "x");
  tmp.Write("outside/keep.txt", "keep");
  fs::create_directory_symlink(tmp / "outside", tmp / "temp/link");
  EXPECT_TRUE(DeleteFolder(SStringW(base + L"/temp/")));
  EXPECT_FALSE(fs::exists(tmp / "temp"));
  EXPECT_TRUE(fs::exists(tmp / "outside/keep.txt"));

  // A link given as the folder is refused, and so are relative, empty, root and ".." paths.
  fs::create_directory_symlink(tmp / "outside", tmp / "alias");
  EXPECT_FALSE(DeleteFolder(SStringW(base + L"/alias")));
  EXPECT_TRUE(fs::exists(tmp / "outside/keep.txt"));
  // An empty path, a relative path, the root, and paths with "." or ".." parts are all refused,
  // even when they would lead to a folder that exists.
  for (const std::wstring& bad : {std::wstring(L""), std::wstring(L"outside"), std::wstring(L"/"),
                                 base + L"/temp2/../outside", base + L"/./outside"})
    EXPECT_FALSE(DeleteFolder(SStringW(bad))) << WideToUtf8(bad);
  EXPECT_TRUE(fs::exists(tmp / "outside/keep.txt"));
  // A missing folder also gives false.
  EXPECT_FALSE(DeleteFolder(SStringW(base + L"/missing")));
}
