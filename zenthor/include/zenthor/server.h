#pragma once
// The payment service simulator as a library: the `zenthor` program is a thin main over it,
// and tests run it in-process on a free loopback port:
//
//   zenthor::Options options;
//   options.port = 0;                                     // any free port
//   options.rules = zenthor::parseRules(R"([[rule]]
//   operation = 1
//   action = "decline")").rules;                       // or fill Rules by hand
//   options.log = [](const std::string&) {};              // keep stdout quiet
//   zenthor::Server server(std::move(options));           // bound and listening here
//   server.start();                                       // serves on its own thread
//   link.connect("127.0.0.1", std::to_string(server.port()));
//   ...                                                   // ~Server stops and joins
//
// The program itself prints "zenthor listening on 127.0.0.1:PORT" first, so a script can
// start it with --port 0 and read the port from its first line.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestlink/protocol.h"
#include "zenthor/journal/ledger.h"
#include "zenthor/staged.h"

namespace zenthor {

// How a rule answers.
enum class Action {
  Answer,     // a response with `status` and plausible fields
  Drop,       // close the connection without a reply
  Malformed,  // reply with the broken frame `malformation`
  Silent,     // never reply; the client's time limit or cancel ends it
};

// Broken replies, each a fault a client must survive.
enum class Malformation {
  BadMagic,    // a header that is not a frame
  Partial,     // the first half of a valid response, then silence
  Truncated,   // the first half of a valid response, then the connection closes
  Oversize,    // a header announcing a body over the limit
  LongText,    // a text field longer than the limit
  UnknownId,   // a field ID the protocol does not define
  BadInteger,  // a text where an integer field belongs
  WrongSeq,    // a valid response to another exchange, then silence
};

struct Rule {
  // Conditions; an unset one matches everything. Amount is field 0 read as a whole number.
  std::optional<std::int32_t> operation;  // field 25
  std::optional<std::int64_t> amountMin;
  std::optional<std::int64_t> amountMax;

  Action action = Action::Answer;
  Malformation malformation = Malformation::BadMagic;
  std::int32_t status = 1;                     // Status of the response
  std::chrono::milliseconds delay{0};          // before answering (or dropping, or breaking)
  std::optional<std::string> receipt;          // UTF-8, "~" ends each line; default by status
  std::optional<std::string> textResponse;     // UTF-8; default by status
  std::optional<std::string> responseCode;     // ResponseCodeHost; default by status
  std::int32_t errorCode = 0;                  // frame-level ErrorCode when above 0
  std::string errorText;                       // UTF-8, frame-level ErrorText

  bool matches(const kestlink::protocol::Fields& request) const;
};

// The first matching rule answers; with none, `fallback` (approve at once).
struct Rules {
  std::vector<Rule> rules;
  Rule fallback;
  std::vector<journal::Card> cards;  // [[card]]: balances, and the terminals' default cards
  const Rule& pick(const kestlink::protocol::Fields& request) const;
};

// Sets a rule's answer by name: approve, decline, offline, reversal, no-connection, status
// (keeps `status`), drop, silent, or malformed:<kind> with kind one of bad-magic, partial,
// truncated, oversize, long-text, unknown-id, bad-integer, wrong-seq. Returns an error text,
// empty on success.
std::string setAction(Rule& rule, std::string_view name);

// Empty when `utf8` fits a text field once in Windows-1251 (kMaxText bytes); otherwise why
// not.
std::string checkFieldText(std::string_view utf8);

struct RulesResult {
  Rules rules;
  std::string error;  // empty on success; otherwise names the file, line and key
};

// A rules file in TOML; docs/zenthor.md describes the keys.
RulesResult parseRules(std::string_view toml, std::string_view sourceName = "rules");
RulesResult loadRules(const std::string& path);

struct Options {
  std::string address = "127.0.0.1";
  std::uint16_t port = 2000;  // 0 picks a free port; see Server::port()
  Rules rules;
  // A client that for this long neither sends a frame nor takes any of its replies is
  // disconnected; other clients never wait for it. The simulator's own delay of an answer
  // does not count.
  std::chrono::milliseconds idleTimeout{std::chrono::seconds(60)};
  // The journal (docs/zenthor.md, "The journal"): a file, ":memory:" for one that lives and
  // goes with the server, or empty for none, every answer then by the rules alone with
  // nothing remembered. The program's default is the file journal::defaultPath().
  std::string journal = ":memory:";
  // One line per transaction and per event of a connection (UTF-8, no line end), called on
  // the serving thread. Unset: the lines go to `logFd` in batches, each within a few
  // milliseconds.
  std::function<void(const std::string&)> log;
  int logFd = 1;
  // run() also ends on SIGINT and SIGTERM (for the program; tests leave it off).
  bool stopOnSignals = false;
  // The control plane's hooks (zenthor/control); unset, the rules alone answer.
  StagedSource staged;
  DeciderSink decided;
};

class Server {
 public:
  // Binds, listens and opens the journal; throws std::system_error when the address or port
  // cannot be had, journal::JournalError (naming the file) when the journal cannot be used.
  explicit Server(Options options);
  ~Server();  // stop() and join
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  std::uint16_t port() const;
  const Options& options() const;
  // The wire port listens and the journal (if any) is open: true from construction until stop().
  bool ready() const;

  // Runs `work` on the journal's thread inside one of its transactions, then `done` with ""
  // or why it failed (nothing of it kept). From any thread; false without a journal.
  using JournalWork = std::function<void(journal::Ledger&, journal::Store&)>;
  bool withJournal(JournalWork work, std::function<void(const std::string& error)> done);

  void run();    // serves on the calling thread until stop()
  void start();  // serves on a thread of its own
  // Stops accepting and ends every connection (exchanges not yet answered are logged as
  // undelivered, and reversed in the journal), then ends run() once the journal has
  // answered everything it was asked. From any thread; idempotent.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zenthor
