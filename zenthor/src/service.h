#pragma once
// What every connection of the simulator shares, and the seam where an exchange's answer is
// decided and its fate learned: decide(), then exactly one of answered() or undelivered().
// A journal of the transactions hooks in there; the log line is written there today.
// Single-threaded (the server's I/O thread); no Asio.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "answer.h"
#include "kestlink/protocol.h"
#include "line_log.h"
#include "local_time.h"
#include "zenthor/server.h"

namespace zenthor {

using Clock = std::chrono::steady_clock;

// One request from its arrival to its end. Its answer is decided on arrival (a rule's delay
// is the host's time to answer, during which the client may cancel); the server keeps the
// exchange until the reply is written or can no longer be.
struct Exchange {
  std::uint32_t seq = 0;
  Clock::time_point started;
  kestlink::protocol::Fields request;
  const Rule* rule = nullptr;               // set by decide()
  const PreparedAnswer* answer = nullptr;   // set by decide()
  HostNumbers numbers;                      // set by decide()
};

// Why a decided answer did not reach its client.
enum class Undelivered {
  Cancelled,  // the client cancelled the exchange first
  Closed,     // the connection closed or failed first
  Idle,       // the client took no reply for the idle time and was disconnected
  Stopped,    // the simulator stopped first
};

class Service {
 public:
  explicit Service(Options options);

  const Options& options() const { return options_; }

  // Called when the log starts a batch of lines that must be flushed soon.
  void onLogBatch(std::function<void()> callback) { onLogBatch_ = std::move(callback); }
  void flushLog() { log_.flush(); }

  // Decides the answer to `exchange.request`: picks the rule, hands out the host's numbers
  // and, for a rule that replies, appends its reply (valid or broken) to `reply`.
  void decide(Exchange& exchange, std::string& reply);

  // The answer reached the connection as its rule says: its reply written in full, the
  // connection dropped, or (silent) nothing sent.
  void answered(std::string_view peer, const Exchange& exchange);

  // The answer never reached the connection.
  void undelivered(std::string_view peer, const Exchange& exchange, Undelivered why);

  // Appends the Status 53 reply that ends a cancelled exchange.
  void writeCancelled(const Exchange& exchange, std::string& reply);

  // A request refused because the connection's exchange is still in progress; appends the
  // error frame to `reply`.
  void refuse(std::string_view peer, std::uint32_t seq, const kestlink::protocol::Fields& request,
              std::string& reply);

  // A line about a connection rather than an exchange: "bad frame: ...", "idle, closed".
  void note(std::string_view peer, std::string_view text);

 private:
  std::string& beginLine(std::string_view peer);
  std::string& beginExchangeLine(std::string_view peer, std::uint32_t seq,
                                 const kestlink::protocol::Fields& request);
  void endLine(const Clock::time_point* started = nullptr);

  Options options_;
  std::vector<PreparedAnswer> answers_;  // one per rule, the fallback's last
  LocalTime time_;
  LineLog log_;
  std::string* line_ = nullptr;
  std::function<void()> onLogBatch_;
  std::uint32_t stan_ = 0;
  AnswerScratch scratch_;
};

}  // namespace zenthor
