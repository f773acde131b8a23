#pragma once
// Payment-service peers of the tests, on loopback ports of their own, built on the wire
// format: a proxy in front of the simulator that keeps every request frame as it arrived,
// and a service that answers only once a given number of requests wait at the same time.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kestlink/protocol.h"
#include "zenthor/loopback.h"

namespace cashdrill::testing {

namespace kp = kestlink::protocol;

// Accepts connections and serves each on a thread of its own until stop().
class LoopbackPeer {
 public:
  LoopbackPeer() {
    listener_ = zenthor::testing::bindLoopback(port_, true);
    ::listen(listener_, 64);  // many tills connect at once
    if (::pipe(wake_) != 0) throw std::runtime_error("pipe");
    acceptor_ = std::thread([this] { acceptLoop(); });
  }
  virtual ~LoopbackPeer() = default;
  LoopbackPeer(const LoopbackPeer&) = delete;
  LoopbackPeer& operator=(const LoopbackPeer&) = delete;

  std::uint16_t port() const { return port_; }
  std::string portText() const { return std::to_string(port_); }

 protected:
  // Serves one connection; returns when it is closed or shut down.
  virtual void serve(int fd) = 0;

  // Derived classes call this first in their destructor, while serve() can still run.
  void stop() {
    if (!acceptor_.joinable()) return;
    if (::write(wake_[1], "x", 1) != 1) ::shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    {
      std::lock_guard lock(mutex_);
      for (const int fd : clients_) ::shutdown(fd, SHUT_RDWR);
    }
    for (std::thread& t : servers_) t.join();
    for (const int fd : clients_) ::close(fd);
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
  }

  // Reads until one whole frame has arrived; false when the connection ends first.
  static bool readFrame(int fd, std::string& inbox, std::string& frame) {
    for (;;) {
      const kp::DecodeResult r = kp::decode(inbox);
      if (r.state == kp::DecodeResult::State::Complete) {
        frame = inbox.substr(0, r.size);
        inbox.erase(0, r.size);
        return true;
      }
      if (r.state == kp::DecodeResult::State::Bad) return false;
      char buffer[4096];
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return false;
      inbox.append(buffer, static_cast<std::size_t>(n));
    }
  }

  static bool sendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

 private:
  void acceptLoop() {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    while (::poll(fds, 2, -1) > 0 && !fds[1].revents) {
      const int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) continue;
      std::lock_guard lock(mutex_);
      clients_.push_back(fd);
      servers_.emplace_back([this, fd] { serve(fd); });
    }
  }

  int listener_ = -1;
  std::uint16_t port_ = 0;
  int wake_[2] = {-1, -1};
  std::mutex mutex_;
  std::vector<int> clients_;
  std::vector<std::thread> servers_;
  std::thread acceptor_;
};

// Passes bytes between a client and the service at `target` and keeps, per connection in
// the order they were accepted, every request frame the client sent, byte for byte.
class CapturingProxy final : public LoopbackPeer {
 public:
  explicit CapturingProxy(std::uint16_t target) : target_(target) {}
  ~CapturingProxy() override { stop(); }

  // The request frames of every connection so far.
  std::vector<std::vector<std::string>> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void serve(int client) override {
    std::size_t index;
    {
      std::lock_guard lock(mutex_);
      index = requests_.size();
      requests_.emplace_back();
    }
    const int service = zenthor::testing::connectLoopback(target_);
    std::string inbox;
    pollfd fds[2] = {{client, POLLIN, 0}, {service, POLLIN, 0}};
    char buffer[4096];
    while (service >= 0 && ::poll(fds, 2, -1) > 0) {
      const bool fromClient = fds[0].revents != 0;
      const ssize_t n = ::recv(fromClient ? client : service, buffer, sizeof buffer, 0);
      if (n <= 0 || !sendAll(fromClient ? service : client, {buffer, static_cast<std::size_t>(n)})) break;
      if (!fromClient) continue;
      inbox.append(buffer, static_cast<std::size_t>(n));
      for (kp::DecodeResult r; (r = kp::decode(inbox)).state == kp::DecodeResult::State::Complete;) {
        std::lock_guard lock(mutex_);
        if (r.frame.kind == kp::Kind::Request) requests_[index].push_back(inbox.substr(0, r.size));
        inbox.erase(0, r.size);
      }
    }
    if (service >= 0) ::close(service);
  }

  std::uint16_t target_;
  std::mutex mutex_;
  std::vector<std::vector<std::string>> requests_;
};

// Answers every request with its own fields and Status 1, but holds the answers until
// `together` requests have arrived: tills that do not run at the same time never get one.
class BarrierService final : public LoopbackPeer {
 public:
  explicit BarrierService(int together) : together_(together) {}
  ~BarrierService() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    arrived_.notify_all();
    stop();
  }

  // The requests as they arrived, each with the number of its connection (from 0).
  std::vector<std::pair<int, kp::Fields>> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void serve(int fd) override {
    int connection;
    {
      std::lock_guard lock(mutex_);
      connection = connections_++;
    }
    std::string inbox, frame;
    while (readFrame(fd, inbox, frame)) {
      kp::Frame request = kp::decode(frame).frame;
      if (request.kind != kp::Kind::Request) continue;
      {
        std::unique_lock lock(mutex_);
        requests_.emplace_back(connection, request.fields);
        arrived_.notify_all();
        arrived_.wait(lock, [&] { return stopping_ || static_cast<int>(requests_.size()) >= together_; });
        if (stopping_) return;
      }
      request.fields[39] = 1;
      if (!sendAll(fd, kp::encode({kp::Kind::Response, request.seq, request.fields}))) return;
    }
  }

  const int together_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  bool stopping_ = false;
  int connections_ = 0;
  std::vector<std::pair<int, kp::Fields>> requests_;
};

}  // namespace cashdrill::testing
