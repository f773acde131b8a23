/*
 * Keeps the journal of exchanges, batches and card balances in one SQLite file. Store opens or
 * creates that file, checks that it is a journal of this schema version, sets up WAL for writers
 * and prepares all statements once in Impl. Writers bracket their work in begin/commit or in
 * savepoints. Within a transaction, Impl caches the next id, each terminal's latest batch and card
 * balances. It also collects batch totals and card deltas in maps, which writePending flushes
 * before a commit, a savepoint, or any read of the batch or card tables. forget drops all of this
 * at begin and on rollback.
 */
#include "zenthor/journal/store.h"

#include <array>
#include <map>
#include <system_error>

#include "auth_code.h"
#include "checkpointer.h"
#include "host/prefix.h"
#include "sqlite.h"
#include "writer_lock.h"

namespace zenthor::journal {

namespace fs = std::filesystem;

namespace {

// STRICT tables reject values of the wrong type. The two partial indexes are matched by the
// byTrxIdCrm and byRrn queries. batch is keyed by terminal and number, with no rowid.
constexpr std::string_view kSchema = R"(
CREATE TABLE exchange (
  id INTEGER PRIMARY KEY,
  time INTEGER NOT NULL,
  client TEXT NOT NULL,
  terminal TEXT NOT NULL,
  terminal_out_id TEXT,
  operation INTEGER,
  orig_operation INTEGER,
  amount INTEGER,
  currency TEXT,
  card TEXT,
  card_key INTEGER,
  rrn TEXT,
  auth_code TEXT,
  trx_id_crm INTEGER,
  status INTEGER,
  response_code TEXT,
  batch INTEGER NOT NULL,
  state TEXT NOT NULL,
  refunded INTEGER NOT NULL DEFAULT 0,
  kind TEXT,
  net INTEGER NOT NULL DEFAULT 0,
  original INTEGER REFERENCES exchange(id)
) STRICT;
CREATE INDEX repeat_by_trx_id_crm ON exchange(terminal, batch, trx_id_crm) WHERE trx_id_crm IS NOT NULL;
CREATE INDEX original_by_rrn ON exchange(rrn) WHERE kind IN ('debit', 'credit');
CREATE TABLE batch (
  terminal TEXT NOT NULL,
  number INTEGER NOT NULL,
  opened INTEGER NOT NULL,
  closed INTEGER,
  debit_count INTEGER NOT NULL DEFAULT 0,
  debit_sum INTEGER NOT NULL DEFAULT 0,
  credit_count INTEGER NOT NULL DEFAULT 0,
  credit_sum INTEGER NOT NULL DEFAULT 0,
  cancel_count INTEGER NOT NULL DEFAULT 0,
  cancel_sum INTEGER NOT NULL DEFAULT 0,
  refund_count INTEGER NOT NULL DEFAULT 0,
  refund_sum INTEGER NOT NULL DEFAULT 0,
  net INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (terminal, number)
) STRICT, WITHOUT ROWID;
CREATE TABLE card (
  key INTEGER PRIMARY KEY,
  masked TEXT NOT NULL,
  moved INTEGER NOT NULL
) STRICT;
)";

// 4 << 20 is 4 MiB.
constexpr std::int64_t kLogLimit = 4 << 20;

// Index 0 stands for Kind::None, which has no name; the other entries are the texts stored in the
// kind column and follow the enum's order.
constexpr const char* kKindNames[] = {nullptr, "debit", "credit", "cancel", "refund"};
constexpr const char* kStateNames[] = {"answered", "undelivered", "cancelled", "reversed"};

Kind kindNamed(const std::string& name) {
  // Starting at 1 keeps the null entry out of the comparison, so any unknown name or a NULL column
  // (read as "") gives Kind::None.
  for (std::size_t i = 1; i < std::size(kKindNames); ++i)
    if (name == kKindNames[i]) return static_cast<Kind>(i);
  return Kind::None;
}

State stateNamed(const std::string& name) {
  for (std::size_t i = 0; i < std::size(kStateNames); ++i)
    if (name == kStateNames[i]) return static_cast<State>(i);
  // A name that matches none falls back to Answered.
  return State::Answered;
}

// This order fixes insert's parameters ?1 to ?22 and rowOf's column indexes 0 to 21, so all three
// must change together.
constexpr std::string_view kRowColumns =
    "id, time, client, terminal, terminal_out_id, operation, orig_operation, amount, currency, card, "
    "card_key, rrn, auth_code, trx_id_crm, status, response_code, batch, state, refunded, kind, net, original";

std::optional<std::int32_t> int32(const sql::Statement& s, int column) {
  if (s.isNull(column)) return std::nullopt;
  return static_cast<std::int32_t>(s.integer(column));
}

// NULL texts come back as "", the inverse of orNull on insert. The optional numeric columns keep
// NULL as an empty optional.
Row rowOf(const sql::Statement& s) {
  Row r;
  r.id = s.integer(0);
  r.time = s.integer(1);
  r.client = s.text(2);
  r.terminal = s.text(3);
  r.terminalOutId = s.text(4);
  r.operation = int32(s, 5);
  r.origOperation = int32(s, 6);
  r.amount = s.maybeInteger(7);
  r.currency = s.text(8);
  r.card = s.text(9);
  r.cardKey = s.maybeInteger(10);
  r.rrn = s.text(11);
  r.authCode = s.text(12);
  r.trxIdCrm = int32(s, 13);
  r.status = int32(s, 14);
  r.responseCode = s.text(15);
  r.batch = s.integer(16);
  r.state = stateNamed(s.text(17));
  r.refunded = s.integer(18);
  r.kind = kindNamed(s.text(19));
  r.net = s.integer(20);
  r.original = s.maybeInteger(21);
  return r;
}

constexpr std::string_view kBatchColumns =
    "terminal, number, opened, closed, debit_count, debit_sum, credit_count, credit_sum, cancel_count, "
    "cancel_sum, refund_count, refund_sum, net";

Batch batchOf(const sql::Statement& s) {
  Batch b;
  b.terminal = s.text(0);
  b.number = s.integer(1);
  b.opened = s.integer(2);
  b.closed = s.maybeInteger(3);
  // Columns 4 to 11 hold count/sum pairs for debit, credit, cancel and refund. Pair i sits at 4+2i
  // and 5+2i, so refunds (i = 3) are read from 10 and 11.
  Tally* tallies[] = {&b.totals.debits, &b.totals.credits, &b.totals.cancels, &b.totals.refunds};
  for (int i = 0; i < 4; ++i) *tallies[i] = {s.integer(4 + 2 * i), s.integer(5 + 2 * i)};
  b.totals.net = s.integer(12);
  return b;
}

// Texts that were not sent are NULL in the file.
std::optional<std::string_view> orNull(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return text;
}

std::string str(std::string_view a, std::string_view b = {}, std::string_view c = {}) {
  return std::string(a).append(b).append(c);
}

// Where a reader's filter leaves rows or batches; ?1 terminal, ?2 batch, both optional.
std::string filterSql(std::string_view batchColumn) {
  // A NULL parameter disables its own condition, so one text covers every filter. For example, a
  // terminal with no batch binds ?2 as NULL and matches all of that terminal's batches.
  return str("(?1 IS NULL OR terminal = ?1) AND (?2 IS NULL OR ", batchColumn, " = ?2)");
}

}  // namespace

