// The user-service library behind its bridge, and the crash catcher with its observer chain.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "app/app_entry.h"
#include "online/dump_catch_upload.h"
#include "online/stat_fields.h"
#include "online/user_service_mgr.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Builds the identity the library starts from. settingsPath fixes the folder where the test places
// userhub.ini, next to a config.ini that is never written.
CUserServiceMgr::Identity IdentityFor(const fs::path& settings) {
  CUserServiceMgr::Identity id;
  id.programId = L"QXPDFCompressor";
  id.settingsPath = settings.wstring();
  id.version = L"305";
  id.productPageUrl = L"https://product.example/";
  return id;
}

}  // namespace

// Instance returns the same object each time. Values come from the [userhub] section: spaces
// around '=' are dropped ("latest_version = 306" gives "306"), and the comment line and the line
// without '=' do not stop later keys from being read. A missing key such as kfurl gives an empty
// string.
TEST(UserServiceBridge, AnswersFromTheConfigurationBesideTheSettings) {
  qxtest::TempDir dir("userhub");
  dir.Write("userhub.ini",
            "# values of the test\n[userhub]\nlatest_version = 306\nstat_switch=1\njcurl=https://help.example/\n"
            "user_id=u42\ndisplay_name=李雷\nafter_start=1\nnot a value line\n");
  CUserServiceMgr* bridge = CUserServiceMgr::Instance();
  ASSERT_EQ(bridge, CUserServiceMgr::Instance());
  bridge->Init(IdentityFor(dir / "config.ini"));
  EXPECT_TRUE(CUserServiceMgr::IsInitialised());

  IUserServiceConfig* config = bridge->GetConfig();
  ASSERT_TRUE(config);
  EXPECT_EQ(config->GetLatestVersion(), L"306");
  EXPECT_EQ(config->GetStatisticsSwitch(), L"1");
  EXPECT_EQ(config->GetValue(L"jcurl"), L"https://help.example/");
  EXPECT_EQ(config->GetValue(L"kfurl"), L"");
  // GetCurrentVersion reports the identity's version, 305, not the file's latest_version of 306.
  EXPECT_EQ(config->GetHomePageUrl(), L"https://product.example/");  // the product page by default
  EXPECT_TRUE(config->CheckStart(bridge->GetUrlBuilder()->GetContext(0)));
  EXPECT_FALSE(config->IsAdvertEnabled());
  EXPECT_EQ(bridge->GetUpdateInfo()->GetCurrentVersion(), L"305");

  IUserServiceUserInfo* user = bridge->GetUserInfo();
  // A user_id in the file means signed in. SignOut clears both the signed-in state and the user
  // id.
  EXPECT_TRUE(user->IsSignedIn());
  EXPECT_EQ(user->GetDisplayName(), L"李雷");
  user->SignOut();
  EXPECT_FALSE(user->IsSignedIn());
  EXPECT_EQ(user->GetUserId(), L"");

  // The URL is the base, a '/', the path, then "params=" and the percent-encoded JSON, so '{'
  // becomes %7B, '"' becomes %22 and ':' becomes %3A.
  EXPECT_EQ(bridge->GetUrlBuilder()->BuildPageUrl(L"{\"theme\":\"default\"}", L"Index/Ad/newClientAd?",
                                                   L"https://ads.example"),
            L"https://ads.example/Index/Ad/newClientAd?params=%7B%22theme%22%3A%22default%22%7D");

  // A second Init leaves the library as it was; without its file the library has no values.
  bridge->Init(IdentityFor(dir / "elsewhere" / "config.ini"));
  EXPECT_EQ(bridge->GetConfig()->GetLatestVersion(), L"306");
  // Pointing the root at a folder without the file empties every value read after that.
  bridge->GetRoot()->SetConfigFile((dir / "elsewhere" / "config.ini").wstring());
  EXPECT_EQ(bridge->GetConfig()->GetLatestVersion(), L"");
  // Releases the singleton so that no other test sees this configuration.
  CUserServiceMgr::Destroy();
}

TEST(UserServiceBridge, StatisticsTriggerFieldsStartWithTheirDefaults) {
  auto& fields = FillStatTriggerFields();
  // Each call returns the same map, as the matching addresses show, so changes to it persist
  // between callers.
  EXPECT_EQ(&fields, &FillStatTriggerFields());
  EXPECT_TRUE(fields.count(L"function_module"));
  EXPECT_EQ(fields[L"trigger_position"], L"title");
}

