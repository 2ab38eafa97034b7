// Crash reports: the form, and a program that registers the observer with the real crash
// catcher and crashes, posting through the real posting program to a loopback server (or a
// TLS peer it must refuse). The runs have no display: the posting program's box is a line on
// the standard error, which the crashing program shares with it.
#include <signal.h>

#include <map>

#include "online/dump_catch_upload.h"
#include "tests/app/program_run.h"
#include "tests/online/online_fixture.h"
#include "tests/support/http_server.h"
#include "tests/support/loopback_port.h"
#include "tests/support/tls_server.h"

using qxtest::HttpRequest;
using qxtest::HttpResponse;
using qxtest::HttpServer;

namespace {

struct ChildRun {
  int status = -1000;  // exit code, or minus the signal that ended it; -1000 when it did not end in time
  std::string err;
};

// Runs the crashing program without a display and with its standard error in a file.
ChildRun RunCrashChild(const std::string& mode, const std::string& url) {
  qxtest::TempDir dir("crashrun");
  std::map<std::string, std::string> env;
  for (const char* proxy : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
    env[proxy] = "";
  apptest::ProgramRun child(std::string(QX_TEST_HELPER_DIR) + "/online_crash_child", env, dir / "stderr.txt",
                            {mode, url, QX_TEST_PROGRAM_DIR});
  ChildRun run;
  if (child.started()) run.status = child.Wait(60000);
  run.err = qxtest::ReadFile(dir / "stderr.txt");
  return run;
}

bool EndedBySegv(const ChildRun& run) { return run.status == -SIGSEGV; }

// The names of a form body's fields, in order, and their decoded values.
std::vector<std::pair<std::string, std::string>> Fields(const std::string& body) {
  std::vector<std::pair<std::string, std::string>> out;
  for (size_t pos = 0; pos < body.size();) {
    size_t end = body.find('&', pos);
    if (end == std::string::npos) end = body.size();
    const std::string pair = body.substr(pos, end - pos);
    const size_t eq = pair.find('=');
    out.emplace_back(pair.substr(0, eq), PercentDecode(pair.substr(eq + 1)));
    pos = end + 1;
  }
  return out;
}

HttpResponse Thanks(const HttpRequest&) { return HttpResponse(200, "日志已收到"); }

}  // namespace

TEST(CrashReport, ExceptionTextAndForm) {
  EXPECT_EQ(FormatExceptionText(11, 1, "Linux 6.1.0", reinterpret_cast<void*>(0x1234abcd), 0),
            "ExceptionCode:0x0000000b,ExceptionFlags:0x00000001,SysName:Linux 6.1.0,"
            "ExceptionAddress:0x000000001234ABCD,NumberParameters:0x00000000\n\n\n");
  CrashReportRecord record;
  record.url = "https://logs.example/DoLoadLog.php";
  record.text = "boom & x=1 李";
  record.fields = {{"vform", "3.0.5 (a&b)"}, {"uid", ""}, {"mcode", "M=1"}};
  EXPECT_EQ(BuildCrashReportBody(record, "Linux"),
            "exception=boom%20%26%20x%3D1%20%E6%9D%8E&mcode=M%3D1&uid=&vform=3.0.5%20%28a%26b%29");
  record.hasInfo = true;
  record.info.code = 6;
  const auto fields = Fields(BuildCrashReportBody(record, "Linux"));
  ASSERT_EQ(fields.size(), 4u);
  EXPECT_EQ(fields[0].second, "boom & x=1 李" + FormatExceptionText(6, 0, "Linux", nullptr, 0));
}

TEST(CrashReport, TheObserverReadsBackWhatItPrepared) {
  CBLLDumpCatchUpload observer;
  EXPECT_FALSE(observer.SetReportTarget("http://logs.example/DoLoadLog.php", "/bin/false"));
  EXPECT_TRUE(observer.SetReportTarget("", "/bin/false"));
  EXPECT_EQ(observer.OnDumpCatched(nullptr, "no address"), 1);  // nothing to send, nothing started
  observer.FillFormFields("v", "u", "m");
  EXPECT_EQ(observer.Form(), (std::map<std::string, std::string>{{"mcode", "m"}, {"uid", "u"}, {"vform", "v"}}));
  CrashReportRecord parsed;
  EXPECT_FALSE(ParseCrashReportRecord("vform=v\n", parsed));
  ASSERT_TRUE(ParseCrashReportRecord("url=http%3A%2F%2F127.0.0.1%2F\nuid=a%26b\ntext=x%0Ay\ncode=b\naddress=ff\n", parsed));
  EXPECT_EQ(parsed.url, "http://127.0.0.1/");
  EXPECT_EQ(parsed.fields["uid"], "a&b");
  EXPECT_EQ(parsed.text, "x\ny");
  EXPECT_TRUE(parsed.hasInfo);
  EXPECT_EQ(parsed.info.code, 11u);
  EXPECT_EQ(parsed.info.address, reinterpret_cast<void*>(0xff));
}

// One crash, two threads crashing at once, and a report before the crash: one form each time,
// posted before the program ends by its signal, and the server's answer in the box.
TEST(CrashReport, ACrashingProgramPostsOneFormAndShowsTheAnswer) {
  struct Case {
    const char* mode;
    const char* exceptionStart;
    bool withInfo;
  } cases[] = {
      {"segv", "SIGSEGV (11)", true},
      {"two-threads", "SIGSEGV (11)", true},
      {"twice", "first report & only", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    HttpServer server(Thanks);
    const ChildRun run = RunCrashChild(c.mode, server.Url("/DoLoadLog.php"));
    EXPECT_TRUE(EndedBySegv(run)) << run.status << " " << run.err;
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u) << run.err;
    const HttpRequest& r = requests[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/DoLoadLog.php");
    EXPECT_EQ(r.body.find(' '), std::string::npos) << r.body;
    const auto fields = Fields(r.body);
    ASSERT_EQ(fields.size(), 4u) << r.body;
    EXPECT_EQ(fields[0].first, "exception");
    EXPECT_EQ(fields[0].second.rfind(c.exceptionStart, 0), 0u) << fields[0].second;
    EXPECT_EQ(fields[0].second.find("ExceptionCode:0x0000000b,") != std::string::npos, c.withInfo) << fields[0].second;
    EXPECT_EQ(fields[1], (std::pair<std::string, std::string>{"mcode", "M C 01"}));
    EXPECT_EQ(fields[2], (std::pair<std::string, std::string>{"uid", "u=42&a"}));
    EXPECT_EQ(fields[3], (std::pair<std::string, std::string>{"vform", "3.0.5 (build=7&x)"}));
    EXPECT_NE(run.err.find("提示: 日志已收到\n"), std::string::npos) << run.err;
  }
}

// A peer that is not there, a peer whose certificate is not trusted, and no address at all.
TEST(CrashReport, FailuresShowTheErrorAndNoAddressSendsNothing) {
  const ChildRun refused =
      RunCrashChild("segv", "http://127.0.0.1:" + std::to_string(qxtest::UnusedLoopbackPort()) + "/DoLoadLog.php");
  EXPECT_TRUE(EndedBySegv(refused)) << refused.err;
  EXPECT_EQ(refused.err.rfind("错误: ", 0), 0u) << refused.err;
  EXPECT_NE(refused.err.find("connect"), std::string::npos) << refused.err;

  qxtest::TlsServer tls;
  ASSERT_TRUE(tls.up());
  const ChildRun untrusted = RunCrashChild("segv", tls.Url() + "DoLoadLog.php");
  EXPECT_TRUE(EndedBySegv(untrusted)) << untrusted.err;
  EXPECT_EQ(untrusted.err.rfind("错误: ", 0), 0u) << untrusted.err;
  EXPECT_NE(untrusted.err.find("certificate"), std::string::npos) << untrusted.err;

  HttpServer server(Thanks);
  const ChildRun none = RunCrashChild("segv", "-");
  EXPECT_TRUE(EndedBySegv(none)) << none.err;
  EXPECT_EQ(none.err, "");
  const ChildRun plain = RunCrashChild("segv", "http://logs.example/DoLoadLog.php");
  EXPECT_TRUE(EndedBySegv(plain)) << plain.err;
  EXPECT_EQ(plain.err, "");
  EXPECT_TRUE(server.Requests().empty());
}
