/*
 * Runs the "zenthor journal" command: it parses the options, opens the journal store for reading,
 * and prints a summary, the batches' totals as receipts, or rows or batch totals as a table, CSV
 * or JSON. Each row or batch is turned into a vector of cells, one for each Column in the same
 * order, and Listing pairs cell i with column i. Listing writes the header in its constructor and
 * closes the JSON array in its destructor, so a listing's output is complete only once it goes out
 * of scope.
 */
#include "zenthor/journal_command.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <ctime>
#include <span>

#include "host/codec.h"
#include "zenthor/journal/ledger.h"
#include "zenthor/journal/store.h"

namespace zenthor::journal {

namespace {

// One value of a listing; nothing stands for NULL.
using Cell = std::optional<std::string>;

// An empty string counts as NULL too, so an empty client or card prints as null in JSON and as a
// blank in a table or CSV.
Cell number(std::optional<std::int64_t> n) { return n ? Cell(std::to_string(*n)) : std::nullopt; }
Cell text(const std::string& t) { return t.empty() ? std::nullopt : Cell(t); }

// Milliseconds are cut to whole seconds and shown in local time, for example 1500 ms becomes
// second 1; the 19-character result fits the buffer.
std::string localTime(std::int64_t ms) {
  const std::time_t t = static_cast<std::time_t>(ms / 1000);
  std::tm local{};
  ::localtime_r(&t, &local);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
  return buffer;
}

// A number column is printed bare in JSON and right-aligned in a table; any other column is quoted
// in JSON.
struct Column {
  const char* name;   // in CSV and JSON
  const char* label;  // in the table
  int width;          // in the table; a longer value pushes the rest of its line along
  bool number;        // right-aligned in the table
};

// The order must match cellsOf(const Row&). The printed width is the larger of width and the
// label's length, so "refunded" takes 8 columns although its width is 6.
constexpr Column kRowColumns[] = {
    {"id", "id", 5, true},
    {"time", "time", 19, false},
    {"client", "client", 15, false},
    {"terminal", "terminal", 8, false},
    {"terminal_out_id", "out_id", 8, false},
    {"operation", "op", 2, true},
    {"orig_operation", "orig", 2, true},
    {"amount", "amount", 8, true},
    {"currency", "cur", 3, false},
    {"card", "card", 16, false},
    {"rrn", "rrn", 12, false},
    {"auth_code", "auth", 6, false},
    {"trx_id_crm", "trx_crm", 4, true},
    {"status", "status", 2, true},
    {"response_code", "code", 2, false},
    {"batch", "batch", 3, true},
    {"state", "state", 11, false},
    {"refunded", "refunded", 6, true},
    {"kind", "kind", 6, false},
    {"original", "of", 4, true},
};

std::vector<Cell> cellsOf(const Row& r) {
  return {number(r.id),        text(localTime(r.time)), text(r.client),     text(r.terminal),     text(r.terminalOutId),
          number(r.operation), number(r.origOperation), number(r.amount),   text(r.currency),     text(r.card),
          text(r.rrn),         text(r.authCode),        number(r.trxIdCrm), number(r.status),     text(r.responseCode),
          number(r.batch),     text(nameOf(r.state)),   number(r.refunded), text(nameOf(r.kind)), number(r.original)};
}

// Totals print as the settlement's receipt in a table; these serve CSV and JSON.
constexpr Column kBatchColumns[] = {
    {"terminal", "", 0, false},    {"batch", "", 0, true},        {"opened", "", 0, false},
    {"closed", "", 0, false},      {"debit_count", "", 0, true},  {"debit_sum", "", 0, true},
    {"credit_count", "", 0, true}, {"credit_sum", "", 0, true},   {"cancel_count", "", 0, true},
    {"cancel_sum", "", 0, true},   {"refund_count", "", 0, true}, {"refund_sum", "", 0, true},
    {"net", "", 0, true},
};

// An open batch has no closing time, so it gets an empty string, which text() turns into NULL.
std::vector<Cell> cellsOf(const Batch& b) {
  const Totals& t = b.totals;
  return {text(b.terminal),
          number(b.number),
          text(localTime(b.opened)),
          text(b.closed ? localTime(*b.closed) : ""),
          number(t.debits.count),
          number(t.debits.sum),
          number(t.credits.count),
          number(t.credits.sum),
          number(t.cancels.count),
          number(t.cancels.sum),
          number(t.refunds.count),
          number(t.refunds.sum),
          number(t.net)};
}

// The value is quoted only when it holds a comma, quote, CR or LF, and inner quotes are doubled,
// so a"b becomes "a""b".
std::string csvField(const std::string& value) {
  if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
  std::string quoted = "\"";
  for (const char c : value) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

std::string jsonString(const std::string& value) {
  std::string out = "\"";
  for (const char c : value) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Writes records one by one in one of the three formats, so a long journal streams.
class Listing {
 public:
  // JSON has no header line. CSV takes the column names and a table takes the labels.
  Listing(std::ostream& out, std::string format, std::span<const Column> columns)
      : out_(out), format_(std::move(format)), columns_(columns) {
    if (format_ == "json") return;
    std::vector<Cell> header;
    for (const Column& c : columns_) header.push_back(format_ == "csv" ? c.name : c.label);
    line(header);
  }
  // With no records the output is "[]"; otherwise the last record is followed by a newline and
  // "]".
  ~Listing() {
    if (format_ == "json") out_ << (records_ ? "\n]\n" : "[]\n");
  }

  // The first JSON record opens the array, and each later record is put after ",\n". A missing
  // cell is written as null.
  void add(const std::vector<Cell>& cells) {
    if (format_ != "json") return line(cells);
    out_ << (records_++ ? ",\n" : "[\n") << "  {";
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const Cell& c = cells[i];
      out_ << (i ? ", " : "") << jsonString(columns_[i].name) << ": "
           << (!c                   ? "null"
               : columns_[i].number ? *c
                                    : jsonString(*c));
    }
    out_ << "}";
  }

 private:
  // A missing cell prints as an empty field. Padding counts UTF-8 characters, not bytes, so
  // Cyrillic text lines up. Numbers are padded on the left, and columns are separated by two
  // spaces.
  void line(const std::vector<Cell>& cells) {
    std::string text;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const std::string value = cells[i].value_or("");
      if (format_ == "csv") {
        text += (i ? "," : "") + csvField(value);
        continue;
      }
      const Column& column = columns_[i];
      const std::size_t width = std::max<std::size_t>(column.width, std::strlen(column.label));
      const std::size_t chars = host::utf8::charCount(value);
      const std::string pad(chars < width ? width - chars : 0, ' ');
      text += (i ? "  " : "") + (column.number ? pad + value : value + pad);
    }
    // Trailing spaces are trimmed. A line made only of spaces gives npos from find_last_not_of,
    // npos + 1 wraps to 0, and the whole line is erased.
    if (format_ == "table") text.erase(text.find_last_not_of(' ') + 1);
    out_ << text << "\n";
  }

  std::ostream& out_;
  std::string format_;
  std::span<const Column> columns_;
  std::size_t records_ = 0;
};

// Uses decimal megabytes: 1,500,000 bytes prints as "1.5 MB".
std::string megabytes(std::uintmax_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  return text;
}

// A file that is missing, such as an absent -wal log, counts as 0 bytes instead of throwing.
std::uintmax_t sizeOf(const std::filesystem::path& file) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  return ec ? 0 : size;
}

// lastId is read whenever firstId is set, and until whenever since is set.
void printSummary(std::ostream& out, const std::string& path, const Summary& s) {
  out << "journal  " << path << ", " << megabytes(sizeOf(path)) << " and its log " << megabytes(sizeOf(path + "-wal"))
      << "\n";
  out << "rows     " << s.rows;
  if (s.firstId) out << ", numbers " << *s.firstId << " to " << *s.lastId;
  if (s.since) out << ", since " << localTime(*s.since) << ", the last " << localTime(*s.until);
  out << "\nbatches  " << s.batches << " of " << s.terminals << " terminals, " << s.openBatches << " open\n";
  out << "cards    " << s.cards << "\n";
}

// The default journals of the simulators on other ports, for a user who asked for the wrong
// one: " (journals here of other ports: 2001, 2002)".
std::string otherDefaults(const std::string& missing) {
  // Lists the files in the default journal's folder whose names start with "journal" and end in
  // ".sqlite", skipping the missing one. If the folder cannot be read, ec is set, the loop does
  // not run, and the result is empty.
  const std::filesystem::path folder = defaultPath().parent_path();
  std::string ports;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (entry.path() == missing || name.rfind("journal", 0) != 0 || entry.path().extension() != ".sqlite") continue;
    // "journal.sqlite" belongs to kDefaultPort. For "journal-2001.sqlite" (19 characters),
    // substr(8, 4) skips "journal-" and ".sqlite" and leaves "2001".
    const std::string port = name == "journal.sqlite" ? std::to_string(kDefaultPort) : name.substr(8, name.size() - 15);
    ports += (ports.empty() ? "" : ", ") + port;
  }
  return ports.empty() ? "" : " (journals here of other ports: " + ports + "; give --port)";
}

}  // namespace

