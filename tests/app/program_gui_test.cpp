// The real program on a real (virtual) display: the home page as it appears on the screen, a
// tile click to a module page and back, and files dragged from another program onto a tile.
// Screenshots are written to the snapshot folder to be looked at. Skipped without a display.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/dlg_main.h"
#include "app/module_ids.h"
#include "tests/app/app_fixture.h"
#include "tests/support/temp_dir.h"

extern char** environ;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

struct Child {
  pid_t pid = 0;
  int out = -1;  // read end of its standard output, or -1
};

// Starts a program with extra environment; its standard output comes back through a pipe
// when wanted, its standard error goes to errFile (or /dev/null).
Child Spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env, bool wantOutput,
            const std::string& errFile = "/dev/null") {
  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (!env.count(entry.substr(0, entry.find('=')))) envStrings.push_back(entry);
  }
  for (const auto& [k, v] : env) envStrings.push_back(k + "=" + v);
  std::vector<char*> envp, args;
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> copy = argv;
  for (auto& s : copy) args.push_back(s.data());
  args.push_back(nullptr);
  int fds[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (wantOutput && pipe2(fds, O_CLOEXEC) == 0) posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  else posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  Child child;
  if (posix_spawnp(&child.pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) child.pid = 0;
  posix_spawn_file_actions_destroy(&actions);
  if (fds[1] >= 0) close(fds[1]);
  child.out = fds[0];
  return child;
}

void Stop(Child& child) {
  if (child.pid > 0) {
    kill(child.pid, SIGKILL);
    waitpid(child.pid, nullptr, 0);
  }
  if (child.out >= 0) close(child.out);
  child = Child{};
}

// Runs a tool to its end and returns its output ("" on failure).
std::string RunTool(const std::vector<std::string>& argv) {
  Child child = Spawn(argv, {}, true);
  std::string out;
  char buf[512];
  for (ssize_t n; child.out >= 0 && (n = read(child.out, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  int status = 0;
  if (child.pid > 0) waitpid(child.pid, &status, 0);
  if (child.out >= 0) close(child.out);
  return out;
}

std::string ReadLine(int fd, std::chrono::milliseconds timeout) {
  std::string line;
  const auto end = std::chrono::steady_clock::now() + timeout;
  fcntl(fd, F_SETFL, O_NONBLOCK);
  while (std::chrono::steady_clock::now() < end) {
    char c;
    const ssize_t n = read(fd, &c, 1);
    if (n == 1) {
      if (c == '\n') return line;
      line.push_back(c);
    } else {
      std::this_thread::sleep_for(20ms);
    }
  }
  return line;
}

// The visible X window of a process whose name is exactly name, waiting up to the time-out; 0
// when none came.
unsigned long FindXWindow(pid_t pid, const std::string& name, std::chrono::milliseconds timeout = 15000ms) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    std::istringstream ids(
        RunTool({"xdotool", "search", "--all", "--onlyvisible", "--pid", std::to_string(pid), "--name", "^" + name + "$"}));
    unsigned long id = 0;
    if (ids >> id) return id;
    std::this_thread::sleep_for(100ms);
  }
  return 0;
}

RECT XWindowRect(unsigned long id) {
  std::istringstream shell(RunTool({"xdotool", "getwindowgeometry", "--shell", std::to_string(id)}));
  std::map<std::string, long> v;
  for (std::string line; std::getline(shell, line);) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) v[line.substr(0, eq)] = std::atol(line.c_str() + eq + 1);
  }
  return RECT{static_cast<LONG>(v["X"]), static_cast<LONG>(v["Y"]), static_cast<LONG>(v["X"] + v["WIDTH"]),
              static_cast<LONG>(v["Y"] + v["HEIGHT"])};
}

void Xdo(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  RunTool(argv);
}

std::string N(long v) { return std::to_string(v); }

void Capture(unsigned long window, const std::string& name) {
  RunTool({"import", "-window", std::to_string(window), apptest::SnapshotPath(name)});
}

bool WaitForText(const fs::path& file, const std::string& text, std::chrono::milliseconds timeout = 15000ms) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (qxtest::ReadFile(file).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

}  // namespace

// The offscreen main window of the same resources tells where its controls sit.
class ProgramGuiTest : public AppTest {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    AppTest::SetUp();
    fs::create_directories(home_ / "QXPDFCompressor");
    std::ofstream(home_ / "QXPDFCompressor" / "config.ini") << "";
    env_ = {{"QXPDF_DATA_HOME", home_.string()},
            {"XDG_RUNTIME_DIR", runtime_.path().string()},
            {"QXPDF_DEBUG_LOG", "1"}};
  }
  void TearDown() override {
    Stop(source_);
    Stop(program_);
    if (!IsSkipped()) AppTest::TearDown();
  }
  // Where a control of the main window sits, relative to the window, in the layout at 100 %.
  POINT Where(const std::function<SOUI::SWindow*(SDlgMain&)>& find) {
    SDlgMain* wnd = SDlgMain::Instance();
    wnd->Render();
    const POINT c = apptest::CenterOf(find(*wnd));
    CModuleManager* manager = wnd->GetModuleManager();
    SOUI::SDlgMoDal* overlay = wnd->GetOverlay();
    delete wnd;
    for (auto& [id, page] : manager->pages) delete page;
    delete manager;
    delete overlay;
    return c;
  }
  void Click(const RECT& window, POINT at) {
    Xdo({"mousemove", "--sync", N(window.left + at.x), N(window.top + at.y), "click", "1"});
    std::this_thread::sleep_for(400ms);
  }

  qxtest::TempDir homeDir_{"guihome"};
  fs::path home_ = homeDir_.path();
  qxtest::TempDir runtime_{"guirun"};
  qxtest::TempDir files_{"guifiles"};
  std::map<std::string, std::string> env_;
  Child program_, source_;
};

