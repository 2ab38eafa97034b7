// The real program started as a process from a program folder of the test's making: what it
// does when libraries of the program folder are missing, and what a second start does. These
// runs have no display; the start-up boxes then go to the standard error.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/app_entry.h"
#include "program_run.h"
#include "tests/support/other_user.h"
#include "tests/support/runtime_dir_fixture.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using apptest::ProgramRun;
using apptest::WaitForMainWindow;

namespace {

class ProgramTest : public qxtest::RuntimeDirTest {
 protected:
  void SetUp() override {
    RuntimeDirTest::SetUp();
    fs::create_directories(folder_ / "bin");
    fs::create_directories(home_ / "QXPDFCompressor");
    std::ofstream(home_ / "QXPDFCompressor" / "config.ini") << "";
    env_ = {{"QXPDF_DATA_HOME", home_.string()}, {"XDG_RUNTIME_DIR", std::getenv("XDG_RUNTIME_DIR")}};
  }
  // A program folder holding the program and the named files of the real one.
  fs::path ProgramFolder(std::initializer_list<const char*> files) {
    const fs::path source = QX_TEST_PROGRAM_DIR;
    fs::copy_file(source / "QXPDFCompressor", folder_ / "bin" / "QXPDFCompressor");
    for (const char* f : files) fs::copy_file(source / f, folder_ / "bin" / f);
    return folder_ / "bin" / "QXPDFCompressor";
  }
  std::string Err() const { return qxtest::ReadFile(folder_ / "stderr.txt"); }
  fs::path ErrFile() const { return folder_ / "stderr.txt"; }

  qxtest::TempDir folder_{"progdir"};
  qxtest::TempDir homeDir_{"proghome"};
  fs::path home_ = homeDir_.path();
  std::map<std::string, std::string> env_;
};

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
  return n;
}

}  // namespace

// No library, a library without the export, and an export that gives no object.
TEST_F(ProgramTest, MissingUserServiceLibraryEndsWithTheBoxAndMinusOne) {
  const fs::path program = ProgramFolder({"libfaultkeeper.so"});
  const fs::path none;
  for (const fs::path& standIn : {none, fs::path(QX_TEST_PROGRAM_DIR) / "libfaultkeeper.so",
                                   fs::path(QX_TEST_HELPER_DIR) / "libapp_null_catcher.so"}) {
    SCOPED_TRACE(standIn.string());
    fs::remove(folder_ / "bin" / "libuserhub.so");
    if (!standIn.empty()) fs::copy_file(standIn, folder_ / "bin" / "libuserhub.so");
    ProgramRun run(program, env_, ErrFile());
    ASSERT_TRUE(run.started());
    EXPECT_EQ(run.Wait(), 255);  // exit code -1 as the system reports it
    EXPECT_EQ(Err(), "Tip: can't load userhub\n");
  }
}

// Without the advert library, or with a library that lacks its exports, the start ends before
// the main window as an incomplete installation does (status 2), with the box in English.
TEST_F(ProgramTest, MissingAdvertLibraryEndsWithTheBoxAndTwo) {
  ProgramRun run(ProgramFolder({"libuserhub.so", "libfaultkeeper.so"}), env_, ErrFile());
  ASSERT_TRUE(run.started());
  EXPECT_EQ(run.Wait(), 2);
  EXPECT_NE(Err().find("Tips: Error: cannot load the advert library (adpanel), please reinstall.\n"), std::string::npos)
      << Err();

  // Another library under its name.
  fs::copy_file(fs::path(QX_TEST_PROGRAM_DIR) / "libfaultkeeper.so", folder_ / "bin" / "libadpanel.so");
  ProgramRun wrong(folder_ / "bin" / "QXPDFCompressor", env_, ErrFile());
  ASSERT_TRUE(wrong.started());
  EXPECT_EQ(wrong.Wait(), 2);
  EXPECT_NE(Err().find("Tips: Error: the advert library (adpanel) is incomplete, please reinstall.\n"), std::string::npos)
      << Err();
}

TEST_F(ProgramTest, MissingCrashCatcherShowsOneBoxAndStartsNormally) {
  ProgramRun run(ProgramFolder({"libuserhub.so", "libadpanel.so"}), env_, ErrFile());
  ASSERT_TRUE(run.started());
  EXPECT_TRUE(WaitForMainWindow()) << Err();
  EXPECT_EQ(Occurrences(Err(), "Tips: Cannot load the library, faultkeeper.dll\n"), 1u) << Err();
  run.Terminate();
}

TEST_F(ProgramTest, SecondStartBringsTheFirstToTheFrontAndEnds) {
  const fs::path program = ProgramFolder({"libuserhub.so", "libfaultkeeper.so", "libadpanel.so"});
  ProgramRun first(program, env_, ErrFile());
  ASSERT_TRUE(WaitForMainWindow()) << Err();
  EXPECT_EQ(Err(), "");
  ProgramRun second(program, env_, folder_ / "second.txt");
  EXPECT_EQ(second.Wait(), 0);
  EXPECT_EQ(first.Wait(200), -1000);  // still running
  first.Terminate();
}

TEST_F(ProgramTest, AForeignRuntimeFolderInTmpCannotStopTheStart) {
  // Without XDG_RUNTIME_DIR the runtime folder is qxpdf-<uid> in the temporary folder; someone
  // made that name first. The program starts on a private folder of its own instead.
  const fs::path program = ProgramFolder({"libuserhub.so", "libfaultkeeper.so", "libadpanel.so"});
  qxtest::TempDir tmp("progtmp");
  const fs::path shared = qxtest::MakeSharedStickyFolder(tmp.path());
  const fs::path planted = shared / ("qxpdf-" + std::to_string(::geteuid()));
  auto plant = [&] { return ::mkdir(planted.c_str(), 0777) == 0 && ::chmod(planted.c_str(), 0777) == 0; };
  ASSERT_TRUE(qxtest::CanActAsOtherUser() ? qxtest::RunAsOtherUser(plant) : plant());
  env_["XDG_RUNTIME_DIR"] = "";  // an empty value counts as none
  env_["TMPDIR"] = shared.string();
  ProgramRun run(program, env_, ErrFile());
  ASSERT_TRUE(run.started());
  // Its window listens in its own private folder.
  const std::string socket = "win-" + std::to_string(run.pid());
  fs::path privateFolder;
  for (int i = 0; i < 400 && privateFolder.empty(); ++i) {
    for (const auto& e : fs::directory_iterator(shared)) {
      if (e.path() != planted && e.path().filename().string().rfind(planted.filename().string() + "-", 0) == 0 &&
          fs::exists(e.path() / socket)) {
        privateFolder = e.path();
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_FALSE(privateFolder.empty()) << Err();
  EXPECT_EQ(fs::status(privateFolder).permissions(), fs::perms::owner_all);
  EXPECT_TRUE(fs::is_empty(planted));
  EXPECT_EQ(run.Wait(300), -1000) << "it runs";
  run.Terminate();

  // Where no private folder can be made at all, the start is refused with the reason.
  const fs::path file = tmp.Write("a file", "x");
  env_["TMPDIR"] = (file / "tmp").string();
  ProgramRun refused(program, env_, folder_ / "refused.txt");
  EXPECT_EQ(refused.Wait(), kExitNoRuntimeFolder);
  const std::string err = qxtest::ReadFile(folder_ / "refused.txt");
  EXPECT_NE(err.find("private runtime folder"), std::string::npos) << err;
  EXPECT_NE(err.find((file / "tmp").string()), std::string::npos) << err;
}