// Kind::None maps to "" so the null entry of kKindNames is never returned.
const char* nameOf(Kind kind) { return kind == Kind::None ? "" : kKindNames[static_cast<int>(kind)]; }
const char* nameOf(State state) { return kStateNames[static_cast<int>(state)]; }

fs::path defaultPath(std::uint16_t port) {
  const fs::path folder = host::userDataDir() / "zenthor";
  // Any other port gets its own file, so journals of different ports stay apart.
  return port == kDefaultPort ? folder / "journal.sqlite" : folder / ("journal-" + std::to_string(port) + ".sqlite");
}

// Members are destroyed in reverse order: the checkpointer first, then the statements, then the
// connection, and the writer lock last.
struct Store::Impl {
  std::unique_ptr<WriterLock> lock;  // first: let go of only once the connection is closed
  std::string path;
  sql::Connection db;
  // Prepared once; declared after the connection, so they are finalised before it closes.
  sql::Statement begin, commit, rollback, savepoint, release, undoToSavepoint, nextId, latestBatch, batch, newBatch,
      closeBatch, reopenBatch, addToBatch, cardMoved, moveCard, insert, row, setState, addRefunded, byAuthCode, byRrn,
      byTrxIdCrm;
  // What this transaction has read of the next id, the terminals' latest batches and the
  // cards, and what it adds to batches' totals and cards' balances: a busy terminal or card
  // is read once per transaction and written once, at its end, not once per request.
  // Forgotten when a transaction begins or is rolled back.
  struct Latest {
    std::int64_t number;
    bool closed;
  };
  struct CardMove {
    std::string masked;
    std::int64_t delta = 0;
  };
  std::optional<std::int64_t> next;
  std::map<std::string, Latest> latest;                          // by terminal
  // The full balance of a card: what the file holds plus this transaction's unwritten delta.
  std::map<std::int64_t, std::int64_t> moved;                    // by card key, what is moved in all
  std::map<std::pair<std::string, std::int64_t>, Totals> added;  // by terminal and batch, not yet written
  std::map<std::int64_t, CardMove> moves;                        // by card key, not yet written
  void forget() {
    next.reset();
    latest.clear();
    moved.clear();
    added.clear();
    moves.clear();
  }
  // Writes what the transaction added to totals and balances. The rule of this write-behind:
  // whatever reads the batch or card tables (a settlement's batch, the listings) or ends a
  // stretch of the transaction (commit, a savepoint) writes the pending sums first.
  void writePending() {
    // addToBatch is an UPDATE, so a key with no batch row changes nothing. Its eleven values
    // follow the statement's parameters ?1 to ?11.
    for (const auto& [batchKey, t] : added)
      addToBatch
          .with(batchKey.first, batchKey.second, t.debits.count, t.debits.sum, t.credits.count, t.credits.sum,
                t.cancels.count, t.cancels.sum, t.refunds.count, t.refunds.sum, t.net)
          .run();
    // The first move of a key inserts its masked text. Later moves add to moved and keep the
    // masked text already stored.
    for (const auto& [key, move] : moves) moveCard.with(key, move.masked, move.delta).run();
    // The maps are cleared only after every write has succeeded. After a failure, the rollback's
    // forget clears them instead.
    added.clear();
    moves.clear();
  }
  // A writer of a file copies its log back on a thread of its own. Last: it goes first,
  // while the connection it watches is still open.
  std::unique_ptr<Checkpointer> checkpointer;