// The listing's destructor closes the array when the function returns.
void writeJson(std::ostream& out, const std::vector<Row>& rows) {
  Listing listing(out, "json", kRowColumns);
  for (const Row& r : rows) listing.add(cellsOf(r));
}

void writeJson(std::ostream& out, const std::vector<Batch>& batches) {
  Listing listing(out, "json", kBatchColumns);
  for (const Batch& b : batches) listing.add(cellsOf(b));
}

// Returns 0 on success, 2 on a parse error, and 1 when the port's journal is missing or any step
// throws; a help request returns what app.exit gives.
int runCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  CLI::App app{"Lists what the payment service simulator remembers: its exchanges, or the totals of its batches.",
               "zenthor journal"};
  std::string path, format = "table";
  std::uint16_t port = kDefaultPort;
  Filter filter;
  bool totals = false, summary = false;
  auto* file = app.add_option("--journal", path, "The journal file");
  // A port and an explicit journal file cannot both be given.
  app.add_option("--port", port, "The default journal of the simulator on this port")
      ->capture_default_str()
      ->excludes(file);
  app.add_option("--terminal", filter.terminal, "Only this terminal (CRMID)");
  auto* batch = app.add_option("--batch", filter.batch, "Only this batch")->check(CLI::PositiveNumber);
  // --open cannot be combined with a single --batch.
  app.add_flag("--open", filter.openOnly, "Only the open batches")->excludes(batch);
  app.add_option("--format", format, "table, csv or json")
      ->check(CLI::IsMember({"table", "csv", "json"}))
      ->capture_default_str();
  app.add_flag("--totals", totals, "The batches' totals as the settlement answers them (open batches unless --batch)");
  app.add_flag("--summary", summary, "How many rows, batches and cards the journal holds, since when, and its size");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e, out, err);
  } catch (const CLI::ParseError& e) {
    err << "zenthor journal: " << e.what() << "\n";
    return 2;
  }
  // --totals without --batch means the open batches.
  if (totals && !filter.batch) filter.openOnly = true;
  // Only a journal found by port is checked for existence and gets the hint about other ports; an
  // explicit path goes straight to Store.
  const bool byPort = path.empty();
  if (byPort) path = defaultPath(port).string();

  try {
    if (byPort && !std::filesystem::exists(path)) {
      err << "zenthor journal: " << path << ": no journal there" << otherDefaults(path) << "\n";
      return 1;
    }
    Store store(path, Store::Access::Read);
    if (summary) {
      printSummary(out, path, store.summary());
    } else if (totals && format == "table") {
      // Receipts are separated by a blank line, with none before the first.
      const char* gap = "";
      for (const Batch& b : store.batches(filter)) {
        out << gap;
        for (const std::string& line : totalsReceipt(b)) out << line << "\n";
        gap = "\n";
      }
    } else if (totals) {
      Listing listing(out, format, kBatchColumns);
      for (const Batch& b : store.batches(filter)) listing.add(cellsOf(b));
    } else {
      Listing listing(out, format, kRowColumns);
      // Rows are streamed to the listing one at a time, so a long journal is never held whole in
      // memory.
      store.forEachRow(filter, [&](const Row& r) { listing.add(cellsOf(r)); });
    }
  } catch (const std::exception& e) {
    err << "zenthor journal: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace zenthor::journal
