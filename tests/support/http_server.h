// A small HTTP/1.1 server on 127.0.0.1 for tests: each connection is served on its own
// thread (keep-alive honoured), every request is recorded and answered by a handler.
// Every wait is bounded, and the destructor stops and joins everything.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qxtest {

// A request as Serve parsed it. A copy is appended to requests_ before the handler runs, so
// Requests() shows it even when the answer is delayed or never sent.
struct HttpRequest {
  std::string method;
  std::string target;                         // path and query as sent
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  int connection = 0;  // which accepted connection carried it (1, 2, ...)
};

struct HttpResponse {
  HttpResponse() = default;
  HttpResponse(int status, std::string body, std::vector<std::pair<std::string, std::string>> headers = {},
               int delayMs = 0)
      : status(status), body(std::move(body)), headers(std::move(headers)), delayMs(delayMs) {}

  int status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  // Slept in 10 ms slices, cut short once the server stops.
  int delayMs = 0;  // wait this long before answering
};

class HttpServer {
 public:
  using Handler = std::function<HttpResponse(const HttpRequest&)>;

  // Binds port 0 on loopback so the kernel picks a free port, which getsockname reads back. If
  // socket, bind, listen or getsockname fails, the constructor returns with port() 0 and no
  // acceptor thread; the destructor then only closes the descriptor.
  explicit HttpServer(Handler handler = nullptr) : handler_(std::move(handler)) {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_, 16) != 0 ||
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      return;
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { AcceptLoop(); });
  }

  // Stops and joins the acceptor first so no worker is added afterwards, then takes the worker
  // list under the lock and joins outside it. Each worker sees stop_ at its next poll or delay
  // slice.
  ~HttpServer() {
    stop_ = true;
    if (acceptor_.joinable()) acceptor_.join();
    std::vector<std::thread> workers;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      workers.swap(workers_);
    }
    for (auto& t : workers) t.join();
    if (listen_ >= 0) ::close(listen_);
  }

  int port() const { return port_; }
  std::string Url(const std::string& target) const {
    return "http://127.0.0.1:" + std::to_string(port_) + target;
  }
  // Returns a copy made under the lock, so the caller can read it while workers keep appending.
  std::vector<HttpRequest> Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }
  int Connections() const { return connections_; }

 private:
  // Waits up to timeoutMs for the descriptor to become readable, in short slices so that a
  // stop is noticed.
  bool WaitReadable(int fd, int timeoutMs) {
    // Each pass polls for 50 ms and counts the full 50 even when poll returns early on EINTR, so a
    // 5000 ms timeout is at most 100 slices. Returns false on timeout, on stop, or on a poll
    // error.
    for (int waited = 0; waited < timeoutMs && !stop_; waited += 50) {
      pollfd p{fd, POLLIN, 0};
      const int r = ::poll(&p, 1, 50);
      if (r > 0) return true;
      if (r < 0 && errno != EINTR) return false;
    }
    return false;
  }

  void AcceptLoop() {
    while (!stop_) {
      // The 100 ms wait lets the loop check stop_ again.
      if (!WaitReadable(listen_, 100)) continue;
      const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      // Ids count accepted connections from 1, and Connections() reads the same counter.
      const int id = ++connections_;
      std::lock_guard<std::mutex> lock(mutex_);
      workers_.emplace_back([this, fd, id] { Serve(fd, id); });
    }
  }

  // Leftover bytes stay in buffer between requests, so requests that follow each other on one
  // connection are split at each blank line and by Content-Length. The connection is closed on a 5
  // s receive timeout, a peer close, a stop or a short send.
  void Serve(int fd, int id) {
    std::string buffer;
    while (!stop_) {
      HttpRequest request;
      request.connection = id;
      size_t headerEnd;
      while ((headerEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
        if (!Receive(fd, buffer)) return Close(fd);
      }
      ParseHead(buffer.substr(0, headerEnd), request);
      buffer.erase(0, headerEnd + 4);
      // Without a content-length header the body is empty.
      const size_t length = request.headers.count("content-length")
                                ? std::stoul(request.headers["content-length"]) : 0;
      while (buffer.size() < length)
        if (!Receive(fd, buffer)) return Close(fd);
      request.body = buffer.substr(0, length);
      buffer.erase(0, length);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
      }
      // Without a handler, every request gets the default answer: 200 with an empty body.
      const HttpResponse response = handler_ ? handler_(request) : HttpResponse{};
      for (int waited = 0; waited < response.delayMs && !stop_; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      // The reason phrase is always "X". Content-Length is written from the body size, ahead of
      // the handler's headers.
      std::string out = "HTTP/1.1 " + std::to_string(response.status) + " X\r\nContent-Length: " +
                        std::to_string(response.body.size()) + "\r\n";
      for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
      out += "\r\n" + response.body;
      // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE, and a partial send ends the
      // connection.
      if (::send(fd, out.data(), out.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(out.size())) return Close(fd);
    }
    Close(fd);
  }

  bool Receive(int fd, std::string& buffer) {
    if (!WaitReadable(fd, 5000)) return false;
    char chunk[4096];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<size_t>(n));
    return true;
  }

  // Splits the request line at its first and last space, so "GET /a?b=1 HTTP/1.1" gives method GET
  // and target /a?b=1. Header lines without a colon are skipped, names are lower-cased, leading
  // spaces of values are dropped, and a repeated name keeps its last value.
  static void ParseHead(const std::string& head, HttpRequest& request) {
    size_t lineEnd = head.find("\r\n");
    const std::string first = head.substr(0, lineEnd);
    const size_t sp1 = first.find(' '), sp2 = first.rfind(' ');
    request.method = first.substr(0, sp1);
    request.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
    while (lineEnd != std::string::npos) {
      const size_t start = lineEnd + 2;
      lineEnd = head.find("\r\n", start);
      const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
      const size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::string name = line.substr(0, colon);
      for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // When only spaces follow the colon, the value is empty.
      request.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1) == std::string::npos
                                              ? line.size() : line.find_first_not_of(' ', colon + 1));
    }
  }

  static void Close(int fd) { ::close(fd); }

  Handler handler_;
  int listen_ = -1;
  int port_ = 0;
  // stop_ and connections_ are atomic because the acceptor, the workers and the test thread all
  // read them; mutex_ guards workers_ and requests_.
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::vector<std::thread> workers_;
  std::vector<HttpRequest> requests_;
};

}  // namespace qxtest
