// What the recorder writes for runs the window cannot easily make in a test: a loop, a value
// cleared from the template, texts TOML and the suite format must escape. Each result is
// read back by the suite reader, which must take it as it stands.
#include <gtest/gtest.h>

#include <algorithm>

#include "kestlink/fields.h"
#include "run/Recorder.h"
#include "run/Suite.h"

namespace cashdrill {
namespace {

using namespace kestlink::protocol::field;

RecordedRun payment(const std::string& amount, const std::string& result, const std::string& auth) {
  RecordedRun run;
  run.row = 1;
  run.request = {{kAmount, amount}, {kCurrencyCode, "643"}, {kCardEntryMode, "3"}, {kCRMID, "00000001"}, {kCVV2, "X"}};
  run.response = {{kAmount, amount}, {kAuthorizationCode, auth}, {kStatus, result == "Одобрено" ? "1" : "16"}};
  run.result = result;
  return run;
}

TEST(Recorder, LoopIsOneStepAndKeepsOnlyWhatEveryRunGave) {
  Recorder recorder;
  recorder.Add(payment("1002", "Одобрено", "A1B2C3"), 7);
  recorder.Add(payment("1003", "Одобрено", "X9Y8Z7"), 7);
  recorder.Add(payment("1004", "Отказано", "Q1W2E3"), 7);
  recorder.Add(payment("1005", "Одобрено", "A1B2C4"), 8);  // the next loop
  const std::string toml = recorder.Suite("127.0.0.1", "2000");
  const SuiteResult read = ParseSuite(toml, "loop.toml");
  ASSERT_TRUE(read.suite) << read.error << "\n" << toml;
  ASSERT_EQ(read.suite->steps.size(), 2u);
  const Step& loop = read.suite->steps[0];
  EXPECT_EQ(loop.repeat, 3);
  // The first run's request; the result and Status changed within the loop, the code's
  // shape did not.
  EXPECT_NE(toml.find("fields = { Amount = \"1002\" }\nexpect = { AuthorizationCode = { regex = \"[0-9A-Z]{6}\" } }\nrepeat = 3\n"),
            std::string::npos)
      << toml;
  EXPECT_EQ(read.suite->steps[1].repeat, 1);
  EXPECT_EQ(read.suite->steps[1].name, "Оплата (2)");
}

TEST(Recorder, EscapesAndClearedValuesReadBackAsTyped) {
  Recorder recorder;
  RecordedRun run = payment("", "Отсутствует", "");
  run.request[kCVV2] = "1$2\"3\\";
  run.response = {{kTextResponse, "ОТКАЗ ${x}\t"}, {kStatus, "-3"}};
  run.timeLimit = 30;
  recorder.Add(run);
  run.timeLimit = 60;
  recorder.Add(run);
  const std::string toml = recorder.Suite("::1", "2001");
  const SuiteResult read = ParseSuite(toml, "escape.toml");
  ASSERT_TRUE(read.suite) << read.error << "\n" << toml;
  const Step& step = read.suite->steps[0];
  EXPECT_EQ(read.suite->address, "::1");
  EXPECT_EQ(read.suite->port, "2001");
  EXPECT_EQ(step.timeLimit, 30);
  EXPECT_EQ(read.suite->steps[1].timeLimit, 60);
  EXPECT_EQ(step.fields[0].second.joined(), "");  // Amount: the template's 1001 cleared, not sent
  const auto cvv2 = std::find_if(step.fields.begin(), step.fields.end(), [](const auto& f) { return f.first == kCVV2; });
  ASSERT_NE(cvv2, step.fields.end());
  EXPECT_EQ(cvv2->second.joined(), "1$2\"3\\");
  ASSERT_EQ(step.expect.size(), 3u);
  EXPECT_EQ(step.expect[0].label, "Status");
  EXPECT_EQ(step.expect[0].exact.joined(), "-3");
  EXPECT_EQ(step.expect[1].label, "TextResponse");
  EXPECT_TRUE(step.expect[1].exact.literal());
  EXPECT_EQ(step.expect[1].exact.joined(), "ОТКАЗ ${x}\t");
  EXPECT_EQ(step.expect[2].exact.joined(), "Отсутствует");
}

TEST(Recorder, RefusesWhatCannotBeASuite) {
  Recorder recorder;
  EXPECT_THROW(recorder.Suite("127.0.0.1", "2000"), std::invalid_argument);
  recorder.Add(payment("1001", "Одобрено", "A1B2C3"));
  for (const char* port : {"", "0", "65536", "20a0"}) EXPECT_THROW(recorder.Suite("127.0.0.1", port), std::invalid_argument) << port;
}

}  // namespace
}  // namespace cashdrill
