// The real program on a real (virtual) display with every online service played by loopback
// servers: the start-up with the user-service library (its call log), the update check
// automatic and from the menu with the updater started or not, a usage event of a finished
// PDF row, and a crash report of the crashed program, with no key, token, user id or session id
// in the program's debug output. Screenshots go to the snapshot folder.
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/dlg_main.h"
#include "app/module_ids.h"
#include "core/url_parts.h"
#include "modules/pdf_compress/pdf_compress_part.h"
#include "platform/soui/gtk/sgtk_backend.h"
#include "platform/win32/profile.h"
#include "tests/app/app_fixture.h"
#include "tests/app/data_folder.h"
#include "tests/app/program_run.h"
#include "tests/support/display_required.h"
#include "tests/support/http_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x11_drive.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace qxtest::x11;
using qxtest::HttpRequest;
using qxtest::HttpResponse;
using qxtest::HttpServer;

namespace {

constexpr char kAppKey[] = "AppKey0123456789abcd";
constexpr char kAccessToken[] = "AccessToken0123456789abcdefg";
constexpr char kUserId[] = "UserId4711";
constexpr char kSessionId[] = "SessionId0815";


std::map<std::string, std::string> Form(const std::string& body) {
  std::map<std::string, std::string> fields;
  std::istringstream parts(body);
  for (std::string pair; std::getline(parts, pair, '&');) {
    const size_t eq = pair.find('=');
    if (eq != std::string::npos) fields[pair.substr(0, eq)] = PercentDecode(pair.substr(eq + 1));
  }
  return fields;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The visible windows of a process.
std::set<unsigned long> WindowsOf(pid_t pid) {
  std::istringstream ids(RunTool({"xdotool", "search", "--all", "--onlyvisible", "--pid", std::to_string(pid), ""}));
  std::set<unsigned long> out;
  for (unsigned long id; ids >> id;) out.insert(id);
  return out;
}

// A visible window of any process whose name is exactly name; 0 when none came in time.
unsigned long FindAnyWindow(const std::string& name, std::chrono::milliseconds timeout = 20000ms) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    std::istringstream ids(RunTool({"xdotool", "search", "--all", "--onlyvisible", "--name", "^" + name + "$"}));
    if (unsigned long id = 0; ids >> id) return id;
    std::this_thread::sleep_for(100ms);
  }
  return 0;
}

void Capture(unsigned long window, const std::string& name) {
  const RECT rc = XWindowRect(window);
  SOUI::SGtkBackend::Flush();
  SOUI::SGtkBackend::CaptureScreen(apptest::SnapshotPath(name), &rc);
}

