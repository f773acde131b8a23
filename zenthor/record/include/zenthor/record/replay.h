#pragma once
// The replay: a small server that answers as a recorded service did (docs/zenthor-record.md).
// A request is matched to the first recorded exchange not yet replayed with the same
// OperationCode, CRMID and Amount (fields can be left out of that) and, for a request that
// names an earlier answer by AuthorizationCode or ReferenceNumber, the same original; the
// recorded answer goes out with its volatile fields made afresh, at the recorded pace or
// faster. A request without a match gets an error frame and is reported.
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

namespace zenthor::record {

// ErrorCode of the error frame a request without a recorded match gets.
inline constexpr std::int32_t kNoRecordedExchange = 4;

struct ReplayOptions {
  std::string address = "127.0.0.1";
  std::uint16_t port = 2000;  // 0 picks a free one; see Replay::port()
  std::string cassette;
  // Recorded pace divided by this: 1 as recorded, 10 ten times faster, 0 at once.
  double speed = 1;
  std::set<int> ignore;  // fields left out of the match: of OperationCode, CRMID, Amount
  // One line per exchange (UTF-8, no line end), on the serving thread; unset: stdout.
  std::function<void(const std::string&)> log;
  bool stopOnSignals = false;
};

struct ReplayCounts {
  std::size_t replayed = 0, unmatched = 0;
};

class Replay {
 public:
  // Reads the cassette, binds and listens. Throws CassetteError, std::system_error.
  explicit Replay(ReplayOptions options);
  ~Replay();
  Replay(const Replay&) = delete;
  Replay& operator=(const Replay&) = delete;

  std::uint16_t port() const;
  void run();
  void start();
  void stop();
  ReplayCounts counts() const;  // after stop()

 struct Impl;  // the serving state, known to replay.cpp only

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace zenthor::record
