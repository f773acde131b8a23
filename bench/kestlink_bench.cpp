// The payment link on loopback. One exchange through the link and the simulator against a
// plain TCP request and reply of the same sizes between two blocking sockets, measured in
// turn in the same run; and the simulator under 50 clients, each running its exchanges one
// after another, with the latency spread. Round trips are compared by their medians.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "kestlink/link.h"
#include "zenthor/loopback.h"
#include "zenthor/server.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using namespace std::string_literals;
namespace kp = kestlink::protocol;

const kp::Fields kPayment = {{0, "1001"s}, {4, "643"s}, {8, 3}, {25, 1}, {27, "00000001"s}};

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

double median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

bool ioAll(int fd, char* data, std::size_t size, bool reading) {
  while (size > 0) {
    const ssize_t n = reading ? ::recv(fd, data, size, 0) : ::send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// A blocking server that reads `requestSize` bytes and answers `replySize` bytes, for ever.
class PlainServer {
 public:
  PlainServer(std::size_t requestSize, std::size_t replySize) {
    listener_ = zenthor::testing::bindLoopback(port_, true);
    thread_ = std::thread([=, this] {
      const int fd = ::accept(listener_, nullptr, nullptr);
      noDelay(fd);
      std::string request(requestSize, '\0'), reply(replySize, 'r');
      while (ioAll(fd, request.data(), request.size(), true) &&
             ioAll(fd, reply.data(), reply.size(), false)) {
      }
      ::close(fd);
    });
  }
  ~PlainServer() {
    thread_.join();
    ::close(listener_);
  }
  int connect() const {
    const int fd = zenthor::testing::connectLoopback(port_);
    noDelay(fd);
    return fd;
  }
  static void noDelay(int fd) {
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }

 private:
  int listener_;
  std::uint16_t port_;
  std::thread thread_;
};

// The simulator with its default rule (approve at once), counting its lines instead of
// printing them.
struct QuietSimulator {
  QuietSimulator() : server(options(served)) { server.start(); }
  static zenthor::Options options(std::atomic<int>& served) {
    zenthor::Options o;
    o.port = 0;
    o.log = [&served](const std::string&) { ++served; };
    return o;
  }
  std::string port() const { return std::to_string(server.port()); }
  std::atomic<int> served{0};
  zenthor::Server server;
};

void BM_ExchangeAgainstPlainTcp(benchmark::State& state) {
  QuietSimulator sim;
  kestlink::Link link;
  if (link.connect("127.0.0.1", sim.port())) return state.SkipWithError("connect");
  const kestlink::Outcome first = link.exchange(kPayment, 10s);
  const std::size_t requestSize = kp::encode({kp::Kind::Request, 1, kPayment}).size();
  const std::size_t replySize = kp::encode({kp::Kind::Response, 1, first.response}).size();

  PlainServer plain(requestSize, replySize);
  const int fd = plain.connect();
  std::string request(requestSize, 'q'), reply(replySize, '\0');
  std::vector<double> linkUs, plainUs;
  for (auto _ : state) {
    auto start = Clock::now();
    const kestlink::Outcome o = link.exchange(kPayment, 10s);
    linkUs.push_back(micros(Clock::now() - start));
    if (o.status != 1) return state.SkipWithError("exchange failed");
    start = Clock::now();
    if (!ioAll(fd, request.data(), request.size(), false) || !ioAll(fd, reply.data(), reply.size(), true))
      return state.SkipWithError("plain round trip failed");
    plainUs.push_back(micros(Clock::now() - start));
  }
  ::close(fd);
  // Medians: on a shared machine a few preempted round trips would swing a mean.
  state.counters["link_us"] = median(linkUs);
  state.counters["plain_us"] = median(plainUs);
  state.counters["ratio"] = median(linkUs) / median(plainUs);
  state.counters["request_bytes"] = requestSize;
  state.counters["reply_bytes"] = replySize;
}
BENCHMARK(BM_ExchangeAgainstPlainTcp)->Iterations(5000)->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime();

void BM_FiftyClients(benchmark::State& state) {
  constexpr int kClients = 50, kExchanges = 1000;
  QuietSimulator sim;
  const std::string port = sim.port();
  std::vector<double> latencies(kClients * kExchanges);
  std::atomic<int> failed{0};
  double seconds = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c)
      clients.emplace_back([&, c] {
        kestlink::Link link;
        if (link.connect("127.0.0.1", port)) {
          failed += kExchanges;
          return;
        }
        for (int n = 0; n < kExchanges; ++n) {
          const auto begin = Clock::now();
          if (link.exchange(kPayment, 30s).status != 1) ++failed;
          latencies[c * kExchanges + n] = micros(Clock::now() - begin);
        }
      });
    for (auto& t : clients) t.join();
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
  }
  std::sort(latencies.begin(), latencies.end());
  const double p50 = latencies[latencies.size() / 2], p99 = latencies[latencies.size() * 99 / 100];
  state.counters["exchanges_per_s"] = kClients * kExchanges * state.iterations() / seconds;
  state.counters["p50_us"] = p50;
  state.counters["p99_us"] = p99;
  state.counters["p99_over_p50"] = p99 / p50;
  state.counters["failed"] = failed.load();
  state.counters["served"] = sim.served.load();
}
BENCHMARK(BM_FiftyClients)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
