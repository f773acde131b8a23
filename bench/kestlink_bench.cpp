// One exchange through the payment link and the simulator against a plain TCP request and
// reply of the same sizes between two blocking sockets, measured in turn in the same run:
// all on one CPU and across two (the client on one, the server on the other), idle and with
// the CPUs kept busy by low-priority loops, in a plain program (a thread without an event
// loop) and inside a Qt program (the application's thread, where the link waits as in the
// cash-register emulator). Round trips are compared by their medians.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "kestlink/link.h"
#include "loopback_load.h"
#include "payment.h"

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
namespace kp = kestlink::protocol;

const kp::Fields kPayment = bench::payment();

struct Result {
  std::vector<double> linkUs, plainUs;
  std::size_t requestSize = 0, replySize = 0;
  const char* error = nullptr;
};

// Link exchanges and plain round trips in turn, on the calling thread.
void compare(benchmark::State& state, const bench::Placement& placement, Result& r) {
  bench::QuietSimulator sim;
  bench::Serving serving(sim.server, placement.serverCpu());
  kestlink::Link link;
  if (link.connect("127.0.0.1", std::to_string(sim.server.port()))) return void(r.error = "connect");
  const kestlink::Outcome first = link.exchange(kPayment, 10s);
  r.requestSize = kp::encode({kp::Kind::Request, 1, kPayment}).size();
  r.replySize = kp::encode({kp::Kind::Response, 1, first.response}).size();

  bench::PlainServer plain(r.requestSize, r.replySize, placement.serverCpu());
  const int fd = plain.connect();
  std::string request(r.requestSize, 'q'), reply(r.replySize, '\0');
  for (auto _ : state) {
    auto start = bench::Clock::now();
    const kestlink::Outcome o = link.exchange(kPayment, 10s);
    r.linkUs.push_back(bench::micros(bench::Clock::now() - start));
    if (o.status != 1) return void(r.error = "exchange failed");
    start = bench::Clock::now();
    if (!bench::sendAll(fd, request.data(), request.size()) || !bench::receiveAll(fd, reply.data(), reply.size()))
      return void(r.error = "plain round trip failed");
    r.plainUs.push_back(bench::micros(bench::Clock::now() - start));
  }
  ::close(fd);
}

// Arguments: CPUs (1 or 2), busy (0 or 1), Qt (0: a thread of a plain program, 1: the Qt
// application's thread).
void BM_ExchangeAgainstPlainTcp(benchmark::State& state) {
  bench::Placement placement(static_cast<int>(state.range(0)), state.range(1) != 0);
  Result r;
  if (state.range(2))
    compare(state, placement, r);
  else
    std::thread([&] { compare(state, placement, r); }).join();
  if (r.error) return state.SkipWithError(r.error);
  // Medians: on a shared machine a few preempted round trips would swing a mean.
  state.counters["link_us"] = bench::median(r.linkUs);
  state.counters["plain_us"] = bench::median(r.plainUs);
  state.counters["ratio"] = bench::median(r.linkUs) / bench::median(r.plainUs);
  state.counters["request_bytes"] = r.requestSize;
  state.counters["reply_bytes"] = r.replySize;
}
BENCHMARK(BM_ExchangeAgainstPlainTcp)
    ->ArgNames({"cpus", "busy", "qt"})
    ->ArgsProduct({{1, 2}, {0, 1}, {0, 1}})
    ->Iterations(5000)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

}  // namespace

// The Qt application lives on the main thread, where the benchmarks run.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