class OnlineProgramGuiTest : public AppTest {
 protected:
  void SetUp() override {
    QX_REQUIRE_DISPLAY();
    ASSERT_TRUE(SOUI::SGtkBackend::InitDisplay());
    AppTest::SetUp();
    Measure();
    fs::create_directories(data_.TempFolder());
    const std::wstring config = (data_.TempFolder().parent_path() / "config.ini").wstring();
    ASSERT_TRUE(WritePrivateProfileStringW(L"PUBLIC", L"doneCreatDir", L"0", config.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringW(L"WEB", L"crashLogUrl", apptest::Wide(crash_.Url("/DoLoadLog.php")).c_str(),
                                           config.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringW(L"WEB", L"appKey", apptest::Wide(kAppKey).c_str(), config.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringW(L"WEB", L"accessToken", apptest::Wide(kAccessToken).c_str(), config.c_str()));
    env_ = {{"QXPDF_DATA_HOME", data_.TempFolder().parent_path().parent_path().string()},
            {"XDG_RUNTIME_DIR", runtime_.path().string()},
            {"QXPDF_DEBUG_LOG", "1"},
            {"QXPDF_USERHUB_CALL_LOG", (logs_.path() / "calls.txt").string()},
            {"QXPDF_UPDATER_RECORD", (logs_.path() / "updater.txt").string()},
            {"http_proxy", ""}, {"https_proxy", ""}, {"HTTP_PROXY", ""}, {"HTTPS_PROXY", ""}, {"all_proxy", ""},
            {"ALL_PROXY", ""}};
  }
  void TearDown() override {
    program_.reset();
    if (app_) AppTest::TearDown();
  }

  // Where the caption's menu button and the PDF page's convert button sit in the main window.
  void Measure() {
    apptest::ReadWithPageShown(
        kModulePdfCompress,
        [](SDlgMain* host, SOUI::SCtrlPart* part) -> IModulePart* { return new CPDFCompressPart(host, part); },
        [&](SDlgMain& wnd) {
          menuButton_ = apptest::CenterOf(wnd.FindChildByName(L"btn_menu"));
          convert_ = apptest::CenterOf(wnd.FindChildByName(L"part_pdf")->FindChildByName(L"btnPDFConvert"));
        });
  }

  // A program folder of the real program's files, with or without the updater; the program
  // started from it with the user-service library answering from these lines.
  void Start(const std::string& userhub, bool withUpdater, std::vector<std::string> args = {}) {
    std::ofstream(data_.TempFolder().parent_path() / "userhub.ini") << userhub;
    fs::remove_all(folder_.path() / "bin");
    fs::create_directories(folder_.path() / "bin");
    const fs::path source = QX_TEST_PROGRAM_DIR;
    for (const char* f : {"QXPDFCompressor", "libuserhub.so", "libfaultkeeper.so", "libadpanel.so", "QvSetupLoading.exe",
                          "qx-gs-job", "qx-crash-report", "QvUp.exe", "libqxmod_pdf_compress.so"}) {
      if (withUpdater || std::string(f) != "QvUp.exe") fs::copy_file(source / f, folder_.path() / "bin" / f);
    }
    program_ = std::make_unique<apptest::ProgramRun>(Program(), env_, log_, std::move(args), true);
    ASSERT_TRUE(program_->started());
    main_ = FindXWindow(program_->pid(), "Tamblevort PDF File Compressor");
    ASSERT_NE(main_, 0u) << Log();
  }
  fs::path Program() const { return folder_.path() / "bin" / "QXPDFCompressor"; }
  std::string Log() const { return qxtest::ReadFile(log_); }
  bool WaitLog(const std::string& text, size_t times = 1, std::chrono::milliseconds timeout = 30000ms) {
    return WaitForText(log_, text, timeout, times);
  }
  unsigned long FindBox() { return FindProgramBox(program_->pid()); }
  void Key(unsigned long window, const char* key) { PressKey(window, key); }
  void Click(POINT at) {
    const RECT rc = XWindowRect(main_);
    Xdo({"mousemove", "--sync", N(rc.left + at.x - 3), N(rc.top + at.y - 3)});
    std::this_thread::sleep_for(50ms);
    Xdo({"mousemove", "--sync", N(rc.left + at.x), N(rc.top + at.y), "click", "1"});
    std::this_thread::sleep_for(300ms);
  }
  // "Check for Updates", the last of the caption menu's three items.
  void ManualCheck() {
    const std::set<unsigned long> before = WindowsOf(program_->pid());
    Click(menuButton_);
    unsigned long menu = 0;
    for (int i = 0; i < 100 && !menu; ++i) {
      for (unsigned long id : WindowsOf(program_->pid()))
        if (!before.count(id)) menu = id;
      if (!menu) std::this_thread::sleep_for(50ms);
    }
    ASSERT_NE(menu, 0u) << "no menu after a click at " << menuButton_.x << "," << menuButton_.y << "; windows "
                        << RunTool({"xdotool", "search", "--all", "--onlyvisible", "--pid", std::to_string(program_->pid()), ""});
    const RECT rc = XWindowRect(menu);
    Xdo({"mousemove", "--sync", N((rc.left + rc.right) / 2), N(rc.bottom - (rc.bottom - rc.top) / 6 - 2)});
    std::this_thread::sleep_for(100ms);
    Xdo({"click", "1"});
  }
  std::string ProgramLine() const {
    return "/appfile=" + Program().string();
  }

  apptest::DataFolder data_;
  qxtest::TempDir runtime_{"onlinerun"};
  qxtest::TempDir logs_{"onlinelog"};
  qxtest::TempDir folder_{"onlineprog"};
  qxtest::TempDir files_{"onlinefiles"};
  fs::path log_ = logs_.path() / "program.log";
  HttpServer stats_{[](const HttpRequest&) { return HttpResponse(200, "ok"); }};
  HttpServer crash_{[](const HttpRequest&) { return HttpResponse(200, "日志已收到"); }};
  std::map<std::string, std::string> env_;
  std::unique_ptr<apptest::ProgramRun> program_;
  unsigned long main_ = 0;
  POINT menuButton_{}, convert_{};
};

}  // namespace

// The start-up in the contract's order, no update box when nothing is newer (the menu's check
// says so), the usage event of a finished row, and a crash report posted once with the
// service's answer shown; the secrets appear nowhere in the debug output.
TEST_F(OnlineProgramGuiTest, StartUpStatisticsAndACrashReport) {
  const fs::path broken = files_.Write("broken.pdf", "this is no PDF\n");
  data_.WriteList("OnlineList000001", {apptest::Wide(broken.string())});
  Start(std::string("after_start=1\nlatest_version=305\nstat_switch=1\nstat_url=") + stats_.Url("/stat") +
            "\nuser_id=" + kUserId + "\nsession_id=" + kSessionId + "\nversion_info=3.0.5.1234\nmachine_code=MC-99\n",
        true, {"compresspdf", "OnlineList000001"});

  // The automatic check finds nothing newer and shows nothing; the menu's says so.
  ASSERT_TRUE(WaitLog("Update check: latest \"305\", running \"305\", nothing newer")) << Log();
  ASSERT_TRUE(WaitLog("Module 4 lists 1 files")) << Log();
  std::this_thread::sleep_for(800ms);
  EXPECT_EQ(FindXWindow(program_->pid(), "Tips", 200ms), 0u) << "no box after the automatic check";
  ManualCheck();
  ASSERT_TRUE(WaitLog("nothing newer", 2)) << Log();
  const unsigned long latest = FindBox();
  ASSERT_NE(latest, 0u) << Log();
  Capture(latest, "online_program_latest_version");
  Key(latest, "Return");

  const std::vector<std::string> calls = Lines(qxtest::ReadFile(logs_.path() / "calls.txt"));
  const std::vector<std::string> startUp = {"AttachWindow window", "SetWebService https://web.tamblevort.example/ 0",
                                            "GetContext 0", "CheckStart 1", "GetStatisticsSwitch",
                                            "SetProductCode 284305000", "SetAppKey", "Start", "SetMode 0",
                                            "SetLoginFlag 1", "SetAutoSync 1"};
  const auto at = std::search(calls.begin(), calls.end(), startUp.begin(), startUp.end());
  EXPECT_NE(at, calls.end()) << qxtest::ReadFile(logs_.path() / "calls.txt");
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "SetIdentity 305 001 284 https://account.tamblevort.example/ 1 "
                                                   "https://tamblevort.example/contact"),
            1);

