// Loopback sockets for the hand-over tests: a raw connection to a port, and a port that
// nobody listens on.
#pragma once

#include "tests/support/loopback_port.h"

namespace apptest {

using qxtest::ConnectLoopback;
using qxtest::UnusedLoopbackPort;

}  // namespace apptest
