// What the control API costs the wire service: 50 clients paying one exchange after another
// against the simulator without the API, with it idle, and with a client sending it 100
// requests a second (staging, listing, removing, reading a batch), in turn, round after
// round, all with a journal in memory. Reported: exchanges per second of each and the
// ratios against the simulator without the API, medians over the rounds.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>

#include "kestlink/protocol.h"
#include "loopback_load.h"
#include "payment.h"
#include "zenthor/control/control.h"

namespace {

using namespace std::string_literals;
namespace kp = kestlink::protocol;

const kp::Fields kPayment = bench::payment();
constexpr int kClients = 50;
constexpr int kExchanges = 400;  // per client and round
constexpr int kRounds = 7;

// The test card every payment draws on, with room for every round.
const std::vector<zenthor::journal::Card> kCards = {
    {zenthor::journal::kTestCardPan, "", 1'000'000'000'000'000, {}}};

// The simulator as the program runs it, with or without its control API.
struct Simulator {
  explicit Simulator(bool control)
      : devNull(::open("/dev/null", O_WRONLY | O_CLOEXEC)), server(options(control)) {
    server.start();
    if (control) api.emplace(server, plane, zenthor::control::ControlOptions{});
  }
  ~Simulator() {
    api.reset();
    ::close(devNull);
  }
  zenthor::Options options(bool control) {
    zenthor::Options o = bench::QuietSimulator::options(devNull, ":memory:", kCards);
    if (control) plane.hook(o);
    return o;
  }
  int devNull;
  zenthor::control::Plane plane;
  zenthor::Server server;
  std::optional<zenthor::control::ControlServer> api;
};

// 100 requests a second to the control API until stopped.
class ControlClient {
 public:
  explicit ControlClient(std::uint16_t port)
      : thread_([this, port] {
          httplib::Client http("127.0.0.1", port);
          const std::string stage = R"({"terminal": "99999999", "action": "decline"})";
          for (int n = 0; !stop_; ++n) {
            const auto next = bench::Clock::now() + std::chrono::milliseconds(10);
            switch (n % 4) {
              case 0: http.Post("/staged", stage, "application/json"); break;
              case 1: http.Get("/staged"); break;
              case 2: http.Delete("/staged"); break;
              default: http.Get("/terminals/00000001/batch"); break;
            }
            ++requests;
            std::this_thread::sleep_until(next);
          }
        }) {}
  ~ControlClient() {
    stop_ = true;
    thread_.join();
  }
  std::atomic<int> requests{0};

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

double load(std::uint16_t port, const std::string& request) {
  const auto start = bench::Clock::now();
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c)
    clients.emplace_back([&] {
      bench::FrameClient client(port);
      for (int n = 0; n < kExchanges && client.connected(); ++n)
        if (!client.roundTrip(request)) break;
    });
  for (auto& t : clients) t.join();
  return kClients * kExchanges / std::chrono::duration<double>(bench::Clock::now() - start).count();
}

double median(std::vector<double> v) { return bench::median(std::move(v)); }

void BM_FiftyClientsWithoutIdleAndBusyControlApi(benchmark::State& state) {
  const std::string request = kp::encode({kp::Kind::Request, 1, kPayment});
  Simulator none(false), idle(true), busy(true);
  std::vector<double> rate[3], idleRatio, busyRatio;
  double controlPerSecond = 0;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      double r[3];
      // In turn, starting with another each round, so a busy moment of the machine hits each alike.
      for (int i = 0; i < 3; ++i) {
        const int m = (round + i) % 3;
        if (m == 2) {
          ControlClient client(busy.api->port());
          const auto start = bench::Clock::now();
          r[m] = load(busy.server.port(), request);
          controlPerSecond = client.requests / std::chrono::duration<double>(bench::Clock::now() - start).count();
        } else {
          r[m] = load((m == 0 ? none : idle).server.port(), request);
        }
      }
      for (int m = 0; m < 3; ++m) rate[m].push_back(r[m]);
      idleRatio.push_back(r[1] / r[0]);
      busyRatio.push_back(r[2] / r[0]);
    }
  }
  state.counters["none_per_s"] = median(rate[0]);
  state.counters["idle_per_s"] = median(rate[1]);
  state.counters["busy_per_s"] = median(rate[2]);
  state.counters["idle_over_none"] = median(idleRatio);
  state.counters["busy_over_none"] = median(busyRatio);
  state.counters["control_requests_per_s"] = controlPerSecond;
}
BENCHMARK(BM_FiftyClientsWithoutIdleAndBusyControlApi)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
