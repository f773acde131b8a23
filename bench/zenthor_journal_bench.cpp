// The simulator with its journal, measured side by side in one run: 50 clients paying one
// exchange after another against the simulator without a journal (the stateless answer),
// with `--journal :memory:` and with a journal file, in turn, round after round; exchanges
// per second, their ratios, the latency of an exchange (p50, p99) and what was lost. Then a
// settlement through the server in a journal of 100 000 rows against one of 10 rows.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "TempDir.h"
#include "kestlink/protocol.h"
#include "loopback_load.h"
#include "payment.h"
#include "requests.h"
#include "zenthor/journal/ledger.h"

namespace {

using namespace std::string_literals;
namespace kp = kestlink::protocol;
namespace journal = zenthor::journal;

const kp::Fields kPayment = bench::payment();
constexpr int kClients = 50;
constexpr int kExchanges = 400;  // per client and round
constexpr int kRounds = 5;

// The test card that every payment draws on, with room for every round.
const std::vector<journal::Card> kCards = {{journal::kTestCardPan, "", 1'000'000'000'000'000, {}}};

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  const auto at = v.begin() + static_cast<std::ptrdiff_t>(p * static_cast<double>(v.size() - 1));
  std::nth_element(v.begin(), at, v.end());
  return *at;
}

// The simulator as the program runs it, on a thread of its own, its lines to /dev/null.
struct Simulator : bench::QuietSimulator {
  explicit Simulator(const std::string& journal) : QuietSimulator(journal, kCards) { server.start(); }
};

// The status of a whole reply frame, or -1.
std::int32_t statusOf(const std::string& reply) {
  const kp::DecodeResult r = kp::decode(reply);
  if (r.state != kp::DecodeResult::State::Complete) return -1;
  const auto it = r.frame.fields.find(39);
  return it == r.frame.fields.end() ? -1 : std::get<std::int32_t>(it->second);
}

struct Round {
  double perSecond = 0;
  int approved = 0;
  std::vector<double> latencies;  // microseconds
};

// 50 clients, each paying one exchange after another against `port`.
Round load(std::uint16_t port, const std::string& request) {
  std::atomic<int> approved{0};
  std::mutex mutex;
  Round round;
  const auto start = bench::Clock::now();
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c)
    clients.emplace_back([&] {
      std::vector<double> latencies;
      latencies.reserve(kExchanges);
      bench::FrameClient client(port);
      for (int n = 0; n < kExchanges && client.connected(); ++n) {
        const auto begin = bench::Clock::now();
        if (!client.roundTrip(request)) break;
        latencies.push_back(bench::micros(bench::Clock::now() - begin));
        approved += statusOf(client.reply()) == 1;
      }
      std::lock_guard lock(mutex);
      round.latencies.insert(round.latencies.end(), latencies.begin(), latencies.end());
    });
  for (auto& t : clients) t.join();
  round.perSecond = kClients * kExchanges / std::chrono::duration<double>(bench::Clock::now() - start).count();
  round.approved = approved;
  return round;
}

void BM_FiftyClientsStatelessMemoryFile(benchmark::State& state) {
  host::testing::TempDir dir;
  const std::string file = (dir / "journal.sqlite").string();
  const std::string request = kp::encode({kp::Kind::Request, 1, kPayment});
  Simulator stateless(""), memory(":memory:"), onFile(file);
  Simulator* const modes[] = {&stateless, &memory, &onFile};
  constexpr int kModes = 3;
  std::vector<double> rate[kModes], latency[kModes], fileOverStateless, fileOverMemory;
  int lost[kModes] = {};
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      Round r[kModes];
      // In turn, starting with another each round, so a busy moment of the machine hits each alike.
      for (int i = 0; i < kModes; ++i) {
        const int m = (round + i) % kModes;
        r[m] = load(modes[m]->server.port(), request);
      }
      for (int m = 0; m < kModes; ++m) {
        rate[m].push_back(r[m].perSecond);
        latency[m].insert(latency[m].end(), r[m].latencies.begin(), r[m].latencies.end());
        lost[m] += kClients * kExchanges - r[m].approved;
      }
      fileOverStateless.push_back(r[2].perSecond / r[0].perSecond);
      fileOverMemory.push_back(r[2].perSecond / r[1].perSecond);
    }
  }
  // Every approval a client got is a committed row of the file's batch.
  journal::Store reader(file, journal::Store::Access::Read);
  std::int64_t rows = 0;
  for (const journal::Batch& b : reader.batches({})) rows += b.totals.debits.count;
  const char* names[] = {"stateless", "memory", "file"};
  for (int m = 0; m < kModes; ++m) {
    const std::string name = names[m];
    state.counters[name + "_per_s"] = percentile(rate[m], 0.5);
    state.counters[name + "_p50_us"] = percentile(latency[m], 0.5);
    state.counters[name + "_p99_us"] = percentile(latency[m], 0.99);
    state.counters[name + "_lost"] = lost[m];
  }
  state.counters["file_over_stateless"] = percentile(fileOverStateless, 0.5);
  state.counters["file_over_memory"] = percentile(fileOverMemory, 0.5);
  state.counters["file_p99_over_p50"] = percentile(latency[2], 0.99) / percentile(latency[2], 0.5);
  state.counters["file_rows_missing"] =
      static_cast<double>(kRounds * kClients * kExchanges - lost[2]) - static_cast<double>(rows);
}
BENCHMARK(BM_FiftyClientsStatelessMemoryFile)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A journal file whose terminal 00000001 has `rows` payments in its open batch.
std::string filled(const host::testing::TempDir& dir, const std::string& name, int rows) {
  const std::string path = (dir / name).string();
  journal::Store store(path, journal::Store::Access::Write);
  journal::Ledger ledger(store, kCards);
  store.begin();
  for (int n = 0; n < rows; ++n) ledger.decide(journal::testing::pay(std::to_string(100 + n % 1000)), "127.0.0.1:40000");
  store.commit();
  return path;
}

