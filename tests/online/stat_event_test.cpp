// Usage-statistics events from the program through the user-service library's reporter to a
// loopback statistics server.
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "online/stat_event.h"
#include "platform/win32/message_box.h"
#include "tests/online/online_fixture.h"
#include "tests/support/http_server.h"
#include "tests/support/loopback_port.h"

using namespace std::chrono_literals;
using onlinetest::UserServiceTest;
using qxtest::HttpRequest;
using qxtest::HttpResponse;
using qxtest::HttpServer;

namespace {

// The form fields of a post.
std::map<std::string, std::string> Form(const std::string& body) {
  std::map<std::string, std::string> fields;
  for (size_t pos = 0; pos <= body.size();) {
    size_t end = body.find('&', pos);
    if (end == std::string::npos) end = body.size();
    const std::string pair = body.substr(pos, end - pos);
    const size_t eq = pair.find('=');
    if (eq != std::string::npos) fields[pair.substr(0, eq)] = PercentDecode(pair.substr(eq + 1));
    pos = end + 1;
  }
  return fields;
}

// Waits (bounded, 20 s) until the server has at least n requests.
bool WaitForRequests(const HttpServer& server, size_t n) {
  for (int i = 0; i < 2000 && server.Requests().size() < n; ++i) std::this_thread::sleep_for(10ms);
  return server.Requests().size() >= n;
}

const std::map<std::wstring, std::wstring> kRowParameters = {{L"function_module", L"PDF_compression"},
                                                             {L"export_format", L"pdf"},
                                                             {L"material_phonology", L"pdf"},
                                                             {L"result", L"1"},
                                                             {L"cause", L""}};

class StatisticsTest : public UserServiceTest {
 protected:
  // The bridge with statistics on, reporting to the address, and the reporter started as the
  // caption bar starts it.
  CUserServiceMgr* StartReporting(const std::string& url, const std::string& more = "") {
    CUserServiceMgr* bridge = Start("stat_switch=1\nstat_url=" + url + "\n" + more);
    IUserServiceReporter* reporter = bridge->GetReporter();
    reporter->SetProductCode(L"284305000");
    reporter->SetAppKey(onlinetest::W(onlinetest::kAppKey));
    reporter->Start();
    reporter->SetMode(0);
    return bridge;
  }
};

}  // namespace

TEST_F(StatisticsTest, ModuleEventsAndLoadFailuresArriveAsTheirJson) {
  HttpServer server;
  StartReporting(server.Url("/stat"));
  ClearRecordedStatEvents();
  auto forced = kRowParameters;
  forced[L"event_type"] = L"other";
  SendStatEvent(L"MainWnd", L"<开始转换>按钮", L"click", forced);
  auto typed = kRowParameters;
  typed[L"user_type"] = L"7";
  SendStatEvent(L"MainWnd", L"<开始转换>按钮", L"click", typed);
  ReportLoadWebPageFail(L"https://h.example/p?token=x");
  ASSERT_TRUE(WaitForRequests(server, 3));

  const auto requests = server.Requests();
  for (const HttpRequest& r : requests) {
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/stat");
    EXPECT_EQ(r.body.find(onlinetest::kAppKey), std::string::npos);
  }
  auto first = Form(requests[0].body);
  EXPECT_EQ(first["code"], "1");
  EXPECT_EQ(first["product"], "284305000");
  EXPECT_EQ(first["event"],
            R"({"button":"<开始转换>按钮","ext_data":{"cause":"","event_type":"parameter","export_format":"pdf",)"
            R"("function_module":"PDF_compression","material_phonology":"pdf","result":"1","user_type":"0"},)"
            R"("type":"click","window":"MainWnd"})");
  EXPECT_NE(Form(requests[1].body)["event"].find(R"("event_type":"parameter","export_format":"pdf")"), std::string::npos);
  EXPECT_NE(Form(requests[1].body)["event"].find(R"("user_type":"7")"), std::string::npos);
  auto failure = Form(requests[2].body);
  EXPECT_EQ(failure["code"], "3");
  EXPECT_EQ(failure["event"],
            R"({"button":"","ext_data":{"describe":"load_web_page_fail","url":"aHR0cHM6Ly9oLmV4YW1wbGUvcA=="},)"
            R"("type":"process","window":""})");

  // The module pages' record keeps what they passed.
  const auto recorded = RecordedStatEvents();
  ASSERT_EQ(recorded.size(), 2u);
  EXPECT_EQ(recorded[0].parameters, forced);
  EXPECT_EQ(recorded[1].window, L"MainWnd");
}

