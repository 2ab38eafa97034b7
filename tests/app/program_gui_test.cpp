// The real program on a real (virtual) display: the home page as it appears on the screen,
// tile clicks to the module pages and back, files dragged from another program onto a tile, and
// the incomplete-installation box with both its buttons.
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
#include "tests/support/display_required.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x11_drive.h"

extern char** environ;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

using namespace qxtest::x11;

namespace {

void Capture(unsigned long window, const std::string& name) {
  RunTool({"import", "-window", std::to_string(window), apptest::SnapshotPath(name)});
}

}  // namespace

// The offscreen main window of the same resources tells where its controls sit.
class ProgramGuiTest : public AppTest {
 protected:
  void SetUp() override {
    QX_REQUIRE_DISPLAY();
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
    if (app_) AppTest::TearDown();
  }
  // Where a control of the main window sits, relative to the window, in the layout at 100 %.
  POINT Where(const std::function<SOUI::SWindow*(SDlgMain&)>& find) {
    SDlgMain* wnd = SDlgMain::Instance();
    wnd->Render();
    const POINT c = apptest::CenterOf(find(*wnd));
    apptest::DeleteMainWindow(wnd);
    return c;
  }
  // Starts the program without its data folder; the incomplete-installation box it shows.
  unsigned long StartWithoutDataFolder(const fs::path& log) {
    env_["QXPDF_DATA_HOME"] = (home_ / "elsewhere").string();
    program_ = Spawn({std::string(QX_TEST_PROGRAM_DIR) + "/QXPDFCompressor"}, env_, false, log.string());
    return program_.pid > 0 ? FindXWindow(program_.pid, "Tamblevort PDF File Compressor") : 0;
  }
  // Waits up to 10 s for the program to end by itself; its exit status, or -1.
  int WaitProgramExit() {
    int status = 0;
    for (int i = 0; i < 100 && waitpid(program_.pid, &status, WNOHANG) == 0; ++i) std::this_thread::sleep_for(100ms);
    if (!WIFEXITED(status)) return -1;
    program_.pid = 0;
    return WEXITSTATUS(status);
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
  // The PDF modules' libraries carry the same code, and so do the image modules'.
  const int twins[] = {kModulePdfCompress, kModulePdfToImage, kModuleImageCompress, kModuleImageToPdf};
  std::map<int, POINT> tiles;
  for (const int id : twins) tiles[id] = Where([id](SDlgMain& w) { return w.FindChildByID(TileId(id)); });
  const POINT pdfTile = tiles[kModulePdfCompress];
  const POINT back = Where([](SDlgMain& w) { return w.FindChildByName(L"btn_back"); });
  const fs::path log = files_ / "program.log";
  program_ = Spawn({std::string(QX_TEST_PROGRAM_DIR) + "/QXPDFCompressor"}, env_, false, log.string());
  ASSERT_GT(program_.pid, 0);
  const unsigned long main = FindXWindow(program_.pid, "Tamblevort PDF File Compressor");
  ASSERT_NE(main, 0u) << qxtest::ReadFile(log);
  std::this_thread::sleep_for(800ms);  // the splash has gone and the window is painted
  const RECT rc = XWindowRect(main);
  ASSERT_EQ(rc.right - rc.left, 1280);
  Capture(main, "program_home");

  // A tile opens its module; the home button goes back.
  Click(rc, pdfTile);
  EXPECT_TRUE(WaitForText(log, "Module 4 shown")) << qxtest::ReadFile(log);
  Capture(main, "program_module_pdf");
  Click(rc, back);
  Capture(main, "program_home_again");
  // Each module's library opens beside the one that carries the same code.
  for (const int id : twins) {
    if (id == kModulePdfCompress) continue;
    Click(rc, tiles[id]);
    EXPECT_TRUE(WaitForText(log, "Module " + std::to_string(id) + " shown")) << qxtest::ReadFile(log);
    Click(rc, back);
  }
  const std::string maps = qxtest::ReadFile("/proc/" + std::to_string(program_.pid) + "/maps");
  for (const char* library : {"libqxmod_pdf_compress.so", "libqxmod_pdf_to_image.so", "libqxmod_image_compress.so",
                              "libqxmod_image_to_pdf.so"})
    EXPECT_NE(maps.find(library), std::string::npos) << library;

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
  const fs::path log = files_ / "program.log";
  const unsigned long box = StartWithoutDataFolder(log);
  ASSERT_NE(box, 0u) << qxtest::ReadFile(log);
  std::this_thread::sleep_for(500ms);
  Capture(box, "program_incomplete_installation");
  const RECT rc = XWindowRect(box);
  EXPECT_LT(rc.right - rc.left, 1000);  // the box, not the main window
  Xdo({"key", "--window", std::to_string(box), "Escape"});
  EXPECT_EQ(WaitProgramExit(), 2) << qxtest::ReadFile(log);
  EXPECT_FALSE(fs::exists(home_ / "elsewhere" / "QXPDFCompressor"));
}

TEST_F(ProgramGuiTest, TheIncompleteInstallationBoxsWebButtonOpensTheProductPage) {
  // Without a desktop that claims web addresses, xdg-open hands them to $BROWSER: a script that
  // notes what it was given. No session bus: nothing asks one for a desktop.
  const fs::path opened = files_ / "opened.txt";
  const fs::path browser = files_ / "browser.sh";
  std::ofstream(browser) << "#!/bin/sh\necho \"$1\" >> '" << opened.string() << "'\n";
  fs::permissions(browser, fs::perms::owner_all);
  env_["BROWSER"] = browser.string();
  env_["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + (files_ / "no-bus").string();
  for (const char* desktop : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"})
    env_[desktop] = "";
  const fs::path log = files_ / "program.log";
  const unsigned long box = StartWithoutDataFolder(log);
  ASSERT_NE(box, 0u) << qxtest::ReadFile(log);
  std::this_thread::sleep_for(500ms);
  Xdo({"key", "--window", std::to_string(box), "Return"});  // "前往官网"
  EXPECT_EQ(WaitProgramExit(), 2) << qxtest::ReadFile(log);
  // No home page is configured: the product page.
  EXPECT_TRUE(WaitForText(opened, "https://tamblevort.example/pdf-compressor")) << qxtest::ReadFile(log);
}

// The home page needs no engine: a start loads neither the web engine nor any module's engine
// libraries, nor libcurl with its TLS libraries (opened on the first transfer). A module's
// library is opened when its page is first needed; when it is missing, that module fails with a
// box naming the file, and the other modules still open.
TEST_F(ProgramGuiTest, ModuleLibrariesOpenWhenFirstNeededAndAMissingOneFailsOnlyItsModule) {
  // A program folder without the PDF-to-image module's library: the program copied (it finds
  // its folder by its own path), everything else linked.
  const fs::path folder = files_ / "program";
  const fs::path missing = folder / "libqxmod_pdf_to_image.so";
  fs::create_directories(folder);
  for (const auto& entry : fs::directory_iterator(QX_TEST_PROGRAM_DIR)) {
    const fs::path to = folder / entry.path().filename();
    if (to == missing) continue;
    if (to.filename() == "QXPDFCompressor") fs::copy_file(entry.path(), to);
    else fs::create_symlink(entry.path(), to);
  }
  const POINT pdfTile = Where([](SDlgMain& w) { return w.FindChildByID(TileId(kModulePdfCompress)); });
  const POINT pdf2imageTile = Where([](SDlgMain& w) { return w.FindChildByID(TileId(kModulePdfToImage)); });
  const fs::path log = files_ / "program.log";
  program_ = Spawn({(folder / "QXPDFCompressor").string()}, env_, false, log.string());
  ASSERT_GT(program_.pid, 0);
  const unsigned long main = FindXWindow(program_.pid, "Tamblevort PDF File Compressor");
  ASSERT_NE(main, 0u) << qxtest::ReadFile(log);
  std::this_thread::sleep_for(800ms);
  const RECT rc = XWindowRect(main);
  const std::string maps = "/proc/" + std::to_string(program_.pid) + "/maps";
  const std::string atHome = qxtest::ReadFile(maps);
  for (const char* library : {"libwebkit2gtk", "libgst", "libgs.so", "libpoppler", "libMagick", "libavcodec",
                              "libmediainfo", "libqvmAudioEffect", "libqxmod_", "libqxweb_gtk", "libcurl",
                              "libgnutls", "libssh2", "libldap"})
    EXPECT_EQ(atHome.find(library), std::string::npos) << library << " is loaded at the home page";

  // The missing library: a box names it, and the home page stays.
  Click(rc, pdf2imageTile);
  const unsigned long box = FindXWindow(program_.pid, "Tips");
  ASSERT_NE(box, 0u) << qxtest::ReadFile(log);
  EXPECT_TRUE(WaitForText(log, "Module library failed: " + missing.string() + ": cannot open shared object file"))
      << qxtest::ReadFile(log);
  Capture(box, "program_module_library_missing");
  PressKey(box, "Return");
  EXPECT_TRUE(WaitUntil([&] { return !XWindowOf(program_.pid, "Tips"); }));

  // Another module opens, with its engine loaded now.
  Click(rc, pdfTile);
  EXPECT_TRUE(WaitForText(log, "Module 4 shown")) << qxtest::ReadFile(log);
  const std::string text = qxtest::ReadFile(log);
  EXPECT_EQ(text.find("Module 9 shown"), std::string::npos) << text;
  const std::string atPdf = qxtest::ReadFile(maps);
  EXPECT_NE(atPdf.find("libqxmod_pdf_compress.so"), std::string::npos);
  EXPECT_NE(atPdf.find("libgs.so"), std::string::npos);
  Capture(main, "program_module_pdf_after_missing_library");
}
