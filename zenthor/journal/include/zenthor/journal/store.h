#pragma once
// Zenthor's journal on SQLite: one row per exchange, the batches of each terminal with
// their running totals, and what each card has drawn. The ledger (ledger.h) gives the rows
// their meaning; this is storage only.
//
// Within a transaction the store keeps what it adds to batches' totals and cards' balances in
// memory and writes it behind, once, at commit: its own readers of those tables write it
// first, so they always see it; other connections see it once committed.
//
// The file carries PRAGMA application_id kApplicationId and PRAGMA user_version
// kSchemaVersion. A file with another application ID or version is refused on open and left
// exactly as it was. Writers put the file in WAL mode, so readers (`zenthor journal`, the
// sqlite3 shell) read it while a Zenthor writes.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zenthor::journal {

inline constexpr std::int64_t kApplicationId = 0x5A4E5448;  // "ZNTH"
inline constexpr std::int64_t kSchemaVersion = 1;

// The journal cannot be opened, read or written; the text names the file and the fault.
class JournalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The port a simulator listens on unless told otherwise.
inline constexpr std::uint16_t kDefaultPort = 2000;

// The journal of a simulator listening on `port` when no file is given, so that simulators
// on different ports never share one: journal.sqlite for kDefaultPort, journal-PORT.sqlite
// for any other, in $XDG_DATA_HOME/zenthor/ (else ~/.local/share/zenthor/).
std::filesystem::path defaultPath(std::uint16_t port = kDefaultPort);

// How a row counts in its batch's totals.
enum class Kind { None, Debit, Credit, Cancel, Refund };

// What became of an exchange. Answered: its answer was committed and handed to the
// connection. Undelivered: the answer never reached the client, and there was nothing to
// undo. Cancelled: a later cancel voided it. Reversed: an approval whose answer never reached
// the client; its effects are undone and it counts in no total.
enum class State { Answered, Undelivered, Cancelled, Reversed };

const char* nameOf(Kind kind);
const char* nameOf(State state);

struct Row {
  std::int64_t id = 0;    // also the trace number (STAN) the answer carries
  std::int64_t time = 0;  // milliseconds since the Unix epoch
  std::string client;     // address:port of the connection
  std::string terminal;   // CRMID; "" when none was sent
  std::string terminalOutId;
  std::optional<std::int32_t> operation;
  std::optional<std::int32_t> origOperation;
  std::optional<std::int64_t> amount;  // minor units; for a balance, the balance answered
  std::string currency;
  std::string card;                     // masked card number
  std::optional<std::int64_t> cardKey;  // the card whose balance the row moved
  std::string rrn;
  std::string authCode;
  std::optional<std::int32_t> trxIdCrm;
  std::optional<std::int32_t> status;
  std::string responseCode;
  std::int64_t batch = 0;
  State state = State::Answered;
  std::int64_t refunded = 0;  // refunds of this original so far
  Kind kind = Kind::None;
  std::int64_t net = 0;                  // signed share in the batch's net; the card moves by -net
  std::optional<std::int64_t> original;  // the row a cancel, refund or repeat refers to
};

struct Tally {
  std::int64_t count = 0;
  std::int64_t sum = 0;
  bool operator==(const Tally&) const = default;
};

struct Totals {
  Tally debits, credits, cancels, refunds;
  std::int64_t net = 0;  // debits - credits - refunds, cancels taking back what they void
  bool operator==(const Totals&) const = default;
};

struct Batch {
  std::string terminal;
  std::int64_t number = 0;
  std::int64_t opened = 0;             // ms since the epoch
  std::optional<std::int64_t> closed;  // unset while open
  Totals totals;
};

// How much a journal holds.
struct Summary {
  std::int64_t rows = 0;
  std::optional<std::int64_t> firstId, lastId;
  std::optional<std::int64_t> since, until;  // ms since the epoch of the first and last row
  std::int64_t batches = 0, openBatches = 0, terminals = 0, cards = 0;
};

// Which rows or batches a reader wants; unset members match everything.
struct Filter {
  std::optional<std::string> terminal;
  std::optional<std::int64_t> batch;
  bool openOnly = false;  // only the open batch of each terminal
};

class Store {
 public:
  enum class Access { Write, Read };

  // Opens `path`, a file or ":memory:". Write creates the file, its folder and the schema
  // on first use and puts the file in WAL mode; it holds the file for as long as the store
  // lives, so a second writer of it is refused. Read needs an existing journal and never
  // changes the file. Throws JournalError naming the file: not a journal, another schema
  // version, cannot be opened, held by another writer (naming its process).
  Store(const std::string& path, Access access);
  ~Store();
  Store(Store&&) noexcept;
  Store& operator=(Store&&) = delete;

  const std::string& path() const;

  // A transaction around the writing calls below; a writer holds the file's write lock
  // from begin() to commit() or rollback(). The look-ups and the reading calls work on a
  // store of either access. Within a transaction the next id, the terminals' open batches
  // and the cards' balances are read once and then kept, since only this transaction
  // changes them.
  void begin();
  void commit();
  void rollback();
  // Inside a transaction: a point to go back to, kept or undone.
  void savepoint();
  void release();
  void rollbackToSavepoint();

  std::int64_t nextId();
  // The number of the terminal's open batch, opened at `now` when it has none.
  std::int64_t openBatch(const std::string& terminal, std::int64_t now);
  // A batch with its totals as they stand; throws when there is no such batch.
  Batch batch(const std::string& terminal, std::int64_t number);
  void closeBatch(const std::string& terminal, std::int64_t number, std::int64_t now);
  // Opens a closed batch again if it is still the terminal's latest; false otherwise.
  bool reopenBatch(const std::string& terminal, std::int64_t number);
  // Adds (sign 1) or takes back (sign -1) `row` in its batch's totals.
  void count(const Row& row, int sign);

  std::int64_t cardMoved(std::int64_t key);
  void moveCard(std::int64_t key, const std::string& masked, std::int64_t delta);

  void insert(const Row& row);
  std::optional<Row> row(std::int64_t id);
  void setState(std::int64_t id, State state);
  void addRefunded(std::int64_t id, std::int64_t delta);

  // Rows that can be cancelled or refunded (debits and credits), newest first.
  std::vector<Row> originalsByAuthCode(const std::string& authCode);
  std::vector<Row> originalsByRrn(const std::string& rrn);
  // Rows of the batch with this TrxIDCRM, oldest first.
  std::vector<Row> rowsWithTrxIdCrm(const std::string& terminal, std::int64_t batch, std::int32_t trxIdCrm);

  // Reading, in order of id and terminal, batch.
  void forEachRow(const Filter& filter, const std::function<void(const Row&)>& visit);
  std::vector<Batch> batches(const Filter& filter);
  Summary summary();

  // Table rows the store's statements have stepped over in full scans: lookups go through
  // indexes, so this stays 0 however long the journal grows.
  std::int64_t fullScanSteps() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zenthor::journal
