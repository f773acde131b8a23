#pragma once
// A raw client socket of the simulator's tests, for what the payment link would never send:
// bursts, broken frames, requests at the limits, clients that never read.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "kestlink/protocol.h"
#include "zenthor/loopback.h"

namespace zenthor::testing {

class RawClient {
 public:
  explicit RawClient(std::uint16_t port) : fd_(connectLoopback(port)) {}
  ~RawClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const { return fd_ >= 0; }
  void close() {
    ::close(fd_);
    fd_ = -1;
  }
  int fd() const { return fd_; }
  // "127.0.0.1:PORT" of this end, as the simulator's log names it.
  std::string peer() const { return localPeer(fd_); }

  void send(const std::string& bytes) {
    ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
  }
  void send(const kestlink::protocol::Frame& frame) { send(kestlink::protocol::encode(frame)); }

  // The next whole frame; Bad with the reason when the connection closed first or nothing
  // came within the hang guard (20 s).
  kestlink::protocol::DecodeResult frame() {
    for (;;) {
      kestlink::protocol::DecodeResult r = kestlink::protocol::decode(inbox_);
      if (r.state == kestlink::protocol::DecodeResult::State::Complete) inbox_.erase(0, r.size);
      if (r.state != kestlink::protocol::DecodeResult::State::NeedMore) return r;
      if (!receive()) {
        r.state = kestlink::protocol::DecodeResult::State::Bad;
        r.error.message = "no frame";
        return r;
      }
    }
  }

  // Everything until the service closes the connection (hang guard: 20 s).
  std::string readToClose() {
    while (receive()) {
    }
    if (!closed_) ADD_FAILURE() << "the service kept the connection open";
    return std::move(inbox_);
  }

 private:
  bool receive() {
    char buffer[64 * 1024];
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 20000) != 1) return false;
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    closed_ = n <= 0;
    if (closed_) return false;
    inbox_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  int fd_ = -1;
  std::string inbox_;
  bool closed_ = false;
};

}  // namespace zenthor::testing