// LoadDumpCatcher returns an empty string on success, and otherwise a message naming the step that
// failed: loading the library, finding the export, or the export returning null. None of these
// failures sends a report.
TEST(CrashCatcher, LoadFailuresNameWhatIsMissing) {
  CBLLDumpCatchUpload observer;
  const std::string tests = QX_TEST_HELPER_DIR;
  EXPECT_EQ(LoadDumpCatcher(tests + "/no-such-catcher.so", &observer), L"无法加载DLL,faultkeeper.dll");
  EXPECT_EQ(LoadDumpCatcher(std::string(QX_TEST_PROGRAM_DIR) + "/libuserhub.so", &observer),
            L"无法获取导出函数,getBLLDumpCatchMgrExportInterface");
  EXPECT_EQ(LoadDumpCatcher(tests + "/libapp_null_catcher.so", &observer),
            L"函数返回空,getBLLDumpCatchMgrExportInterface");
  EXPECT_EQ(observer.ReportsSent(), 0);
}

namespace {

// Writes what the catcher reports to a pipe.
class PipeObserver : public CDumpCatchObserverBase {
 public:
  explicit PipeObserver(int fd) : fd_(fd) {}
  // Writes one line, "code|text\n", where null info gives code 0 and null text gives an empty
  // text. It returns 1 after a successful write and 0 when the write fails.
  int OnDumpCatched(const DumpExceptionInfo* info, const char* text) override {
    char line[512];
    const int n = snprintf(line, sizeof line, "%u|%s\n", info ? info->code : 0u, text ? text : "");
    if (write(fd_, line, n) < 0) return 0;
    return 1;
  }
  void FillFormFields(const char*, const char*, const char*) override {}

 private:
  int fd_;
};

// Volatile makes the compiler keep the null write and the re-read of the flag, so neither crash
// can be optimised away.
volatile int* g_null = nullptr;
volatile bool g_bottomless = true;

int Recurse(int depth) {
  // The 4096-byte pad on each frame exhausts the stack quickly. Using pad[0] after the call keeps
  // the recursion from becoming a tail call.
  volatile char pad[4096];
  pad[0] = static_cast<char>(depth);
  return g_bottomless ? Recurse(depth + 1) + pad[0] : 0;
}

}  // namespace

TEST(CrashCatcher, FatalSignalsReachTheObserverOnceAndStillEndTheProcess) {
  struct Case {
    const char* name;
    void (*crash)();
    int signal;
  };
  const Case cases[] = {
      {"null write", [] { *g_null = 1; }, SIGSEGV},
      {"stack overflow", [] { Recurse(0); }, SIGSEGV},
      {"abort", [] { abort(); }, SIGABRT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Each crash runs in a forked child, so only the child dies.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      // The observer is static, so it does not sit on the stack that the overflow case exhausts.
      static PipeObserver observer(fds[1]);
      const std::wstring failure = LoadDumpCatcher(std::string(QX_TEST_PROGRAM_DIR) + "/libfaultkeeper.so", &observer);
      // Exit codes 3 (the catcher did not load) and 4 (the crash did not happen) both fail the
      // WIFSIGNALED check, and the message prints the code.
      if (!failure.empty()) _exit(3);
      c.crash();
      _exit(4);
    }
    // The parent closes its write end so that read sees end-of-file once the child is gone.
    close(fds[1]);
    std::string report;
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) report.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), c.signal);
    // The report must start with the signal number and '|', and hold exactly one newline, which
    // shows the observer ran once.
    EXPECT_EQ(report.rfind(std::to_string(c.signal) + "|", 0), 0u) << report;
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1) << report;
  }
}

TEST(CrashCatcher, ObserverCountsEveryReportAndSendsNoneWithoutAnAddress) {
  CBLLDumpCatchUpload observer;
  DumpExceptionInfo info;
  // Reports with and without info are both counted. Form stays empty because no address is set.
  EXPECT_EQ(observer.OnDumpCatched(&info, "first"), 1);
  EXPECT_EQ(observer.OnDumpCatched(nullptr, "second"), 1);
  EXPECT_EQ(observer.ReportsSent(), 2);
  EXPECT_TRUE(observer.Form().empty());
}
