/*
 * Checks how parseRules turns TOML text into Rules plus an error string, and how Rules::pick
 * answers a request with the first rule whose operation and amount match it, falling back to the
 * [default] table. A second test feeds broken files and expects each message to name the line and
 * the fault; loadRules is checked on a path that cannot be read.
 */
#include <gtest/gtest.h>

#include "zenthor/server.h"

using namespace std::string_literals;

namespace {

// Only the amount and the operation code, the fields the rules match on; the amount is a text, so
// a non-numeric one can be tried.
kestlink::protocol::Fields request(std::int32_t operation, const std::string& amount) {
  return {{kestlink::protocol::field::kAmount, amount}, {kestlink::protocol::field::kOperationCode, operation}};
}

}  // namespace

// Rules are tried in file order. For example, operation 1 with amount 777 misses the first rule,
// since 5000 to 9999 is inclusive at both ends, and stops at the second, so it gets status 2
// although the third would also match. Operation 1 with "abc" or 10000 matches no amount rule and
// falls to the operation-only third rule. Operation 2 with 5000 matches nothing and gets the
// default approval, status 1. A decline and no-connection both come out as Action::Answer, with
// status 16 and 34.
TEST(Rules, FirstMatchingRuleAnswersByOperationAndAmount) {
  const auto result = zenthor::parseRules(R"(
[default]
action = "approve"
delay_ms = 5

[[rule]]
operation = 1
amount_min = 5000
amount_max = 9999
action = "decline"
response_code = "51"

[[rule]]
amount = 777
action = "status"
status = 2

[[rule]]
operation = 1
action = "malformed"
malformed = "partial"

[[rule]]
operation = 4
action = "no-connection"
error_code = 7
error_text = "Хост недоступен"
receipt = "A~B~"
)");
  ASSERT_EQ(result.error, "");
  const zenthor::Rules& rules = result.rules;
  // The action and status that pick must choose for a request of this operation and amount.
  struct Case {
    std::int32_t operation;
    std::string amount;
    zenthor::Action action;
    std::int32_t status;
  } cases[] = {
      {1, "5000", zenthor::Action::Answer, 16},  {1, "9999", zenthor::Action::Answer, 16},
      {2, "5000", zenthor::Action::Answer, 1},   {2, "777", zenthor::Action::Answer, 2},
      {1, "777", zenthor::Action::Answer, 2},    {1, "10000", zenthor::Action::Malformed, 1},
      {1, "abc", zenthor::Action::Malformed, 1}, {4, "", zenthor::Action::Answer, 34},
  };
  for (const auto& c : cases) {
    const zenthor::Rule& rule = rules.pick(request(c.operation, c.amount));
    EXPECT_EQ(rule.action, c.action) << c.operation << " " << c.amount;
    EXPECT_EQ(rule.status, c.status) << c.operation << " " << c.amount;
  }
  // delay_ms in [default] is kept as milliseconds on the fallback rule.
  EXPECT_EQ(rules.fallback.delay, std::chrono::milliseconds(5));
  // The rules vector keeps the [[rule]] tables in the order the file gives them, so the indexes
  // follow the text above.
  EXPECT_EQ(rules.rules[0].responseCode, "51");
  EXPECT_EQ(rules.rules[2].malformation, zenthor::Malformation::Partial);
  EXPECT_EQ(rules.rules[3].errorCode, 7);
  EXPECT_EQ(rules.rules[3].errorText, "Хост недоступен");
  EXPECT_EQ(rules.rules[3].receipt, "A~B~");
}

// Typos in keys and actions are named as written. A malformation without action = "malformed" is
// refused, and so is an operation written as a text or too large for a whole number. [rule] and
// [defaults] are caught by name, and a broken header is checked only for its line prefix.
TEST(Rules, BadFilesNameTheLineAndTheFault) {
  struct Case {
    const char* toml;
    const char* error;
  } cases[] = {
      {"[[rule]]\naction = \"approve\"\nstatsu = 1\n", "rules: line 3: unknown key \"statsu\""},
      {"[[rule]]\naction = \"aprove\"\n", "rules: line 2: unknown action \"aprove\""},
      {"[[rule]]\naction = \"malformed\"\nmalformed = \"half\"\n", "unknown malformation \"half\""},
      {"[[rule]]\nmalformed = \"partial\"\n", "malformed needs action = \"malformed\""},
      {"[[rule]]\noperation = \"1\"\n", "line 2: operation must be a whole number"},
      {"[[rule]]\ndelay_ms = -1\n", "delay_ms must be a whole number from 0"},
      {"[[rule]]\noperation = 4294967296\n", "operation must be a whole number"},
      {"[[rule]]\nreceipt = 5\n", "receipt must be a text"},
      {"[rule]\naction = \"drop\"\n", "rule must be written [[rule]]"},
      {"[defaults]\n", "line 1: unknown key \"defaults\""},
      {"[[rule]\n", "rules: line 1:"},
  };
  for (const auto& c : cases) {
    const auto result = zenthor::parseRules(c.toml);
    EXPECT_NE(result.error.find(c.error), std::string::npos) << c.toml << "-> " << result.error;
  }
  // A file that cannot be read comes back through the same error field as a bad one.
  EXPECT_NE(zenthor::loadRules("/nonexistent/rules.toml").error.find("cannot be read"), std::string::npos);
}