// Settlements through the server: the first closes the batch of all the rows; each after it
// a batch of one payment, in a journal as large.
struct Settlements {
  double first = 0;
  std::vector<double> later;  // microseconds
};

Settlements settle(const std::string& path, int times) {
  Simulator sim(path);
  bench::FrameClient client(sim.server.port());
  const std::string settlement = kp::encode({kp::Kind::Request, 1, {{25, 59}, {27, "00000001"s}}});
  const std::string payment = kp::encode({kp::Kind::Request, 1, kPayment});
  Settlements s;
  for (int n = 0; n <= times; ++n) {
    const auto start = bench::Clock::now();
    if (!client.roundTrip(settlement) || statusOf(client.reply()) != 1) throw std::runtime_error("settlement failed");
    const double us = bench::micros(bench::Clock::now() - start);
    if (n == 0)
      s.first = us;
    else
      s.later.push_back(us);
    if (!client.roundTrip(payment)) throw std::runtime_error("payment failed");
  }
  return s;
}

void BM_SettlementThroughTheServerAt100000Rows(benchmark::State& state) {
  host::testing::TempDir dir;
  const std::string large = filled(dir, "large.sqlite", 100'000), small = filled(dir, "small.sqlite", 10);
  constexpr int kTimes = 200;
  Settlements atLarge, atSmall;
  for (auto _ : state) {
    atLarge = settle(large, kTimes);
    atSmall = settle(small, kTimes);
  }
  state.counters["first_100k_ms"] = atLarge.first / 1000;
  state.counters["first_10_ms"] = atSmall.first / 1000;
  state.counters["later_100k_p50_ms"] = percentile(atLarge.later, 0.5) / 1000;
  state.counters["later_100k_p99_ms"] = percentile(atLarge.later, 0.99) / 1000;
  state.counters["later_10_p50_ms"] = percentile(atSmall.later, 0.5) / 1000;
  state.counters["ratio_p50"] = percentile(atLarge.later, 0.5) / percentile(atSmall.later, 0.5);
}
BENCHMARK(BM_SettlementThroughTheServerAt100000Rows)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
