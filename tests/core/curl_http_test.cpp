/*
 * Tests for CCurlHttpQuery and CCurlHttpPost against local peers: a recording HttpServer, raw
 * loopback sockets, a TLS server and the core peer process. The constructor takes the address, a
 * 0, a connect time-out and a total time-out in ms, and Request returns false with ErrorText set
 * when a transfer does not complete. Response and ResponseCode hold the body and status. Each test
 * first clears the proxy variables through NoProxy, so requests go straight to 127.0.0.1.
 */
#include "core/curl_http.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <dlfcn.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/text_util.h"
#include "tests/support/http_server.h"
#include "tests/support/peer_process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tls_server.h"

using qxtest::HttpRequest;
using qxtest::HttpResponse;
using qxtest::HttpServer;

namespace {

// libcurl would send requests for 127.0.0.1 to a proxy named in the environment.
struct NoProxy {
  // Both spellings of each proxy name are cleared.
  qxtest::ScopedEnv a{"http_proxy", std::nullopt}, b{"HTTP_PROXY", std::nullopt}, c{"https_proxy", std::nullopt},
      d{"HTTPS_PROXY", std::nullopt}, e{"all_proxy", std::nullopt}, f{"ALL_PROXY", std::nullopt};
};

// The echoed body "method target body" shows the path and form as the server received them. A GET
// has an empty body, so its echo ends in a space.
HttpResponse Echo(const HttpRequest& r) {
  HttpResponse out;
  out.body = r.method + " " + r.target + " " + r.body;
  return out;
}

// A TCP socket bound to a free port of 127.0.0.1, listening when backlog >= 0.
struct LoopbackSocket {
  // The zero port in addr lets the kernel choose a free port, which getsockname then reads back. A
  // negative backlog leaves the socket bound but not listening.
  explicit LoopbackSocket(int backlog) {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    if (backlog >= 0) ::listen(fd, backlog);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  }
  ~LoopbackSocket() { Close(); }
  void Close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  // sin_port is in network byte order, so ntohs converts it before it goes into the address.
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/"; }

  int fd = -1;
  sockaddr_in addr{};
};

}  // namespace

TEST(HttpClient, QueryEncodesTheAddressAndSendsDefaultHeaders) {
  NoProxy noProxy;
  HttpServer server(Echo);
  CCurlHttpQuery query(server.Url("/q?a=1&name=中 文&pct=%E4%B8%AD"), 0, 2000, 5000);
  ASSERT_TRUE(query.AddHeader("X-Client: test"));
  ASSERT_TRUE(query.Request()) << WideToUtf8(query.ErrorText());
  // "中 文" is sent as its UTF-8 bytes with %20 for the space, while the existing %E4%B8%AD is
  // passed through unchanged rather than encoded a second time.
  EXPECT_EQ(query.Response(), "GET /q?a=1&name=%E4%B8%AD%20%E6%96%87&pct=%E4%B8%AD ");
  EXPECT_EQ(query.ResponseCode(), 200);

  // A second request on the same object: same connection, the default headers again.
  ASSERT_TRUE(query.Request());
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& r : requests) {
    EXPECT_EQ(r.headers.at("connection"), "keep-alive");
    EXPECT_EQ(r.headers.at("cache-control"), "no-cache");
    EXPECT_EQ(r.headers.at("x-client"), "test");
  }
  // Both requests of the one object shared a single connection.
  EXPECT_EQ(server.Connections(), 1);
}

TEST(HttpClient, PostSendsTheFormBody) {
  NoProxy noProxy;
  HttpServer server(Echo);
  CCurlHttpPost post(server.Url("/DoLoadLog.php"), 0, 2000, 5000);
  // BuildQueryString orders the keys, so uid, exception, mcode are sent as exception, mcode, uid.
  post.body = BuildQueryString({{"uid", "7"}, {"exception", "boom"}, {"mcode", "x"}});
  ASSERT_TRUE(post.Request()) << WideToUtf8(post.ErrorText());
  EXPECT_EQ(post.Response(), "POST /DoLoadLog.php exception=boom&mcode=x&uid=7");
  const auto r = server.Requests().at(0);
  EXPECT_EQ(r.headers.at("content-type"), "application/x-www-form-urlencoded");
}

