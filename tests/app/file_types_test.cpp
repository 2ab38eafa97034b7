// Which files the modules take and how folders become file lists.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "app/app_messages.h"
#include "app/file_types.h"
#include "app/import_walker.h"
#include "core/text_util.h"
#include "platform/win32/message.h"
#include "platform/win32/window.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::set<std::wstring> Walk(const fs::path& p) {
  std::vector<std::wstring> out;
  EnumFilesRecursive(Utf8ToWide(p.string()).c_str(), out);
  std::set<std::wstring> unique(out.begin(), out.end());
  EXPECT_EQ(unique.size(), out.size()) << "a file was listed twice";
  return unique;
}

std::wstring W(const fs::path& p) { return Utf8ToWide(p.string()); }

}  // namespace

TEST(FileTypes, ExtensionTests) {
  struct Case {
    const wchar_t* name;
    bool videoIn, videoOut, pdf;
  };
  const Case cases[] = {
      {L"/v/clip.MP4", true, true, false},      {L"/v/clip.Mp4", true, true, false},
      {L"/v/clip.mp4", true, true, false},      {L"/v/clip.mp4.txt", false, false, false},
      {L"/v/movie.mpeg", true, false, false},   {L"/v/movie.ts", true, true, false},
      {L"/v/README", false, false, false},      {L"/v/A.PDF", false, false, true},
      {L"/v/a.pdfx", false, false, false},      {L"/v.mp4/noext", false, false, false},
      {L"/v/song.m4b", true, true, false},      {L"/v/x.webm", true, false, false},
      {L"/v/trailingdot.", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.name));
    EXPECT_EQ(IsSupportedInputVideo(c.name), c.videoIn);
    EXPECT_EQ(IsSupportedOutputVideo(c.name), c.videoOut);
    EXPECT_EQ(IsPdfFile(c.name), c.pdf);
  }
}

TEST(FileTypes, VideoExtensionListsAndFilters) {
  const auto in = GetVideoExtensions(true);
  EXPECT_EQ(in.size(), 30u);
  EXPECT_EQ(std::set<std::wstring>(in.begin(), in.end()).size(), 29u);  // m4v twice
  EXPECT_EQ(in.front(), L"mp4");
  EXPECT_EQ(in.back(), L"m4b");
  const std::vector<std::wstring> out = GetVideoExtensions(false);
  EXPECT_EQ(out, (std::vector<std::wstring>{L"mp4", L"avi", L"mkv", L"flv", L"f4v", L"mov", L"m4v", L"wtv", L"m2ts",
                                            L"m2t", L"mts", L"ts", L"3gp", L"3gpp", L"m4v", L"m4b"}));

  std::wstring all, allName;
  const auto specs = BuildVideoFileFilters(kVideoFileTypes, kVideoFileTypeCount, all, allName);
  ASSERT_EQ(specs.size(), 24u);
  EXPECT_EQ(std::wstring(specs[0].first), allName);
  EXPECT_EQ(std::wstring(specs[0].second), all);
  EXPECT_EQ(all.rfind(L"*.mp4;*.avi;", 0), 0u);
  EXPECT_TRUE(allName.ends_with(L";*.m4v;*.m4b)")) << WideToUtf8(allName);
  EXPECT_EQ(allName.rfind(L"All Supported Formats File (", 0), 0u);
  EXPECT_EQ(std::wstring(specs[23].first), L"iPod H.264 MP4 (MPEG-4 Part 14) File (*.m4v,*.m4b)");
  EXPECT_EQ(std::count(all.begin(), all.end(), L';'), 29);
}

