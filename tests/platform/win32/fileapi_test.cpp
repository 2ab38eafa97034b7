/*
 * Tests the Windows file functions as they behave on a POSIX file system. The tests cover file
 * name and extension lookup, wildcard searches, attributes, creating, copying and deleting files
 * and directories, the executable's path, and a drive list reduced to the root. Each test works in
 * a fresh qxtest::TempDir. Wide paths are built from the UTF-8 form of the directory path.
 */
#include "platform/win32/fileapi.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/win32/codepage.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Converts the path's UTF-8 bytes to wide text, so non-ASCII names compare as they are stored.
std::wstring W(const fs::path& p) { return DecodeCodePage(CP_UTF8, p.string()); }

// Collects every name the search returns, in order. An invalid handle, as for a missing folder,
// gives an empty list.
std::vector<std::wstring> Find(const std::wstring& pattern) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(pattern.c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return names;
  do names.push_back(fd.cFileName);
  while (FindNextFileW(h, &fd));
  FindClose(h);
  return names;
}

}  // namespace

// The extension starts at the last dot of the name, and a leading dot counts, so .bashrc is its
// own extension. Text after the dot that holds a space is not an extension, and a trailing slash
// stays in the name.
TEST(PathFind, FileNameAndExtension) {
  struct Case {
    const wchar_t* path;
    const wchar_t* name;
    const wchar_t* ext;
  } cases[] = {
      {L"/a/b.txt", L"b.txt", L".txt"},
      {L"/a.b/c", L"c", L""},
      {L"/a/b/", L"b/", L""},
      {L"name", L"name", L""},
      {L"/x/y.tar.gz", L"y.tar.gz", L".gz"},
      {L"/x/y.two words", L"y.two words", L""},
      {L"/x/.bashrc", L".bashrc", L".bashrc"},
      {L"/", L"/", L""},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(PathFindFileNameW(c.path), c.name) << c.path;
    EXPECT_STREQ(PathFindExtensionW(c.path), c.ext) << c.path;
  }
}

