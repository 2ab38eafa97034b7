#include "app/loopback_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// "0100007F:1F90" (IPv4) or a 32-digit IPv6 address and a port, as the tables print them.
bool ParseEndpoint(const std::string& text, unsigned int* addr, unsigned short* port) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  std::string hex = text.substr(0, colon);
  if (hex.size() == 32) {
    // Only an IPv4-mapped address (::ffff:a.b.c.d) can be a loopback peer of an IPv4 listener.
    // Each 32-bit group is printed like the IPv4 form.
    if (hex.compare(0, 24, "0000000000000000FFFF0000") != 0) return false;
    hex = hex.substr(24);
  }
  if (hex.size() != 8) return false;
  unsigned long a = 0, p = 0;
  try {
    a = std::stoul(hex, nullptr, 16);
    p = std::stoul(text.substr(colon + 1), nullptr, 16);
  } catch (...) {
    return false;
  }
  *addr = static_cast<unsigned int>(a);
  *port = static_cast<unsigned short>(p);
  return true;
}

std::string ReadTable(const char* path) {
  std::ifstream in(path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace

bool FindSocketUid(const std::string& table, unsigned int localAddr, unsigned short localPort,
                   unsigned int remoteAddr, unsigned short remotePort, uid_t* uid) {
  std::istringstream lines(table);
  std::string line;
  std::getline(lines, line);  // the header
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits;
    unsigned long owner = 0;
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> owner)) continue;
    unsigned int la = 0, ra = 0;
    unsigned short lp = 0, rp = 0;
    if (!ParseEndpoint(local, &la, &lp) || !ParseEndpoint(remote, &ra, &rp)) continue;
    if (la == localAddr && lp == localPort && ra == remoteAddr && rp == remotePort) {
      *uid = static_cast<uid_t>(owner);
      return true;
    }
  }
  return false;
}

bool LoopbackPeerUid(int fd, uid_t* uid) {
  sockaddr_in peer{}, self{};
  socklen_t peerLen = sizeof peer, selfLen = sizeof self;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&self), &selfLen) != 0) {
    return false;
  }
  if (peer.sin_family != AF_INET || self.sin_family != AF_INET) return false;
  if ((ntohl(peer.sin_addr.s_addr) >> 24) != 127) return false;
  // The peer's socket has the peer's end as its local end and ours as its remote end.
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    if (FindSocketUid(ReadTable(table), peer.sin_addr.s_addr, ntohs(peer.sin_port), self.sin_addr.s_addr,
                      ntohs(self.sin_port), uid)) {
      return true;
    }
  }
  return false;
}