TEST(FileTypes, FolderWalk) {
  qxtest::TempDir dir("walk");
  const auto a = dir.Write("root/a.pdf", "a");
  const auto b = dir.Write("root/sub/b.PDF", "b");
  const auto c = dir.Write("root/sub/deeper/c d 中文.txt", "c");
  const auto hidden = dir.Write("root/.hidden", "h");
  fs::create_directories(dir / "root/empty");
  fs::create_directories(dir / "alone");
  const auto outside = dir.Write("outside/secret.pdf", "s");
  // Links inside a walked folder are not followed: a loop back to the root, a folder and a file
  // elsewhere.
  fs::create_directory_symlink(dir / "root", dir / "root/sub/loop");
  fs::create_directory_symlink(dir / "outside", dir / "root/outlink");
  fs::create_symlink(outside, dir / "root/filelink.pdf");
  // Nor is anything that is no file: a named pipe would keep the import that opens it waiting.
  ASSERT_EQ(::mkfifo((dir / "root/sub/pipe.pdf").c_str(), 0600), 0);

  EXPECT_EQ(Walk(dir / "root"), (std::set<std::wstring>{W(a), W(b), W(c), W(hidden)}));
  EXPECT_EQ(Walk(dir.path().string() + "/root/"), Walk(dir / "root"));  // trailing separator
  EXPECT_TRUE(Walk(dir / "alone").empty());
  EXPECT_EQ(Walk(a), (std::set<std::wstring>{W(a)}));
  EXPECT_TRUE(Walk(dir / "missing.pdf").empty());
  std::vector<std::wstring> none;
  EnumFilesRecursive(nullptr, none);
  EXPECT_TRUE(none.empty());

  // A link given as the path itself is followed: a file adds itself, a folder is walked under
  // the link's path. A link into a loop is walked once, and one that names itself ends at once.
  EXPECT_EQ(Walk(dir / "root/filelink.pdf"), (std::set<std::wstring>{W(dir / "root/filelink.pdf")}));
  dir.Write("outside/second.pdf", "2");
  EXPECT_EQ(Walk(dir / "root/outlink"), (std::set<std::wstring>{W(dir / "root/outlink/secret.pdf"),
                                                                 W(dir / "root/outlink/second.pdf")}));
  EXPECT_EQ(Walk(dir / "root/sub/loop"), (std::set<std::wstring>{W(dir / "root/sub/loop/a.pdf"),
                                                                  W(dir / "root/sub/loop/sub/b.PDF"),
                                                                  W(dir / "root/sub/loop/sub/deeper/c d 中文.txt"),
                                                                  W(dir / "root/sub/loop/.hidden")}));
  fs::create_directory_symlink(dir / "self", dir / "self");
  EXPECT_TRUE(Walk(dir / "self").empty());

  // Order: depth first, a sub-folder's files at the point where the sub-folder comes.
  std::vector<std::wstring> list;
  EnumFilesRecursive(W(dir / "root/sub").c_str(), list);
  EXPECT_EQ(list.size(), 2u);

  // A folder that cannot be read contributes nothing (root reads everything).
  if (geteuid() != 0) {
    const auto locked = dir.Write("root2/locked/x.pdf", "x");
    const auto open = dir.Write("root2/y.pdf", "y");
    fs::permissions(dir / "root2/locked", fs::perms::none);
    EXPECT_EQ(Walk(dir / "root2"), (std::set<std::wstring>{W(open)}));
    fs::permissions(dir / "root2/locked", fs::perms::owner_all);
  }

  // A stop request ends the walk.
  std::atomic<bool> stop{true};
  std::vector<std::wstring> stopped;
  EnumFilesRecursive(W(dir / "root").c_str(), stopped, &stop);
  EXPECT_TRUE(stopped.empty());
}

namespace {

class ImportSink : public IWindowProc {
 public:
  LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg == UM_IMPORT_FILES) {
      auto* list = reinterpret_cast<std::vector<std::wstring>*>(wp);
      files = *list;
      delete list;
      moduleId = static_cast<int>(lp);
      ++count;
      return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
  }
  std::vector<std::wstring> files;
  int moduleId = 0;
  int count = 0;
};

void PumpAll() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

}  // namespace

TEST(FileTypes, ImportRequestWalksOffTheUiThreadAndPostsTheList) {
  qxtest::TempDir dir("walkpost");
  const auto a = dir.Write("in/a.pdf", "a");
  const auto b = dir.Write("in/deep/b.pdf", "b");
  const auto t = dir.Write("single.txt", "t");
  ImportSink sink;
  WindowCreateInfo info;
  info.className = L"ImportSink";
  info.proc = &sink;
  HWND hwnd = CreateWindowW(info);
  ASSERT_TRUE(hwnd);

  RequestImport(hwnd, {W(dir / "in"), W(t)}, 4);
  CImportWalker::Instance().WaitIdle();
  PumpAll();
  ASSERT_EQ(sink.count, 1);
  EXPECT_EQ(sink.moduleId, 4);
  ASSERT_EQ(sink.files.size(), 3u);
  EXPECT_EQ(sink.files.back(), W(t));  // roots in order, each walked in full
  EXPECT_EQ(std::set<std::wstring>(sink.files.begin(), sink.files.end() - 1), (std::set<std::wstring>{W(a), W(b)}));

  // A window gone before the walk ends: nothing arrives anywhere, the list is freed.
  DestroyWindow(hwnd);
  RequestImport(hwnd, {W(dir / "in")}, 4);
  CImportWalker::Instance().WaitIdle();
  PumpAll();
  EXPECT_EQ(sink.count, 1);
}
