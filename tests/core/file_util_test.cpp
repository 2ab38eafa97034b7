/*
 * Tests the file helpers: size and duration text, file-size queries, unique file names, removal of
 * "magick-" temp files, string join and split, free space, drive listing, and opening folders in
 * the file manager. Both unique-name functions reserve the name they return by creating an empty
 * file there, so callers working at the same time in one folder never get the same name. Requests
 * to the file manager are captured by a ShellOpenRecorder instead of being carried out. Message
 * boxes and translation go through hooks that each test sets and then clears with nullptr, so they
 * do not carry over into other tests.
 */
#include "core/file_util.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "core/text_util.h"
#include "core/ui_hooks.h"
#include "platform/win32/shellapi.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using SOUI::SStringW;

namespace {

// Turns a filesystem path into the wide string the functions under test take, through its UTF-8
// form.
std::wstring W(const fs::path& p) { return Utf8ToWide(p.string()); }

}  // namespace

// FormatFileSize divides by 1024 for each unit from B up to EB and shows one decimal, with the
// tenths cut off rather than rounded. For 2047 = 1 KB + 1023 bytes, 1023 * 10 / 1024 = 9.99 gives
// the digit 9, so the text is "1.9 KB" and not "2.0 KB". ~0ULL is one byte short of 16 EB, so it
// shows as "15.9 EB".
TEST(SizeText, Table) {
  struct Case {
    ULONGLONG bytes;
    const wchar_t* text;
  } cases[] = {
      {0, L"0.0 B"},
      {1023, L"1023.0 B"},
      {1024, L"1.0 KB"},
      {1536, L"1.5 KB"},
      {2047, L"1.9 KB"},
      {1024 + 1020, L"1.9 KB"},  // remainder 1020..1023: tenths digit 9, not 10
      {1048576, L"1.0 MB"},
      {5ULL << 30, L"5.0 GB"},
      {1ULL << 40, L"1.0 TB"},
      {(3ULL << 50) + (512ULL << 40), L"3.5 PB"},
      {~0ULL, L"15.9 EB"},
  };
  // The byte count is streamed into the message, so a failure names the case.
  for (const auto& c : cases) EXPECT_EQ(FormatFileSize(c.bytes), c.text) << c.bytes;
}

// FormatDuration writes HH:MM:SS, and hours run past 24 (360000 s gives "100:00:00"). A negative
// value gives "未知", passed through the translate hook with the context "text".
TEST(DurationText, TableAndTranslatedUnknown) {
  EXPECT_EQ(FormatDuration(0), L"00:00:00");
  EXPECT_EQ(FormatDuration(59), L"00:00:59");
  EXPECT_EQ(FormatDuration(3725), L"01:02:05");
  EXPECT_EQ(FormatDuration(100 * 3600), L"100:00:00");
  EXPECT_EQ(FormatDuration(-1), L"未知");
  // The hook changes only that one text in that one context and returns every other text
  // unchanged.
  SetTranslateHook([](const SStringW& text, const SStringW& context) {
    return context == L"text" && text == L"未知" ? SStringW(L"Unknown") : text;
  });
  EXPECT_EQ(FormatDuration(-5), L"Unknown");
  // Clearing the hook makes later tests see untranslated text again.
  SetTranslateHook(nullptr);
}

// QueryFileSize returns 0 both for a missing path and for a folder. The name with '*' and '?' is
// used as a literal file name and not as a pattern.
TEST(FileSize, RegularFilesOnly) {
  qxtest::TempDir tmp;
  tmp.Write("a b/报告.pdf", std::string(1234, 'x'));
  EXPECT_EQ(QueryFileSize(W(tmp / "a b/报告.pdf")), 1234u);
  EXPECT_EQ(QueryFileSize(W(tmp / "missing")), 0u);
  EXPECT_EQ(QueryFileSize(W(tmp / "a b")), 0u);
  tmp.Write("wild*card?.txt", "12");
  EXPECT_EQ(QueryFileSize(W(tmp / "wild*card?.txt")), 2u);
}

