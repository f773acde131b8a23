// Zenthor's journal. Records per second through the journal's thread with a file against
// the same with :memory:, 50 clients each waiting for its answer before the next request;
// one client's wait for a committed answer against deciding and committing on its own
// thread; and the look-ups a till waits for (settlement, cancel) in a journal of 100 000
// rows against the same in a journal of 10.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "TempDir.h"
#include "requests.h"
#include "stats.h"
#include "zenthor/journal/writer.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace zenthor::journal;
using namespace zenthor::journal::testing;
using bench::percentile;

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// Every request's card can pay for all of them.
const std::vector<Card> kCards = {{"4111111111111111", "2512", 1'000'000'000'000, {"00000001"}}};

struct Load {
  double perSecond;
  double perCommit;
  std::vector<double> latencies;
};

Load fiftyClients(const std::string& path, int each) {
  constexpr int kClients = 50;
  Writer writer(Store(path, Store::Access::Write), kCards);
  std::vector<double> latencies(kClients * each);
  std::atomic<int> failed{0};
  const auto start = Clock::now();
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c)
    clients.emplace_back([&, c] {
      for (int n = 0; n < each; ++n) {
        std::promise<void> answered;
        const auto begin = Clock::now();
        writer.decide(pay("100"), "127.0.0.1:40000", [&](const Decision& d) {
          if (d.responseCode != "00") ++failed;
          answered.set_value();
        });
        answered.get_future().wait();
        latencies[c * each + n] = micros(Clock::now() - begin);
      }
    });
  for (std::thread& t : clients) t.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (failed) throw std::runtime_error("declined or failed requests");
  return {kClients * each / seconds, double(kClients * each) / double(writer.commits()), std::move(latencies)};
}

void BM_FiftyClientsFileAgainstMemory(benchmark::State& state) {
  constexpr int kEach = 400;
  std::vector<double> file, memory, perCommit, latencies, memoryLatencies;
  for (auto _ : state) {
    // In turn, first one then the other, so a busy moment of the machine hits both alike.
    host::testing::TempDir dir;
    const bool fileFirst = file.size() % 2 == 0;
    const Load first = fiftyClients(fileFirst ? (dir / "journal.sqlite").string() : ":memory:", kEach);
    const Load second = fiftyClients(fileFirst ? ":memory:" : (dir / "journal.sqlite").string(), kEach);
    const Load& onFile = fileFirst ? first : second;
    const Load& inMemory = fileFirst ? second : first;
    file.push_back(onFile.perSecond);
    memory.push_back(inMemory.perSecond);
    perCommit.push_back(onFile.perCommit);
    latencies.insert(latencies.end(), onFile.latencies.begin(), onFile.latencies.end());
    memoryLatencies.insert(memoryLatencies.end(), inMemory.latencies.begin(), inMemory.latencies.end());
  }
  state.counters["file_per_s"] = percentile(file, 0.5);
  state.counters["memory_per_s"] = percentile(memory, 0.5);
  state.counters["file_over_memory"] = percentile(file, 0.5) / percentile(memory, 0.5);
  state.counters["file_per_commit"] = percentile(perCommit, 0.5);
  state.counters["file_p50_us"] = percentile(latencies, 0.5);
  state.counters["file_p99_us"] = percentile(latencies, 0.99);
  state.counters["memory_p50_us"] = percentile(memoryLatencies, 0.5);
  state.counters["memory_p99_us"] = percentile(memoryLatencies, 0.99);
}
BENCHMARK(BM_FiftyClientsFileAgainstMemory)->Iterations(4)->Repetitions(3)->ReportAggregatesOnly(true)->UseRealTime();

// One client: the journal's thread hands each answer back after its own commit; the baseline
// decides and commits on the client's thread.
void BM_OneClientThroughTheJournalsThread(benchmark::State& state) {
  host::testing::TempDir dir;
  Writer writer(Store((dir / "writer.sqlite").string(), Store::Access::Write), kCards);
  Booked direct((dir / "direct.sqlite").string(), kCards);
  std::vector<double> threaded, inline_;
  for (auto _ : state) {
    auto start = Clock::now();
    std::promise<void> answered;
    writer.decide(pay("100"), "127.0.0.1:40000", [&](const Decision&) { answered.set_value(); });
    answered.get_future().wait();
    threaded.push_back(micros(Clock::now() - start));
    start = Clock::now();
    benchmark::DoNotOptimize(direct(pay("100")));
    inline_.push_back(micros(Clock::now() - start));
  }
  state.counters["thread_us"] = percentile(threaded, 0.5);
  state.counters["inline_us"] = percentile(inline_, 0.5);
  state.counters["ratio"] = percentile(threaded, 0.5) / percentile(inline_, 0.5);
}
BENCHMARK(BM_OneClientThroughTheJournalsThread)
    ->Iterations(3000)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

// A journal of `rows` payments of one terminal's open batch, in a temporary file.
struct Filled {
  explicit Filled(int rows) : book((dir / "journal.sqlite").string(), kCards) {
    Store& store = book.store();
    Ledger ledger(store, kCards);
    store.begin();
    for (int n = 0; n < rows; ++n) {
      lastAmount = std::to_string(100 + n % 1000);
      last = ledger.decide(pay(lastAmount), "127.0.0.1:40000");
    }
    store.commit();
  }
  host::testing::TempDir dir;
  Booked book;
  Decision last;
  std::string lastAmount;
};

// A settlement answered and committed; its answer then lost, so the batch opens again for
// the next round with all its rows.
double settlementMicros(Filled& journal) {
  const auto start = Clock::now();
  const Decision settled = journal.book(request(59));
  const double us = micros(Clock::now() - start);
  if (journal.book.undelivered(settled.row) != State::Reversed) throw std::runtime_error("batch not reopened");
  return us;
}

// A cancel found among the rows, decided and then rolled back so it finds its original again.
double cancelMicros(Filled& journal) {
  Store& store = journal.book.store();
  Ledger ledger(store, kCards);
  const auto start = Clock::now();
  store.begin();
  const Decision d = ledger.decide(cancel(journal.lastAmount, journal.last.authCode), "127.0.0.1:40000");
  if (d.responseCode != "00") throw std::runtime_error("cancel not found");
  store.rollback();
  return micros(Clock::now() - start);
}

void BM_SettlementAndCancelAt100000Rows(benchmark::State& state) {
  Filled large(100'000), small(10);
  std::vector<double> settleLarge, settleSmall, cancelLarge, cancelSmall;
  for (auto _ : state) {
    settleLarge.push_back(settlementMicros(large));
    settleSmall.push_back(settlementMicros(small));
    cancelLarge.push_back(cancelMicros(large));
    cancelSmall.push_back(cancelMicros(small));
  }
  state.counters["settle_100k_us"] = percentile(settleLarge, 0.5);
  state.counters["settle_10_us"] = percentile(settleSmall, 0.5);
  state.counters["settle_ratio"] = percentile(settleLarge, 0.5) / percentile(settleSmall, 0.5);
  state.counters["cancel_100k_us"] = percentile(cancelLarge, 0.5);
  state.counters["cancel_10_us"] = percentile(cancelSmall, 0.5);
  state.counters["cancel_ratio"] = percentile(cancelLarge, 0.5) / percentile(cancelSmall, 0.5);
}
BENCHMARK(BM_SettlementAndCancelAt100000Rows)
    ->Iterations(300)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
