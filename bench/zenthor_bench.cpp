// The simulator's throughput under 50 clients against a bare single-thread Asio server that
// answers the same bytes, in turn in the same run, all on one CPU and across two (clients on
// one, server on the other), idle and with the CPUs kept busy by low-priority loops. Each client is a plain blocking socket that sends
// a payment and reads its whole reply, one exchange after another, so the clients cost the
// same against either server. Reported: exchanges per second of each, their ratio, and the
// server thread's CPU time per exchange.
#include <benchmark/benchmark.h>

#include "kestlink/protocol.h"
#include "loopback_load.h"
#include "payment.h"

namespace {

using namespace std::string_literals;
namespace kp = kestlink::protocol;

const kp::Fields kPayment = bench::payment();
constexpr int kClients = 50;
constexpr int kExchanges = 400;  // per client and round
constexpr int kRounds = 5;

struct Round {
  double seconds = 0;
  double cpuSeconds = 0;
  int failed = 0;
};

// 50 clients, each running its exchanges one after another against `port`.
Round load(std::uint16_t port, const std::string& request, bench::Serving& serving) {
  std::atomic<int> failed{0};
  const double cpu = serving.cpuSeconds();
  const auto start = bench::Clock::now();
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c)
    clients.emplace_back([&] {
      bench::FrameClient client(port);
      for (int n = 0; n < kExchanges; ++n)
        if (!client.connected() || !client.roundTrip(request)) {
          failed += kExchanges - n;
          return;
        }
    });
  for (auto& t : clients) t.join();
  Round r;
  r.seconds = std::chrono::duration<double>(bench::Clock::now() - start).count();
  r.cpuSeconds = serving.cpuSeconds() - cpu;
  r.failed = failed;
  return r;
}

// Arguments: CPUs (1 or 2), busy (0 or 1).
void BM_FiftyClientsAgainstBareServer(benchmark::State& state) {
  bench::Placement placement(static_cast<int>(state.range(0)), state.range(1) != 0);
  const std::string request = kp::encode({kp::Kind::Request, 1, kPayment});
  bench::QuietSimulator sim;
  bench::Serving simServing(sim.server, placement.serverCpu());
  bench::FrameClient probe(sim.server.port());
  if (!probe.roundTrip(request)) return state.SkipWithError("no reply from the simulator");
  bench::BareAsioServer bare(probe.reply());
  bench::Serving bareServing(bare, placement.serverCpu());

  std::vector<double> simRate, bareRate, ratio, simCpu, bareCpu;
  int failed = 0;
  constexpr double kPerRound = kClients * kExchanges;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      const Round b = load(bare.port(), request, bareServing);
      const Round s = load(sim.server.port(), request, simServing);
      failed += b.failed + s.failed;
      bareRate.push_back(kPerRound / b.seconds);
      simRate.push_back(kPerRound / s.seconds);
      ratio.push_back(b.seconds / s.seconds);
      bareCpu.push_back(b.cpuSeconds / kPerRound * 1e6);
      simCpu.push_back(s.cpuSeconds / kPerRound * 1e6);
    }
  }
  state.counters["sim_per_s"] = bench::median(simRate);
  state.counters["bare_per_s"] = bench::median(bareRate);
  state.counters["ratio"] = bench::median(ratio);
  state.counters["sim_cpu_us"] = bench::median(simCpu);
  state.counters["bare_cpu_us"] = bench::median(bareCpu);
  state.counters["failed"] = failed;
}
BENCHMARK(BM_FiftyClientsAgainstBareServer)
    ->ArgNames({"cpus", "busy"})
    ->ArgsProduct({{1, 2}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