TEST_F(ProgramGuiTest, HomePageTileSwitchAndADropOfTwoPdfsAndAText) {
  const POINT pdfTile = Where([](SDlgMain& w) { return w.FindChildByID(TileId(kModulePdfCompress)); });
  const POINT back = Where([](SDlgMain& w) { return w.FindChildByName(L"btn_back"); });
  const fs::path log = files_ / "program.log";
  program_ = Spawn({std::string(QX_TEST_PROGRAM_DIR) + "/QXPDFCompressor"}, env_, false, log.string());
  ASSERT_GT(program_.pid, 0);
  const unsigned long main = FindXWindow(program_.pid, "Tamblevort PDF File Compressor");
  ASSERT_NE(main, 0u) << qxtest::ReadFile(log);
  std::this_thread::sleep_for(800ms);  // the splash has gone and the window is painted
  const RECT rc = XWindowRect(main);
  ASSERT_EQ(rc.right - rc.left, 1140);
  Capture(main, "program_home");

  // A tile opens its module; the home button goes back.
  Click(rc, pdfTile);
  EXPECT_TRUE(WaitForText(log, "Module 4 shown")) << qxtest::ReadFile(log);
  Capture(main, "program_module_pdf");
  Click(rc, back);
  Capture(main, "program_home_again");

  // Two PDFs and a text file dragged from another program onto the PDF tile.
  const auto a = files_.Write("drop/first file.pdf", "%PDF-1.4\n");
  const auto b = files_.Write("drop/第二.pdf", "%PDF-1.4\n");
  const auto t = files_.Write("drop/notes.txt", "text");
  source_ = Spawn({std::string(QX_TEST_HELPER_DIR) + "/gtk_test_helper", "drag-source", "10", "10", "files",
                   a.string(), b.string(), t.string()},
                  {}, true);
  ASSERT_GT(source_.pid, 0);
  ASSERT_EQ(ReadLine(source_.out, 10000ms), "ready");
  const POINT to{rc.left + pdfTile.x, rc.top + pdfTile.y};
  Xdo({"mousemove", "--sync", "80", "50", "mousedown", "1"});
  POINT from{80, 50};
  for (int i = 1; i <= 12; ++i) {
    Xdo({"mousemove", "--sync", N(from.x + (to.x - from.x) * i / 12), N(from.y + (to.y - from.y) * i / 12)});
    std::this_thread::sleep_for(40ms);
  }
  std::this_thread::sleep_for(300ms);
  Xdo({"mouseup", "1"});

  // The failed-files dialog names the text file; the two PDFs are listed on the PDF page.
  const unsigned long failed = FindXWindow(program_.pid, "Tips");
  ASSERT_NE(failed, 0u) << qxtest::ReadFile(log);
  EXPECT_TRUE(WaitForText(log, "Import into module 4 finished, 1 file(s) refused")) << qxtest::ReadFile(log);
  std::this_thread::sleep_for(300ms);
  Capture(failed, "program_failed_files");
  const RECT frc = XWindowRect(failed);
  // Its OK button: bottom right.
  Xdo({"mousemove", "--sync", N(frc.right - 7 - 24 - 50), N(frc.bottom - 7 - 18 - 16), "click", "1"});
  EXPECT_TRUE(WaitForText(log, "Module 4 lists 2 files")) << qxtest::ReadFile(log);
  // ... and the window switched to the PDF page again after the import.
  const std::string text = qxtest::ReadFile(log);
  EXPECT_NE(text.find("Module 4 shown", text.find("Module 4 lists 2 files")), std::string::npos) << text;
  std::this_thread::sleep_for(500ms);
  Capture(main, "program_module_rows");
}

TEST_F(ProgramGuiTest, WithoutTheDataFolderTheIncompleteInstallationBoxEndsTheStart) {
  const fs::path missing = home_ / "elsewhere";
  env_["QXPDF_DATA_HOME"] = missing.string();
  const fs::path log = files_ / "program.log";
  program_ = Spawn({std::string(QX_TEST_PROGRAM_DIR) + "/QXPDFCompressor"}, env_, false, log.string());
  ASSERT_GT(program_.pid, 0);
  const unsigned long box = FindXWindow(program_.pid, "Tamblevort PDF File Compressor");
  ASSERT_NE(box, 0u) << qxtest::ReadFile(log);
  std::this_thread::sleep_for(500ms);
  Capture(box, "program_incomplete_installation");
  const RECT rc = XWindowRect(box);
  EXPECT_LT(rc.right - rc.left, 1000);  // the box, not the main window
  Xdo({"key", "--window", std::to_string(box), "Escape"});
  int status = 0;
  for (int i = 0; i < 100 && waitpid(program_.pid, &status, WNOHANG) == 0; ++i) std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(WIFEXITED(status)) << qxtest::ReadFile(log);
  EXPECT_EQ(WEXITSTATUS(status), 2);
  program_.pid = 0;
  EXPECT_FALSE(fs::exists(missing / "QXPDFCompressor"));
}