TEST(UniqueFileName, CountsUpAndReserves) {
  qxtest::TempDir tmp;
  const std::wstring dir = W(tmp.path());
  tmp.Write("report.pdf", "a");
  tmp.Write("report(1).pdf", "b");
  // report.pdf and report(1).pdf are taken, so the counter moves on to (2). The empty file checked
  // next shows the name is already reserved.
  EXPECT_EQ(MakeUniqueFileName(dir + L"/", L"report", L"pdf"), dir + L"/report(2).pdf");
  EXPECT_TRUE(fs::exists(tmp / "report(2).pdf"));
  EXPECT_EQ(fs::file_size(tmp / "report(2).pdf"), 0u);
  // Without the trailing separator: the same scheme.
  EXPECT_EQ(MakeUniqueFileName(dir, L"report", L"pdf"), dir + L"/report(3).pdf");
  fs::create_directory(tmp / "中文 (1).v2");
  // The dot and the "(1)" in the folder name are neither read as an extension nor counted. A free
  // base name comes back with no counter, and '%' stays plain text.
  EXPECT_EQ(MakeUniqueFileName(dir + L"/中文 (1).v2", L"50% 报告", L"jpg"), dir + L"/中文 (1).v2/50% 报告.jpg");
  // A missing folder fails at once; a name past NAME_MAX fails cleanly.
  EXPECT_EQ(MakeUniqueFileName(dir + L"/missing", L"a", L"pdf"), L"");
  EXPECT_EQ(MakeUniqueFileName(dir, std::wstring(300, L'n').c_str(), L"pdf"), L"");
  // A folder that bears the name counts as taken.
  fs::create_directory(tmp / "x.pdf");
  EXPECT_EQ(MakeUniqueFileName(dir, L"x", L"pdf"), dir + L"/x(1).pdf");
}

// ReserveUniqueFileName takes a whole path. The first call returns it unchanged and reserves it;
// later calls put _0, _1, ... before the extension.
TEST(UniqueFileName, ReserveWithUnderscoreCounter) {
  qxtest::TempDir tmp;
  const std::wstring dir = W(tmp.path());
  EXPECT_EQ(ReserveUniqueFileName(dir + L"/a.jpg"), dir + L"/a.jpg");
  EXPECT_EQ(ReserveUniqueFileName(dir + L"/a.jpg"), dir + L"/a_0.jpg");
  EXPECT_EQ(ReserveUniqueFileName(dir + L"/a.jpg"), dir + L"/a_1.jpg");
  // The extension comes from the file name, not from a dot in a folder name.
  fs::create_directory(tmp / "v1.2 图");
  tmp.Write("v1.2 图/scan", "x");
  // "scan" has no extension and already exists, so the counter goes at the very end: scan_0.
  EXPECT_EQ(ReserveUniqueFileName(dir + L"/v1.2 图/scan"), dir + L"/v1.2 图/scan_0");
  // A missing parent folder gives an empty result.
  EXPECT_EQ(ReserveUniqueFileName(dir + L"/missing/a.jpg"), L"");
}

// Eight threads each ask for 20 names in one folder, for 160 in all. Odd threads use the "(n)"
// scheme and even threads use the "_n" scheme, and both start from the same out.png. All 160 names
// being different shows that each reservation holds against both schemes.
TEST(UniqueFileName, ConcurrentWorkersNeverShareAName) {
  qxtest::TempDir tmp;
  const std::wstring dir = W(tmp.path());
  std::mutex m;
  std::set<std::wstring> names;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        const std::wstring a = (t % 2 ? MakeUniqueFileName(dir, L"out", L"png")
                                      : ReserveUniqueFileName(dir + L"/out.png")).ToStd();
        // The set and the gtest checks are shared between threads, so they run under the mutex.
        std::lock_guard<std::mutex> lock(m);
        EXPECT_FALSE(a.empty());
        EXPECT_TRUE(names.insert(a).second) << WideToUtf8(a);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(names.size(), 160u);
}

// Only regular files directly in the folder whose names start with "magick-" are removed, even the
// bare "magick-". A name that only contains it stays, and so does a folder with that prefix and
// its contents. The folder argument ends with a separator.
TEST(MagickTempFiles, DeletesOnlyItsOwnFiles) {
  qxtest::TempDir tmp;
  tmp.Write("magick-abc", "x");
  tmp.Write("magick-", "x");
  tmp.Write("my-magick-abc", "x");
  tmp.Write("magick-x/inner", "x");
  tmp.Write("keep.png", "x");
  DeleteMagickTempFiles(W(tmp.path()) + L"/");
  EXPECT_FALSE(fs::exists(tmp / "magick-abc"));
  EXPECT_FALSE(fs::exists(tmp / "magick-"));
  EXPECT_TRUE(fs::exists(tmp / "my-magick-abc"));
  EXPECT_TRUE(fs::exists(tmp / "magick-x/inner"));
  EXPECT_TRUE(fs::exists(tmp / "keep.png"));
  // A missing folder is accepted without effect.
  DeleteMagickTempFiles(W(tmp / "missing") + L"/");
}

