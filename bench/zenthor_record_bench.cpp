// The recording proxy and the replay against the simulator itself, in the same run:
//  - the proxy's added latency: one client's sequential exchanges with a simulator directly
//    and through the proxy, in alternating rounds (median and 99th percentile per exchange);
//  - the replay's throughput: 10 clients against the replay of a cassette of their load (at
//    once) and against the simulator that was recorded (no journal, rules only), ratio;
//  - the replay's pace: exchanges recorded with delays of 5 to 80 ms, replayed at 1x and
//    10x; the 99th percentile of |replayed gap - recorded gap / speed|, against how late
//    plain threads sleeping the same gaps wake in the same run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>

#include "kestlink/protocol.h"
#include "loopback_load.h"
#include "payment.h"
#include "stats.h"
#include "zenthor/record/cassette.h"
#include "zenthor/record/proxy.h"
#include "zenthor/record/replay.h"

namespace {

using namespace std::string_literals;
namespace kp = kestlink::protocol;
namespace fs = std::filesystem;
using namespace zenthor::record;

// A folder of its own for the cassettes of one benchmark.
struct Folder {
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "zenthor-record-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~Folder() { fs::remove_all(path); }
  std::string operator/(const std::string& name) const { return (path / name).string(); }
  fs::path path;
};

ProxyOptions proxyTo(std::uint16_t port, const std::string& cassette) {
  ProxyOptions o;
  o.port = 0;
  o.serviceHost = "127.0.0.1";
  o.servicePort = port;
  o.cassette = cassette;
  o.log = [](const std::string&) {};
  return o;
}

ReplayOptions replayOf(const std::string& cassette, double speed) {
  ReplayOptions o;
  o.port = 0;
  o.cassette = cassette;
  o.speed = speed;
  o.log = [](const std::string&) {};
  return o;
}

std::string payment(std::uint32_t seq, int amount) {
  return kp::encode({kp::Kind::Request, seq,
                     bench::payment(std::to_string(amount))});
}

void BM_ProxyAddedLatency(benchmark::State& state) {
  Folder folder;
  bench::QuietSimulator sim;
  sim.server.start();
  Proxy proxy(proxyTo(sim.server.port(), folder / "latency.cassette"));
  proxy.start();
  const std::string request = payment(1, 1001);
  std::vector<double> direct, proxied;
  for (auto _ : state) {
    bench::FrameClient toSim(sim.server.port()), toProxy(proxy.port());
    for (int round = 0; round < 10; ++round)
      for (auto [client, times] : {std::pair{&toSim, &direct}, std::pair{&toProxy, &proxied}})
        for (int n = 0; n < 200; ++n) {
          const auto start = bench::Clock::now();
          if (!client->roundTrip(request)) return state.SkipWithError("no reply");
          times->push_back(bench::micros(bench::Clock::now() - start));
        }
  }
  state.counters["direct_p50_us"] = bench::percentile(direct, 0.5);
  state.counters["proxy_p50_us"] = bench::percentile(proxied, 0.5);
  state.counters["added_p50_us"] = bench::percentile(proxied, 0.5) - bench::percentile(direct, 0.5);
  state.counters["added_p99_us"] = bench::percentile(proxied, 0.99) - bench::percentile(direct, 0.99);
  state.counters["ratio"] = bench::percentile(proxied, 0.5) / bench::percentile(direct, 0.5);
}
BENCHMARK(BM_ProxyAddedLatency)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int kClients = 10;
constexpr int kExchanges = 500;  // per client

// kClients clients, each its exchanges in turn against `port`; the seconds it took.
double load(std::uint16_t port, int& failed) {
  std::atomic<int> lost{0};
  const auto start = bench::Clock::now();
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c)
    clients.emplace_back([&, c] {
      bench::FrameClient client(port);
      for (int n = 0; n < kExchanges; ++n)
        if (!client.connected() || !client.roundTrip(payment(static_cast<std::uint32_t>(n + 1), 100 + c * kExchanges + n))) {
          lost += kExchanges - n;
          return;
        }
    });
  for (auto& t : clients) t.join();
  failed += lost;
  return std::chrono::duration<double>(bench::Clock::now() - start).count();
}

