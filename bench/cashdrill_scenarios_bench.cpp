// Cashdrill's scenario runner on loopback, against the payment link's own exchange loop over
// the same operation, measured in turn in the same run: one till of 5000 payments, then 50
// tills at once with their throughput and latency spread. The runner goes the whole way a
// suite does: the payment component's objects, the templates, the expectations.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "host/com.h"
#include "kestlink/link.h"
#include "payment.h"
#include "run/Reports.h"
#include "run/Runner.h"
#include "run/Suite.h"
#include "zenthor/testing.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using namespace std::string_literals;

// What the window sends for "Оплата" with its defaults, as the link takes it.
const kestlink::protocol::Fields kPayment = bench::payment();

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// CPU time of the whole process, the simulator's thread included: what the machine spent,
// which other programs on a shared machine disturb far less than the time on the clock.
double cpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The component registered once, in a machine prefix of the benchmark's own that goes
// again when the program ends.
bool componentReady() {
  static const struct Prefix {
    std::filesystem::path path = std::filesystem::temp_directory_path() / ("cashdrill-bench-" + std::to_string(::getpid()));
    bool ready = (::setenv("KERROW_PREFIX", path.c_str(), 1), host::com::registerLibrary(KESTLINK_LIBRARY).empty());
    ~Prefix() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  } prefix;
  return prefix.ready;
}

cashdrill::Suite paymentSuite(const std::string& port, int tills, int repeat) {
  const cashdrill::SuiteResult r = cashdrill::ParseSuite("port = " + port + "\ntills = " + std::to_string(tills) +
                                                             "\n[[step]]\noperation = \"Оплата\"\nrepeat = " +
                                                             std::to_string(repeat) + "\nexpect = { result = \"Одобрено\" }\n",
                                                         "bench.toml");
  return *r.suite;
}

// `clients` links at once, each running `exchanges` payments; false when one fails.
bool linkLoop(const std::string& port, int clients, int exchanges) {
  std::vector<std::thread> threads;
  std::atomic<bool> ok{true};
  for (int c = 0; c < clients; ++c)
    threads.emplace_back([&] {
      kestlink::Link link;
      if (link.connect("127.0.0.1", port)) ok = false;
      for (int n = 0; n < exchanges && ok; ++n)
        if (link.exchange(kPayment, 30s).status != 1) ok = false;
    });
  for (std::thread& t : threads) t.join();
  return ok;
}

std::vector<double> latencies(const cashdrill::RunReport& report) {
  std::vector<double> all;
  for (const auto& step : report.cases)
    for (const cashdrill::CaseTotals& c : step) all.insert(all.end(), c.latenciesMs.begin(), c.latenciesMs.end());
  return all;
}

// A simulator without a journal: thousands of payments never run a card dry, and what is
// measured is the runner against the link, not the journal (bench/zenthor_journal_bench.cpp).
zenthor::testing::Simulator statelessSimulator() { return zenthor::testing::Simulator({}, std::chrono::seconds(60), ""); }

void BM_OneTillAgainstLinkLoop(benchmark::State& state) {
  if (!componentReady()) return state.SkipWithError("the payment component cannot be registered");
  constexpr int kExchanges = 5000;
  zenthor::testing::Simulator simulator = statelessSimulator();
  const cashdrill::Suite suite = paymentSuite(simulator.portText(), 1, kExchanges);
  double link = 0, runner = 0, linkCpu = 0, runnerCpu = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    double cpu = cpuSeconds();
    if (!linkLoop(simulator.portText(), 1, kExchanges)) return state.SkipWithError("link exchange failed");
    link = seconds(Clock::now() - start);
    linkCpu = cpuSeconds() - cpu;
    start = Clock::now();
    cpu = cpuSeconds();
    if (!cashdrill::RunSuite(suite).allPassed()) return state.SkipWithError("runner exchange failed");
    runner = seconds(Clock::now() - start);
    runnerCpu = cpuSeconds() - cpu;
    state.SetIterationTime(runner);
  }
  state.counters["link_us"] = link / kExchanges * 1e6;
  state.counters["runner_us"] = runner / kExchanges * 1e6;
  state.counters["ratio"] = runner / link;
  state.counters["cpu_ratio"] = runnerCpu / linkCpu;
}
BENCHMARK(BM_OneTillAgainstLinkLoop)->Iterations(1)->Repetitions(9)->ReportAggregatesOnly(true)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FiftyTills(benchmark::State& state) {
  if (!componentReady()) return state.SkipWithError("the payment component cannot be registered");
  constexpr int kTills = 50, kExchanges = 400;
  zenthor::testing::Simulator simulator = statelessSimulator();
  const cashdrill::Suite suite = paymentSuite(simulator.portText(), kTills, kExchanges);
  double link = 0, runner = 0;
  cashdrill::RunReport report;
  for (auto _ : state) {
    auto start = Clock::now();
    if (!linkLoop(simulator.portText(), kTills, kExchanges)) return state.SkipWithError("link exchange failed");
    link = seconds(Clock::now() - start);
    start = Clock::now();
    report = cashdrill::RunSuite(suite);
    runner = seconds(Clock::now() - start);
    if (!report.allPassed()) return state.SkipWithError("runner exchange failed");
    state.SetIterationTime(runner);
  }
  const std::vector<double> spread = latencies(report);
  const double p50 = cashdrill::Percentile(spread, 0.5), p99 = cashdrill::Percentile(spread, 0.99);
  state.counters["exchanges_per_s"] = kTills * kExchanges / runner;
  state.counters["link_exchanges_per_s"] = kTills * kExchanges / link;
  state.counters["throughput_ratio"] = link / runner;
  state.counters["p50_ms"] = p50;
  state.counters["p99_ms"] = p99;
  state.counters["p99_over_p50"] = p99 / p50;
}
BENCHMARK(BM_FiftyTills)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
