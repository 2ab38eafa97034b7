// The update check over the program's user-service library, with its boxes answered by the
// test and the updater's start recorded (the updater beside the test program is the program
// folder's).
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/app_entry.h"
#include "app_fixture.h"
#include "core/path_util.h"
#include "online/dialogs/update_check.h"
#include "online/user_service_mgr.h"
#include "platform/win32/fileapi.h"
#include "platform/win32/shellapi.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "ui/dlg_tip_china.h"

using namespace SOUI;
namespace fs = std::filesystem;

namespace {

// What a box showed: its lines and the texts of its visible buttons.
struct Shown {
  std::vector<std::string> lines;
  std::vector<std::string> buttons;
};

// home_ is declared before homeEnv_, so QXPDF_DATA_HOME points at this test's folder before
// AppTest::SetUp runs. SetUp creates the program's folder inside it, where Configure writes
// userhub.ini.
class UpdateCheckTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    fs::create_directories(home_.path() / "QXPDFCompressor");
  }
  void TearDown() override {
    // Destroying the service singleton here means the next test's Configure initialises it again.
    CUserServiceMgr::Destroy();
    AppTest::TearDown();
  }
  // Each call overwrites userhub.ini, so every case sees only its own keys. Init runs only while
  // the singleton is uninitialised, but the config file is set again on every call.
  void Configure(const std::string& userhub) {
    std::ofstream(home_.path() / "QXPDFCompressor" / "userhub.ini") << userhub;
    CUserServiceMgr* bridge = CUserServiceMgr::Instance();
    if (!CUserServiceMgr::IsInitialised()) bridge->Init(ProgramIdentity());
    bridge->GetRoot()->SetConfigFile(GetConfigIniPathStd());
  }
  // Ends the next box with the code, after noting what it showed.
  void Answer(INT_PTR code) {
    // The predicate limits the script to SDlgTipChina boxes, and each Answer handles one box. A
    // test that expects two boxes calls it twice.
    scripts_.Queue(
        [this, code](SDlgBase& dlg) {
          auto& box = dynamic_cast<SDlgTipChina&>(dlg);
          Shown s;
          for (const SStringW& line : box.GetLines()) s.lines.push_back(apptest::U8(line));
          for (const wchar_t* name : {L"btn_ok", L"btn_no"})
            if (SWindow* b = box.FindChildByName(name); b && b->IsVisible(FALSE)) s.buttons.push_back(apptest::U8(b->GetWindowText()));
          shown_.push_back(s);
          dlg.EndModal(code);
        },
        [](SDlgBase& dlg) { return dynamic_cast<SDlgTipChina*>(&dlg) != nullptr; });
  }

  qxtest::TempDir home_{"qxupdate"};
  qxtest::ScopedEnv homeEnv_{"QXPDF_DATA_HOME", home_.path().string()};
  apptest::DialogScripts scripts_;
  std::vector<Shown> shown_;
};

const char kQuestion[] = "A new version is available. Close the program and update now?";

}  // namespace

