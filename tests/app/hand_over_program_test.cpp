// Two real program processes on the display: a later start with "compresspdf" and a list file
// of two PDFs hands them to the running program over the loopback listener (while connections
// that send garbage or nothing stay open), then, with the published port leading nowhere, over
// copy-data; each time the running program imports both files into the PDF page. The running
// program's splash recorded the start-up progress with the after-start work. Eight later starts
// at the same moment: every list is imported.
#include <sys/socket.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "core/shared_memory.h"
#include "platform/win32/codepage.h"
#include "data_folder.h"
#include "loopback.h"
#include "platform/soui/gtk/sgtk_backend.h"
#include "platform/win32/file_mapping.h"
#include "platform/win32/kernel_handle.h"
#include "program_run.h"
#include "tests/support/display_required.h"
#include "tests/support/runtime_dir_fixture.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using apptest::ProgramRun;

namespace {

constexpr char kTinyPdf[] =
    "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
    "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n";

template <class F>
bool WaitFor(F condition, int timeoutMs = 20000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
  return n;
}

// The port in the running program's mapping; with a value, the port is replaced first.
unsigned short PublishedPort(int replaceWith = -1) {
  HANDLE mapping = OpenFileMappingW(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, kPortMappingName);
  if (!mapping) return 0;
  auto* bytes = static_cast<unsigned char*>(MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 4));
  unsigned short port = 0;
  if (bytes) {
    if (replaceWith >= 0) {
      bytes[0] = replaceWith & 0xFF;
      bytes[1] = (replaceWith >> 8) & 0xFF;
    }
    port = static_cast<unsigned short>(bytes[0] | (bytes[1] << 8));
    UnmapViewOfFile(bytes);
  }
  CloseHandle(mapping);
  return port;
}

// The splash's progress values and the exit line, in order.
std::vector<std::string> SplashSteps(const std::string& record) {
  std::vector<std::string> steps;
  std::istringstream lines(record);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("progress:", 0) == 0) steps.push_back(line.substr(9));
    if (line == "exit:") steps.push_back(line);
  }
  return steps;
}

class HandOverProgramTest : public qxtest::RuntimeDirTest {
 protected:
  void SetUp() override {
    RuntimeDirTest::SetUp();
    QX_REQUIRE_DISPLAY();
    ASSERT_TRUE(SOUI::SGtkBackend::InitDisplay());
    const fs::path source = QX_TEST_PROGRAM_DIR;
    fs::create_directories(folder_.path() / "bin");
    // The PDF module's library: the handed-over files go to its page.
    for (const char* f : {"QXPDFCompressor", "libuserhub.so", "libfaultkeeper.so", "libadpanel.so", "QvSetupLoading.exe",
                          "libqxmod_pdf_compress.so"}) {
      fs::copy_file(source / f, folder_.path() / "bin" / f);
    }
    std::ofstream(data_.TempFolder().parent_path() / "config.ini") << "";
    // The user-service library asks for the after-start work: the splash sees 80 too.
    std::ofstream(data_.TempFolder().parent_path() / "userhub.ini") << "after_start=1\n";
    for (const char* name : {"a.pdf", "b.pdf", "c.pdf", "d.pdf"}) files_.Write(name, kTinyPdf);
    env_ = {{"QXPDF_DATA_HOME", data_.TempFolder().parent_path().parent_path().string()},
            {"XDG_RUNTIME_DIR", std::getenv("XDG_RUNTIME_DIR")},
            {"QXPDF_DEBUG_LOG", "1"},
            {"QXPDF_SPLASH_RECORD", (folder_.path() / "splash.txt").string()}};
  }
  fs::path Program() const { return folder_.path() / "bin" / "QXPDFCompressor"; }
  std::wstring Pdf(const char* name) const { return apptest::Wide((files_.path() / name).string()); }
  std::string FirstErr() const { return qxtest::ReadFile(folder_.path() / "first.txt"); }
  void Snapshot(const std::string& name) {
    SOUI::SGtkBackend::Flush();
    fs::create_directories(APP_SNAPSHOT_DIR);
    SOUI::SGtkBackend::CaptureScreen(std::string(APP_SNAPSHOT_DIR) + "/" + name + ".png");
  }
  // A later start with the verb and a fresh list file; its exit code.
  int HandOver(const std::string& listName, std::vector<std::wstring> paths, const std::string& errName) {
    data_.WriteList(listName, paths);
    ProgramRun later(Program(), env_, folder_.path() / errName, {"compresspdf", listName}, true);
    return later.Wait();
  }

  qxtest::TempDir folder_{"hoprog"};
  qxtest::TempDir files_{"hofiles"};
  apptest::DataFolder data_;
  std::map<std::string, std::string> env_;
};

}  // namespace