TEST(FindFiles, WildcardsDotEntriesFirstAndExactPaths) {
  qxtest::TempDir tmp;
  tmp.Write("b.pdf", "12345");
  tmp.Write("a.txt", "");
  tmp.Write("中文 (1).pdf", "");
  fs::create_directory(tmp / "sub");
  const std::wstring dir = W(tmp.path());
  // Results come in byte order of the name after . and .., so the non-ASCII name comes last.
  EXPECT_EQ(Find(dir + L"/*"), (std::vector<std::wstring>{L".", L"..", L"a.txt", L"b.pdf", L"sub", L"中文 (1).pdf"}));
  // *.* also matches names without a dot, such as sub, so all six entries come back.
  EXPECT_EQ(Find(dir + L"/*.*").size(), 6u);
  EXPECT_EQ(Find(dir + L"/*.pdf"), (std::vector<std::wstring>{L"b.pdf", L"中文 (1).pdf"}));
  EXPECT_TRUE(Find(dir + L"/*.doc").empty());
  EXPECT_TRUE(Find(dir + L"/missing/*").empty());

  WIN32_FIND_DATAW fd;
  // A path without wildcards finds only that entry, with its size, and FindNextFileW then reports
  // no more.
  HANDLE h = FindFirstFileW((dir + L"/b.pdf").c_str(), &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(fd.cFileName, L"b.pdf");
  EXPECT_EQ(fd.nFileSizeLow, 5u);
  EXPECT_FALSE(FindNextFileW(h, &fd));
  FindClose(h);
  h = FindFirstFileW((dir + L"/sub").c_str(), &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  FindClose(h);
}

TEST(FileOps, AttributesCreateDeleteCopy) {
  qxtest::TempDir tmp;
  const std::wstring dir = W(tmp.path());
  EXPECT_EQ(GetFileAttributesW((dir + L"/none").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(CreateDirectoryW((dir + L"/新建 folder").c_str(), nullptr));
  // Creating a directory that already exists fails.
  EXPECT_FALSE(CreateDirectoryW((dir + L"/新建 folder").c_str(), nullptr));
  EXPECT_TRUE(PathIsDirectoryW((dir + L"/新建 folder").c_str()));
  EXPECT_TRUE(GetFileAttributesW((dir + L"/新建 folder").c_str()) & FILE_ATTRIBUTE_DIRECTORY);

  tmp.Write("src.bin", std::string("a\0b", 3));
  ::chmod((tmp / "src.bin").c_str(), 0640);
  // Ordinary permissions map to FILE_ATTRIBUTE_NORMAL.
  EXPECT_EQ(GetFileAttributesW((dir + L"/src.bin").c_str()), FILE_ATTRIBUTE_NORMAL);
  // With TRUE the copy refuses an existing target, and FALSE overwrites it. The copy keeps the
  // source's permissions and leaves no temporary files behind. That is why the folder ends up with
  // three entries: the directory, the source and the copy.
  EXPECT_TRUE(CopyFileW((dir + L"/src.bin").c_str(), (dir + L"/copy.bin").c_str(), TRUE));
  EXPECT_EQ(qxtest::ReadFile(tmp / "copy.bin"), std::string("a\0b", 3));
  EXPECT_EQ(fs::status(tmp / "copy.bin").permissions(), fs::status(tmp / "src.bin").permissions());
  EXPECT_FALSE(CopyFileW((dir + L"/src.bin").c_str(), (dir + L"/copy.bin").c_str(), TRUE));
  tmp.Write("src.bin", "new");
  EXPECT_TRUE(CopyFileW((dir + L"/src.bin").c_str(), (dir + L"/copy.bin").c_str(), FALSE));
  EXPECT_EQ(qxtest::ReadFile(tmp / "copy.bin"), "new");
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 3);  // no leftovers

  fs::create_symlink(tmp / "src.bin", tmp / "link");
  // A symbolic link reports as a reparse point, and deleting it removes the link but not the file
  // it points to.
  EXPECT_TRUE(GetFileAttributesW((dir + L"/link").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
  EXPECT_TRUE(DeleteFileW((dir + L"/link").c_str()));
  EXPECT_TRUE(fs::exists(tmp / "src.bin"));
  // DeleteFileW refuses a directory, which RemoveDirectoryW then removes.
  EXPECT_FALSE(DeleteFileW((dir + L"/新建 folder").c_str()));
  EXPECT_TRUE(RemoveDirectoryW((dir + L"/新建 folder").c_str()));
  EXPECT_FALSE(PathFileExistsW((dir + L"/新建 folder").c_str()));
}

TEST(ModuleFileName, BufferAndStringForms) {
  std::wstring path;
  ASSERT_TRUE(GetModuleFileNameW(nullptr, path));
  // The string form equals the target of /proc/self/exe.
  EXPECT_EQ(path, W(fs::read_symlink("/proc/self/exe")));
  std::vector<wchar_t> buf(path.size() + 1);
  EXPECT_EQ(GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size())), path.size());
  EXPECT_EQ(std::wstring(buf.data()), path);
  wchar_t small[4];
  // On truncation the call returns the buffer size and leaves room for the NUL, so three
  // characters are written.
  EXPECT_EQ(GetModuleFileNameW(nullptr, small, 4), 4u);  // truncated, as Windows does
  EXPECT_EQ(std::wcslen(small), 3u);
}

// The root comes first in the list. The needed size is one more than the length written, which
// leaves room for the extra NUL that ends the list.
TEST(Drives, RootFirstAndDoubleNulList) {
  const auto list = GetLogicalDriveList();
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list[0], L"/");
  const DWORD needed = GetLogicalDriveStringsW(0, nullptr);
  std::vector<wchar_t> buf(needed);
  const DWORD len = GetLogicalDriveStringsW(needed, buf.data());
  EXPECT_EQ(len + 1, needed);
  EXPECT_EQ(std::wstring(buf.data()), L"/");
  EXPECT_EQ(GetDriveTypeW(L"/"), DRIVE_FIXED);
  // A path that does not exist gives DRIVE_NO_ROOT_DIR.
  EXPECT_EQ(GetDriveTypeW(L"/no/such/mount"), DRIVE_NO_ROOT_DIR);
  ULARGE_INTEGER avail, total, free;
  ASSERT_TRUE(GetDiskFreeSpaceExW(L"/", &avail, &total, &free));
  EXPECT_LE(avail.QuadPart, free.QuadPart);
  EXPECT_LE(free.QuadPart, total.QuadPart);
  // A missing folder makes the free-space query fail.
  EXPECT_FALSE(GetDiskFreeSpaceExW(L"/no/such/folder", &avail, nullptr, nullptr));
}
