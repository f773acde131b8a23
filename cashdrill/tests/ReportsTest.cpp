// The three outputs of a run, read back: the JUnit file the way CI servers read it, the CSV
// file by RFC 4180, and the table.
#include <pugixml.hpp>

#include <sstream>

#include "ScenarioFixture.h"
#include "run/Reports.h"
#include "zenthor/testing.h"

namespace cashdrill {
namespace {

// RFC 4180: quoted cells may hold commas, doubled quotes and line breaks; rows end in CR LF.
std::vector<std::vector<std::string>> readCsv(const std::string& text) {
  // Every character goes into rows.back().back(), which is why the parser starts with one row
  // holding one empty cell; a comma opens the next cell and a CR LF pair the next row. Traced:
  // "a,\"b\"\"c\"\r\n" gives the single row {a, b"c}.
  std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // Inside quotes everything belongs to the cell, commas and CR LF included; a doubled quote
      // adds one quote and skips its twin, and a single quote ends the quoting.
      if (c != '"') rows.back().back() += c;
      else if (i + 1 < text.size() && text[i + 1] == '"') rows.back().back() += text[++i];
      else quoted = false;
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().emplace_back();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
      // A new row is opened only if text follows the CR LF, so the line ending after the last row
      // leaves no empty row behind; the header plus six exchanges then count as exactly seven
      // rows.
      if (i + 1 < text.size()) rows.emplace_back(1);
    } else {
      // A lone CR or LF outside quotes is kept in the cell like any other character.
      rows.back().back() += c;
    }
  }
  return rows;
}

class ReportsTest : public ScenarioTest {
 protected:
  // Two tills; per till one step that passes, one whose expectation fails, and one that
  // cannot be sent because the failed step saved nothing.
  void SetUp() override {
    ScenarioTest::SetUp();
    zenthor::Rules rules = zenthor::testing::rulesOf("approve");
    // The receipt holds a comma and quotes, so its CSV cell must be quoted with doubled quotes; it
    // is read back with CR LF after each "~", which the parser must keep inside the cell.
    rules.fallback.receipt = "ОПЛАТА, \"ЧЕК\"~ИТОГ 10.01~";
    zenthor::Rule decline;
    // A range of the single amount 5000 matches only the second step's Amount, so that payment is
    // declined while the first step, sending 1001, takes the approving fallback.
    decline.amountMin = decline.amountMax = 5000;
    zenthor::setAction(decline, "decline");
    rules.rules.push_back(decline);
    simulator = std::make_unique<zenthor::testing::Simulator>(std::move(rules));
    suite = suiteOf(simulator->portText(), R"(
name = "reports"
tills = 2

[[step]]
operation = "Оплата"
expect = { result = "Одобрено" }

[[step]]
name = "declined"
operation = "Оплата"
fields = { Amount = "5000" }
expect = { result = "Одобрено", Status = 1 }
save = { auth = "AuthorizationCode" }

[[step]]
operation = "Отмена"
fields = { Amount = "5000", AuthorizationCode = "${auth}" }
)");
    // Two tills times three steps give six exchanges, one per till and step, which the CSV test
    // pairs with rows 1 to 6 in this order.
    exchanges = run(suite);
  }

  std::unique_ptr<zenthor::testing::Simulator> simulator;
  Suite suite;
  std::vector<Exchanged> exchanges;
};

