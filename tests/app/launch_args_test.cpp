// Launch verbs, list-file names, reading (and deleting) the list file with its refusals, and the
// processing of launch arguments against a recording main window.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/launch_args.h"
#include "data_folder.h"

using apptest::DataFolderTest;
namespace fs = std::filesystem;

// Only an exact verb names a module. A change of case ("CompressPDF"), a trailing space or an
// empty verb all give 11, the same id that the last case of ProcessLaunchArgsAsksTheCurrentPage...
// shows leads only to raising the window.
TEST(LaunchVerbs, MapToModulesExactly) {
  const std::pair<const wchar_t*, int> cases[] = {
      {L"compresspdf", 4}, {L"compressvideo", 2}, {L"compressimage", 1}, {L"image2pdf", 10},
      {L"pdf2image", 9},   {L"CompressPDF", 11},  {L"compresspdf ", 11}, {L"", 11},
  };
  // Streaming the verb makes a failure name the case that broke.
  for (const auto& [verb, id] : cases) EXPECT_EQ(LaunchVerbModuleId(verb), id) << verb;
}

// A list name must be exactly 16 ASCII letters or digits. Refused are: 15 or 17 characters, a dot,
// a backslash, a slash, a non-ASCII letter, a leading "../" and the empty string.
TEST(LaunchListNames, OnlySixteenLettersAndDigits) {
  EXPECT_TRUE(IsValidLaunchListName(L"aZ09bY18cX27dW36"));
  for (const wchar_t* bad : {L"aZ09bY18cX27dW3", L"aZ09bY18cX27dW36e", L"aZ09bY18cX27dW.6", L"aZ09bY18cX27dW\\6",
                             L"aZ09bY18cX27dW/6", L"aZ09bY18cX27dW\u00e96", L"../aZ09bY18cX27d", L""}) {
    EXPECT_FALSE(IsValidLaunchListName(bad)) << bad;
  }
}

// The third name has the right length of 16 but holds a dot, so length alone does not pass a name.
// A refused name is neither opened nor deleted: the file stays and no paths come back.
TEST_F(DataFolderTest, RefusedNamesAreNeitherReadNorDeleted) {
  for (const char* name : {"aZ09bY18cX27dW3", "aZ09bY18cX27dW36e", "aZ09bY18cX27d.36"}) {
    const fs::path file = WriteList(name, {L"/tmp/a.pdf"});
    const LaunchListContent content = ReadLaunchListFile(apptest::Wide(name));
    EXPECT_TRUE(content.refused) << name;
    EXPECT_TRUE(content.paths.empty()) << name;
    EXPECT_TRUE(fs::exists(file)) << name;
  }
}

// Traced through the list: the second "/missing/one.pdf" goes to duplicates, long201 goes to
// tooLong, and both bad appended lines are dropped. That leaves four paths in file order.
TEST_F(DataFolderTest, ListFileIsReadInOrderAndDeleted) {
  // 1 + 195 + 4 = 200 units, the longest path that is still accepted. long201 is one unit over and
  // is the one reported as too long.
  const std::wstring long200 = L"/" + std::wstring(195, L'x') + L".pdf";
  const std::wstring long201 = L"/" + std::wstring(196, L'y') + L".pdf";
  ASSERT_EQ(long200.size(), 200u);
  const std::wstring cjk = L"/home/u/\u6587\u6863 \U00020000.pdf";  // a supplementary character too
  WriteList("Abcdefgh12345678", {L"/missing/one.pdf", cjk, L"/missing/one.pdf", long200, long201});
  // A line that is no Base64 and one without its NUL unit are skipped; a line without CR is fine.
  std::ofstream(ListPath("Abcdefgh12345678"), std::ios::app) << "!!notbase64!!\n" << Base64Encode("A") << "\n"
                                                              << apptest::ListLine(L"/last.pdf");

  const LaunchListContent content = ReadLaunchListFile(L"Abcdefgh12345678");
  EXPECT_FALSE(content.refused);
  EXPECT_EQ(content.paths, (std::vector<std::wstring>{L"/missing/one.pdf", cjk, long200, L"/last.pdf"}));
  EXPECT_EQ(content.duplicates, std::vector<std::wstring>{L"/missing/one.pdf"});
  EXPECT_EQ(content.tooLong, std::vector<std::wstring>{long201});
  // A read that is not refused deletes the list file.
  EXPECT_FALSE(fs::exists(ListPath("Abcdefgh12345678")));

  // Gone (a newer hand-over deleted it): empty and not refused.
  const LaunchListContent again = ReadLaunchListFile(L"Abcdefgh12345678");
  EXPECT_FALSE(again.refused);
  EXPECT_TRUE(again.paths.empty());
}

