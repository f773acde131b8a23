// Running suites: variables from one step into the next, expectations, repeat, tills at
// the same time on their own connections and terminal numbers, an unreachable service, and
// bad input found only while running.
#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <stdexcept>
#include <thread>

#include "Peers.h"
#include "ScenarioFixture.h"
#include "core/Exchange.h"
#include "core/FieldTable.h"
#include "zenthor/testing.h"

namespace cashdrill {
namespace {

using namespace std::chrono_literals;
using zenthor::testing::rulesOf;
using zenthor::testing::Simulator;

// The first step saves its AuthorizationCode, its Amount and its "result" text under names that
// the second step reads back as ${...}. Amount 12345 thus travels from the payment into the
// cancel's request. The simulator must also log the line "op=4 amount=12345".
TEST_F(ScenarioTest, SavedValuesCarryIntoLaterSteps) {
  Simulator simulator;
  const auto exchanges = run(suiteOf(simulator.portText(), R"(
[[step]]
operation = "Оплата"
fields = { Amount = "12345" }
expect = { result = "Одобрено" }
save = { auth = "AuthorizationCode", amount = "Amount", said = "result" }

[[step]]
operation = "Отмена"
fields = { Amount = "${amount}", AuthorizationCode = "${auth}", OrigOperationCode = 1, CRMID = "${said}" }
expect = { Amount = "${amount}", OrigOperationCode = "1", CRMID = "Одобрено" }
)"));
  ASSERT_EQ(exchanges.size(), 2u);
  // The code is read from the first step's response, so the comparisons below check what was
  // substituted and not what was typed.
  const std::string auth = exchanges[0].value(field::kAuthorizationCode);
  EXPECT_EQ(auth.size(), 6u);
  EXPECT_EQ(requestValue(exchanges[1], field::kAuthorizationCode), auth);
  EXPECT_EQ(requestValue(exchanges[1], field::kAmount), "12345");
  EXPECT_EQ(requestValue(exchanges[1], field::kCRMID), "Одобрено");
  EXPECT_TRUE(exchanges[1].passed()) << exchanges[1].error;
  EXPECT_TRUE(report.allPassed());
  EXPECT_TRUE(simulator.waitForLine("op=4 amount=12345"));
}

// Under "decline", Status 16, ResponseCodeHost and ReceiptData meet their expectations and give no
// difference. The three that fail are listed in byte order of their names, not in the order the
// step wrote them.
TEST_F(ScenarioTest, ExactValuesAndRegularExpressions) {
  Simulator simulator(rulesOf("decline"));
  const auto exchanges = run(suiteOf(simulator.portText(), R"(
[[step]]
operation = "Оплата"
expect = { Status = 16, ResponseCodeHost = { regex = "0[0-9]" }, TextResponse = { regex = "ОТКАЗ" }, result = "Одобрено", AuthorizationCode = { regex = ".+" }, ReceiptData = { regex = "[\\s\\S]*ОТКАЗАНО~\r\n" } }
)"));
  ASSERT_EQ(exchanges.size(), 1u);
  EXPECT_EQ(exchanges[0].status, status::kDeclined);
  EXPECT_EQ(exchanges[0].result, "Отказано");
  // The whole value must match a pattern; the receipt reads as the window shows it.
  EXPECT_EQ(exchanges[0].differences, (std::vector<std::string>{
                                          "AuthorizationCode: expected to match /.+/, got \"\"",
                                          "TextResponse: expected to match /ОТКАЗ/, got \"ОТКАЗАНО\"",
                                          "result: expected \"Одобрено\", got \"Отказано\"",
                                      }));
  EXPECT_FALSE(report.allPassed());
}

// With everyField off, the response holds only AuthorizationCode, which is expected, and
// ReferenceNumber, which is saved. TextResponse and Status are read on every exchange anyway.
TEST_F(ScenarioTest, WithoutEveryFieldOnlyWhatTheStepLooksAtIsRead) {
  Simulator simulator;
  everyField = false;
  const auto exchanges = run(suiteOf(simulator.portText(), R"(
[[step]]
operation = "Оплата"
expect = { AuthorizationCode = { regex = "[0-9A-Z]{6}" } }
save = { rrn = "ReferenceNumber" }
)"));
  ASSERT_EQ(exchanges.size(), 1u);
  EXPECT_TRUE(exchanges[0].passed());
  std::vector<int> read;
  for (const auto& [id, value] : exchanges[0].response) read.push_back(id);
  EXPECT_EQ(read, (std::vector<int>{field::kAuthorizationCode, field::kReferenceNumber, field::kTextResponse,
                                    field::kStatus}));
}

// repeat = 3 runs step 0 three times with ${iteration} at 1, 2 and 3, so Amount is sent as 101,
// 102 and 103. The second step names operation 26 by number, and its request carries no Amount.
TEST_F(ScenarioTest, RepeatRunsAStepAgainWithItsIteration) {
  Simulator simulator;
  const auto exchanges = run(suiteOf(simulator.portText(), R"(
[[step]]
operation = "Оплата"
fields = { Amount = "10${iteration}" }
repeat = 3
expect = { Amount = "10${iteration}" }

[[step]]
operation = 26
)"));
  ASSERT_EQ(exchanges.size(), 4u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(exchanges[i].step, 0);
    EXPECT_EQ(exchanges[i].iteration, i + 1);
    EXPECT_EQ(requestValue(exchanges[i], field::kAmount), "10" + std::to_string(i + 1));
  }
  EXPECT_EQ(exchanges[3].step, 1);
  EXPECT_EQ(requestValue(exchanges[3], field::kAmount), "(not sent)");
  // The repeated step is one case with three exchanges and three timings, not three cases.
  EXPECT_EQ(report.cases[0][0].exchanges, 3);
  EXPECT_EQ(report.cases[0][0].latenciesMs.size(), 3u);
  EXPECT_TRUE(report.allPassed());
}

// Two payments and one withdrawal for each of four tills gives 12 exchanges.
TEST_F(ScenarioTest, TillsRunTogetherEachOnItsConnectionAndTerminal) {
  // The service answers nothing until four requests wait at once: tills that took turns
  // would each run out of time instead.
  testing::BarrierService service(4);
  Suite suite = suiteOf(service.portText(), R"(
tills = 4
time_limit = 20

[[step]]
operation = "Оплата"
repeat = 2
expect = { result = "Одобрено", CRMID = "0000000${till}" }

[[step]]
operation = "Снятие наличных"
expect = { result = "Одобрено" }
)");
  const auto exchanges = run(suite);
  ASSERT_EQ(exchanges.size(), 12u);
  for (const Exchanged& e : exchanges) EXPECT_TRUE(e.passed()) << e.till << ": " << e.error;

  // The CRMIDs seen on each connection. Exactly four keys show that each till kept one connection
  // for all three of its steps.
  std::map<int, std::set<std::string>> terminalsByConnection;
  for (const auto& [connection, fields] : service.requests())
    terminalsByConnection[connection].insert(std::get<std::string>(fields.at(field::kCRMID)));
  ASSERT_EQ(terminalsByConnection.size(), 4u);  // one connection per till, kept for all its steps
  // A set of sets compares the terminals without depending on which connection served which till.
  std::set<std::set<std::string>> terminals;
  for (const auto& [connection, set] : terminalsByConnection) terminals.insert(set);
  // Payments carry terminal 1 of the template, withdrawals 2; each till raises both by its number - 1.
  EXPECT_EQ(terminals, (std::set<std::set<std::string>>{{"00000001", "00000002"},
                                                         {"00000002", "00000003"},
                                                         {"00000003", "00000004"},
                                                         {"00000004", "00000005"}}));
  // report.cases is indexed by step, then by till: two steps, four tills each.
  EXPECT_EQ(report.cases.size(), 2u);
  EXPECT_EQ(report.cases[0].size(), 4u);
}

// Nothing listens on the port, yet both steps count as run. Each ends with Status 34 and the
// result "Нет соединения".
TEST_F(ScenarioTest, UnreachableServiceIsNoConnectionAtEveryStep) {
  const auto exchanges = run(suiteOf(std::to_string(zenthor::testing::closedLoopbackPort()), R"(
[[step]]
operation = "Оплата"
expect = { result = "Одобрено" }

[[step]]
operation = "Баланс"
)"));
  ASSERT_EQ(exchanges.size(), 2u);
  for (const Exchanged& e : exchanges) {
    EXPECT_TRUE(e.ran);
    EXPECT_EQ(e.status, status::kNoConnection);
    EXPECT_EQ(e.result, "Нет соединения");
    EXPECT_TRUE(e.error.ends_with(" ( Нет соединения )")) << e.error;
    // As in the window, only TextResponse and Status are read after 34.
    EXPECT_EQ(e.response.size(), 1u);
    EXPECT_EQ(e.value(field::kStatus), "34");
  }
  // Only the first step has an expectation, so only it fails, and that single failure makes the
  // whole report fail.
  EXPECT_EQ(exchanges[0].differences, std::vector<std::string>{"result: expected \"Одобрено\", got \"Нет соединения\""});
  EXPECT_TRUE(exchanges[1].passed());  // no expectation
  EXPECT_FALSE(report.allPassed());
}

// A copy of the fallback rule, limited to amount 5000 and set to decline, makes the first payment
// a decline. It then has no AuthorizationCode, and its TextResponse is "ОТКАЗАНО". Both later
// substitutions fail before anything is sent.
TEST_F(ScenarioTest, BadInputFoundWhileRunningSendsNothing) {
  zenthor::Rules rules = rulesOf("approve");
  rules.rules.push_back(rules.fallback);
  rules.rules.back().amountMin = rules.rules.back().amountMax = 5000;
  zenthor::setAction(rules.rules.back(), "decline");
  Simulator simulator(std::move(rules));
  const auto exchanges = run(suiteOf(simulator.portText(), R"(
tills = 2

[[step]]
operation = "Оплата"
fields = { Amount = "5000" }
save = { auth = "AuthorizationCode", text = "TextResponse" }

[[step]]
operation = "Отмена"
fields = { Amount = "5000", AuthorizationCode = "${auth}", OrigOperationCode = 1 }

[[step]]
operation = "Оплата"
fields = { CardEntryMode = "${text}" }

[[step]]
operation = "Оплата"
fields = { CRMID = "T${till}" }
)"));
  // Two tills with four steps each gives eight exchanges, counting the ones that never ran.
  ASSERT_EQ(exchanges.size(), 8u);
  // Exchanges are looked up by till and step, so the checks do not depend on the order in which
  // the tills' exchanges were recorded.
  std::map<std::pair<int, int>, const Exchanged*> byTillAndStep;
  for (const Exchanged& e : exchanges) byTillAndStep[{e.till, e.step}] = &e;
  auto at = [&](int till, int step) -> const Exchanged& { return *byTillAndStep.at({till, step}); };
  for (int till = 1; till <= 2; ++till) {
    SCOPED_TRACE(till);
    const Exchanged& cancel = at(till, 1);
    EXPECT_FALSE(cancel.ran);
    EXPECT_EQ(cancel.error, "${auth} has no value: step 1 (\"Оплата\") got no AuthorizationCode (result \"Отказано\")");
    const Exchanged& mode = at(till, 2);
    EXPECT_FALSE(mode.ran);
    EXPECT_EQ(mode.error, "CardEntryMode: 'ОТКАЗАНО' is not a valid integer value");
  }
  // A terminal number that is no number serves the first till only.
  EXPECT_TRUE(at(1, 3).ran);
  EXPECT_FALSE(at(2, 3).ran);
  EXPECT_EQ(at(2, 3).error, "CRMID \"T2\" is not made of digits, so tills after the first cannot be numbered");
  // Case [1][0] is the cancel step of till 1, which counts its substitution error once.
  EXPECT_EQ(report.cases[1][0].errors, 1);
  EXPECT_EQ(report.cases[1][0].messages.size(), 1u);

  // Only the first payment of each till and the last one of till 1 reached the service.
  for (int i = 0; i < 400 && simulator.lines().size() < 3; ++i) std::this_thread::sleep_for(50ms);  // hang guard
  // The three lines are step 0 of each till plus step 3 of till 1. The loop before waits at most
  // 400 × 50 ms = 20 s for them.
  EXPECT_EQ(simulator.lines().size(), 3u);
}

// The cases fit limit − 1 − whole seconds elapsed, never below −1. For example, 88 999 ms of 90 s
// leaves 90 − 1 − 88 = 1, and 400 s still gives −1.
TEST(Countdown, TheWindowsRuleForTimeLeftAfterAnExchange) {
  struct Case {
    std::chrono::milliseconds elapsed;
    int limit;
    int left;
  };
  const Case cases[] = {{0ms, 90, 89}, {88'999ms, 90, 1}, {89'000ms, 90, 0}, {89'999ms, 90, 0},
                        {90'000ms, 90, -1}, {400'000ms, 90, -1}, {3'999ms, 5, 1}, {4'000ms, 5, 0}};
  for (const Case& c : cases) EXPECT_EQ(SecondsLeftAfter(c.elapsed, c.limit), c.left) << c.elapsed.count();
}

// Till n adds n − 1 to the number and pads with zeros to the old width, so "00000009" for till 2
// becomes "00000010". A number that outgrows its width keeps every digit: "99" for till 3 gives
// "101". A value that is not digits passes only for till 1, and an empty value throws as well.
TEST(Terminals, EachTillRaisesTheNumberKeepingItsWidth) {
  EXPECT_EQ(TerminalOfTill("00000001", 1), "00000001");
  EXPECT_EQ(TerminalOfTill("00000001", 3), "00000003");
  EXPECT_EQ(TerminalOfTill("00000009", 2), "00000010");
  EXPECT_EQ(TerminalOfTill("99", 3), "101");
  EXPECT_EQ(TerminalOfTill("T1", 1), "T1");
  EXPECT_THROW(TerminalOfTill("T1", 2), std::invalid_argument);
  EXPECT_THROW(TerminalOfTill("", 2), std::invalid_argument);
}

}  // namespace
}  // namespace cashdrill
