#pragma once
// The journal's own thread. Requests queue up from any thread; the thread decides them in
// order and commits everything that queued while the previous commit ran in one
// transaction (group commit), so many clients share one commit and an I/O thread never waits
// for the disk. An answer is handed back only after its row is committed:
//
//   writer.decide(request, client, [session](const Decision& d) {   // on the journal's thread
//     asio::post(session->executor(), [session, d] { session->send(d); });
//   });
//   ...                                  // the answer written: nothing more to tell
//   writer.undelivered(d.row);           // the connection failed first: reverse it
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "zenthor/journal/ledger.h"
#include "zenthor/journal/store.h"

namespace zenthor::journal {

class Writer {
 public:
  // Runs on the journal's thread after the commit; it must not block or throw. A journal
  // that failed (a full disk, a lost file) hands back a decline "96" with Decision::error
  // set and nothing written.
  using Decided = std::function<void(Decision)>;
  // The row's state afterwards; or, when the journal failed, why ("" when it did not) with
  // the row left as it was and reported answered.
  using Settled = std::function<void(State state, const std::string& error)>;

  // Takes over `store` (opened for writing) and starts the thread.
  Writer(Store store, std::vector<Card> cards);
  // Decides and commits everything queued, then stops the thread.
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Ledger::decide, ::record and ::undelivered on the journal's thread; `done` gets the
  // result once it is committed. Callable from any thread.
  void decide(Request request, std::string client, Decided done);
  void record(Request request, std::string client, RuleAnswer answer, Decided done);
  void undelivered(std::int64_t row, Settled done = {});
  // Any work on the ledger and the store in the journal's transaction, in turn with the
  // requests; `done` gets "" or why it failed, and a failed work keeps nothing.
  void call(std::function<void(Ledger&, Store&)> work, std::function<void(const std::string& error)> done);

  // Transactions committed so far; with the requests decided, it shows how many shared one.
  std::uint64_t commits() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zenthor::journal