TEST_F(StatisticsTest, ASignedInUserIsUserTypeOne) {
  HttpServer server;
  StartReporting(server.Url("/"), "user_id=u1\n");
  SendStatEvent(L"MainWnd", L"b", L"click", {});
  ASSERT_TRUE(WaitForRequests(server, 1));
  EXPECT_EQ(Form(server.Requests()[0].body)["event"],
            R"({"button":"b","ext_data":{"event_type":"parameter","user_type":"1"},"type":"click","window":"MainWnd"})");
}

// With the switch off the caption bar leaves the reporter unstarted: module events end there,
// and load failures are not even built.
TEST_F(StatisticsTest, NothingIsSentWithStatisticsOff) {
  HttpServer server;
  for (const char* value : {"0", "", "11", "true", "yes"}) {
    SCOPED_TRACE(value);
    CUserServiceMgr* bridge = Start(std::string("stat_switch=") + value + "\nstat_url=" + server.Url("/") + "\n");
    SendStatEvent(L"MainWnd", L"b", L"click", kRowParameters);
    ReportLoadWebPageFail(L"https://h.example/p");
    const auto calls = Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Send 3"), 0);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Start"), 0);
    (void)bridge;
    CUserServiceMgr::Destroy();
  }
  // Once started, the first event to arrive is the one sent after the start.
  StartReporting(server.Url("/"));
  SendStatEvent(L"MainWnd", L"marker", L"click", {});
  ASSERT_TRUE(WaitForRequests(server, 1));
  CUserServiceMgr::Destroy();
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_NE(server.Requests()[0].body.find("marker"), std::string::npos);
}

// Addresses that are neither https nor on this computer are never used.
TEST_F(StatisticsTest, PlainHttpToAnotherComputerIsRefused) {
  CUserServiceMgr* bridge = StartReporting("http://stats.example/collect");
  EXPECT_EQ(bridge->GetReporter()->GetSessionId(), L"") << "a reporter that did not start has no session";
}

TEST_F(StatisticsTest, APeerThatIsGoneOrStuckNeverHoldsUpTheSender) {
  MessageBoxRecorder boxes;
  // A closed port: every post fails at once, quietly.
  StartReporting("http://127.0.0.1:" + std::to_string(qxtest::UnusedLoopbackPort()) + "/");
  for (int i = 0; i < 200; ++i) SendStatEvent(L"MainWnd", L"b", L"click", kRowParameters);
  CUserServiceMgr::Destroy();
  EXPECT_TRUE(boxes.Calls().empty());

  // A server that holds the first post until released: the sender goes on, the queue keeps its
  // bound, and what was queued arrives after the release.
  std::mutex mutex;
  std::condition_variable cv;
  bool released = false;
  HttpServer server([&](const HttpRequest&) {
    std::unique_lock<std::mutex> lock(mutex);
    cv.wait_for(lock, 20s, [&] { return released; });
    return HttpResponse(200, "ok");
  });
  StartReporting(server.Url("/"));
  SendStatEvent(L"MainWnd", L"first", L"click", {});
  ASSERT_TRUE(WaitForRequests(server, 1));
  for (int i = 0; i < 100; ++i) SendStatEvent(L"MainWnd", L"b", L"click", kRowParameters);
  {
    std::lock_guard<std::mutex> lock(mutex);
    released = true;
  }
  cv.notify_all();
  ASSERT_TRUE(WaitForRequests(server, 65));
  CUserServiceMgr::Destroy();
  EXPECT_EQ(server.Requests().size(), 65u) << "one in flight and a queue of 64";
  EXPECT_TRUE(boxes.Calls().empty());
}
