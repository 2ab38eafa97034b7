// Who is on the other end of a loopback TCP connection: the kernel's socket tables
// (/proc/net/tcp and /proc/net/tcp6) name the user that owns each socket, so the peer's socket
// is found by its address and port and the connection's own address and port.
#pragma once

#include <sys/types.h>

#include <string>

// The user id owning the peer socket of an accepted IPv4 loopback connection; false when the
// peer cannot be found (not loopback, already gone, tables unreadable).
bool LoopbackPeerUid(int connectedFd, uid_t* uid);

// The same look-up in table texts (for tests): local and remote address as the 32-bit values
// of sockaddr_in's sin_addr.s_addr, ports in host order.
bool FindSocketUid(const std::string& table, unsigned int localAddr, unsigned short localPort,
                   unsigned int remoteAddr, unsigned short remotePort, uid_t* uid);
