#include "sqlite.h"

#include <utility>

namespace zenthor::journal::sql {

namespace {

// The connection's last message names the actual problem. When there is no handle, sqlite3_errstr
// gives only the generic text for the code.
[[noreturn]] void fail(sqlite3* db, int rc) {
  throw Error(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
}

}  // namespace

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  // Persistent: the journal keeps its statements for as long as it is open.
  const int rc =
      sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
  if (rc != SQLITE_OK) fail(db, rc);
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement::Statement(Statement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), stmt_(std::exchange(other.stmt_, nullptr)) {}

// Swapping rather than releasing: the moved-from object takes over the old handle and finalises it
// in its own destructor.
Statement& Statement::operator=(Statement&& other) noexcept {
  std::swap(db_, other.db_);
  std::swap(stmt_, other.stmt_);
  return *this;
}

void Statement::check(int rc) const {
  if (rc != SQLITE_OK) fail(db_, rc);
}

void Statement::reset() {
  // A failed earlier step is reported again by reset; that failure was already thrown.
  sqlite3_reset(stmt_);
  // Clearing leaves every parameter NULL until it is bound again, so a shorter with() never reuses
  // a stale value from an earlier use.
  check(sqlite3_clear_bindings(stmt_));
}

void Statement::bind(int index, std::int64_t value) { check(sqlite3_bind_int64(stmt_, index, value)); }

void Statement::bind(int index, std::string_view value) {
  check(sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT));
}

void Statement::bind(int index, std::nullopt_t) { check(sqlite3_bind_null(stmt_, index)); }

bool Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Codes other than ROW and DONE, such as BUSY after the busy timeout or a constraint violation,
  // become an Error here. fail never returns, so no value follows.
  fail(db_, rc);
}

void Statement::run() {
  while (step()) {
  }
}

bool Statement::isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

std::optional<std::int64_t> Statement::maybeInteger(int column) const {
  if (isNull(column)) return std::nullopt;
  return integer(column);
}

std::string Statement::text(int column) const {
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  // sqlite3_column_bytes is called after sqlite3_column_text, so it gives the length of the UTF-8
  // text. A NULL column gives a null pointer and therefore "".
  return bytes ? std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))) : std::string();
}

int Statement::fullScanSteps() const { return sqlite3_stmt_status(stmt_, SQLITE_STMTSTATUS_FULLSCAN_STEP, 0); }

Connection::Connection(const std::string& path, int flags) {
  const int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
  // A failed open usually still allocates a handle that must be closed. The message is copied into
  // error first because closing frees it.
  if (rc != SQLITE_OK) {
    const Error error(db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
    sqlite3_close(db_);
    throw error;
  }
}

// close_v2: a statement that outlives its connection by mistake keeps it open until it goes, never dangles.
Connection::~Connection() { sqlite3_close_v2(db_); }

void Connection::execute(std::string_view sql) {
  const std::string text(sql);
  const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) fail(db_, rc);
}

std::int64_t Connection::pragma(std::string_view name) {
  Statement statement = prepare("PRAGMA " + std::string(name));
  return statement.step() ? statement.integer(0) : 0;
}

}  // namespace zenthor::journal::sql
