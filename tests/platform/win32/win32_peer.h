// The platform tests' peer program, started through the shared peer runner.
#pragma once

#include <string>
#include <vector>

#include "tests/support/peer_process.h"

namespace qxtest {

inline std::wstring Win32PeerPath() {
  const std::string narrow = QX_WIN32_PEER;
  return std::wstring(narrow.begin(), narrow.end());
}

class Win32Peer : public PeerProcess {
 public:
  explicit Win32Peer(std::vector<std::wstring> args, bool killWithParent = false)
      : PeerProcess(QX_WIN32_PEER, std::move(args), killWithParent) {}
};

}  // namespace qxtest
