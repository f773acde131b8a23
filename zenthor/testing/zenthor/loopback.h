#pragma once
// Loopback sockets for the tests and benchmarks of the payment link: a socket on a free
// port, a port where nothing listens, a client connection and the name of its end.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace zenthor::testing {

inline sockaddr_in loopbackAddress(std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// A socket bound to a free port of 127.0.0.1, which goes to `port`; listening for one
// connection at a time when asked.
inline int bindLoopback(std::uint16_t& port, bool listen) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = loopbackAddress(0);
  socklen_t size = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), size);
  if (listen) ::listen(fd, 1);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
  port = ntohs(a.sin_port);
  return fd;
}

// A port of 127.0.0.1 that nothing listens on: bound and closed again.
inline std::uint16_t closedLoopbackPort() {
  std::uint16_t port = 0;
  ::close(bindLoopback(port, false));
  return port;
}

// A client socket connected to `port` of 127.0.0.1, or -1.
inline int connectLoopback(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in a = loopbackAddress(port);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) return fd;
  ::close(fd);
  return -1;
}

// "127.0.0.1:PORT" of the local end of `fd`, as the simulator's log names a client.
inline std::string localPeer(int fd) {
  sockaddr_in a{};
  socklen_t size = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
  return "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
}

}  // namespace zenthor::testing
