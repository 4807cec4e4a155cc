// A listening TCP socket on the loopback address for servers played by a
// test.
#pragma once

#include <cstdint>

namespace dm::test {

// Opens a socket listening on 127.0.0.1 at a port the system chooses and
// stores that port in port; returns the socket (-1 when it cannot be made).
int listen_loopback(std::uint16_t& port);

}  // namespace dm::test