TEST_F(ReportsTest, JunitHasASuitePerTillAndACasePerStep) {
  const std::string xml = JunitXml(suite, report);
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(xml.c_str())) << xml;
  const pugi::xml_node all = doc.child("testsuites");
  EXPECT_STREQ(all.attribute("name").value(), "reports");
  // Six cases in all: two failures from the declined step, one per till, and two errors from the
  // cancel that could not be sent.
  EXPECT_EQ(all.attribute("tests").as_int(), 6);
  EXPECT_EQ(all.attribute("failures").as_int(), 2);
  EXPECT_EQ(all.attribute("errors").as_int(), 2);
  int till = 0;
  // Each till is its own testsuite named after the suite plus ".till" and its number, and that
  // name is also the classname of its cases.
  for (const pugi::xml_node ts : all.children("testsuite")) {
    ++till;
    const std::string name = "reports.till" + std::to_string(till);
    EXPECT_EQ(ts.attribute("name").value(), name);
    EXPECT_EQ(ts.attribute("tests").as_int(), 3);
    EXPECT_EQ(ts.attribute("failures").as_int(), 1);
    EXPECT_EQ(ts.attribute("errors").as_int(), 1);
    EXPECT_FALSE(std::string(ts.attribute("timestamp").value()).empty());
    std::vector<pugi::xml_node> cases;
    for (const pugi::xml_node tc : ts.children("testcase")) cases.push_back(tc);
    ASSERT_EQ(cases.size(), 3u);
    EXPECT_STREQ(cases[0].attribute("name").value(), "1. Оплата");
    EXPECT_EQ(cases[0].attribute("classname").value(), name);
    EXPECT_FALSE(std::string(cases[0].attribute("time").value()).empty());
    EXPECT_FALSE(cases[0].child("failure") || cases[0].child("error"));
    EXPECT_STREQ(cases[1].attribute("name").value(), "2. declined");
    const pugi::xml_node failure = cases[1].child("failure");
    EXPECT_STREQ(failure.attribute("message").value(),
                 "exchange 1: Status: expected \"1\", got \"16\"; result: expected \"Одобрено\", got \"Отказано\"");
    // The element's text repeats the message with a trailing newline, so a CI server showing
    // either gets the same differences.
    EXPECT_STREQ(failure.text().get(),
                 "exchange 1: Status: expected \"1\", got \"16\"; result: expected \"Одобрено\", got \"Отказано\"\n");
    // A step that cannot be sent is an error rather than a failure, and its message names the
    // variable, the step that should have saved it and that step's result.
    const pugi::xml_node error = cases[2].child("error");
    EXPECT_STREQ(error.attribute("message").value(),
                 "exchange 1: ${auth} has no value: step 2 (\"declined\") got no AuthorizationCode (result \"Отказано\")");
    EXPECT_FALSE(cases[2].child("failure"));
  }
  EXPECT_EQ(till, 2);
}

TEST_F(ReportsTest, CsvHasARowPerExchangeWithItsFields) {
  std::string csv = CsvHeader();
  for (const Exchanged& e : exchanges) csv += CsvRow(suite, e);
  const auto rows = readCsv(csv);
  ASSERT_EQ(rows.size(), 7u);
  const std::vector<std::string>& header = rows[0];
  auto column = [&](const std::string& name) {
    return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
  };
  // Eleven fixed columns plus a request. and a response. column for each of 28 fields; every row
  // must have the full width, even for an exchange that never ran.
  ASSERT_EQ(header.size(), 11u + 2 * 28);
  for (const auto& row : rows) ASSERT_EQ(row.size(), header.size());
  int declined = 0;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const auto& row = rows[r];
    const Exchanged& e = exchanges[r - 1];
    EXPECT_EQ(row[column("till")], std::to_string(e.till));
    EXPECT_EQ(row[column("step")], std::to_string(e.step + 1));
    EXPECT_EQ(row[column("iteration")], "1");
    // CRMID is only checked where the exchange ran; till 1 sends 00000001 and till 2 sends
    // 00000002.
    if (e.ran) {
      EXPECT_EQ(row[column("request.CRMID")], e.till == 1 ? "00000001" : "00000002");
    }
    if (e.step == 0) {
      EXPECT_EQ(row[column("name")], "Оплата");
      EXPECT_EQ(row[column("operation")], "1");
      EXPECT_EQ(row[column("status")], "1");
      EXPECT_EQ(row[column("result")], "Одобрено");
      EXPECT_EQ(row[column("passed")], "yes");
      EXPECT_GT(std::stod(row[column("latency_ms")]), 0.0);
      EXPECT_EQ(row[column("request.Amount")], "1001");
      // A field the request did not carry leaves its cell empty, while the response's Status is
      // filled.
      EXPECT_EQ(row[column("request.Status")], "");
      EXPECT_EQ(row[column("response.Status")], "1");
      EXPECT_EQ(row[column("response.ReceiptData")], "ОПЛАТА, \"ЧЕК\"~\r\nИТОГ 10.01~\r\n");
    } else if (e.step == 1) {
      ++declined;
      EXPECT_EQ(row[column("passed")], "no");
      EXPECT_EQ(row[column("differences")],
                "Status: expected \"1\", got \"16\"; result: expected \"Одобрено\", got \"Отказано\"");
      EXPECT_EQ(row[column("response.ResponseCodeHost")], "05");
    } else {
      EXPECT_EQ(row[column("operation")], "4");
      // The cancel never ran: status and latency stay empty, and request.Amount is empty even
      // though the step sets Amount 5000.
      EXPECT_EQ(row[column("status")], "");
      EXPECT_EQ(row[column("latency_ms")], "");
      EXPECT_TRUE(row[column("error")].starts_with("${auth} has no value")) << row[column("error")];
      EXPECT_EQ(row[column("request.Amount")], "");
    }
  }
  EXPECT_EQ(declined, 2);
}