TEST(HttpClient, StatusPagesAndEmptyBodiesAreCompletedTransfers) {
  NoProxy noProxy;
  HttpServer server([](const HttpRequest& r) {
    HttpResponse out;
    if (r.target == "/missing") out = {404, "not here"};
    if (r.target == "/error") out = {500, "broken"};
    if (r.target == "/empty") out = {200, ""};
    return out;
  });
  struct Case {
    const char* target;
    long status;
    const char* body;
  } cases[] = {{"/missing", 404, "not here"}, {"/error", 500, "broken"}, {"/empty", 200, ""}};
  for (const auto& c : cases) {
    CCurlHttpQuery q(server.Url(c.target), 0, 2000, 5000);
    // A 404, a 500 or an empty 200 is still a completed transfer: Request is true and ErrorText is
    // empty.
    EXPECT_TRUE(q.Request()) << c.target << ": " << WideToUtf8(q.ErrorText());
    EXPECT_EQ(q.ResponseCode(), c.status);
    EXPECT_EQ(q.Response(), c.body);
    EXPECT_TRUE(q.ErrorText().empty());
  }
}

TEST(HttpClient, TimeOutsAndRefusedPortFailWithAMessage) {
  NoProxy noProxy;
  HttpServer server([](const HttpRequest&) {
    HttpResponse out;
    out.body = "late";
    out.delayMs = 3000;
    return out;
  });
  // A total time-out of 300 ms against a 3000 ms server delay fails with libcurl's text for a
  // time-out.
  CCurlHttpQuery slow(server.Url("/slow"), 0, 2000, 300);
  EXPECT_FALSE(slow.Request());
  EXPECT_EQ(slow.ErrorText(), L"Timeout was reached");

  LoopbackSocket unused(-1);
  // The port was bound and then freed, so a connect to it is refused.
  unused.Close();  // nothing listens on its port any more
  CCurlHttpQuery refused(unused.Url(), 0, 2000, 2000);
  EXPECT_FALSE(refused.Request());
  EXPECT_EQ(refused.ErrorText(), L"Couldn't connect to server");
}