void BM_ReplayThroughputAgainstSimulator(benchmark::State& state) {
  Folder folder;
  bench::QuietSimulator sim;
  sim.server.start();
  int failed = 0;
  {
    Proxy proxy(proxyTo(sim.server.port(), folder / "load.cassette"));
    proxy.start();
    load(proxy.port(), failed);
  }
  std::vector<double> simRate, replayRate, ratio;
  constexpr double kTotal = kClients * kExchanges;
  for (auto _ : state) {
    for (int round = 0; round < 5; ++round) {
      const double simSeconds = load(sim.server.port(), failed);
      Replay replay(replayOf(folder / "load.cassette", 0));
      replay.start();
      const double replaySeconds = load(replay.port(), failed);
      failed += static_cast<int>(replay.counts().unmatched);
      simRate.push_back(kTotal / simSeconds);
      replayRate.push_back(kTotal / replaySeconds);
      ratio.push_back(simSeconds / replaySeconds);
    }
  }
  if (failed) state.SkipWithError("exchanges failed or went unmatched");
  state.counters["sim_per_s"] = bench::median(simRate);
  state.counters["replay_per_s"] = bench::median(replayRate);
  state.counters["ratio"] = bench::median(ratio);
}
BENCHMARK(BM_ReplayThroughputAgainstSimulator)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReplayPace(benchmark::State& state) {
  Folder folder;
  // Delays by amount: 5, 20, 40 and 80 ms.
  auto rules = zenthor::parseRules(R"(
[[rule]]
amount_max = 1999
delay_ms = 5
[[rule]]
amount_max = 2999
delay_ms = 20
[[rule]]
amount_max = 3999
delay_ms = 40
[[rule]]
delay_ms = 80
)");
  zenthor::Options options = bench::QuietSimulator::options(::open("/dev/null", O_WRONLY | O_CLOEXEC), "", {});
  options.rules = rules.rules;
  zenthor::Server sim(std::move(options));
  sim.start();
  constexpr int kPaced = 4, kEach = 100;
  auto drive = [&](std::uint16_t port, std::vector<double>* gaps) {
    std::vector<std::thread> clients;
    std::vector<std::vector<double>> each(kPaced);
    for (int c = 0; c < kPaced; ++c)
      clients.emplace_back([&, c] {
        bench::FrameClient client(port);
        for (int n = 0; n < kEach; ++n) {
          const auto start = bench::Clock::now();
          if (!client.roundTrip(payment(static_cast<std::uint32_t>(n + 1), 1000 * (1 + n % 4) + c * kEach + n))) return;
          each[static_cast<std::size_t>(c)].push_back(bench::micros(bench::Clock::now() - start));
        }
      });
    for (auto& t : clients) t.join();
    if (gaps)
      for (auto& v : each) gaps->insert(gaps->end(), v.begin(), v.end());
  };
  {
    Proxy proxy(proxyTo(sim.port(), folder / "paced.cassette"));
    proxy.start();
    drive(proxy.port(), nullptr);
  }
  // The recorded gap of each amount, to compare the replayed one with.
  std::map<std::string, double> recorded;
  for (const Exchange& x : readCassette(folder / "paced.cassette").exchanges)
    if (!x.answers.empty())
      recorded[std::get<std::string>(x.request.frame.fields.at(0))] = static_cast<double>(x.answers[0].time - x.request.time);
  for (auto _ : state) {
    for (double speed : {1.0, 10.0}) {
      Replay replay(replayOf(folder / "paced.cassette", speed));
      replay.start();
      std::vector<double> gaps;
      drive(replay.port(), &gaps);
      std::vector<double> errors;
      std::size_t i = 0;
      for (int c = 0; c < kPaced; ++c)
        for (int n = 0; n < kEach && i < gaps.size(); ++n, ++i)
          errors.push_back(std::abs(gaps[i] - recorded[std::to_string(1000 * (1 + n % 4) + c * kEach + n)] / speed) / 1000);
      // The baseline: as many threads sleeping the same gaps, how late each wakes. On a
      // loaded machine no timer does better than this.
      std::vector<std::vector<double>> late(kPaced);
      std::vector<std::thread> sleepers;
      for (int c = 0; c < kPaced; ++c)
        sleepers.emplace_back([&, c] {
          for (int n = 0; n < kEach; ++n) {
            const auto gap = std::chrono::duration<double, std::micro>(
                recorded[std::to_string(1000 * (1 + n % 4) + c * kEach + n)] / speed);
            const auto start = bench::Clock::now();
            std::this_thread::sleep_until(start + std::chrono::duration_cast<bench::Clock::duration>(gap));
            late[static_cast<std::size_t>(c)].push_back((bench::micros(bench::Clock::now() - start) - gap.count()) / 1000);
          }
        });
      for (auto& t : sleepers) t.join();
      std::vector<double> baseline;
      for (auto& v : late) baseline.insert(baseline.end(), v.begin(), v.end());
      const std::string x = speed == 1 ? "_1x" : "_10x";
      state.counters["p99_error_ms" + x] = bench::percentile(errors, 0.99);
      state.counters["p99_sleep_late_ms" + x] = bench::percentile(baseline, 0.99);
      state.counters["max_error_ms" + x] = bench::percentile(errors, 1.0);
    }
  }
}
BENCHMARK(BM_ReplayPace)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