// JoinStrings puts the separator only between items. SplitString keeps empty fields, so a trailing
// separator adds a final "" and an empty input gives one "". Join followed by split returns the
// list, empty entry included, because no item contains the separator.
TEST(StringLists, JoinAndSplit) {
  EXPECT_EQ(JoinStrings({}, L"\n"), L"");
  EXPECT_EQ(JoinStrings({L"a"}, L"\n"), L"a");
  EXPECT_EQ(JoinStrings({L"a", L"", L"b"}, L"||"), L"a||||b");
  using V = std::vector<std::wstring>;
  EXPECT_EQ(SplitString(L"a\nb\n", L"\n"), (V{L"a", L"b", L""}));
  EXPECT_EQ(SplitString(L"", L"\n"), (V{L""}));
  EXPECT_EQ(SplitString(L"a\n\nb", L"\n"), (V{L"a", L"", L"b"}));
  EXPECT_EQ(SplitString(L"a||b", L"||"), (V{L"a", L"b"}));
  const V round{L"/a b/中.pdf", L"", L"/c"};
  EXPECT_EQ(SplitString(JoinStrings(round, L"\n"), L"\n"), round);
}

TEST(FreeSpace, CallerSpaceOfTheNearestExistingFolder) {
  qxtest::TempDir tmp;
  // A folder that exists is measured directly, and the result must be above zero.
  const ULONGLONG here = GetDriveFreeSpace(W(tmp.path()));
  EXPECT_GT(here, 0u);
  // A folder that does not exist yet is measured on its parent's file system.
  const ULONGLONG later = GetDriveFreeSpace(W(tmp / "not/yet/there/"));
  EXPECT_GT(later, 0u);
  // The two readings may differ by less than 64 MiB (64 << 20), since other processes can use
  // space between the calls.
  EXPECT_LT(later > here ? later - here : here - later, 64ULL << 20);
  // A relative path and an empty path both give 0.
  EXPECT_EQ(GetDriveFreeSpace(L"relative/path"), 0u);
  EXPECT_EQ(GetDriveFreeSpace(L""), 0u);
}

// EnumLogicalDrives fills a map from an int key to a list of roots. Key -1 must be non-empty,
// start with "/", and equal the list under key 3. Every root ends with '/'.
TEST(Drives, RootIsAFixedDrive) {
  std::map<int, std::vector<std::wstring>> drives;
  EnumLogicalDrives(drives);
  ASSERT_FALSE(drives[-1].empty());
  EXPECT_EQ(drives[-1].front(), L"/");
  EXPECT_EQ(drives[3], drives[-1]);
  for (const auto& d : drives[-1]) EXPECT_EQ(d.back(), L'/');
}

// OpenFolder creates a missing folder tree before it asks for the folder to be opened.
// OpenFolderSelect asks for the file to be shown as an item. The recorder keeps the three requests
// in the order they were made.
TEST(OpenInFileManager, OpensExistingOrCreatedFoldersAndSelectsFiles) {
  qxtest::TempDir tmp;
  const std::wstring dir = W(tmp.path());
  ShellOpenRecorder recorder;
  OpenFolder(nullptr, dir);
  OpenFolder(nullptr, dir + L"/new (1)/子");
  tmp.Write("报告 1.pdf", "x");
  OpenFolderSelect(nullptr, dir + L"/报告 1.pdf");
  const auto requests = recorder.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].kind, ShellOpenRequest::Kind::OpenPath);
  EXPECT_EQ(requests[0].target, dir);
  EXPECT_TRUE(fs::is_directory(tmp / "new (1)/子"));
  EXPECT_EQ(requests[1].kind, ShellOpenRequest::Kind::OpenPath);
  EXPECT_EQ(requests[1].target, dir + L"/new (1)/子");
  EXPECT_EQ(requests[2].kind, ShellOpenRequest::Kind::ShowItem);
  EXPECT_EQ(requests[2].target, dir + L"/报告 1.pdf");
}

// "file/sub" cannot be created because a regular file is in its path. No open request is made; one
// tip box appears instead, with the path and a message on two lines and OK and Cancel texts. The
// hook returns 1 in place of a click.
TEST(OpenInFileManager, FolderThatCannotBeCreatedShowsTheBox) {
  qxtest::TempDir tmp;
  tmp.Write("file", "x");
  const std::wstring bad = W(tmp / "file/sub");
  ShellOpenRecorder recorder;
  std::vector<TipBoxRequest> boxes;
  SetTipBoxHook([&](const TipBoxRequest& r) {
    boxes.push_back(r);
    return 1;
  });
  OpenFolder(nullptr, bad);
  // The hook is cleared straight after the call, before any ASSERT could leave the test with it
  // still set.
  SetTipBoxHook(nullptr);
  EXPECT_TRUE(recorder.Requests().empty());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, L"提示");
  ASSERT_EQ(boxes[0].lines.size(), 2u);
  EXPECT_EQ(boxes[0].lines[0].ToStd(), bad);
  EXPECT_EQ(boxes[0].lines[1], L"该目录不存在");
  EXPECT_EQ(boxes[0].okText, L"确认");
  EXPECT_EQ(boxes[0].noText, L"取消");
}
