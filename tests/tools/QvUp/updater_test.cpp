// The updater the update check starts: it accepts exactly the update check's five arguments,
// records them when asked, tells the user where updates come from and starts nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/program_run.h"
#include "tests/support/temp_dir.h"

namespace {

struct Result {
  int exitCode = -1;
  std::string err, record;
};

// Runs the updater without a display, its record in a file of the test.
Result RunUpdater(const std::vector<std::string>& args) {
  qxtest::TempDir dir("qvup");
  apptest::ProgramRun updater(std::string(QX_TEST_PROGRAM_DIR) + "/QvUp.exe",
                              {{"QXPDF_UPDATER_RECORD", (dir / "record.txt").string()}}, dir / "stderr.txt", args);
  Result r;
  if (updater.started()) r.exitCode = updater.Wait();
  r.err = qxtest::ReadFile(dir / "stderr.txt");
  r.record = qxtest::ReadFile(dir / "record.txt");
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