// Closing the box (8) or cancelling (2) starts nothing unless ForceUpdate is 1, and the value
// "yes" is not taken as forced. Versions compare by their parts, so 3.0.10 is newer than 3.0.9. A
// plain latest_version of 305 counts as equal to the program's own version, and then only a manual
// check shows a box.
TEST_F(UpdateCheckTest, AnswersAndVersionsDecideWhetherTheUpdaterStarts) {
  std::wstring program, folder;
  ASSERT_TRUE(GetModuleFileNameW(nullptr, program) && GetExeDir(folder));
  // Each argument is its own element. The verinfo value comes from the version_info line that
  // Configure appends.
  const std::vector<std::wstring> arguments = {L"/appfile=" + program, L"/oversea=1",
                                               L"/ppid=" + std::to_wstring(getpid()),
                                               L"/urlbasemain=https://base.example/", L"/verinfo=V 1 (x)"};
  struct Case {
    const char* name;
    const char* userhub;
    bool manual;
    INT_PTR answer;  // 0: no box expected
    Shown box;
    bool started;
  } cases[] = {
      {"newer, update", "latest_version=306\n", false, IDOK, {{kQuestion}, {"Update", "Cancel"}}, true},
      {"newer, cancel", "latest_version=306\n", true, 2, {{kQuestion}, {"Update", "Cancel"}}, false},
      {"newer, box closed", "latest_version=306\n", false, 8, {{kQuestion}, {"Update", "Cancel"}}, false},
      {"forced, box closed", "latest_version=306\nForceUpdate=1\n", false, 8, {{kQuestion}, {"Update"}}, true},
      {"not a number", "latest_version=306\nForceUpdate=yes\n", false, 8, {{kQuestion}, {"Update", "Cancel"}}, false},
      {"3.0.10 over 3.0.9", "latest_version=3.0.10\ncurrent_version=3.0.9\n", false, IDOK, {{kQuestion}, {"Update", "Cancel"}}, true},
      {"3.0.9 over 3.0.10, manual", "latest_version=3.0.9\ncurrent_version=3.0.10\n", true, IDOK,
       {{"You are using the latest version!"}, {"OK"}}, false},
      {"equal, manual", "latest_version=305\n", true, IDOK, {{"You are using the latest version!"}, {"OK"}}, false},
      {"equal, automatic", "latest_version=305\n", false, 0, {}, false},
      {"none announced, manual", "", true, IDOK, {{"You are using the latest version!"}, {"OK"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // version_info is added to every case, so the updater's /verinfo argument is the same across
    // all of them.
    Configure(std::string(c.userhub) + "version_info=V 1 (x)\n");
    shown_.clear();
    // The recorder is created inside the loop, so it only holds this case's start requests.
    ShellOpenRecorder updater;
    if (c.answer) Answer(c.answer);
    EXPECT_EQ(CheckUpdate(nullptr, L"https://base.example/", c.manual), c.started);
    // Pumping lets pending work run before the boxes and requests are counted.
    apptest::Pump();
    ASSERT_EQ(shown_.size(), c.answer ? 1u : 0u);
    if (c.answer) {
      EXPECT_EQ(shown_[0].lines, c.box.lines);
      EXPECT_EQ(shown_[0].buttons, c.box.buttons);
    }
    const auto requests = updater.Requests();
    ASSERT_EQ(requests.size(), c.started ? 1u : 0u);
    if (c.started) {
      const ShellOpenRequest& r = requests[0];
      EXPECT_EQ(r.kind, ShellOpenRequest::Kind::RunProgram);
      EXPECT_EQ(r.target, folder + kUpdaterFileName);
      EXPECT_EQ(r.arguments, arguments);
    }
  }
}

// A value that cannot travel as one argument starts nothing, and the start failure is shown.
TEST_F(UpdateCheckTest, AnUpdaterThatCannotStartIsReported) {
  // The quote in version_info cannot be carried inside one quoted argument. The first OK accepts
  // the update, and the second box then shows the start error.
  Configure("latest_version=306\nversion_info=a\"b\n");
  ShellOpenRecorder updater;
  Answer(IDOK);
  Answer(IDOK);
  EXPECT_FALSE(CheckUpdate(nullptr, L"https://base.example/", true));
  apptest::Pump();
  ASSERT_EQ(shown_.size(), 2u);
  EXPECT_EQ(shown_[1].lines, std::vector<std::string>{"Error: cannot start the updater, 0"});
  EXPECT_TRUE(updater.Requests().empty());
  // Every value is wrapped in double quotes after its /name=, and the values are joined with
  // single spaces.
  EXPECT_EQ(BuildUpdaterCommandLine(L"/opt/p", 7, L"https://b/", L"v"),
            L"/appfile=\"/opt/p\" /oversea=\"1\" /ppid=\"7\" /urlbasemain=\"https://b/\" /verinfo=\"v\"");
}
