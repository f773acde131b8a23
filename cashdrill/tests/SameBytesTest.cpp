// The window and the scenario runner send the same bytes: every operation of the catalogue,
// with the same field values, once from the window and once from a suite, each request
// frame captured on its way to the simulator.
#include <map>

#include "Peers.h"
#include "RunFixture.h"
#include "core/FieldTable.h"
#include "run/Runner.h"
#include "run/Suite.h"

namespace cashdrill {
namespace {

namespace kp = kestlink::protocol;

// A value for every field a cashier may type, Cyrillic and integers among them.
const std::map<int, std::string> kTyped = {
    {field::kAmount, "123456"},
    {field::kCurrencyCode, "840"},
    {field::kCardEntryMode, "1"},
    {field::kPAN, "4276000011112222"},
    {field::kCardExpiryDate, "2812"},
    {field::kAuthorizationCode, "AB12CD"},
    {field::kReferenceNumber, "263460000001"},
    {field::kTrxIDCRM, "77"},
    {field::kCRMID, "00000005"},
    {field::kOrigOperationCode, "1"},
    {field::kCVV2, "321"},
    {field::kCommodityCode, "101"},
    {field::kPaymentDetails, "ЛС 0012345, март"},
    {field::kProviderCode, "МТС"},
    {field::kPathParameters, "/var/lib/tormela/params"},
};

TEST_F(RunTest, WindowAndSuiteSendTheSameBytesForEveryOperation) {
  // A rule approves every request, whatever the journal would make of its cancel or refund:
  // the bytes are what counts here.
  zenthor::Rules approveAll;
  approveAll.rules.emplace_back();
  zenthor::testing::Simulator simulator(approveAll);
  testing::CapturingProxy proxy(simulator.port());
  form->PostPort->SetText(proxy.portText());

  for (int op = 1; op <= kOperationCount; ++op) {
    SCOPED_TRACE(kOperations[op - 1].name);
    // The fields of the operation a cashier can type in: all but the operation code and
    // the answer-only ones, the card number and expiry too since the entry mode is manual.
    std::map<int, std::string> values;
    for (const auto& [id, value] : kTyped) {
      const char* initial = TemplateValue(op, id);
      if (initial && (std::string_view(initial) != " " || ((id == 10 || id == 11) && TemplateValue(op, 8))))
        values[id] = value;
    }

    ChooseOperation(op);
    for (const auto& [id, value] : values) setRequest(id, value);
    run();
    EXPECT_EQ(result(), "Одобрено");

    std::string fields;
    for (const auto& [id, value] : values) fields += (fields.empty() ? "" : ", ") + std::to_string(id) + " = \"" + value + "\"";
    const SuiteResult suite = ParseSuite("port = " + proxy.portText() + "\n[[step]]\noperation = \"" +
                                             std::string(OperationName(op)) + "\"\nfields = { " + fields + " }\n",
                                         "same.toml");
    ASSERT_TRUE(suite.suite) << suite.error;
    RunSuite(*suite.suite);

    const auto connections = proxy.requests();
    ASSERT_EQ(connections.size(), static_cast<std::size_t>(2 * op));
    const std::vector<std::string>& window = connections[connections.size() - 2];
    const std::vector<std::string>& runner = connections.back();
    ASSERT_EQ(window.size(), 1u);
    ASSERT_EQ(runner.size(), 1u);
    EXPECT_EQ(runner[0], window[0]);
    // What both sent: every typed value and the template's own, nothing else.
    const kp::Fields sent = kp::decode(window[0]).frame.fields;
    EXPECT_EQ(std::get<std::int32_t>(sent.at(field::kOperationCode)), OperationCode(op));
    for (const auto& [id, value] : values) EXPECT_TRUE(sent.count(id)) << id;
  }
}

}  // namespace
}  // namespace cashdrill
