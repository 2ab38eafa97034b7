// The updater the update check starts: it accepts exactly the update check's five arguments,
// records them when asked, tells the user where updates come from and starts nothing.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

struct Result {
  int exitCode = -1;
  std::string err, record;
};

// Runs the updater without a display, its record in a file of the test.
Result RunUpdater(const std::vector<std::string>& args) {
  qxtest::TempDir dir("qvup");
  const std::string errFile = (dir / "stderr.txt").string(), recordFile = (dir / "record.txt").string();
  std::vector<std::string> env = {"QXPDF_UPDATER_RECORD=" + recordFile};
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("WAYLAND_DISPLAY=", 0) != 0 &&
        entry.rfind("QXPDF_UPDATER_RECORD=", 0) != 0)
      env.push_back(entry);
  }
  std::vector<char*> envp, argv;
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> all = {std::string(QX_TEST_PROGRAM_DIR) + "/QvUp.exe"};
  all.insert(all.end(), args.begin(), args.end());
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  Result r;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  r.err = qxtest::ReadFile(errFile);
  r.record = qxtest::ReadFile(recordFile);
  return r;
}

}  // namespace

TEST(Updater, TakesTheFiveArgumentsOfTheUpdateCheckAndStartsNothing) {
  const std::vector<std::string> good = {"/appfile=/opt/app/QXPDFCompressor", "/oversea=1", "/ppid=4242",
                                         "/urlbasemain=https://account.example/", "/verinfo=V 1"};
  const Result r = RunUpdater(good);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.record, "/appfile=/opt/app/QXPDFCompressor\n/oversea=1\n/ppid=4242\n"
                      "/urlbasemain=https://account.example/\n/verinfo=V 1\n");
  EXPECT_NE(r.err.find("come with your system's packages"), std::string::npos) << r.err;

  struct Case {
    const char* name;
    std::vector<std::string> args;
  } bad[] = {
      {"none", {}},
      {"four", {good[0], good[1], good[2], good[3]}},
      {"six", {good[0], good[1], good[2], good[3], good[4], "/x=1"}},
      {"out of order", {good[1], good[0], good[2], good[3], good[4]}},
      {"relative program", {"/appfile=QXPDFCompressor", good[1], good[2], good[3], good[4]}},
      {"no process id", {good[0], good[1], "/ppid=", good[3], good[4]}},
      {"process id not a number", {good[0], good[1], "/ppid=12;rm", good[3], good[4]}},
  };
  for (const Case& c : bad) {
    const Result b = RunUpdater(c.args);
    EXPECT_EQ(b.exitCode, 2) << c.name;
    EXPECT_NE(b.err.find("cannot use"), std::string::npos) << c.name << ": " << b.err;
  }
}
