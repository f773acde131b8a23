// `zenthor journal`: its listings and totals in each format, its filters, its faults, and
// the real program reading a journal that a writer holds.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "TempDir.h"
#include "requests.h"
#include "zenthor/journal_command.h"

using namespace zenthor::journal;
using namespace zenthor::journal::testing;

namespace {

struct Printed {
  int status;
  std::string out, err;
};

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> all;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) all.push_back(line);
  return all;
}

class JournalCommand : public ::testing::Test {
 protected:
  // The order of the bookings sets the row ids 1 to 5 that the tests expect. The settlement (59)
  // closes batch 1 of terminal 00000001, so the payment of 200 after it opens batch 2, while the
  // credit of terminal 00000002 stays in its open batch 1. Hence --open lists rows 2 and 5.
  void SetUp() override {
    Booked book(path_);
    const Decision paid = book(pay("1001"));
    Request voucher = request(71, "500", "00000002");
    voucher.trxIdCrm = 7;
    book(voucher);
    // The cancel finds its payment by the auth code kept from row 1, which is why row 1 is listed
    // as "cancelled".
    book(cancel("1001", paid.authCode));
    book(request(59));
    book(pay("200"));
  }

  // Puts "journal" first and, unless the case names its own journal, "--journal path_" after it,
  // so every call reads this test's journal. A case that passes --journal, like the one that adds
  // --port, gets no second --journal and so reaches the command's own checks.
  Printed run(std::vector<std::string> args) {
    if (std::find(args.begin(), args.end(), "--journal") == args.end()) args.insert(args.begin(), {"--journal", path_});
    args.insert(args.begin(), "journal");
    std::vector<const char*> argv;
    // argv points into the strings of args, so args must stay alive and unchanged until runCommand
    // returns, as it does in this scope.
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::ostringstream out, err;
    const int status = runCommand(static_cast<int>(argv.size()), argv.data(), out, err);
    return {status, out.str(), err.str()};
  }

  // Declared before path_, whose initializer uses it; members are initialized in declaration
  // order.
  host::testing::TempDir dir_;
  std::string path_ = (dir_ / "journal.sqlite").string();
};

}  // namespace

TEST_F(JournalCommand, ListsEveryRowAsATableCsvOrJson) {
  const Printed table = run({});
  ASSERT_EQ(table.status, 0) << table.err;
  const auto rows = lines(table.out);
  // A header plus one line per row booked in SetUp.
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(
      rows[0].rfind("   id  time                 client           terminal  out_id    op  orig    amount  cur", 0), 0u)
      << rows[0];
  EXPECT_NE(rows[1].find("127.0.0.1:40000  00000001             1            1001  643  427600******0009"),
            std::string::npos)
      << rows[1];
  EXPECT_NE(rows[1].find("cancelled"), std::string::npos) << rows[1];

  const Printed csv = run({"--format", "csv"});
  const auto records = lines(csv.out);
  ASSERT_EQ(records.size(), 6u);
  EXPECT_EQ(records[0],
            "id,time,client,terminal,terminal_out_id,operation,orig_operation,amount,currency,card,rrn,auth_code,"
            "trx_id_crm,status,response_code,batch,state,refunded,kind,original");
  EXPECT_NE(records[2].find(",127.0.0.1:40000,00000002,,71,,500,643,427600******0009,"), std::string::npos)
      << records[2];
  // Row 2, the voucher: trx_id_crm 7, status 1, response code 00, batch 1, refunded 0, kind
  // credit.
  EXPECT_NE(records[2].find(",7,1,00,1,answered,0,credit,"), std::string::npos) << records[2];
  // Row 3, the cancel: its last column, original, is 1, the id of the payment it cancels.
  EXPECT_NE(records[3].find(",1,00,1,answered,0,cancel,1"), std::string::npos) << records[3];

  const Printed json = run({"--format", "json"});
  EXPECT_EQ(json.out.rfind("[\n  {\"id\": 1, \"time\": \"", 0), 0u) << json.out;
  EXPECT_NE(json.out.find("\"terminal_out_id\": null, \"operation\": 1, \"orig_operation\": null, \"amount\": 1001"),
            std::string::npos);
  EXPECT_NE(json.out.find("\"state\": \"cancelled\""), std::string::npos);
  EXPECT_EQ(json.out.substr(json.out.size() - 4), "}\n]\n");
  // "[", one line per row, then "]".
  EXPECT_EQ(lines(json.out).size(), 7u);
}

