// The suite format: what a suite sends and expects, and every message for a bad suite,
// with its file, line and key.
#include <gtest/gtest.h>

#include <string>

#include "core/FieldTable.h"
#include "run/Suite.h"

namespace cashdrill {
namespace {

// Hands back the parsed suite, or a static empty Suite when parsing failed, so the error is
// reported through EXPECT_EQ and the caller's later checks fail on empty members instead of
// dereferencing an empty optional.
const Suite& parsed(const SuiteResult& r) {
  static const Suite none;
  EXPECT_EQ(r.error, "");
  return r.suite ? *r.suite : none;
}

// Looks a field up by ID in the step's list. A literal text gives its joined pieces, a text
// holding a reference gives "${...}", and an absent field gives "(none)", so a check can tell a
// missing field from the template's blank " ".
std::string fieldText(const Step& step, int id) {
  for (const auto& [field, text] : step.fields)
    if (field == id) return text.literal() ? text.joined() : "${...}";
  return "(none)";
}

// A step starts from the whole template of its operation with the suite's values laid over it.
// Fields may be keyed by name, by ID ("4") or by a name with its parenthesis ("CRMID
// (LogicalTerminalID)"), and integers are kept as text.
TEST(Suite, StepsOverTheTemplatesWithTheWindowsDefaults) {
  const SuiteResult good = ParseSuite(R"toml(
address = "10.0.0.5"
port = 2001
tills = 3
time_limit = 30

[[step]]
operation = "Оплата"
fields = { Amount = 12345, 4 = "840", "CRMID (LogicalTerminalID)" = "00000007", CardEntryMode = "1", PAN = "4276000011112222", CVV2 = "12$$" }

[[step]]
name = "Cancel"
operation = " Отмена кредита"
repeat = 2
time_limit = 5

[[step]]
operation = 26
)toml", "dir/smoke.toml");
  const Suite& suite = parsed(good);
  // The name is the file's base name without directory or extension: "dir/smoke.toml" gives
  // "smoke".
  EXPECT_EQ(suite.name, "smoke");
  EXPECT_EQ(suite.address, "10.0.0.5");
  // The port is kept as text even though the suite writes it as an integer.
  EXPECT_EQ(suite.port, "2001");
  EXPECT_EQ(suite.tills, 3);
  ASSERT_EQ(suite.steps.size(), 3u);

  const Step& pay = suite.steps[0];
  // A step with no name of its own takes its operation's name.
  EXPECT_EQ(pay.name, "Оплата");
  EXPECT_EQ(pay.row, 1);
  EXPECT_EQ(pay.line, 7);
  // A step without time_limit takes the suite's 30.
  EXPECT_EQ(pay.timeLimit, 30);
  EXPECT_EQ(pay.repeat, 1);
  EXPECT_EQ(pay.fields.size(), 20u);  // the whole template, in ascending ID
  EXPECT_EQ(pay.fields.front().first, field::kAmount);
  EXPECT_EQ(pay.fields.back().first, field::kTerminalOutID);
  EXPECT_EQ(fieldText(pay, field::kAmount), "12345");
  EXPECT_EQ(fieldText(pay, field::kCurrencyCode), "840");
  EXPECT_EQ(fieldText(pay, field::kTrxID), " ");  // the template's
  EXPECT_EQ(fieldText(pay, field::kPAN), "4276000011112222");
  EXPECT_EQ(fieldText(pay, field::kCRMID), "00000007");
  // "$$" writes one "$", so "12$$" reads "12$".
  EXPECT_EQ(fieldText(pay, field::kCVV2), "12$");
  // The operation code comes from the template and is never typed.
  EXPECT_EQ(fieldText(pay, field::kOperationCode), "1");
  EXPECT_EQ(fieldText(pay, field::kStatus), " ");

  const Step& cancel = suite.steps[1];
  EXPECT_EQ(cancel.name, "Cancel");
  EXPECT_EQ(cancel.row, 12);
  EXPECT_EQ(cancel.repeat, 2);
  EXPECT_EQ(cancel.timeLimit, 5);
  // Template values fill what the step leaves out: OrigOperationCode "3" and CRMID "00000002" both
  // come from the cancel template.
  EXPECT_EQ(fieldText(cancel, field::kOrigOperationCode), "3");
  EXPECT_EQ(fieldText(cancel, field::kCRMID), "00000002");
  // An integer operation picks by code; this one lands on row 7, whose template has six fields.
  EXPECT_EQ(suite.steps[2].row, 7);
  EXPECT_EQ(suite.steps[2].fields.size(), 6u);

  const SuiteResult defaults = ParseSuite("[[step]]\noperation = \"Баланс\"\n", "b.toml");
  EXPECT_EQ(parsed(defaults).address, "127.0.0.1");
  EXPECT_EQ(parsed(defaults).port, "2000");
  EXPECT_EQ(parsed(defaults).tills, 1);
  EXPECT_EQ(parsed(defaults).steps[0].timeLimit, 90);
}

// Texts split into literal and variable pieces, expectations come in three forms (text, number,
// regex), and save maps a variable to a field or to the result.
TEST(Suite, VariablesExpectationsAndSaves) {
  const SuiteResult r = ParseSuite(R"(
[[step]]
operation = "Оплата"
fields = { Amount = "10${iteration}" }
expect = { result = "Одобрено", Status = 1, 13 = { regex = "[0-9A-Z]{6}" } }
save = { auth = "AuthorizationCode", said = "result" }

[[step]]
operation = "Отмена"
fields = { Amount = "1001", AuthorizationCode = "${auth}", OrigOperationCode = 1 }
expect = { AuthorizationCode = "${auth} till ${till}" }
)", "v.toml");
  const Suite& suite = parsed(r);
  const Step& pay = suite.steps[0];
  // In the order of their keys, as TOML tables keep them.
  ASSERT_EQ(pay.expect.size(), 3u);
  // The keys sort as "13", "Status", "result" (digits before capitals before lower case). The key
  // 13 takes the label of its field's name, not "13".
  EXPECT_EQ(pay.expect[0].label, "AuthorizationCode");
  EXPECT_EQ(pay.expect[0].field, field::kAuthorizationCode);
  // A regex expectation keeps its pattern rather than an exact text.
  EXPECT_EQ(pay.expect[0].pattern, "[0-9A-Z]{6}");
  EXPECT_EQ(pay.expect[1].label, "Status");
  EXPECT_EQ(pay.expect[1].exact.joined(), "1");
  EXPECT_EQ(pay.expect[2].label, "result");
  // "result" maps to kResultField, which stands for the shown result text and not a protocol
  // field.
  EXPECT_EQ(pay.expect[2].field, kResultField);
  EXPECT_EQ(pay.expect[2].exact.joined(), "Одобрено");
  ASSERT_EQ(pay.save.size(), 2u);
  EXPECT_EQ(pay.save[0].variable, "auth");
  EXPECT_EQ(pay.save[0].field, field::kAuthorizationCode);
  EXPECT_EQ(pay.save[1].field, kResultField);

  // "10${iteration}" splits into the literal "10" and the variable "iteration". The parse accepts
  // it with no step saving it.
  const Text& amount = pay.fields[0].second;
  ASSERT_EQ(amount.pieces.size(), 2u);
  EXPECT_EQ(amount.pieces[0].text, "10");
  EXPECT_TRUE(amount.pieces[1].variable);
  EXPECT_EQ(amount.pieces[1].text, "iteration");
  // "${auth} till ${till}" gives three pieces: a variable, the literal " till ", and a variable.
  const Text& expected = suite.steps[1].expect[0].exact;
  ASSERT_EQ(expected.pieces.size(), 3u);
  EXPECT_EQ(expected.pieces[1].text, " till ");
  EXPECT_EQ(expected.pieces[2].text, "till");
  EXPECT_TRUE(expected.pieces[2].variable);
}

// One bad suite: what it shows, its TOML text, and the start of the error it must produce.
struct BadSuite {
  const char* what;
  const char* toml;
  const char* error;
};

TEST(Suite, BadSuitesNameFileLineAndKey) {
  const BadSuite cases[] = {
      {"toml syntax", "port = \n", "bad.toml:1: "},
      {"unknown top key", "adress = \"x\"\n[[step]]\noperation = 1\n",
       "bad.toml:1: adress: unknown key (name, address, port, tills, time_limit, step)"},
      {"port out of range", "port = 70000\n[[step]]\noperation = 1\n",
       "bad.toml:1: port: must be a whole number from 1 to 65535"},
      {"port as text", "port = \"2000\"\n[[step]]\noperation = 1\n",
       "bad.toml:1: port: must be a whole number from 1 to 65535"},
      {"no tills", "tills = 0\n[[step]]\noperation = 1\n", "bad.toml:1: tills: must be a whole number from 1 to 1000"},
      {"time limit below the window's", "time_limit = 4\n[[step]]\noperation = 1\n",
       "bad.toml:1: time_limit: must be a whole number from 5 to 900"},
      {"no steps", "port = 2000\n", "bad.toml:1: step: the suite has no [[step]]"},
      {"step as a table", "[step]\noperation = 1\n", "bad.toml:1: step: must be written [[step]]"},
      {"unknown step key", "[[step]]\noperation = 1\nrepeats = 2\n",
       "bad.toml:3: step[1].repeats: unknown key (name, operation, fields, expect, save, repeat, time_limit)"},
      {"no operation", "[[step]]\nrepeat = 2\n", "bad.toml:1: step[1].operation: every step names its operation"},
      {"unknown operation", "[[step]]\noperation = \"Оплата картой\"\n",
       "bad.toml:2: step[1].operation: unknown operation \"Оплата картой\""},
      {"unknown code", "[[step]]\noperation = 5\n", "bad.toml:2: step[1].operation: no operation has the code 5"},
      {"ambiguous code", "[[step]]\noperation = \"4\"\n",
       "bad.toml:2: step[1].operation: code 4 is both \"Отмена\" and \"Отмена кредита\": name the operation"},
      {"repeat zero", "[[step]]\noperation = 1\nrepeat = 0\n",
       "bad.toml:3: step[1].repeat: must be a whole number from 1 to 1000000"},
      {"fields not a table", "[[step]]\noperation = 1\nfields = 3\n",
       "bad.toml:3: step[1].fields: must be a table, for example fields = { ... }"},
      {"unknown field", "[[step]]\noperation = 1\nfields = { Amout = \"1\" }\n",
       "bad.toml:3: step[1].fields.Amout: unknown field \"Amout\""},
      {"unknown field ID", "[[step]]\noperation = 1\nfields = { 5 = \"1\" }\n",
       "bad.toml:3: step[1].fields.5: unknown field \"5\""},
      {"field of another operation", "[[step]]\noperation = 1\nfields = { ProviderCode = \"MTS\" }\n",
       "bad.toml:3: step[1].fields.ProviderCode: ProviderCode is not part of \"Оплата\""},
      {"operation code fixed", "[[step]]\noperation = 1\nfields = { OperationCode = 2 }\n",
       "bad.toml:3: step[1].fields.OperationCode: OperationCode is fixed by the operation"},
      {"response-only field", "[[step]]\noperation = 1\nfields = { Status = 1 }\n",
       "bad.toml:3: step[1].fields.Status: Status is not sent for \"Оплата\": only its answer is shown"},
      {"field twice", "[[step]]\noperation = 1\nfields = { Amount = \"1\", 0 = \"2\" }\n",
       "bad.toml:3: step[1].fields.Amount: Amount is given twice"},
      {"card number with a card reader", "[[step]]\noperation = 1\nfields = { PAN = \"4276\" }\n",
       "bad.toml:3: step[1].fields.PAN: PAN is typed in only with CardEntryMode 0, 1 or 6 written out (here \"3\")"},
      {"not an integer", "[[step]]\noperation = 1\nfields = { CardEntryMode = \"3a\" }\n",
       "bad.toml:3: step[1].fields.CardEntryMode: '3a' is not a valid integer value"},
      {"integer too big", "[[step]]\noperation = \"Кредит ваучер\"\nfields = { TrxIDCRM = 3000000000 }\n",
       "bad.toml:3: step[1].fields.TrxIDCRM: TrxIDCRM (STAN) must fit in a signed 32-bit integer"},
      {"value of a wrong type", "[[step]]\noperation = 1\nfields = { Amount = true }\n",
       "bad.toml:3: step[1].fields.Amount: must be a text or a whole number"},
      {"bad reference", "[[step]]\noperation = 1\nfields = { Amount = \"${1x}\" }\n",
       "bad.toml:3: step[1].fields.Amount: \"${\" must start a reference such as ${auth} (write \"$$\" for a \"$\")"},
      {"unsaved variable", "[[step]]\noperation = 1\n\n[[step]]\noperation = \"Отмена\"\nfields = { AuthorizationCode = \"${auth}\" }\n",
       "bad.toml:6: step[2].fields.AuthorizationCode: ${auth} is used before a step saves it"},
      {"variable saved by the same step", "[[step]]\noperation = 1\nfields = { CVV2 = \"${auth}\" }\nsave = { auth = \"AuthorizationCode\" }\n",
       "bad.toml:3: step[1].fields.CVV2: ${auth} is used before a step saves it"},
      {"unsaved variable in an expectation", "[[step]]\noperation = 1\nexpect = { AuthorizationCode = \"${auth}\" }\n",
       "bad.toml:3: step[1].expect.AuthorizationCode: ${auth} is used before a step saves it"},
      {"bad regular expression", "[[step]]\noperation = 1\nexpect = { Status = { regex = \"(1\" } }\n",
       "bad.toml:3: step[1].expect.Status: bad regular expression \"(1\": missing closing parenthesis at character 2"},
      {"repeat count beyond reason", "[[step]]\noperation = 1\nexpect = { Status = { regex = \"1{7777777777777777777}\" } }\n",
       "bad.toml:3: step[1].expect.Status: bad regular expression \"1{7777777777777777777}\": number too big in {} quantifier at character 7"},
      {"expectation of a wrong form", "[[step]]\noperation = 1\nexpect = { Status = { is = \"1\" } }\n",
       "bad.toml:3: step[1].expect.Status: must be a text, a whole number or { regex = \"...\" }"},
      {"expectation of an unknown field", "[[step]]\noperation = 1\nexpect = { Stat = 1 }\n",
       "bad.toml:3: step[1].expect.Stat: unknown field \"Stat\""},
      {"save of an unknown field", "[[step]]\noperation = 1\nsave = { auth = \"Authorisation\" }\n",
       "bad.toml:3: step[1].save.auth: unknown field \"Authorisation\""},
      {"save over the runner's variable", "[[step]]\noperation = 1\nsave = { till = \"Amount\" }\n",
       "bad.toml:3: step[1].save.till: ${till} is set by the runner"},
  };
  // Each case is parsed under the file name "bad.toml", which every expected prefix carries.
  for (const BadSuite& c : cases) {
    SCOPED_TRACE(c.what);
    const SuiteResult r = ParseSuite(c.toml, "bad.toml");
    EXPECT_FALSE(r.suite);
    // Only the prefix is compared, so for the TOML syntax case the parser's own wording after
    // "bad.toml:1: " is left free.
    EXPECT_TRUE(r.error.starts_with(c.error)) << r.error;
  }
}

// A file that cannot be read yields no suite and an error that names the path.
TEST(Suite, UnreadableFile) {
  const SuiteResult r = LoadSuite("/nonexistent/suite.toml");
  EXPECT_FALSE(r.suite);
  EXPECT_NE(r.error.find("/nonexistent/suite.toml"), std::string::npos) << r.error;
}

}  // namespace
}  // namespace cashdrill