  // The lock is taken by the caller before the connection opens, and is held for as long as Impl
  // lives.
  Impl(std::unique_ptr<WriterLock> lock, const std::string& path, int flags)
      : lock(std::move(lock)), path(path), db(path, flags) {}
  // Lists the statements whose full scans are counted. Transaction control statements read no
  // tables and are left out.
  std::vector<sql::Statement*> statements() {
    return {&nextId,   &latestBatch, &batch,       &newBatch,   &closeBatch, &reopenBatch, &addToBatch, &cardMoved,
            &moveCard, &insert,      &row,         &setState,   &addRefunded, &byAuthCode, &byRrn,     &byTrxIdCrm};
  }
  [[noreturn]] void fail(const std::string& why) const { throw JournalError(path + ": " + why); }
  bool checkIdentity(bool writing);  // true: a new, empty file
  void prepareStatements();
};

// A file with no application id, no user version and no schema objects counts as new. Any error
// while reading these, such as a file that is not a database, is reported as not a journal.
bool Store::Impl::checkIdentity(bool writing) {
  std::int64_t applicationId = 0, version = 0, objects = 0;
  try {
    applicationId = db.pragma("application_id");
    version = db.pragma("user_version");
    sql::Statement s = db.prepare("SELECT count(*) FROM sqlite_schema");
    objects = s.step() ? s.integer(0) : 0;
  } catch (const sql::Error& e) {
    fail(std::string("not a Zenthor journal (") + e.what() + ")");
  }
  if (applicationId == 0 && version == 0 && objects == 0) {
    if (!writing) fail("holds no journal yet");
    return true;
  }
  if (applicationId != kApplicationId) fail("not a Zenthor journal; it is left as it is");
  if (version != kSchemaVersion)
    fail("a journal of schema version " + std::to_string(version) + ", and this Zenthor reads and writes version " +
         std::to_string(kSchemaVersion) + " only; it is left as it is (give another file with --journal)");
  return false;
}

