/*
 * Tests the output layer. A COutputBatch opens output folders, optionally with a product
 * sub-folder it may create. A COutputJob creates work files in such a folder. Each work file is
 * written and then committed under a free final name that never replaces an existing entry;
 * otherwise it is removed. Folders a batch made are removed at End while still empty. Batches and
 * jobs keep entries in a journal folder under the data home, so CleanInterruptedJobs can remove
 * what a killed process left while keeping its outputs. Three test hooks inject write errors, act
 * right after work-file creation, and pick the commit road.
 */
#include "core/safe_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include "core/text_util.h"
#include "tests/support/other_user.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Name of the product sub-folder that the tests ask OpenFolder to use or create.
constexpr wchar_t kSub[] = L"Tamblevort PDF File Compressor";

std::wstring W(const fs::path& p) { return Utf8ToWide(p.string()); }

// Returns sorted file names. The error_code form makes a missing folder give an empty list instead
// of throwing.
std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// lstat reports a symlink's own mode rather than its target's. The 07777 mask keeps the setuid,
// setgid and sticky bits, and a missing path gives 0.
mode_t ModeOf(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Runs the work in a child process, which the work ends with Die() while its objects are alive,
// as a program killed in the middle of its job; true when the child died that way.
void Die() { ::kill(::getpid(), SIGKILL); }
// The child runs the work, and _exit(1) ends it without running exit handlers if the work returns.
// The parent waits and returns true only when the child was ended by SIGKILL. A failed fork
// returns false.
bool RunInProcessThatDies(const std::function<void()>& work) {
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    work();
    ::_exit(1);  // the work did not die
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// The order in which a reader of the folder meets its entries (readdir's, not sorted).
std::vector<fs::path> InReadOrder(const fs::path& dir) {
  // Entries are collected in directory-iterator order, unsorted, because the clean-up meets them
  // in that order.
  std::vector<fs::path> paths;
  for (const auto& e : fs::directory_iterator(dir)) paths.push_back(e.path());
  return paths;
}

void Rewrite(const fs::path& p, const std::string& text) {
  // Truncates the file and writes the text as raw bytes.
  std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

// A batch's journal entry as the previous version wrote it: a made folder by device and inode
// only ("made DEV INO path"), without its birth.
std::string AsEntryOfThePreviousVersion(const std::string& entry) {
  // Each line of the form "folder DEV INO KIND SEC NSEC path" becomes "made DEV INO path",
  // dropping the kind and the birth time; every other line is kept. The path is read to the end of
  // the line after exactly one blank, so blanks inside it survive.
  std::istringstream lines(entry);
  std::string out, line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string key, dev, ino, kind, sec, nsec, path;
    if (fields >> key >> dev >> ino >> kind >> sec >> nsec && key == "folder" && fields.get() == ' ' &&
        std::getline(fields, path))
      line = "made " + dev + " " + ino + " " + path;
    out += line + "\n";
  }
  return out;
}

// Sets the process umask for one scope and puts the old value back in the destructor.
struct Umask {
  explicit Umask(mode_t m) : old(::umask(m)) {}
  ~Umask() { ::umask(old); }
  mode_t old;
};

// Each test gets its own data home, and the journal lives there. It also gets an output folder
// dir_ and a fresh batch. Members are built in declaration order, so QXPDF_DATA_HOME is already
// set when batch_ is created.
class SafeOutputTest : public testing::Test {
 protected:
  // The product folder under the data home is created before each test.
  void SetUp() override { fs::create_directories(home_.path() / "QXPDFCompressor"); }
  // The three hooks are reset after each test so a hook from one test never acts in the next.
  void TearDown() override {
    SetOutputWriteFaultForTest(nullptr);
    SetWorkFileCreatedHookForTest(nullptr);
    SetOutputCommitRoadForTest(0);
  }

  // Checks that the failure code equals the one expected, and that a folder comes back exactly
  // when no failure is expected.
  std::shared_ptr<COutputFolder> Open(const fs::path& folder, const std::wstring& sub = L"",
                                      OutputFailure expected = OutputFailure::kNone) {
    OutputFailure why = OutputFailure::kNone;
    auto opened = batch_->OpenFolder(W(folder), sub, &why);
    EXPECT_EQ(why, expected);
    EXPECT_EQ(opened != nullptr, expected == OutputFailure::kNone);
    return opened;
  }

  // Writes the bytes as a new output and commits it; the output's file name, or "" when the
  // commit failed (*failure tells why).
  std::string Produce(const std::shared_ptr<COutputFolder>& folder, const std::string& bytes, const COutputName& name,
                      OutputFailure* failure = nullptr, mode_t mode = 0644) {
    // Each call uses its own job. The job and the work file are released when the call returns.
    COutputJob job;
    OutputFailure why = OutputFailure::kNone;
    auto file = job.CreateFile(folder, mode, &why);
    if (!file) {
      if (failure) *failure = why;
      return {};
    }
    file->Write(bytes.data(), bytes.size());
    const bool ok = file->Commit(name);
    if (failure) *failure = file->Failure();
    // The returned name is taken from FinalPath, so it shows any counter the commit added.
    return ok ? fs::path(WideToUtf8(file->FinalPath())).filename().string() : std::string();
  }

  qxtest::TempDir home_{"qxso-home"};
  qxtest::ScopedEnv dataHome_{"QXPDF_DATA_HOME", home_.path().string()};
  qxtest::TempDir dir_{"qxso"};
  std::shared_ptr<COutputBatch> batch_ = COutputBatch::Create();
};

// Each road works in its own sub-folder that already holds report.pdf, report(1).pdf and a.jpg.
// Report outputs get (2) and then (3). A name with no extension gets "README(1)". The underscore
// scheme gives a_0 and a_1. kExact on an existing a.jpg fails with kPath rather than replacing it,
// and so does a 300-character name. The existing files keep their old contents.
TEST_F(SafeOutputTest, FinalNamesAreFreeNamesOnEveryRoadAndNothingIsReplaced) {
  // The three roads: rename without replacing, link and unlink, placeholder and rename.
  for (int road = 0; road <= 2; ++road) {
    SCOPED_TRACE(testing::Message() << "road " << road);
    SetOutputCommitRoadForTest(road);
    const std::string sub = "road" + std::to_string(road);
    const fs::path dir = dir_ / sub;
    dir_.Write(sub + "/report.pdf", "old");
    dir_.Write(sub + "/report(1).pdf", "old 1");
    dir_.Write(sub + "/a.jpg", "old a");
    auto folder = Open(dir);
    EXPECT_EQ(Produce(folder, "new 2", {L"report", L"pdf"}), "report(2).pdf");
    EXPECT_EQ(Produce(folder, "new 3", {L"report", L"pdf"}), "report(3).pdf");
    EXPECT_EQ(Produce(folder, "readme", {L"README", L""}), "README");
    EXPECT_EQ(Produce(folder, "readme 1", {L"README", L""}), "README(1)");
    EXPECT_EQ(Produce(folder, "a0", {L"a", L"jpg", COutputName::kUnderscore}), "a_0.jpg");
    EXPECT_EQ(Produce(folder, "a1", {L"a", L"jpg", COutputName::kUnderscore}), "a_1.jpg");
    OutputFailure why = OutputFailure::kNone;
    EXPECT_EQ(Produce(folder, "exact", {L"a", L"jpg", COutputName::kExact}, &why), "");
    EXPECT_EQ(why, OutputFailure::kPath);
    EXPECT_EQ(Produce(folder, "long", {std::wstring(300, L'x'), L"pdf"}, &why), "");
    EXPECT_EQ(why, OutputFailure::kPath);

    EXPECT_EQ(qxtest::ReadFile(dir / "report.pdf"), "old");
    EXPECT_EQ(qxtest::ReadFile(dir / "report(1).pdf"), "old 1");
    EXPECT_EQ(qxtest::ReadFile(dir / "report(3).pdf"), "new 3");
    EXPECT_EQ(qxtest::ReadFile(dir / "a.jpg"), "old a");
    EXPECT_EQ(qxtest::ReadFile(dir / "a_1.jpg"), "a1");
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"README", "README(1)", "a.jpg", "a_0.jpg", "a_1.jpg", "report(1).pdf",
                                                    "report(2).pdf", "report(3).pdf", "report.pdf"}));
  }
}

