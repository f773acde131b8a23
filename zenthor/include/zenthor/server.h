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
#include <cstdint>
#include <memory>
#include <string>

#include "zenthor/options.h"
#include "zenthor/rules.h"

namespace zenthor {

class Server {
 public:
  // Binds, listens and opens the journal; throws std::system_error when the address or port
  // cannot be had, journal::JournalError (naming the file) when the journal cannot be used
  // or another simulator holds it.
  explicit Server(Options options);
  ~Server();  // stop() and join
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  std::uint16_t port() const;
  const std::string& journal() const;  // the file, ":memory:" or "" (none)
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
