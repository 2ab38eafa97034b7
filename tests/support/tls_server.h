// openssl's own test server as a TLS peer on 127.0.0.1, with a self-signed certificate made
// for it: an https address that a verifying client refuses unless it is given the certificate
// as its CA file. The server answers every request with a page of its own (-www) and is ended
// when the object goes.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/loopback_port.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace qxtest {

class TlsServer {
 public:
  TlsServer() {
    const std::string key = (dir_ / "key.pem").string();
    cert_ = (dir_ / "cert.pem").string();
    if (!RunToEnd({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert_,
                   "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"}))
      return;
    port_ = UnusedLoopbackPort();
    pid_ = Start({"/usr/bin/openssl", "s_server", "-quiet", "-www", "-accept", "127.0.0.1:" + std::to_string(port_),
                  "-cert", cert_, "-key", key});
    // Wait (bounded) until it accepts connections.
    for (int i = 0; i < 100 && pid_ != 0 && !up_; ++i) {
      const int fd = ConnectLoopback(port_);
      up_ = fd >= 0;
      if (up_) ::close(fd);
      else std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~TlsServer() {
    if (pid_ != 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  TlsServer(const TlsServer&) = delete;
  TlsServer& operator=(const TlsServer&) = delete;

  bool up() const { return up_; }
  std::string Url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }
  const std::string& CertFile() const { return cert_; }

  // Starts a program (no shell); 0 when it could not be started.
  static pid_t Start(std::vector<std::string> argv) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = 0;
    return posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) == 0 ? pid : 0;
  }
  // Runs a program to its end; true when it exits with 0.
  static bool RunToEnd(std::vector<std::string> argv) {
    const pid_t pid = Start(std::move(argv));
    if (pid == 0) return false;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  TempDir dir_{"tls"};
  std::string cert_;
  unsigned short port_ = 0;
  pid_t pid_ = 0;
  bool up_ = false;
};

}  // namespace qxtest