TEST_F(SafeOutputTest, JobsRunningSideBySideNeverGetTheSameName) {
  // Eight threads commit "same.pdf" into one folder at the same time.
  auto folder = Open(dir_.path());
  std::vector<std::string> got(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < got.size(); ++i) {
    threads.emplace_back([&, i] { got[i] = Produce(folder, "job " + std::to_string(i), {L"same", L"pdf"}); });
  }
  for (auto& t : threads) t.join();
  // All eight names differ, and each file holds the bytes of the thread that produced it.
  EXPECT_EQ(std::set<std::string>(got.begin(), got.end()).size(), got.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(qxtest::ReadFile(dir_ / got[i]), "job " + std::to_string(i));
  EXPECT_EQ(Names(dir_.path()).size(), got.size());  // no work file left
}

// The output mode is the source mode without execute bits, masked by the umask 022. So 0755 gives
// 0644, 0666 gives 0644, and 0044 stays 0044, since the umask removes only write bits from group
// and others. A missing source gives 0666, and the umask is then applied on creation.
TEST_F(SafeOutputTest, TheModeFollowsTheSourceUnderTheUmask) {
  Umask umask(022);
  auto folder = Open(dir_.path());
  const struct {
    mode_t source, output;
  } cases[] = {{0600, 0600}, {0644, 0644}, {0640, 0640}, {0755, 0644},
               {0666, 0644}, {0400, 0400}, {0044, 0044}, {0200, 0200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << c.source);
    // Write returns the path of the file it made, which is then given the mode of the case.
    const fs::path source = dir_.Write("source", "x");
    ::chmod(source.c_str(), c.source);
    const std::string out = Produce(folder, "y", {L"out", L"pdf"}, nullptr, OutputModeFromSource(W(source)));
    EXPECT_EQ(ModeOf(dir_ / out), c.output);
    fs::remove(dir_ / out);
    fs::remove(source);
  }
  EXPECT_EQ(OutputModeFromSource(W(dir_ / "missing")), 0666u);
}

// The write hook receives each write's size and returns an errno, or 0 to let the write through.
// The first 65536-byte chunk fits within 100000; the second would reach 131072, so it fails.
// ENOSPC and EDQUOT both map to kNoSpace, and EIO maps to kWrite.
TEST_F(SafeOutputTest, AFailedWriteFailsTheOutputWithItsTextAndLeavesNothing) {
  auto folder = Open(dir_.path());
  const struct {
    int error;
    OutputFailure failure;
    const wchar_t* text;
  } cases[] = {{ENOSPC, OutputFailure::kNoSpace, L"硬件(磁盘)存储空间不足"},
               {EDQUOT, OutputFailure::kNoSpace, L"硬件(磁盘)存储空间不足"},
               {EIO, OutputFailure::kWrite, L"写入文件失败"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    size_t written = 0;
    // The first 100 KB go through, then the device gives up.
    SetOutputWriteFaultForTest([&](size_t size) {
      if (written + size > 100000) return c.error;
      written += size;
      return 0;
    });
    COutputJob job;
    OutputFailure why = OutputFailure::kNone;
    auto file = job.CreateFile(folder, 0644, &why);
    ASSERT_TRUE(file);
    const std::string chunk(65536, 'p');
    EXPECT_TRUE(file->Write(chunk.data(), chunk.size()));
    EXPECT_FALSE(file->Write(chunk.data(), chunk.size()));
    // After the first error every later write fails, and Commit fails too. The folder is then
    // empty, so the work file was removed.
    EXPECT_FALSE(file->Write("x", 1));  // the first failure sticks
    EXPECT_FALSE(file->Commit({L"out", L"pdf"}));
    EXPECT_EQ(file->Failure(), c.failure);
    EXPECT_STREQ(OutputFailureText(file->Failure()), c.text);
    EXPECT_EQ(Names(dir_.path()), std::vector<std::string>{});
  }
}

// A real 64 KiB tmpfs takes up to eight 32 KiB writes, and the loop stops at the first failed one.
// Commit then reports kNoSpace.
TEST_F(SafeOutputTest, AFullFileSystemFailsTheOutputAndLeavesNothing) {
  qxtest::SmallTmpfs small(dir_ / "small", 64 * 1024);
  if (!small.Mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here (needs root); the injected ENOSPC covers it";
  auto folder = Open(dir_ / "small", kSub);
  COutputJob job;
  OutputFailure why = OutputFailure::kNone;
  auto file = job.CreateFile(folder, 0644, &why);
  ASSERT_TRUE(file);
  const std::string chunk(32768, 'q');
  for (int i = 0; i < 8 && file->Write(chunk.data(), chunk.size()); ++i) {
  }
  EXPECT_FALSE(file->Commit({L"big", L"pdf"}));
  EXPECT_EQ(file->Failure(), OutputFailure::kNoSpace);
  // The work file is released before End, so the product sub-folder the batch made is empty and
  // End removes it.
  file.reset();
  batch_->End();
  EXPECT_EQ(Names(dir_ / "small"), std::vector<std::string>{});  // the sub-folder went too
}

// The sub-folder is accepted only when it is missing (the batch then makes it) or is a real folder
// of the current user that others cannot write. A world-writable folder, a symlink and a regular
// file are all refused with kFolder. Nothing may be written into victim through the link.
TEST_F(SafeOutputTest, TheProductSubFolderIsUsedOnlyWhenItIsARealFolderOfOurs) {
  const fs::path victim = dir_ / "victim";
  fs::create_directories(victim);
  dir_.Write("victim/keep.pdf", "precious");
  const struct {
    const char* label;
    std::function<void(const fs::path&)> prepare;
    OutputFailure expected;
  } cases[] = {
      {"missing: made by us", [](const fs::path&) {}, OutputFailure::kNone},
      {"our own folder", [](const fs::path& p) { fs::create_directory(p); }, OutputFailure::kNone},
      {"writable by everyone",
       [](const fs::path& p) {
         fs::create_directory(p);
         ::chmod(p.c_str(), 0777);
       },
       OutputFailure::kFolder},
      {"a link to another folder", [&](const fs::path& p) { fs::create_directory_symlink(victim, p); },
       OutputFailure::kFolder},
      {"a file", [](const fs::path& p) { std::ofstream(p) << "x"; }, OutputFailure::kFolder},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path parent = dir_ / ("case" + std::to_string(n++));
    fs::create_directories(parent);
    c.prepare(parent / kSub);
    auto folder = Open(parent, kSub, c.expected);
    if (folder) {
      // Path is the sub-folder with a trailing '/', and the output is placed inside it.
      EXPECT_EQ(folder->Path(), W(parent / kSub) + L"/");
      EXPECT_EQ(Produce(folder, "out", {L"out", L"pdf"}), "out.pdf");
      EXPECT_TRUE(fs::exists(parent / kSub / "out.pdf"));
    }
  }
  EXPECT_EQ(Names(victim), std::vector<std::string>{"keep.pdf"});
  EXPECT_EQ(qxtest::ReadFile(victim / "keep.pdf"), "precious");
}

TEST_F(SafeOutputTest, AnotherUsersProductSubFolderInASharedFolderIsRefused) {
  // Needs root to create folders as a second user in a shared sticky folder.
  if (!qxtest::CanActAsOtherUser()) GTEST_SKIP() << "acting as another user needs root (setresuid)";
  const fs::path shared = qxtest::MakeSharedStickyFolder(dir_.path());
  const fs::path sub = shared / kSub;
  ASSERT_TRUE(qxtest::RunAsOtherUser([&] { return ::mkdir(sub.c_str(), 0777) == 0 && ::chmod(sub.c_str(), 0777) == 0; }));
  Open(shared, kSub, OutputFailure::kFolder);
  // Not even writable by others: a folder of someone else's is still not ours.
  ASSERT_TRUE(qxtest::RunAsOtherUser([&] { return ::chmod(sub.c_str(), 0755) == 0; }));
  // A 0755 folder owned by another user is refused as well, and nothing is written into it.
  Open(shared, kSub, OutputFailure::kFolder);
  EXPECT_EQ(Names(sub), std::vector<std::string>{});
  // The shared folder itself (sticky, like /tmp) still takes outputs.
  EXPECT_EQ(Produce(Open(shared), "out", {L"out", L"pdf"}), "out.pdf");
}

// A directory symlink made by the current user is followed, and the output lands in its target. A
// link made by another user in a shared sticky folder is refused with kFolder.
TEST_F(SafeOutputTest, TheChosenFolderIsFollowedThroughALinkOnlyWhenTheLinkIsTheUsersOrRoots) {
  fs::create_directories(dir_ / "real");
  fs::create_directory_symlink(dir_ / "real", dir_ / "mine");
  EXPECT_EQ(Produce(Open(dir_ / "mine"), "out", {L"out", L"pdf"}), "out.pdf");
  EXPECT_TRUE(fs::exists(dir_ / "real" / "out.pdf"));
  if (!qxtest::CanActAsOtherUser()) GTEST_SKIP() << "a link of another user needs root (setresuid)";
  const fs::path shared = qxtest::MakeSharedStickyFolder(dir_.path());
  const fs::path theirs = shared / "theirs";
  ASSERT_TRUE(qxtest::RunAsOtherUser([&] { return ::symlink((dir_ / "real").c_str(), theirs.c_str()) == 0; }));
  Open(theirs, L"", OutputFailure::kFolder);
}

TEST_F(SafeOutputTest, AWorkFileSwappedForALinkIsNeverPublished) {
  const fs::path victim = dir_.Write("victim.txt", "precious");
  fs::create_directories(dir_ / "out");
  auto folder = Open(dir_ / "out");
  // The hook runs right after the work file is created and receives the folder's descriptor and
  // the work name. It puts a symlink to victim.txt in the work file's place.
  SetWorkFileCreatedHookForTest([&](int folderFd, const std::string& work) {
    ::unlinkat(folderFd, work.c_str(), 0);
    ::symlinkat(victim.c_str(), folderFd, work.c_str());
  });
  OutputFailure why = OutputFailure::kNone;
  EXPECT_EQ(Produce(folder, "the output", {L"out", L"pdf"}, &why), "");
  // Commit fails with kFolder, victim.txt keeps its bytes, and every entry left in "out" is a
  // symlink, so no regular output was published.
  EXPECT_EQ(why, OutputFailure::kFolder);
  EXPECT_EQ(qxtest::ReadFile(victim), "precious");
  for (const auto& name : Names(dir_ / "out")) EXPECT_TRUE(fs::is_symlink(dir_ / "out" / name)) << name;
}

// At End only folders this batch made and that are still empty are removed. The sub-folder under
// "kept" holds out.pdf and stays; the one under "empty" goes; the one under "before" existed
// already and stays. MakeUniqueSubFolder counts doc, doc(1), doc(2), and only doc(2) stays empty,
// so only it is removed.
TEST_F(SafeOutputTest, FoldersTheBatchMadeGoWhenTheyAreStillEmptyAtItsEnd) {
  fs::create_directories(dir_ / "kept");
  fs::create_directories(dir_ / "empty");
  fs::create_directories(dir_ / "before" / kSub);
  auto withOutput = Open(dir_ / "kept", kSub);
  Produce(withOutput, "out", {L"out", L"pdf"});
  Open(dir_ / "empty", kSub);
  Open(dir_ / "before", kSub);  // not made by this batch
  auto docs = Open(dir_ / "kept");
  OutputFailure why = OutputFailure::kNone;
  auto first = docs->MakeUniqueSubFolder(L"doc", &why);
  ASSERT_TRUE(first);
  Produce(first, "page", {L"1", L"png"});
  auto second = docs->MakeUniqueSubFolder(L"doc", &why);  // a second PDF of that name
  ASSERT_TRUE(second);
  EXPECT_EQ(second->Path(), W(dir_ / "kept" / "doc(1)") + L"/");
  auto empty = docs->MakeUniqueSubFolder(L"doc", &why);
  EXPECT_EQ(empty->Path(), W(dir_ / "kept" / "doc(2)") + L"/");
  Produce(second, "page", {L"1", L"png"});
  batch_->End();
  EXPECT_TRUE(fs::exists(dir_ / "kept" / kSub / "out.pdf"));
  EXPECT_FALSE(fs::exists(dir_ / "empty" / kSub));
  EXPECT_TRUE(fs::exists(dir_ / "before" / kSub));
  EXPECT_EQ(Names(dir_ / "kept"), (std::vector<std::string>{"Tamblevort PDF File Compressor", "doc", "doc(1)"}));
  EXPECT_EQ(Names(dir_ / "kept" / "doc(1)"), std::vector<std::string>{"1.png"});
}

// OpenSubFolder reuses an existing real folder or makes one. It refuses a symlink with kFolder and
// a name containing '/' with kPath.
TEST_F(SafeOutputTest, ANamedSubFolderIsOursOrMadeByUsAndGoesWhenTheBatchLeftItEmpty) {
  const fs::path victim = dir_ / "victim";
  fs::create_directories(victim);
  fs::create_directories(dir_ / "out" / "again");
  fs::create_directory_symlink(victim, dir_ / "out" / "linked");
  auto out = Open(dir_ / "out");
  OutputFailure why = OutputFailure::kNone;
  // An existing folder of ours is used as it is: a second run's pages get "(1)".
  Produce(out, "page", {L"1", L"png"});
  auto again = out->OpenSubFolder(L"again", &why);
  ASSERT_TRUE(again);
  Produce(again, "page", {L"1", L"png"});
  // "again" already holds 1.png from the line above, so the second page becomes "1(1).png".
  EXPECT_EQ(Produce(again, "page", {L"1", L"png"}), "1(1).png");
  auto made = out->OpenSubFolder(L"made", &why);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->Path(), W(dir_ / "out" / "made") + L"/");
  EXPECT_FALSE(out->OpenSubFolder(L"linked", &why));
  EXPECT_EQ(why, OutputFailure::kFolder);
  EXPECT_FALSE(out->OpenSubFolder(L"a/b", &why));
  EXPECT_EQ(why, OutputFailure::kPath);
  batch_->End();
  // "made" was left empty and went at End. "again" existed before and stays, and the "linked"
  // symlink is untouched.
  EXPECT_EQ(Names(dir_ / "out"), (std::vector<std::string>{"1.png", "again", "linked"}));
  EXPECT_EQ(Names(victim), std::vector<std::string>{});
}

// A work file can seek, read and report its size like an ordinary file. After 11 bytes and a seek
// to 0, five bytes overwrite "hello", so the position is 5. Read then returns the last 6 bytes, "
// world". ReadablePath opens the current contents for another reader.
TEST_F(SafeOutputTest, ProducersCanReadSeekAndRewriteTheWorkFile) {
  auto folder = Open(dir_.path());
  COutputJob job;
  OutputFailure why = OutputFailure::kNone;
  auto file = job.CreateFile(folder, 0644, &why);
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->Write("hello world", 11));
  EXPECT_EQ(file->Seek(0, SEEK_SET), 0);
  EXPECT_TRUE(file->Write("HELLO", 5));  // a muxer patching its header
  char buf[16] = {};
  EXPECT_EQ(file->Read(buf, sizeof buf), 6);
  EXPECT_STREQ(buf, " world");
  EXPECT_EQ(file->Size(), 11);
  std::string viaPath = qxtest::ReadFile(file->ReadablePath());
  EXPECT_EQ(viaPath, "HELLO world");
  EXPECT_TRUE(file->Commit({L"video", L"mp4"}));
  EXPECT_EQ(qxtest::ReadFile(dir_ / "video.mp4"), "HELLO world");

  // Starting again empties it (a result replaced by a copy of its source).
  auto again = job.CreateFile(folder, 0644, &why);
  again->Write("long first try", 14);
  // Restart empties the work file. Since video.mp4 now exists, the commit gets "video(1).mp4".
  EXPECT_TRUE(again->Restart());
  again->Write("short", 5);
  EXPECT_TRUE(again->Commit({L"video", L"mp4"}));
  EXPECT_EQ(qxtest::ReadFile(dir_ / "video(1).mp4"), "short");
}

TEST_F(SafeOutputTest, AWorkFileWithoutReadForItsOwnerReadsBackThroughItsPathAndTheOutputKeepsTheMode) {
  // A source that only others may read (0044: another user's file, read through the bits for
  // others) gives a work file whose mode denies its owner: the reader of ReadablePath (the page
  // count of a PDF) must open it all the same. Root reads whatever the mode says, so as root the
  // job runs as another user.
  const bool asOther = qxtest::CanActAsOtherUser();
  // When running as another user, the output goes to a shared sticky folder that user may write
  // into.
  const fs::path out = asOther ? qxtest::MakeSharedStickyFolder(dir_.path()) : dir_.path();
  auto produce = [&] {
    Umask umask(022);
    auto batch = COutputBatch::Create();
    OutputFailure why = OutputFailure::kNone;
    auto folder = batch->OpenFolder(W(out), L"", &why);
    COutputJob job;
    auto file = folder ? job.CreateFile(folder, 0044, &why) : nullptr;
    return file && file->Write("%PDF-1.7", 8) && qxtest::ReadFile(file->ReadablePath()) == "%PDF-1.7" &&
           file->Commit({L"out", L"pdf"});
  };
  EXPECT_TRUE(asOther ? qxtest::RunAsOtherUser(produce) : produce());
  EXPECT_EQ(Names(out), std::vector<std::string>{"out.pdf"});
  // The committed output keeps the mode 0044 that the work file was created with.
  EXPECT_EQ(ModeOf(out / "out.pdf"), 0044u);
}

TEST_F(SafeOutputTest, ALibraryThatWantsAPathWritesIntoThePrivateScratchFolder) {
  auto folder = Open(dir_.path());
  std::wstring scratch;
  {
    COutputJob job;
    // Each job has its own scratch folder, mode 0700. It is removed when the job is destroyed at
    // the end of this block.
    scratch = job.ScratchFolder();
    ASSERT_FALSE(scratch.empty());
    const fs::path s(WideToUtf8(scratch));
    EXPECT_EQ(ModeOf(s), 0700u);
    std::ofstream(s / "page.png") << "pixels";
    fs::create_symlink(dir_ / "elsewhere", s / "link.png");
    OutputFailure why = OutputFailure::kNone;
    auto viaLink = job.CreateFile(folder, 0644, &why);
    // CopyFromPath refuses a source that is a symlink and reports kRead.
    EXPECT_FALSE(viaLink->CopyFromPath(W(s / "link.png")));  // never through a link
    EXPECT_EQ(viaLink->Failure(), OutputFailure::kRead);
    auto file = job.CreateFile(folder, 0644, &why);
    EXPECT_TRUE(file->CopyFromPath(W(s / "page.png")));
    EXPECT_TRUE(file->Commit({L"page", L"png"}));
  }
  EXPECT_FALSE(fs::exists(WideToUtf8(scratch)));
  EXPECT_EQ(Names(dir_.path()), std::vector<std::string>{"page.png"});
  EXPECT_EQ(qxtest::ReadFile(dir_ / "page.png"), "pixels");
}

// Retract removes a committed output only while the name still refers to that same file. Once
// another file takes the name, Retract returns false and leaves that file alone.
TEST_F(SafeOutputTest, RetractRemovesTheOutputOnlyWhileItIsStillOurs) {
  auto folder = Open(dir_.path());
  COutputJob job;
  OutputFailure why = OutputFailure::kNone;
  auto a = job.CreateFile(folder, 0644, &why);
  a->Write("a", 1);
  ASSERT_TRUE(a->Commit({L"a", L"png"}));
  EXPECT_TRUE(a->Retract());
  EXPECT_FALSE(fs::exists(dir_ / "a.png"));
  auto b = job.CreateFile(folder, 0644, &why);
  b->Write("b", 1);
  ASSERT_TRUE(b->Commit({L"b", L"png"}));
  fs::remove(dir_ / "b.png");
  dir_.Write("b.png", "someone else's");
  EXPECT_FALSE(b->Retract());
  EXPECT_EQ(qxtest::ReadFile(dir_ / "b.png"), "someone else's");
}

TEST_F(SafeOutputTest, AJobOfAProcessThatDiedIsCleanedAtTheNextStartButNotItsOutputs) {
  fs::create_directories(dir_ / "out");
  // The killed child leaves a committed done.pdf, a work file and a scratch folder, plus one
  // journal entry.
  ASSERT_TRUE(RunInProcessThatDies([&] {  // dies in the middle of the job
    auto batch = COutputBatch::Create();
    OutputFailure why = OutputFailure::kNone;
    auto folder = batch->OpenFolder(W(dir_ / "out"), L"", &why);
    COutputJob job;
    job.ScratchFolder();
    auto done = job.CreateFile(folder, 0644, &why);
    done->Write("done", 4);
    done->Commit({L"done", L"pdf"});
    auto running = job.CreateFile(folder, 0644, &why);
    running->Write("half", 4);
    Die();
  }));
  const fs::path journal(WideToUtf8(OutputJournalFolder()));
  ASSERT_EQ(Names(journal).size(), 1u);
  const std::string entry = qxtest::ReadFile(journal / Names(journal)[0]);
  const size_t at = entry.find("scratch ");
  ASSERT_NE(at, std::string::npos);
  // The scratch path runs from just after "scratch " (8 characters) to the end of that line.
  const fs::path scratch = entry.substr(at + 8, entry.find('\n', at) - at - 8);
  EXPECT_TRUE(fs::is_directory(scratch));
  EXPECT_EQ(Names(dir_ / "out").size(), 2u);  // the output and the work file

  // A job of this (running) process is left alone.
  auto folder = Open(dir_ / "out");
  COutputJob ours;
  OutputFailure why = OutputFailure::kNone;
  // A live job of this process now has its own work file in the same folder.
  auto running = ours.CreateFile(folder, 0644, &why);

  // The clean-up reports one entry handled. It removes the dead job's scratch folder and work
  // file, and keeps done.pdf and the live job's work file. A second run finds nothing.
  EXPECT_EQ(CleanInterruptedJobs(), 1);
  EXPECT_FALSE(fs::exists(scratch));
  EXPECT_EQ(Names(dir_ / "out"), (std::vector<std::string>{fs::path(WideToUtf8(running->WorkPath())).filename().string(), "done.pdf"}));
  EXPECT_EQ(CleanInterruptedJobs(), 0);
  // Releasing the live work file removes it, and only the output remains.
  running.reset();
  EXPECT_EQ(Names(dir_ / "out"), std::vector<std::string>{"done.pdf"});
}

TEST_F(SafeOutputTest, FoldersABatchOfAProcessThatDiedMadeGoAtTheNextStartWhileEmpty) {
  // "fresh": only a work file of the running job inside the product sub-folder and a folder of
  // pages in it; "kept": the product sub-folder holds an output; "theirs": the product
  // sub-folder was there before and is left as it is, empty or not.
  for (const char* name : {"fresh", "kept", "theirs"}) fs::create_directories(dir_ / name);
  fs::create_directory(dir_ / "theirs" / WideToUtf8(kSub));
  ASSERT_TRUE(RunInProcessThatDies([&] {  // dies in the middle of the batch
    auto batch = COutputBatch::Create();
    OutputFailure why = OutputFailure::kNone;
    auto fresh = batch->OpenFolder(W(dir_ / "fresh"), kSub, &why);
    auto kept = batch->OpenFolder(W(dir_ / "kept"), kSub, &why);
    auto theirs = batch->OpenFolder(W(dir_ / "theirs"), kSub, &why);
    auto pages = fresh->MakeUniqueSubFolder(L"pages", &why);
    COutputJob job;
    auto done = job.CreateFile(kept, 0644, &why);
    done->Write("done", 4);
    done->Commit({L"done", L"pdf"});
    auto running = job.CreateFile(fresh, 0644, &why);
    running->Write("half", 4);
    Die();
  }));
  const fs::path sub = WideToUtf8(kSub);
  ASSERT_TRUE(fs::is_directory(dir_ / "fresh" / sub / "pages"));

  // Under "fresh" the dead work file, the "pages" folder and the sub-folder the batch made are all
  // removed, leaving "fresh" empty. The sub-folder under "kept" keeps done.pdf, and the one under
  // "theirs" stays.
  EXPECT_EQ(CleanInterruptedJobs(), 2);  // the job's entry and the batch's
  EXPECT_EQ(Names(dir_ / "fresh"), std::vector<std::string>{});
  EXPECT_EQ(Names(dir_ / "kept" / sub), std::vector<std::string>{"done.pdf"});
  EXPECT_TRUE(fs::is_directory(dir_ / "theirs" / sub));
  EXPECT_EQ(Names(fs::path(WideToUtf8(OutputJournalFolder()))), std::vector<std::string>{});

  // A batch that ended leaves no entry behind, and one still running is left alone.
  {
    auto ended = COutputBatch::Create();
    OutputFailure why = OutputFailure::kNone;
    ASSERT_TRUE(ended->OpenFolder(W(dir_ / "fresh"), kSub, &why));
    // A batch that reached End has already removed its journal entry.
    ended->End();
  }
  EXPECT_EQ(Names(fs::path(WideToUtf8(OutputJournalFolder()))), std::vector<std::string>{});
  // The fixture's batch is still alive, so its entry keeps the clean-up from touching the folder
  // it opened.
  Open(dir_ / "fresh", kSub);
  EXPECT_EQ(CleanInterruptedJobs(), 0);
  EXPECT_TRUE(fs::is_directory(dir_ / "fresh" / sub));
}

TEST_F(SafeOutputTest, AnEmptyFolderOfADeadBatchStaysWhenItMayNotBeTheFolderItMade) {
  // "made again": the user removed the folder and made it again under that name (ext4 gives the
  // new one the freed inode at once; where it did not, the entry is made to say it did). "old
  // entry": an entry of the previous version, which knew a folder by device and inode only.
  const fs::path journal(WideToUtf8(OutputJournalFolder()));
  for (const bool remade : {true, false}) {
    SCOPED_TRACE(remade ? "made again" : "old entry");
    const fs::path out = dir_ / (remade ? "again" : "old");
    fs::create_directories(out);
    ASSERT_TRUE(RunInProcessThatDies([&] {
      auto batch = COutputBatch::Create();
      OutputFailure why = OutputFailure::kNone;
      batch->OpenFolder(W(out), kSub, &why);
      Die();
    }));
    const fs::path made = out / WideToUtf8(kSub);
    const std::vector<fs::path> entries = InReadOrder(journal);
    ASSERT_EQ(entries.size(), 1u);
    std::string text = qxtest::ReadFile(entries[0]);
    if (remade) {
      // The loop remakes the folder until its ctime differs from the first one's, so the two can
      // be told apart by time.
      struct stat first {}, again {};
      ASSERT_EQ(::stat(made.c_str(), &first), 0);
      // Made again once the file system's clock moved on: two folders made within one tick of
      // it, one after the other under one name, are the same to anyone who looks.
      do {
        fs::remove(made);
        fs::create_directory(made);
        ASSERT_EQ(::stat(made.c_str(), &again), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      } while (again.st_ctim.tv_sec == first.st_ctim.tv_sec && again.st_ctim.tv_nsec == first.st_ctim.tv_nsec);
      // Replaces the inode in the entry with the remade folder's. The blanks around the number
      // keep it from matching inside another field.
      const std::string from = " " + std::to_string(first.st_ino) + " ";
      const size_t at = text.find(from);
      ASSERT_NE(at, std::string::npos);
      text.replace(at, from.size(), " " + std::to_string(again.st_ino) + " ");
    } else {
      text = AsEntryOfThePreviousVersion(text);
    }
    Rewrite(entries[0], text);
    // One entry is handled, but the empty folder stays, because the entry cannot show it is the
    // folder the batch made.
    EXPECT_EQ(CleanInterruptedJobs(), 1);
    EXPECT_TRUE(fs::is_directory(made));
    EXPECT_EQ(Names(journal), std::vector<std::string>{});
  }
}

TEST_F(SafeOutputTest, FoldersTwoDeadBatchesMadeOneInsideTheOtherBothGoWhicheverEntryIsReadFirst) {
  fs::create_directories(dir_ / "out");
  // The first batch makes the product sub-folder. The second finds it there and makes "pages"
  // inside it, so there are two journal entries.
  ASSERT_TRUE(RunInProcessThatDies([&] {
    OutputFailure why = OutputFailure::kNone;
    auto first = COutputBatch::Create();  // makes the product sub-folder
    first->OpenFolder(W(dir_ / "out"), kSub, &why);
    auto second = COutputBatch::Create();  // finds it there and makes a folder of pages in it
    auto product = second->OpenFolder(W(dir_ / "out"), kSub, &why);
    product->MakeUniqueSubFolder(L"pages", &why);
    Die();
  }));
  ASSERT_TRUE(fs::is_directory(dir_ / "out" / WideToUtf8(kSub) / "pages"));
  const fs::path journal(WideToUtf8(OutputJournalFolder()));
  const std::vector<fs::path> entries = InReadOrder(journal);
  ASSERT_EQ(entries.size(), 2u);
  // The entry of the inner folder is read first (the clean-up reads the folder in this order).
  std::string firstRead = qxtest::ReadFile(entries[0]), secondRead = qxtest::ReadFile(entries[1]);
  // File names stay in place and only their contents are swapped, which puts the inner folder's
  // entry first in read order.
  if (firstRead.find("/pages") == std::string::npos) {
    Rewrite(entries[0], secondRead);
    Rewrite(entries[1], firstRead);
  }
  ASSERT_NE(qxtest::ReadFile(InReadOrder(journal)[0]).find("/pages"), std::string::npos);
  // Both entries are handled, and both folders go: "pages" first, then the product sub-folder,
  // which is then empty.
  EXPECT_EQ(CleanInterruptedJobs(), 2);
  EXPECT_EQ(Names(dir_ / "out"), std::vector<std::string>{});
}

}  // namespace