TEST_F(JournalCommand, FiltersByTerminalAndBatch) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> ids;
  } cases[] = {
      {{"--terminal", "00000002"}, {"2"}}, {{"--terminal", "00000001", "--batch", "1"}, {"1", "3", "4"}},
      {{"--batch", "2"}, {"5"}},           {{"--open"}, {"2", "5"}},
      {{"--terminal", "00000009"}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--format", "csv"});
    const auto records = lines(run(args).out);
    std::vector<std::string> ids;
    // The id is the first CSV column, the text up to the first comma.
    for (std::size_t i = 1; i < records.size(); ++i) ids.push_back(records[i].substr(0, records[i].find(',')));
    EXPECT_EQ(ids, c.ids) << ::testing::PrintToString(c.args);
  }
}

// Without a batch, one block per open batch, with a blank line between them. Terminal 00000001's
// batch 2 holds only the payment of 200, so 2.00. Terminal 00000002's only row is the credit of
// 500, so it nets to -5.00.
TEST_F(JournalCommand, TotalsAreTheSettlementsOwnLines) {
  const Printed open = run({"--totals"});
  ASSERT_EQ(open.status, 0) << open.err;
  EXPECT_EQ(open.out,
            "СВЕРКА ИТОГОВ\nТЕРМИНАЛ 00000001, ПАКЕТ 2\nОПЛАТЫ: 1 НА 2.00\nКРЕДИТЫ: 0 НА 0.00\nОТМЕНЫ: 0 НА 0.00\n"
            "ВОЗВРАТЫ: 0 НА 0.00\nИТОГО: 2.00\n\n"
            "СВЕРКА ИТОГОВ\nТЕРМИНАЛ 00000002, ПАКЕТ 1\nОПЛАТЫ: 0 НА 0.00\nКРЕДИТЫ: 1 НА 5.00\nОТМЕНЫ: 0 НА 0.00\n"
            "ВОЗВРАТЫ: 0 НА 0.00\nИТОГО: -5.00\n");

  const auto closed = lines(run({"--totals", "--terminal", "00000001", "--batch", "1", "--format", "csv"}).out);
  ASSERT_EQ(closed.size(), 2u);
  EXPECT_EQ(closed[0],
            "terminal,batch,opened,closed,debit_count,debit_sum,credit_count,credit_sum,cancel_count,cancel_sum,"
            "refund_count,refund_sum,net");
  // The closed batch 1 in minor units: one debit of 1001, no credits, one cancel of 1001, no
  // refunds, net 0.
  EXPECT_NE(closed[1].find(",1,1001,0,0,1,1001,0,0,0"), std::string::npos) << closed[1];
  // The opened and closed times have two colons each and no other column has any, so four.
  EXPECT_EQ(std::count(closed[1].begin(), closed[1].end(), ':'), 4);  // opened and closed times

  // No batch matches the terminal, so JSON prints an empty array.
  EXPECT_EQ(run({"--totals", "--format", "json", "--terminal", "00000009"}).out, "[]\n");
}

