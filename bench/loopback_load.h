#pragma once
// What the benchmarks of the simulator and the payment link share: where a run is placed
// (one CPU or two, idle or kept busy by low-priority loops), the baselines measured beside
// the real thing (a plain blocking TCP pair, a bare single-thread Asio server), and a plain
// blocking client that sends frames and reads whole replies.
#include <asio.hpp>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "stats.h"
#include "zenthor/loopback.h"
#include "zenthor/server.h"

namespace bench {

using Clock = std::chrono::steady_clock;

inline double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// Pins the calling thread (and so the threads it starts afterwards) to `cpu`.
inline void pinTo(int cpu) {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  ::pthread_setaffinity_np(::pthread_self(), sizeof one, &one);
}

// Where a benchmark runs: all of it on CPU 0, or across two CPUs, the clients on CPU 0 and
// the servers on CPU 1 (each server pins its own thread to serverCpu()); when `busy`, a
// spinning thread at the lowest priority (nice 19) on each CPU used stands for the rest of
// a loaded machine. The calling thread, where the clients start, is pinned to CPU 0 until
// the placement ends.
class Placement {
 public:
  Placement(int cpus, bool busy) : cpus_(cpus) {
    ::pthread_getaffinity_np(::pthread_self(), sizeof saved_, &saved_);
    pinTo(0);
    if (busy)
      for (int c = 0; c < cpus; ++c)
        loops_.emplace_back([this, c] {
          pinTo(c);
          ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19);
          while (!stop_.load(std::memory_order_relaxed)) {
          }
        });
  }
  ~Placement() {
    stop_ = true;
    for (auto& t : loops_) t.join();
    ::pthread_setaffinity_np(::pthread_self(), sizeof saved_, &saved_);
  }
  Placement(const Placement&) = delete;
  Placement& operator=(const Placement&) = delete;

  int serverCpu() const { return cpus_ - 1; }

 private:
  int cpus_;
  cpu_set_t saved_{};
  std::atomic<bool> stop_{false};
  std::vector<std::thread> loops_;
};

