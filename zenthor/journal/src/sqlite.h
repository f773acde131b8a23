#pragma once
// A thin owner of SQLite's connection and statement handles: RAII, binding by position,
// and every failing call turned into an exception that carries SQLite's own message.
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zenthor::journal::sql {

// A failing SQLite call, with SQLite's own message.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Statement {
 public:
  Statement() = default;
  Statement(sqlite3* db, std::string_view sql);
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;

  // Resets the statement and binds `values` to ?1, ?2, ... in order; an empty optional
  // binds NULL.
  template <typename... Values>
  Statement& with(const Values&... values) {
    reset();
    int index = 0;
    (bind(++index, values), ...);
    return *this;
  }

  bool step();  // true while a row is there
  void run();   // steps to the end, for statements that return no rows
  // Ends a statement whose rows are not read to the end. One left on a row keeps its read of
  // the file open, across COMMIT, and the log cannot be copied back beyond that read.
  void reset();

  bool isNull(int column) const;
  std::int64_t integer(int column) const;  // 0 for NULL
  std::optional<std::int64_t> maybeInteger(int column) const;
  std::string text(int column) const;  // "" for NULL

  // Rows this statement has stepped over in full scans of a table since it was prepared.
  int fullScanSteps() const;

 private:
  void bind(int index, std::int64_t value);
  void bind(int index, std::int32_t value) { bind(index, std::int64_t{value}); }
  void bind(int index, std::string_view value);
  void bind(int index, const std::string& value) { bind(index, std::string_view(value)); }
  void bind(int index, const char* value) { bind(index, std::string_view(value)); }
  void bind(int index, std::nullopt_t);
  template <typename T>
  void bind(int index, const std::optional<T>& value) {
    if (value)
      bind(index, *value);
    else
      bind(index, std::nullopt);
  }
  void check(int rc) const;

  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

class Connection {
 public:
  // Opens with sqlite3_open_v2's `flags`; throws Error with SQLite's message.
  Connection(const std::string& path, int flags);
  ~Connection();
  Connection(Connection&& other) noexcept : db_(other.db_) { other.db_ = nullptr; }
  Connection& operator=(Connection&&) = delete;
  Connection(const Connection&) = delete;

  void execute(std::string_view sql);  // one or more statements without results
  Statement prepare(std::string_view sql) const { return Statement(db_, sql); }
  std::int64_t pragma(std::string_view name);  // an integer pragma's value
  sqlite3* handle() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace zenthor::journal::sql