// Bad usage ends with status 2 and a journal that cannot be found with 1. Each error is a single
// line on err, prefixed with the command's name.
TEST_F(JournalCommand, BadOptionsAndMissingJournalsEndWithTheirStatus) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* error;
  } cases[] = {
      {{"--format", "xml"}, 2, "--format"},
      {{"--batch", "0"}, 2, "--batch"},
      {{"--batch", "1", "--open"}, 2, "excludes"},
      {{"--colour"}, 2, "--colour"},
      {{"--journal", "x.sqlite", "--port", "2001"}, 2, "excludes"},
      {{"--journal", "/nonexistent/journal.sqlite"}, 1, "/nonexistent/journal.sqlite: no journal there"},
  };
  for (const Case& c : cases) {
    const Printed r = run(c.args);
    EXPECT_EQ(r.status, c.status) << ::testing::PrintToString(c.args);
    EXPECT_EQ(r.err.rfind("zenthor journal: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
  }
  const Printed help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--totals"), std::string::npos);
}

TEST_F(JournalCommand, SummarySaysWhatTheJournalHoldsAndSinceWhen) {
  const Printed printed = run({"--summary"});
  ASSERT_EQ(printed.status, 0) << printed.err;
  const auto said = lines(printed.out);
  ASSERT_EQ(said.size(), 4u) << printed.out;
  EXPECT_EQ(said[0].rfind("journal  " + path_ + ", ", 0), 0u) << said[0];
  EXPECT_NE(said[0].find(" MB and its log "), std::string::npos) << said[0];
  EXPECT_EQ(said[1].rfind("rows     5, numbers 1 to 5, since 20", 0), 0u) << said[1];
  // Terminal 00000001 has batches 1 and 2 and terminal 00000002 has batch 1; the open ones are
  // 00000001's batch 2 and 00000002's batch 1.
  EXPECT_EQ(said[2], "batches  3 of 2 terminals, 2 open");
  EXPECT_EQ(said[3], "cards    1");
}

// Without --journal, the default journal of a port, and a hint at the others when the one
// asked for is not there.
TEST_F(JournalCommand, PortPicksTheDefaultJournalOfThatPort) {
  // XDG_DATA_HOME points into the temporary folder, so defaultPath resolves there and not in the
  // user's data folder.
  const std::string data = (dir_ / "data").string();
  ::setenv("XDG_DATA_HOME", data.c_str(), 1);
  { Booked(defaultPath(2001).string())(pay("1")); }
  const Printed other = run({"--journal", defaultPath(2001).string(), "--format", "csv"});
  EXPECT_EQ(lines(other.out).size(), 2u) << other.err;

  // Built by hand, not through run(), so no --journal is added and --port alone picks the journal.
  std::vector<const char*> argv = {"journal", "--port", "2001", "--summary"};
  std::ostringstream out, err;
  EXPECT_EQ(runCommand(static_cast<int>(argv.size()), argv.data(), out, err), 0) << err.str();
  EXPECT_NE(out.str().find("rows     1,"), std::string::npos) << out.str();

  // Neither --journal nor --port is given, so defaultPath() without a port is used. It does not
  // exist, and the error names port 2001, the journal found beside it.
  argv = {"journal"};
  std::ostringstream out2, err2;
  EXPECT_EQ(runCommand(static_cast<int>(argv.size()), argv.data(), out2, err2), 1);
  EXPECT_EQ(err2.str(), "zenthor journal: " + defaultPath().string() +
                            ": no journal there (journals here of other ports: 2001; give --port)\n");
  ::unsetenv("XDG_DATA_HOME");
}

TEST_F(JournalCommand, TheProgramReadsAJournalWhileAWriterHoldsIt) {
  Store writer(path_, Store::Access::Write);
  Ledger ledger(writer, {});
  writer.begin();
  // The transaction stays open, so the child sees only committed rows: the open rows 2 and 5, not
  // this payment.
  ledger.decide(pay("300"), "127.0.0.1:40000");  // not committed: the write lock stays held

  // The path is quoted for the shell, and "echo exit $?" adds the command's exit status as a last
  // line for the test to check.
  const std::string command =
      std::string(ZENTHOR_EXE) + " journal --journal '" + path_ + "' --format csv --open; echo \"exit $?\"";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string printed;
  char buffer[4096];
  // fread reaches end of file only when the shell has exited, so the whole command ran while the
  // lock was held.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) printed.append(buffer, n);
  ::pclose(pipe);
  // The commit comes after pclose, so the writer held its transaction for the child's whole run.
  writer.commit();

  const auto records = lines(printed);
  // The header, rows 2 and 5, and the exit line.
  ASSERT_EQ(records.size(), 4u) << printed;
  EXPECT_EQ(records[1].substr(0, 2), "2,");
  EXPECT_EQ(records[2].substr(0, 2), "5,");
  EXPECT_EQ(records[3], "exit 0");
}