// A symlink, a FIFO, a file one byte over kMaxLaunchListBytes and a directory are all refused.
// Opening a FIFO with no writer blocks under POSIX, so that case would hang this test if the
// reader opened it that way.
TEST_F(DataFolderTest, ListFileMustBeARegularFileOfTheUserWithinTheSizeLimit) {
  qxtest::TempDir outside{"qxoutside"};
  const fs::path target = outside.Write("target", apptest::ListLine(L"/secret.pdf") + "\n");

  fs::create_symlink(target, ListPath("LinkLinkLinkLink"));
  ASSERT_EQ(::mkfifo(ListPath("FifoFifoFifoFifo").c_str(), 0600), 0);
  WriteList("BigBigBigBigBig1", {L"/a.pdf"});
  // resize_file pads the written list to exactly one byte past the limit.
  fs::resize_file(ListPath("BigBigBigBigBig1"), kMaxLaunchListBytes + 1);
  fs::create_directory(ListPath("DirDirDirDirDir1"));

  for (const char* name : {"LinkLinkLinkLink", "FifoFifoFifoFifo", "BigBigBigBigBig1", "DirDirDirDirDir1"}) {
    const LaunchListContent content = ReadLaunchListFile(apptest::Wide(name));
    EXPECT_TRUE(content.refused) << name;
    EXPECT_TRUE(content.paths.empty()) << name;
  }
  // symlink_status looks at the link itself rather than its target, so this checks that the link
  // is gone while the target stays.
  EXPECT_FALSE(fs::exists(fs::symlink_status(ListPath("LinkLinkLinkLink")))) << "the link itself is removed";
  EXPECT_EQ(qxtest::ReadFile(target), apptest::ListLine(L"/secret.pdf") + "\n") << "its target is untouched";
  EXPECT_FALSE(fs::exists(ListPath("BigBigBigBigBig1")));

  // Only root may chown a file to another uid, so this case runs only when the test runs as root.
  if (::geteuid() == 0) {  // a file of another user
    WriteList("ForeignForeign12", {L"/a.pdf"});
    ASSERT_EQ(::chown(ListPath("ForeignForeign12").c_str(), 65534, 65534), 0);
    EXPECT_TRUE(ReadLaunchListFile(L"ForeignForeign12").refused);
  }
}

// Deleting follows the same name rule: the name with dots survives and the valid name is removed.
TEST_F(DataFolderTest, DeleteLaunchListFileTouchesOnlyValidNames) {
  WriteList("Keep.me.12345678", {L"/a.pdf"});
  WriteList("GoneGoneGoneGone", {L"/a.pdf"});
  DeleteLaunchListFile(L"Keep.me.12345678");
  DeleteLaunchListFile(L"GoneGoneGoneGone");
  EXPECT_TRUE(fs::exists(ListPath("Keep.me.12345678")));
  EXPECT_FALSE(fs::exists(ListPath("GoneGoneGoneGone")));
}

namespace {

// Records each host call as one string, so a test can compare the exact order of calls.
// SwitchModuleAgreed updates current, so a later CurrentModuleId call sees the switch.
class RecordingHost : public ILaunchHost {
 public:
  void RaiseMainWindow() override { events.push_back("raise"); }
  int CurrentModuleId() override { return current; }
  bool ConfirmLeave(int target) override {
    events.push_back("ask " + std::to_string(target));
    return agree;
  }
  void SwitchModuleAgreed(int target) override {
    events.push_back("switch " + std::to_string(target));
    current = target;
  }
  void PostImport(std::vector<std::wstring>* paths, int moduleId) override {
    events.push_back("import " + std::to_string(moduleId) + " x" + std::to_string(paths->size()));
    // The import list arrives on the heap and belongs to the host, so it is freed here.
    delete paths;
  }

  int current = 0;
  bool agree = true;
  std::vector<std::string> events;
};

}  // namespace

// Traces: from the home page (0) or from the verb's own module there is no question. From another
// module the host is asked once; agreement switches before importing, and refusal imports nothing.
// Every case deletes the list (323), whether or not it was imported.
TEST_F(DataFolderTest, ProcessLaunchArgsAsksTheCurrentPageOnceAndSwitchesBeforeImporting) {
  struct Case {
    const char* what;
    const wchar_t* verb;
    int current;
    bool agree;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {"home page", L"compresspdf", 0, true, {"raise", "import 4 x2"}},
      {"same module", L"compresspdf", 4, true, {"raise", "import 4 x2"}},
      {"other module agrees", L"pdf2image", 2, true, {"raise", "ask 9", "switch 9", "import 9 x2"}},
      {"other module refuses", L"image2pdf", 1, false, {"raise", "ask 10"}},
      {"verb names no module", L"CompressPDF", 2, true, {"raise"}},
  };
  for (const Case& c : cases) {
    WriteList("Abcdefgh12345678", {L"/a.pdf", L"/b.pdf"});
    RecordingHost host;
    host.current = c.current;
    host.agree = c.agree;
    // Only the first two arguments are used; the third is ignored.
    ProcessLaunchArgs({c.verb, L"Abcdefgh12345678", L"ignored"}, host);
    EXPECT_EQ(host.events, c.events) << c.what;
    EXPECT_FALSE(fs::exists(ListPath("Abcdefgh12345678"))) << c.what;
  }

  RecordingHost host;
  // With a single argument the call returns before it raises the window.
  ProcessLaunchArgs({L"compresspdf"}, host);
  EXPECT_TRUE(host.events.empty()) << "one argument does nothing";
  // A valid name with no file reads as an empty list that is not refused, so the window is raised
  // and nothing is imported.
  ProcessLaunchArgs({L"compresspdf", L"NoSuchFile123456"}, host);
  EXPECT_EQ(host.events, std::vector<std::string>{"raise"}) << "an empty list only raises the window";
}
