#pragma once
// What every connection of the simulator shares, and the seam where an exchange's answer is
// decided and its fate learned: decide(), then exactly one of answered() or undelivered().
// With a journal, decide() asks it and the answer comes back once its row is committed, and
// undelivered() reverses an approval in it before the line is logged. Single-threaded (the
// server's I/O thread, but for the hand-over of the journal's answers); no Asio: those
// answers reach that thread through a Loop.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "answer.h"
#include "kestlink/protocol.h"
#include "line_log.h"
#include "local_time.h"
#include "zenthor/journal/writer.h"
#include "zenthor/options.h"

namespace zenthor {

using Clock = std::chrono::steady_clock;

// One request from its arrival to its end. Its answer is decided on arrival (a rule's delay
// is the host's time to answer, during which the client may cancel); the server keeps the
// exchange until the reply is written or can no longer be.
struct Exchange {
  std::uint32_t seq = 0;
  Clock::time_point started;
  kestlink::protocol::Fields request;
  const Rule* rule = nullptr;                 // set by decide()
  const PreparedAnswer* answer = nullptr;     // set by decide()
  // A staged answer (staged.h) in place of the rules, with its prepared answer.
  std::shared_ptr<const StagedAnswer> staged;
  std::shared_ptr<const PreparedAnswer> stagedAnswer;
  HostNumbers numbers;                        // without a journal: set by decide()
  std::optional<journal::Decision> decision;  // with one: its committed answer

  Fault fault() const { return staged ? staged->fault : Fault::None; }
};

// Why a decided answer did not reach its client.
enum class Undelivered {
  Cancelled,  // the client cancelled the exchange first
  Closed,     // the connection closed or failed first
  Idle,       // the client took no reply for the idle time and was disconnected
  Stopped,    // the simulator stopped first
  Lost,       // a staged fault closed the connection in its place
};

// The I/O thread as the journal's answers reach it from the journal's own thread.
struct Loop {
  // Runs `work` on the I/O thread; called from the journal's thread.
  std::function<void(std::function<void()>)> post;
  // true once answers of the journal are awaited (the loop must not end meanwhile), false
  // when none is any more. On the I/O thread.
  std::function<void(bool)> hold;
};

class Service {
 public:
  // Opens the journal that `options.journal` names, if any (throws journal::JournalError).
  Service(Options options, Loop loop);
  ~Service();  // the journal answers what it still has queued first

  const Options& options() const { return options_; }
  bool hasJournal() const { return writer_ != nullptr; }
  // Server::withJournal.
  void withJournal(std::function<void(journal::Ledger&, journal::Store&)> work,
                   std::function<void(const std::string&)> done) {
    writer_->call(std::move(work), std::move(done));
  }
  // Answers of the journal not yet handed to the I/O thread.
  std::size_t awaited() const { return awaited_; }

  // Called when the log starts a batch of lines that must be flushed soon.
  void onLogBatch(std::function<void()> callback) { onLogBatch_ = std::move(callback); }
  void flushLog() { log_.flush(); }

  // Picks the staged answer or the rule for `exchange.request`. Without a journal it hands out the host's numbers
  // and returns true: the exchange is decided. With one it asks the journal and returns
  // false; `decided` then runs on the I/O thread with the committed answer, which belongs in
  // `exchange.decision`.
  bool decide(Exchange& exchange, std::string_view peer, std::function<void(journal::Decision)> decided);

  // Appends the reply of a decided exchange whose rule replies, valid or broken.
  void reply(const Exchange& exchange, std::string& out);

  // The answer reached the connection as its rule says: its reply written in full, the
  // connection dropped, or (silent) nothing sent.
  void answered(std::string_view peer, const Exchange& exchange);

  // The decided answer never reached the connection. A journaled approval is reversed; the
  // line follows once that is committed.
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
  void describe(std::string& line, const Exchange& exchange, bool withStatus);
  void logUndelivered(std::string_view peer, const Exchange& exchange, Undelivered why,
                      std::optional<journal::State> state, const std::string& journalError);
  void appendJournal(std::string& line, const Exchange& exchange);
  // An answer of the journal is awaited: the loop is held until handBack() has run it.
  void expect();
  // From the journal's thread: runs `work` on the I/O thread, then ends one expect().
  void handBack(std::function<void()> work);
  void takeBack();  // on the I/O thread: runs what handBack() gathered
  std::string& beginLine(std::string_view peer);
  std::string& beginExchangeLine(std::string_view peer, std::uint32_t seq,
                                 const kestlink::protocol::Fields& request);
  void endLine(const Clock::time_point* started = nullptr);

  Options options_;
  Loop loop_;
  std::vector<PreparedAnswer> answers_;  // one per rule, the fallback's last
  bool ledgerFallback_ = false;          // the journal's ledger answers what no rule does
  LocalTime time_;
  LineLog log_;
  std::string* line_ = nullptr;
  std::function<void()> onLogBatch_;
  std::uint32_t stan_ = 0;
  AnswerScratch scratch_;
  std::size_t awaited_ = 0;
  std::mutex returnedMutex_;
  std::vector<std::function<void()>> returned_;  // from the journal's thread, for takeBack()
  std::unique_ptr<journal::Writer> writer_;  // last: stopped first, while the rest still stands
};

}  // namespace zenthor