void Store::Impl::prepareStatements() {
  auto prepare = [&](std::string_view sql) { return db.prepare(sql); };
  // IMMEDIATE takes the write lock at once, so a busy file shows up here, within the busy timeout,
  // rather than at a later write in the transaction.
  begin = prepare("BEGIN IMMEDIATE");
  commit = prepare("COMMIT");
  rollback = prepare("ROLLBACK");
  savepoint = prepare("SAVEPOINT job");
  release = prepare("RELEASE job");
  undoToSavepoint = prepare("ROLLBACK TO job");
  // On an empty table MAX is NULL, so the first id is 1.
  nextId = prepare("SELECT COALESCE(MAX(id), 0) + 1 FROM exchange");
  // The second column is 1 when the latest batch is closed.
  latestBatch = prepare("SELECT number, closed IS NOT NULL FROM batch WHERE terminal = ?1 ORDER BY number DESC LIMIT 1");
  batch = prepare(str("SELECT ", kBatchColumns, " FROM batch WHERE terminal = ?1 AND number = ?2"));
  newBatch = prepare("INSERT INTO batch (terminal, number, opened) VALUES (?1, ?2, ?3)");
  closeBatch = prepare("UPDATE batch SET closed = ?3 WHERE terminal = ?1 AND number = ?2");
  // Reopens only the terminal's latest batch, and only if it is closed. Store::reopenBatch learns
  // whether it did from the change count.
  reopenBatch = prepare(
      "UPDATE batch SET closed = NULL WHERE terminal = ?1 AND number = ?2 AND closed IS NOT NULL "
      "AND NOT EXISTS (SELECT 1 FROM batch WHERE terminal = ?1 AND number > ?2)");
  cardMoved = prepare("SELECT moved FROM card WHERE key = ?1");
  moveCard = prepare(
      "INSERT INTO card (key, masked, moved) VALUES (?1, ?2, ?3) "
      "ON CONFLICT (key) DO UPDATE SET moved = moved + excluded.moved");
  insert = prepare(str("INSERT INTO exchange (", kRowColumns,
                       ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, "
                       "?18, ?19, ?20, ?21, ?22)"));
  row = prepare(str("SELECT ", kRowColumns, " FROM exchange WHERE id = ?1"));
  setState = prepare("UPDATE exchange SET state = ?2 WHERE id = ?1");
  addRefunded = prepare("UPDATE exchange SET refunded = refunded + ?2 WHERE id = ?1");
  // An authorisation code leads to at most four ids (auth_code.h).
  byAuthCode = prepare(str("SELECT ", kRowColumns,
                           " FROM exchange WHERE id IN (?1, ?2, ?3, ?4) AND auth_code = ?5 AND kind IN ('debit', 'credit') "
                           "ORDER BY id DESC"));
  // The kind condition repeats the partial index's own, so the planner can use it.
  byRrn = prepare(
      str("SELECT ", kRowColumns, " FROM exchange WHERE rrn = ?1 AND kind IN ('debit', 'credit') ORDER BY id DESC"));
  // trx_id_crm = ?3 implies it is NOT NULL, which lets this query use the partial index
  // repeat_by_trx_id_crm.
  byTrxIdCrm = prepare(
      str("SELECT ", kRowColumns, " FROM exchange WHERE terminal = ?1 AND batch = ?2 AND trx_id_crm = ?3 ORDER BY id"));
  addToBatch = prepare(
      "UPDATE batch SET debit_count = debit_count + ?3, debit_sum = debit_sum + ?4, credit_count = credit_count + ?5, "
      "credit_sum = credit_sum + ?6, cancel_count = cancel_count + ?7, cancel_sum = cancel_sum + ?8, "
      "refund_count = refund_count + ?9, refund_sum = refund_sum + ?10, net = net + ?11 "
      "WHERE terminal = ?1 AND number = ?2");
}