  // A row that fails: one usage event reaches the statistics server.
  Click(convert_);
  ASSERT_TRUE(WaitLog("PDF compression: batch finished, 0 succeeded, 1 failed")) << Log();
  for (int i = 0; i < 400 && stats_.Requests().empty(); ++i) std::this_thread::sleep_for(50ms);
  const auto events = stats_.Requests();
  ASSERT_EQ(events.size(), 1u);
  auto event = Form(events[0].body);
  EXPECT_EQ(event["code"], "1");
  EXPECT_EQ(event["event"].rfind(R"({"button":"<开始转换>按钮","ext_data":{"cause":")", 0), 0u) << event["event"];
  EXPECT_NE(event["event"].find(R"("event_type":"parameter",)"), std::string::npos) << event["event"];
  EXPECT_NE(event["event"].find(R"("function_module":"PDF_compression",)"), std::string::npos);
  EXPECT_NE(event["event"].find(R"("result":"0","user_type":"1"},"type":"click","window":"MainWnd"})"), std::string::npos)
      << event["event"];

  // The program crashes: one report, the answer in the posting program's box, and the program
  // ends by its signal once the box is closed.
  std::this_thread::sleep_for(500ms);
  kill(program_->pid(), SIGSEGV);
  const unsigned long answer = FindAnyWindow("提示");
  ASSERT_NE(answer, 0u) << Log();
  std::this_thread::sleep_for(300ms);
  Capture(answer, "online_program_crash_report_answer");
  Key(answer, "Return");
  EXPECT_EQ(program_->Wait(), -SIGSEGV) << Log();
  const auto reports = crash_.Requests();
  ASSERT_EQ(reports.size(), 1u);
  auto report = Form(reports[0].body);
  EXPECT_EQ(reports[0].body.rfind("exception=", 0), 0u);
  EXPECT_EQ(report["exception"].rfind("SIGSEGV (11)", 0), 0u) << report["exception"];
  EXPECT_NE(report["exception"].find("ExceptionCode:0x0000000b"), std::string::npos);
  EXPECT_EQ(report["mcode"], "MC-99");
  EXPECT_EQ(report["uid"], kUserId);
  EXPECT_EQ(report["vform"], "3.0.5.1234");
  EXPECT_NE(Log().find("Crash report: posted, HTTP 200"), std::string::npos) << Log();

  const std::string log = Log();
  for (const char* secret : {kAppKey, kAccessToken, kUserId, kSessionId})
    EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in\n" << log;
}

// A newer version offered: "取消" keeps the program; "更新" without an updater in the program
// folder says so and keeps it too (3.0.10 is newer than 3.0.9).
TEST_F(OnlineProgramGuiTest, CancelAndAMissingUpdaterKeepTheProgram) {
  Start("after_start=1\nlatest_version=3.0.10\ncurrent_version=3.0.9\nversion_info=V-INFO\n", false);
  ASSERT_TRUE(WaitLog("Update check: latest \"3.0.10\", running \"3.0.9\", newer")) << Log();
  const unsigned long question = FindBox();
  ASSERT_NE(question, 0u) << Log();
  std::this_thread::sleep_for(300ms);
  Capture(question, "online_program_update_question");
  Key(question, "n");
  ASSERT_TRUE(WaitLog("Update check: answer 2, forced 0")) << Log();
  std::this_thread::sleep_for(500ms);
  ASSERT_NE(FindXWindow(program_->pid(), "Tamblevort PDF File Compressor", 1000ms), 0u);

  ManualCheck();
  const unsigned long again = FindBox();
  ASSERT_NE(again, 0u) << Log();
  Key(again, "Return");
  ASSERT_TRUE(WaitLog("Update check: updater not started (2)")) << Log();
  const unsigned long error = FindBox();
  ASSERT_NE(error, 0u) << Log();
  std::this_thread::sleep_for(300ms);
  Capture(error, "online_program_updater_missing");
  Key(error, "Return");
  std::this_thread::sleep_for(500ms);
  EXPECT_NE(FindXWindow(program_->pid(), "Tamblevort PDF File Compressor", 1000ms), 0u);
  EXPECT_EQ(program_->Wait(500), -1000) << "the program keeps running";
  EXPECT_FALSE(fs::exists(logs_.path() / "updater.txt"));
}

// "更新", and a forced update closed with Esc: the updater gets exactly its five arguments and
// the program closes without its close question.
TEST_F(OnlineProgramGuiTest, TheUpdaterStartsWithItsArgumentsAndTheProgramCloses) {
  struct Case {
    const char* name;
    const char* userhub;
    const char* key;
  } cases[] = {
      {"update", "after_start=1\nlatest_version=306\nversion_info=V-INFO\n", "Return"},
      {"forced, closed", "after_start=1\nlatest_version=306\nForceUpdate=1\nversion_info=V-INFO\n", "Escape"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(logs_.path() / "updater.txt");
    fs::remove(log_);
    Start(c.userhub, true);
    ASSERT_TRUE(WaitLog("Update check: latest \"306\", running \"305\", newer")) << Log();
    const unsigned long question = FindBox();
    ASSERT_NE(question, 0u) << Log();
    const pid_t pid = program_->pid();
    Key(question, c.key);
    ASSERT_TRUE(WaitLog("Update check: updater started")) << Log();
    const unsigned long updater = FindAnyWindow("Tamblevort PDF File Compressor - Update");
    ASSERT_NE(updater, 0u);
    std::this_thread::sleep_for(300ms);
    Capture(updater, std::string("online_program_updater_") + (c.key[0] == 'R' ? "update" : "forced"));
    Key(updater, "Return");
    EXPECT_EQ(program_->Wait(), 0) << Log();
    EXPECT_EQ(Lines(qxtest::ReadFile(logs_.path() / "updater.txt")),
              (std::vector<std::string>{ProgramLine(), "/oversea=1", "/ppid=" + std::to_string(pid),
                                         "/urlbasemain=https://account.tamblevort.example/", "/verinfo=V-INFO"}));
  }
}