TEST(HttpClient, ConnectTimeOutAgainstAFullBacklog) {
  NoProxy noProxy;
  // A listener that never accepts, its backlog filled: further connection attempts get no
  // answer, so only the connect time-out ends them.
  LoopbackSocket listener(0);
  std::vector<int> fillers;
  for (int i = 0; i < 4; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ::connect(fd, reinterpret_cast<const sockaddr*>(&listener.addr), sizeof listener.addr);
    fillers.push_back(fd);
  }
  // Connect time-out of 300 ms and no total time-out, so only the connect limit can end the
  // attempt. The 20 s bound below only catches a hang.
  CCurlHttpQuery q(listener.Url(), 0, 300, 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(q.Request());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_EQ(q.ErrorText(), L"Timeout was reached");
  for (int fd : fillers) ::close(fd);
}

TEST(HttpClient, NoTimeLimitWhenBothTimeOutsAreZero) {
  NoProxy noProxy;
  // The server delays 700 ms, and with both time-outs at 0 the post still completes.
  HttpServer server([](const HttpRequest&) { return HttpResponse{200, "done", {}, 700}; });
  CCurlHttpPost post(server.Url("/upload"), 0, 0, 0);
  post.body = "x=1";
  EXPECT_TRUE(post.Request()) << WideToUtf8(post.ErrorText());
  EXPECT_EQ(post.Response(), "done");
}

TEST(HttpClient, OnlyHttpAndHttps) {
  NoProxy noProxy;
  // Schemes other than http and https fail with an error text and leave no body.
  for (const char* address : {"file:///etc/passwd", "ftp://127.0.0.1/", "gopher://127.0.0.1/"}) {
    CCurlHttpQuery q(address, 0, 1000, 1000);
    EXPECT_FALSE(q.Request()) << address;
    EXPECT_FALSE(q.ErrorText().empty());
    EXPECT_TRUE(q.Response().empty());
  }
  // A redirect to another scheme is not followed either (redirects are not followed at all).
  HttpServer server([](const HttpRequest&) { return HttpResponse{302, "moved", {{"Location", "file:///etc/passwd"}}}; });
  CCurlHttpQuery q(server.Url("/r"), 0, 1000, 1000);
  EXPECT_TRUE(q.Request());
  EXPECT_EQ(q.Response(), "moved");
}

TEST(HttpClient, BodySizeIsBounded) {
  NoProxy noProxy;
  HttpServer server([](const HttpRequest&) { return HttpResponse{200, std::string(100000, 'x')}; });
  CCurlHttpQuery q(server.Url("/big"), 0, 2000, 5000);
  // With a 1000-byte limit, a 100000-byte body fails and at most 1000 bytes are kept. Raising the
  // limit on the same object lets the next Request take all 100000.
  q.SetMaxResponseSize(1000);
  EXPECT_FALSE(q.Request());
  EXPECT_FALSE(q.ErrorText().empty());
  EXPECT_LE(q.GetResponseSize(), 1000u);
  q.SetMaxResponseSize(200000);
  EXPECT_TRUE(q.Request());
  EXPECT_EQ(q.GetResponseSize(), 100000u);
}

namespace {

// Calls Perform again from inside its own transfer.
class ReenteringQuery : public CCurlHttpQuery {
 public:
  using CCurlHttpQuery::CCurlHttpQuery;
  // On the first write, Perform is run again from inside the transfer, and its result and error
  // are saved. errorText_ is then cleared so the outer transfer's ErrorText is not left with the
  // inner failure.
  size_t OnWrite(const char* data, size_t size, size_t count) override {
    if (!tried) {
      tried = true;
      innerResult = Perform();
      innerError = ErrorText();
      errorText_.clear();
    }
    return CCurlHttpQuery::OnWrite(data, size, count);
  }
  bool tried = false;
  bool innerResult = true;
  std::wstring innerError;
};

}  // namespace

TEST(HttpClient, BodyWithoutAnnouncedLengthIsBoundedToo) {
  NoProxy noProxy;
  // The server announces no length and streams until it closes: only the write limit stops it.
  LoopbackSocket listener(1);
  // Accepts one connection, reads the request once, and answers in HTTP/1.0 with no
  // Content-Length, so the body ends only when the socket closes. MSG_NOSIGNAL keeps a client that
  // closes early from raising SIGPIPE here.
  std::thread peer([fd0 = listener.fd] {
    const int fd = ::accept(fd0, nullptr, nullptr);
    char buf[4096];
    ::recv(fd, buf, sizeof buf, 0);
    std::string out = "HTTP/1.0 200 OK\r\n\r\n" + std::string(50000, 'x');
    ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
    ::close(fd);
  });
  CCurlHttpQuery q(listener.Url(), 0, 2000, 5000);
  q.SetMaxResponseSize(1000);
  EXPECT_FALSE(q.Request());
  // The error text must contain the client's own text for an oversized response.
  EXPECT_NE(q.ErrorText().find(L"响应过大"), std::wstring::npos) << WideToUtf8(q.ErrorText());
  EXPECT_LE(q.GetResponseSize(), 1000u);
  peer.join();
}

TEST(HttpClient, ReenteredPerformFailsAndTheOuterTransferCompletes) {
  NoProxy noProxy;
  HttpServer server(Echo);
  ReenteringQuery q(server.Url("/x"), 0, 2000, 5000);
  EXPECT_TRUE(q.Request());
  EXPECT_FALSE(q.innerResult);
  EXPECT_FALSE(q.innerError.empty());
  EXPECT_EQ(q.Response(), "GET /x ");
  // The inner Perform sent nothing, and only the outer request reached the server.
  EXPECT_EQ(server.Requests().size(), 1u);
}

TEST(HttpClient, VerboseLogCarriesNoSecrets) {
  NoProxy noProxy;
  // The variable and SetVerbose(true) together turn the log on.
  qxtest::ScopedEnv debug("QXPDF_DEBUG_LOG", "1");
  HttpServer server([](const HttpRequest&) {
    return HttpResponse{200, "body-secret", {{"Set-Cookie", "sid=cookie-secret"}}};
  });
  CCurlHttpPost post(server.Url("/p?token=query-secret"), 0, 2000, 5000);
  post.body = "password=form-secret";
  post.SetVerbose(true);
  post.AddHeader("Cookie: a=cookie-secret2");
  post.AddHeader("Authorization: Bearer auth-secret");
  testing::internal::CaptureStderr();
  ASSERT_TRUE(post.Request());
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("Type:"), std::string::npos);
  // The query string of the request line is replaced by "[removed]".
  EXPECT_NE(log.find("POST /p?[removed] HTTP/1.1"), std::string::npos) << log;
  // None of the marker values from the query, the form body, either cookie, the Authorization
  // header or the response body may appear.
  for (const char* secret : {"query-secret", "form-secret", "cookie-secret", "auth-secret", "body-secret"})
    EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in\n" << log;
  // Each line starts with the local time "yyyymmdd hh-mm-ss.mmm ".
  ASSERT_GT(log.size(), 22u);
  // In "yyyymmdd hh-mm-ss.mmm", the date fills indexes 0 to 7, so the space is at 8, the dashes at
  // 11 and 14, and the dot at 17.
  EXPECT_EQ(log[8], ' ');
  EXPECT_EQ(log[11], '-');
  EXPECT_EQ(log[17], '.');
}

TEST(HttpClient, CleanupReleasesAndTheObjectStaysUsable) {
  NoProxy noProxy;
  HttpServer server(Echo);
  CCurlHttpQuery q(server.Url("/a"), 0, 2000, 5000);
  ASSERT_TRUE(q.Request());
  // After Cleanup(false) the same object can send again, and it opens a new connection, hence two
  // connections.
  q.Cleanup(false);
  ASSERT_TRUE(q.Request());
  EXPECT_EQ(q.Response(), "GET /a ");
  EXPECT_EQ(server.Connections(), 2);
}