Store::Store(const std::string& path, Access access) {
  const bool writing = access == Access::Write;
  const bool memory = path == ":memory:";
  if (writing && !memory) {
    std::error_code ec;
    // A bare file name has no parent folder to make. A failure lands in ec and is reported instead
    // of thrown by the filesystem call.
    if (const fs::path folder = fs::path(path).parent_path(); !folder.empty()) fs::create_directories(folder, ec);
    if (ec) throw JournalError(path + ": its folder cannot be made (" + ec.message() + ")");
  }
  if (!writing && memory)
    throw JournalError(path + ": a journal in memory lives and goes with its writer; nothing to read");
  if (!writing && !fs::exists(path)) throw JournalError(path + ": no journal there");
  // An in-memory database is private to its connection and needs no lock against other writers.
  std::unique_ptr<WriterLock> lock = writing && !memory ? std::make_unique<WriterLock>(path) : nullptr;
  try {
    impl_ = std::make_unique<Impl>(
        std::move(lock), path, SQLITE_OPEN_NOMUTEX | (writing ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY));
  } catch (const sql::Error& e) {
    throw JournalError(path + ": cannot be opened (" + e.what() + ")");
  }
  // A writer holds the lock for one commit at a time; anyone else waits that long, not fails.
  sqlite3_busy_timeout(impl_->db.handle(), 10'000);
  const bool isNew = impl_->checkIdentity(writing);
  try {
    if (!writing) {
      impl_->prepareStatements();
      return;
    }
    // Only after the checks: these write the file's header. A commit writes every page it
    // touches to the log, so small pages make a payment's commit a few KiB.
    if (isNew) impl_->db.execute("PRAGMA page_size = 1024");
    impl_->db.execute("PRAGMA journal_mode = WAL");
    // The log is copied back while the simulator runs (checkpointer.h); each time it starts
    // over, its file is cut back to this.
    impl_->db.execute("PRAGMA journal_size_limit = " + std::to_string(kLogLimit));
    // A commit survives the process being killed; a power cut may lose the last commits,
    // never the file.
    impl_->db.execute("PRAGMA synchronous = NORMAL");
    // The transaction makes the second check and the schema creation one step against another
    // writer of the same file.
    impl_->db.execute("BEGIN IMMEDIATE");
    // Again under the write lock: another writer may have made it meanwhile.
    if (impl_->checkIdentity(writing)) {
      impl_->db.execute(kSchema);
      impl_->db.execute("PRAGMA application_id = " + std::to_string(kApplicationId));
      impl_->db.execute("PRAGMA user_version = " + std::to_string(kSchemaVersion));
    }
    impl_->db.execute("COMMIT");
    impl_->prepareStatements();
    // Only file writers get one. It is the last member of Impl, so it stops while the connection
    // is still open.
    if (!memory) impl_->checkpointer = std::make_unique<Checkpointer>(impl_->db.handle(), path);
  } catch (const sql::Error& e) {
    throw JournalError(path + (writing ? ": cannot be written (" : ": cannot be read (") + e.what() + ")");
  }
}

Store::~Store() = default;
Store::Store(Store&&) noexcept = default;

const std::string& Store::path() const { return impl_->path; }

void Store::begin() {
  impl_->forget();  // another writer of the file may have changed it since
  // with() with no values only resets the persistent statement before it runs again.
  impl_->begin.with().run();
}
void Store::commit() {
  // Pending sums are flushed first, so they belong to this commit.
  impl_->writePending();
  impl_->commit.with().run();
}
void Store::rollback() {
  // The caches are cleared before the ROLLBACK, so they are gone even if the rollback throws.
  impl_->forget();
  // After some failures SQLite has already rolled back; there is then nothing to end.
  if (!sqlite3_get_autocommit(impl_->db.handle())) impl_->rollback.with().run();
}

void Store::savepoint() {
  impl_->writePending();  // a rollback to the savepoint undoes only what comes after it
  impl_->savepoint.with().run();
}
// No flush here: pending sums stay in the maps and go out at the next savepoint or commit, still
// inside the outer transaction.
void Store::release() { impl_->release.with().run(); }
void Store::rollbackToSavepoint() {
  // savepoint() flushed everything pending before it opened, so forget loses only caches, which
  // later reads fill again. After ROLLBACK TO, the savepoint still exists, and RELEASE ends it.
  impl_->forget();
  impl_->undoToSavepoint.with().run();
  impl_->release.with().run();
}

// Reads MAX(id) + 1 once per transaction. insert then keeps the cache at the last id plus one: an
// empty table gives 1, and after inserting id 1 the answer is 2 without a read.
std::int64_t Store::nextId() {
  if (!impl_->next) {
    sql::Statement& s = impl_->nextId.with();
    s.step();
    impl_->next = s.integer(0);
    // Resetting ends the statement's read, so it holds no read of the file after the value is
    // taken.
    s.reset();
  }
  return *impl_->next;
}

// A terminal with no batch reads as {0, closed}, so its first batch is number 1. A closed latest
// batch 7 makes this insert batch 8, opened at now, and cache it as open. An open one is returned
// as it is.
std::int64_t Store::openBatch(const std::string& terminal, std::int64_t now) {
  auto known = impl_->latest.find(terminal);
  if (known == impl_->latest.end()) {
    sql::Statement& s = impl_->latestBatch.with(terminal);
    const Impl::Latest latest = s.step() ? Impl::Latest{s.integer(0), s.integer(1) != 0} : Impl::Latest{0, true};
    s.reset();
    known = impl_->latest.emplace(terminal, latest).first;
  }
  Impl::Latest& latest = known->second;
  if (!latest.closed) return latest.number;
  impl_->newBatch.with(terminal, latest.number + 1, now).run();
  latest = {latest.number + 1, false};
  return latest.number;
}

Batch Store::batch(const std::string& terminal, std::int64_t number) {
  // Flushes first so the returned totals include what this transaction has counted.
  impl_->writePending();
  sql::Statement& s = impl_->batch.with(terminal, number);
  if (!s.step()) throw JournalError(impl_->path + ": no batch " + std::to_string(number) + " of terminal \"" + terminal + "\"");
  Batch found = batchOf(s);
  s.reset();
  return found;
}

void Store::closeBatch(const std::string& terminal, std::int64_t number, std::int64_t now) {
  impl_->closeBatch.with(terminal, number, now).run();
  // Dropping the cache makes the next openBatch read the table again and see the batch as closed.
  impl_->latest.erase(terminal);
}

bool Store::reopenBatch(const std::string& terminal, std::int64_t number) {
  impl_->reopenBatch.with(terminal, number).run();
  impl_->latest.erase(terminal);
  // sqlite3_changes counts the rows changed by the reopen UPDATE. It is 0 when the batch is not
  // the latest one or is already open.
  return sqlite3_changes(impl_->db.handle()) > 0;
}

// sign is +1 to count a row and -1 to take it back. A refund of amount 500 taken back lowers the
// refund count by 1, the refund sum by 500 and net by row.net. A missing amount counts as 0.
void Store::count(const Row& row, int sign) {
  if (row.kind == Kind::None) return;
  Totals& totals = impl_->added[{row.terminal, row.batch}];
  Tally Totals::*const tallies[] = {&Totals::debits, &Totals::credits, &Totals::cancels, &Totals::refunds};
  // Kinds start at 1 (debit), so kind - 1 picks debits, credits, cancels or refunds from the table
  // above.
  Tally& tally = totals.*tallies[static_cast<int>(row.kind) - 1];
  tally.count += sign;
  tally.sum += sign * row.amount.value_or(0);
  totals.net += sign * row.net;
}

// The first read in a transaction adds the unwritten delta to the stored value: 1000 written and a
// pending -200 give 800. After that, moveCard keeps the cached value current.
std::int64_t Store::cardMoved(std::int64_t key) {
  const auto known = impl_->moved.find(key);
  if (known != impl_->moved.end()) return known->second;
  sql::Statement& s = impl_->cardMoved.with(key);
  const std::int64_t written = s.step() ? s.integer(0) : 0;
  s.reset();
  const auto move = impl_->moves.find(key);
  return impl_->moved[key] = written + (move == impl_->moves.end() ? 0 : move->second.delta);
}

void Store::moveCard(std::int64_t key, const std::string& masked, std::int64_t delta) {
  // The delta is added to the pending move. A cached balance is adjusted too; an uncached one
  // picks up the delta when cardMoved first reads it.
  Impl::CardMove& move = impl_->moves[key];
  move.masked = masked;
  move.delta += delta;
  if (const auto known = impl_->moved.find(key); known != impl_->moved.end()) known->second += delta;
}

void Store::insert(const Row& r) {
  // Values follow kRowColumns. Empty texts and Kind::None are stored as NULL, and empty optionals
  // bind NULL.
  impl_->insert
      .with(r.id, r.time, r.client, r.terminal, orNull(r.terminalOutId), r.operation, r.origOperation, r.amount,
            orNull(r.currency), orNull(r.card), r.cardKey, orNull(r.rrn), orNull(r.authCode), r.trxIdCrm, r.status,
            orNull(r.responseCode), r.batch, nameOf(r.state), r.refunded,
            r.kind == Kind::None ? std::optional<std::string>() : std::optional<std::string>(nameOf(r.kind)), r.net,
            r.original)
      .run();
  // Keeps nextId in step without reading MAX(id) again.
  impl_->next = r.id + 1;
}

std::optional<Row> Store::row(std::int64_t id) {
  sql::Statement& s = impl_->row.with(id);
  if (!s.step()) return std::nullopt;
  Row found = rowOf(s);
  // Only one row is wanted, so the statement is reset rather than stepped to the end.
  s.reset();
  return found;
}

void Store::setState(std::int64_t id, State state) { impl_->setState.with(id, nameOf(state)).run(); }

void Store::addRefunded(std::int64_t id, std::int64_t delta) { impl_->addRefunded.with(id, delta).run(); }

namespace {

std::vector<Row> allRows(sql::Statement& s) {
  std::vector<Row> rows;
  while (s.step()) rows.push_back(rowOf(s));
  return rows;
}

}  // namespace

std::vector<Row> Store::originalsByAuthCode(const std::string& authCode) {
  const std::vector<std::int64_t> ids = idsWithAuthCode(authCode);
  if (ids.empty()) return {};
  // Fewer than four ids leave the remaining parameters NULL, and id IN (...) never matches a NULL.
  // Two ids bind ?3 and ?4 as NULL.
  auto id = [&](std::size_t i) { return i < ids.size() ? std::optional(ids[i]) : std::nullopt; };
  return allRows(impl_->byAuthCode.with(id(0), id(1), id(2), id(3), authCode));
}

std::vector<Row> Store::originalsByRrn(const std::string& rrn) { return allRows(impl_->byRrn.with(rrn)); }

std::vector<Row> Store::rowsWithTrxIdCrm(const std::string& terminal, std::int64_t batch, std::int32_t trxIdCrm) {
  return allRows(impl_->byTrxIdCrm.with(terminal, batch, trxIdCrm));
}

void Store::forEachRow(const Filter& filter, const std::function<void(const Row&)>& visit) {
  // Built on each call because the text depends on openOnly. The statement is finalised when it
  // goes out of scope. Nothing is flushed here because exchange rows are written at once.
  std::string where = filterSql("batch");
  if (filter.openOnly)
    where +=
        " AND EXISTS (SELECT 1 FROM batch b WHERE b.terminal = exchange.terminal AND b.number = exchange.batch "
        "AND b.closed IS NULL)";
  sql::Statement s =
      impl_->db.prepare(str("SELECT ", kRowColumns, str(" FROM exchange WHERE ", where, " ORDER BY id")));
  // An unset terminal or batch in the filter binds NULL, which turns its condition off.
  s.with(filter.terminal, filter.batch);
  while (s.step()) visit(rowOf(s));
}

std::vector<Batch> Store::batches(const Filter& filter) {
  // Batch totals are read here, so pending sums are written first.
  impl_->writePending();
  std::string where = filterSql("number");
  if (filter.openOnly) where += " AND closed IS NULL";
  sql::Statement s =
      impl_->db.prepare(str("SELECT ", kBatchColumns, str(" FROM batch WHERE ", where, " ORDER BY terminal, number")));
  s.with(filter.terminal, filter.batch);
  std::vector<Batch> all;
  while (s.step()) all.push_back(batchOf(s));
  return all;
}

Summary Store::summary() {
  impl_->writePending();
  Summary summary;
  // Aggregates always return one row, so the step is not checked. On an empty table min and max
  // are NULL and come back as empty optionals.
  sql::Statement rows = impl_->db.prepare("SELECT count(*), min(id), max(id), min(time), max(time) FROM exchange");
  rows.step();
  summary.rows = rows.integer(0);
  summary.firstId = rows.maybeInteger(1);
  summary.lastId = rows.maybeInteger(2);
  summary.since = rows.maybeInteger(3);
  summary.until = rows.maybeInteger(4);
  sql::Statement batches =
      impl_->db.prepare("SELECT count(*), count(*) FILTER (WHERE closed IS NULL), count(DISTINCT terminal) FROM batch");
  batches.step();
  summary.batches = batches.integer(0);
  summary.openBatches = batches.integer(1);
  summary.terminals = batches.integer(2);
  sql::Statement cards = impl_->db.prepare("SELECT count(*) FROM card");
  cards.step();
  summary.cards = cards.integer(0);
  return summary;
}

std::int64_t Store::fullScanSteps() const {
  std::int64_t steps = 0;
  // Counts only the statements prepared in Impl. Those prepared for each listing or summary are
  // not counted.
  for (const sql::Statement* s : impl_->statements()) steps += s->fullScanSteps();
  return steps;
}

}  // namespace zenthor::journal