inline void noDelay(int fd) {
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

inline bool sendAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

inline bool receiveAll(int fd, char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::recv(fd, data, size, 0);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

inline std::uint32_t bodyLength(const char* header) {
  const auto* b = reinterpret_cast<const unsigned char*>(header);
  return std::uint32_t{b[8]} << 24 | std::uint32_t{b[9]} << 16 | std::uint32_t{b[10]} << 8 | b[11];
}

// A blocking client of the framed protocol: sends ready-made request bytes and reads one
// whole frame back, without decoding it.
class FrameClient {
 public:
  explicit FrameClient(std::uint16_t port) : fd_(zenthor::testing::connectLoopback(port)) {
    if (fd_ >= 0) noDelay(fd_);
  }
  ~FrameClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  FrameClient(const FrameClient&) = delete;
  FrameClient& operator=(const FrameClient&) = delete;
  bool connected() const { return fd_ >= 0; }

  // One request and its reply; false when the connection failed.
  bool roundTrip(const std::string& request) {
    if (!sendAll(fd_, request.data(), request.size())) return false;
    reply_.resize(12);
    if (!receiveAll(fd_, reply_.data(), 12)) return false;
    reply_.resize(12 + bodyLength(reply_.data()));
    return receiveAll(fd_, reply_.data() + 12, reply_.size() - 12);
  }
  // The last reply, header included.
  const std::string& reply() const { return reply_; }

 private:
  int fd_ = -1;
  std::string reply_;
};

// A blocking server that reads `requestSize` bytes and answers `replySize` bytes, for ever,
// to one client, on `cpu`: the floor of one request/reply exchange over loopback.
class PlainServer {
 public:
  PlainServer(std::size_t requestSize, std::size_t replySize, int cpu) {
    listener_ = zenthor::testing::bindLoopback(port_, true);
    thread_ = std::thread([=, this] {
      pinTo(cpu);
      const int fd = ::accept(listener_, nullptr, nullptr);
      noDelay(fd);
      std::string request(requestSize, '\0'), reply(replySize, 'r');
      while (receiveAll(fd, request.data(), request.size()) && sendAll(fd, reply.data(), reply.size())) {
      }
      ::close(fd);
    });
  }
  ~PlainServer() {
    thread_.join();
    ::close(listener_);
  }
  PlainServer(const PlainServer&) = delete;
  PlainServer& operator=(const PlainServer&) = delete;
  int connect() const {
    const int fd = zenthor::testing::connectLoopback(port_);
    noDelay(fd);
    return fd;
  }

 private:
  int listener_;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

// The floor of a single-thread Asio server: it finds the frames in what each client sends
// by their headers and answers each with the same ready-made bytes, with no decoding,
// answer or log.
class BareAsioServer {
 public:
  explicit BareAsioServer(std::string reply) : reply_(std::move(reply)) {
    acceptor_.open(asio::ip::tcp::v4());
    acceptor_.bind({asio::ip::address_v4::loopback(), 0});
    acceptor_.listen();
    accept();
  }
  ~BareAsioServer() { stop(); }
  BareAsioServer(const BareAsioServer&) = delete;
  BareAsioServer& operator=(const BareAsioServer&) = delete;

  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }
  void run() { io_.run(); }
  void stop() { io_.stop(); }

 private:
  struct Session : std::enable_shared_from_this<Session> {
    Session(asio::ip::tcp::socket s, const std::string& reply) : socket(std::move(s)), reply(reply) {}
    void read() {
      socket.async_read_some(asio::buffer(buffer), [self = shared_from_this()](asio::error_code ec, std::size_t n) {
        if (ec) return;
        self->inbox.append(self->buffer.data(), n);
        std::size_t at = 0;
        while (self->inbox.size() - at >= 12 && self->inbox.size() - at >= 12 + bodyLength(&self->inbox[at])) {
          at += 12 + bodyLength(&self->inbox[at]);
          self->outbox += self->reply;
        }
        self->inbox.erase(0, at);
        if (self->outbox.empty()) return self->read();
        asio::async_write(self->socket, asio::buffer(self->outbox), [self](asio::error_code ec, std::size_t) {
          if (ec) return;
          self->outbox.clear();
          self->read();
        });
      });
    }
    asio::ip::tcp::socket socket;
    const std::string& reply;
    std::array<char, 16 * 1024> buffer;
    std::string inbox, outbox;
  };

  void accept() {
    acceptor_.async_accept([this](asio::error_code ec, asio::ip::tcp::socket socket) {
      if (ec) return;
      socket.set_option(asio::ip::tcp::no_delay(true));
      std::make_shared<Session>(std::move(socket), reply_)->read();
      accept();
    });
  }

  std::string reply_;
  asio::io_context io_{1};
  asio::ip::tcp::acceptor acceptor_{io_};
};

// The simulator as its program runs it, without a journal unless one is given: the default
// rule (approve at once), the lines written out in batches as to standard output, here to
// /dev/null. bench/zenthor_journal_bench.cpp measures the journal against it.
struct QuietSimulator {
  explicit QuietSimulator(std::string journal = "", std::vector<zenthor::journal::Card> cards = {})
      : devNull(::open("/dev/null", O_WRONLY | O_CLOEXEC)),
        server(options(devNull, std::move(journal), std::move(cards))) {}
  ~QuietSimulator() { ::close(devNull); }
  QuietSimulator(const QuietSimulator&) = delete;
  QuietSimulator& operator=(const QuietSimulator&) = delete;
  static zenthor::Options options(int fd, std::string journal, std::vector<zenthor::journal::Card> cards) {
    zenthor::Options o;
    o.port = 0;
    o.logFd = fd;
    o.journal = std::move(journal);
    o.rules.cards = std::move(cards);
    return o;
  }
  int devNull;
  zenthor::Server server;
};

// A server's run() on a thread of its own, pinned to `cpu`, whose CPU time can be read
// while it serves.
class Serving {
 public:
  template <typename Server>
  Serving(Server& server, int cpu)
      : stop_([&server] { server.stop(); }), thread_([&server, cpu] {
          pinTo(cpu);
          server.run();
        }) {}
  ~Serving() {
    stop_();
    thread_.join();
  }
  Serving(const Serving&) = delete;
  Serving& operator=(const Serving&) = delete;

  double cpuSeconds() {
    clockid_t clock;
    timespec t{};
    ::pthread_getcpuclockid(thread_.native_handle(), &clock);
    ::clock_gettime(clock, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
  }

 private:
  std::function<void()> stop_;
  std::thread thread_;
};

}  // namespace bench