TEST_F(HandOverProgramTest, LaterStartHandsItsListToTheRunningProgramByLoopbackThenByCopyData) {
  ProgramRun first(Program(), env_, folder_.path() / "first.txt", {}, true);
  ASSERT_TRUE(apptest::WaitForMainWindow()) << FirstErr();
  // Start-up has ended when the splash was told to leave.
  ASSERT_TRUE(WaitFor([&] { return Count(qxtest::ReadFile(folder_.path() / "splash.txt"), "exit:") == 1; }));
  const auto steps = SplashSteps(qxtest::ReadFile(folder_.path() / "splash.txt"));
  EXPECT_EQ(steps, (std::vector<std::string>{"30", "60", "80", "100", "exit:"}))
      << qxtest::ReadFile(folder_.path() / "splash.txt");
  EXPECT_EQ(qxtest::ReadFile(folder_.path() / "splash.txt").rfind("state:Launching...\n", 0), 0u);

  // Connections that send nothing, half a frame or noise, and stay open meanwhile.
  const unsigned short port = PublishedPort();
  ASSERT_NE(port, 0);
  const int silent = apptest::ConnectLoopback(port);
  const int half = apptest::ConnectLoopback(port);
  const int noise = apptest::ConnectLoopback(port);
  ASSERT_TRUE(silent >= 0 && half >= 0 && noise >= 0);
  const std::string halfFrame = WideToUtf16LEBytes(L"//||compresspdf\nEvilEvilEvilEvil");
  ::send(half, halfFrame.data(), halfFrame.size(), 0);
  ::send(noise, "\x01\x02\x03garbage", 10, 0);

  // The loopback road.
  EXPECT_EQ(HandOver("LoopbackList1234", {Pdf("a.pdf"), Pdf("b.pdf")}, "second.txt"), 0);
  EXPECT_TRUE(WaitFor([&] { return Count(FirstErr(), "launch import: module 4, 2 files") == 1; })) << FirstErr();
  EXPECT_EQ(Count(FirstErr(), "hand-over: arguments by loopback"), 1u) << FirstErr();
  EXPECT_FALSE(fs::exists(data_.ListPath("LoopbackList1234")));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the import dialog comes and goes
  Snapshot("hand_over_loopback");
  for (int fd : {silent, half, noise}) ::close(fd);

  // With the published port leading nowhere, the later start takes the copy-data road.
  PublishedPort(apptest::UnusedLoopbackPort());
  EXPECT_EQ(HandOver("CopyDataList1234", {Pdf("c.pdf"), Pdf("d.pdf")}, "third.txt"), 0);
  EXPECT_TRUE(WaitFor([&] { return Count(FirstErr(), "launch import: module 4, 2 files") == 2; })) << FirstErr();
  EXPECT_EQ(Count(FirstErr(), "hand-over: arguments by copy-data"), 1u) << FirstErr();
  EXPECT_FALSE(fs::exists(data_.ListPath("CopyDataList1234")));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  Snapshot("hand_over_copydata");

  EXPECT_EQ(first.Wait(200), -1000) << "the running program goes on";
  first.Terminate();
}

TEST_F(HandOverProgramTest, EightLaunchesAtTheSameMomentAreAllImported) {
  ProgramRun first(Program(), env_, folder_.path() / "first.txt", {}, true);
  ASSERT_TRUE(apptest::WaitForMainWindow()) << FirstErr();
  ASSERT_TRUE(WaitFor([&] { return Count(qxtest::ReadFile(folder_.path() / "splash.txt"), "exit:") == 1; }));

  // Rounds of eight later starts let go together, as when eight files are opened at once; each
  // hands over a list of its own file.
  constexpr int kLaunches = 8;
  constexpr int kRounds = 3;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::string> lists;
    for (int i = 0; i < kLaunches; ++i) {
      const std::string file = "r" + std::to_string(round) + "-" + std::to_string(i) + ".pdf";
      files_.Write(file, kTinyPdf);
      char name[17];
      std::snprintf(name, sizeof name, "R%dLaunchList%04d", round, i);
      lists.push_back(name);
      data_.WriteList(name, {apptest::Wide((files_.path() / file).string())});
    }
    std::vector<std::unique_ptr<ProgramRun>> later;
    for (int i = 0; i < kLaunches; ++i) {
      later.push_back(std::make_unique<ProgramRun>(Program(), env_, folder_.path() / ("later" + std::to_string(i) + ".txt"),
                                                   std::vector<std::string>{"compresspdf", lists[i]}, true));
    }
    for (auto& run : later) EXPECT_EQ(run->Wait(), 0);
    const size_t imports = static_cast<size_t>(kLaunches * (round + 1));
    EXPECT_TRUE(WaitFor([&] { return Count(FirstErr(), "launch import: module 4, 1 files") == imports; }, 60000))
        << FirstErr();
    const std::string rows = "Module 4 lists " + std::to_string(imports) + " files";
    EXPECT_TRUE(WaitFor([&] { return Count(FirstErr(), rows) >= 1; })) << FirstErr();
    for (const auto& list : lists) EXPECT_FALSE(fs::exists(data_.ListPath(list))) << list;
  }
  EXPECT_EQ(first.Wait(200), -1000) << "the running program goes on";
  first.Terminate();
}