TEST_F(ReportsTest, TableHasARowPerStepWithItsFailures) {
  const std::string table = ResultTable(suite, report);
  std::istringstream in(table);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // Header, one line per step, one indented line under a step for each of its failing exchanges,
  // and a closing summary: 1 + 3 + 4 + 1 = 9 lines.
  ASSERT_EQ(lines.size(), 9u) << table;
  EXPECT_EQ(lines[0], "Step         Exchanges  Passed  Failed     p50 ms     p99 ms  Result");
  EXPECT_TRUE(lines[1].starts_with("1. Оплата            2       2       0  ")) << lines[1];
  EXPECT_TRUE(lines[1].ends_with("  Одобрено")) << lines[1];
  EXPECT_TRUE(lines[2].starts_with("2. declined          2       0       2  ")) << lines[2];
  EXPECT_TRUE(lines[2].ends_with("  Отказано")) << lines[2];
  EXPECT_EQ(lines[3], "    till 1, exchange 1: Status: expected \"1\", got \"16\"; result: expected \"Одобрено\", got \"Отказано\"");
  EXPECT_EQ(lines[4], "    till 2, exchange 1: Status: expected \"1\", got \"16\"; result: expected \"Одобрено\", got \"Отказано\"");
  // With no exchange sent, both percentiles and the result show "-".
  EXPECT_EQ(lines[5], "3. Отмена            2       0       2          -          -  -");
  EXPECT_TRUE(lines[6].starts_with("    till 1, exchange 1: ${auth} has no value")) << lines[6];
  // The summary counts exchanges, not steps: the first step passes on both tills, and the two
  // failures and two errors make four failed.
  EXPECT_TRUE(lines[8].starts_with("6 exchanges on 2 tills: 2 passed, 4 failed in ")) << lines[9];
}

// Input order does not matter: {4, 1, 3, 2} at 0.5 takes rank ceil(0.5 × 4) = 2 of 1, 2, 3, 4,
// giving 2; an empty list gives 0, and 100 descending values at 0.99 give rank 99.
TEST(Percentiles, NearestRank) {
  EXPECT_EQ(Percentile({}, 0.5), 0);
  EXPECT_EQ(Percentile({7}, 0.99), 7);
  EXPECT_EQ(Percentile({4, 1, 3, 2}, 0.5), 2);
  std::vector<double> hundred;
  for (int i = 100; i >= 1; --i) hundred.push_back(i);
  EXPECT_EQ(Percentile(hundred, 0.5), 50);
  EXPECT_EQ(Percentile(hundred, 0.99), 99);
  EXPECT_EQ(Percentile(hundred, 1.0), 100);
}

}  // namespace
}  // namespace cashdrill