// An https server with a self-signed certificate: refused without its CA file, accepted with
// it. The TLS peer is openssl's own test server.
TEST(HttpClient, HttpsVerifiesThePeer) {
  NoProxy noProxy;
  qxtest::TlsServer server;
  ASSERT_TRUE(server.up());
  const std::string url = server.Url();
  CCurlHttpQuery untrusted(url, 0, 3000, 5000);
  EXPECT_FALSE(untrusted.Request());
  // Without the server's CA file, peer verification fails with a message naming the certificate.
  EXPECT_NE(untrusted.ErrorText().find(L"certificate"), std::wstring::npos) << WideToUtf8(untrusted.ErrorText());

  CCurlHttpQuery trusted(url, 0, 3000, 5000);
  trusted.SetCaFile(server.CertFile());
  EXPECT_TRUE(trusted.Request()) << WideToUtf8(trusted.ErrorText());
  // The openssl test server's status page names s_server.
  EXPECT_NE(trusted.Response().find("s_server"), std::string::npos);
}

// A transfer held up by its peer ends as failed once its abort flag is set from another thread.
TEST(HttpClient, AnAbortFlagEndsARunningTransfer) {
  NoProxy noProxy;
  HttpServer server([&](const HttpRequest&) { return HttpResponse(200, "late", {}, 60000); });
  // No total time-out, and the server delays 60000 ms, so only the abort flag can end this post
  // early.
  CCurlHttpPost post(server.Url("/slow"), 0, 2000, 0);
  std::atomic<bool> abort{false};
  post.SetAbortFlag(&abort);
  post.body = "x=1";
  // The flag is set only after the server has recorded the request, so the transfer is already
  // under way.
  std::thread setter([&] {
    while (server.Requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    abort = true;
  });
  EXPECT_FALSE(post.Request());
  setter.join();
  // The aborted post fails with a message containing "abort" and keeps no partial body.
  EXPECT_NE(post.ErrorText().find(L"abort"), std::wstring::npos) << WideToUtf8(post.ErrorText());
  EXPECT_EQ(post.Response(), "");
}

// libcurl is opened when the first transfer is prepared. When it cannot be, each transfer fails
// with a text naming the library and the loader's reason, and the program goes on. The peer
// process finds a stand-in "libcurl.so.4" first along its own LD_LIBRARY_PATH.
TEST(HttpClient, ALibcurlThatCannotBeOpenedFailsEachTransferWithTheReason) {
  NoProxy noProxy;
  HttpServer server(Echo);
  const std::string url = server.Url("/x");
  {
    qxtest::PeerProcess peer(QX_CORE_PEER, {L"http-get", Utf8ToWide(url)});
    ASSERT_TRUE(peer.started());
    // With its inherited environment the peer loads the real libcurl. Only its first line is read
    // here.
    EXPECT_EQ(peer.ReadLine(), "ok 200");  // the real libcurl
  }
  // Stand-ins: a file that is no library, and the C library (without libcurl's functions).
  qxtest::TempDir dir;
  // 4096 bytes of 'x' are not an ELF file, so the loader reports "invalid ELF header".
  dir.Write("not-elf/libcurl.so.4", std::string(4096, 'x'));
  Dl_info libc{};
  // dladdr on getpid gives the path of the loaded C library. Linked under the libcurl name, it
  // loads, but curl_global_init cannot be resolved.
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&::getpid), &libc), 0);
  std::filesystem::create_directories(dir.path() / "no-curl");
  std::filesystem::create_symlink(libc.dli_fname, dir.path() / "no-curl" / "libcurl.so.4");
  struct Case {
    const char* folder;
    std::string reason;
  } cases[] = {{"not-elf", (dir.path() / "not-elf" / "libcurl.so.4").string() + ": invalid ELF header"},
               {"no-curl", std::string(libc.dli_fname) + ": undefined symbol: curl_global_init"}};
  for (const auto& c : cases) {
    qxtest::PeerProcess peer(QX_CORE_PEER, {L"http-get", Utf8ToWide(url)}, false,
                             {Utf8ToWide("LD_LIBRARY_PATH=" + (dir.path() / c.folder).string())});
    ASSERT_TRUE(peer.started());
    // The reported text is "failed " followed by the error: the library name, the loader's reason
    // in parentheses, and the method name.
    const std::string expected = "failed Error:无法加载libcurl.so.4(" + c.reason + "),CCurlHttpBase::OpenCurl";
    // Both GETs in the peer fail with the same text, and the peer still exits with 0.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(peer.ReadLine(), expected) << c.folder;
    EXPECT_EQ(peer.WaitExitCode(), 0u) << c.folder;
  }
  // Only the two GETs of the first peer reached the server.
  EXPECT_EQ(server.Requests().size(), 2u);  // only the real libcurl's
}
