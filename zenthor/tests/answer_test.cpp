// What the simulator answers, seen on the wire: the echo of the request (card masked, its
// secrets left out, also for Status 53), the receipt by status, and answers to requests at
// every limit of the protocol, each built within the limits while the same process goes on
// serving; with the journal deciding the answers and without one.
#include <gtest/gtest.h>

#include "host/codec.h"
#include "kestlink/link.h"
#include "raw_client.h"
#include "zenthor/testing.h"

using namespace std::chrono_literals;
using namespace std::string_literals;
namespace kp = kestlink::protocol;
namespace field = kp::field;
namespace operation = kp::operation;
namespace status = kp::status;
using zenthor::testing::RawClient;
using zenthor::testing::rulesOf;
using zenthor::testing::Simulator;

namespace {

// The two ways an answer is built: from the journal's decision, and by the rules alone.
constexpr const char* kJournals[] = {":memory:", ""};

constexpr int kTextIds[] = {field::kAmount, field::kCurrencyCode, field::kTransDateTime, field::kPAN,
                            field::kCardExpiryDate, field::kTRACK2, field::kAuthorizationCode,
                            field::kReferenceNumber, field::kResponseCodeHost, field::kTextResponse,
                            field::kTerminalDateTime, field::kCRMID, field::kCVV2, field::kCommodityCode,
                            field::kPaymentDetails, field::kProviderCode, field::kPathParameters, field::kReceiptData,
                            field::kAmountFee, field::kTerminalOutID};
// Text fields that come back as sent.
constexpr int kEchoedTextIds[] = {field::kAmount, field::kCurrencyCode, field::kCardExpiryDate,
                                  field::kTerminalDateTime, field::kCRMID, field::kCommodityCode,
                                  field::kPaymentDetails, field::kProviderCode, field::kPathParameters,
                                  field::kAmountFee, field::kTerminalOutID};
// Fields the answer sets itself, whatever the request held.
constexpr int kHostIds[] = {field::kTransDateTime, field::kAuthorizationCode, field::kReferenceNumber,
                            field::kResponseCodeHost, field::kTextResponse, field::kTrxID, field::kStatus,
                            field::kProcessingFlag, field::kTrxIDHost, field::kReceiptData};

// One request and its reply on a connection of its own.
kp::Fields answerTo(const Simulator& sim, const kp::Fields& request, bool cancel = false) {
  RawClient client(sim.port());
  client.send({kp::Kind::Request, 7, request});
  if (cancel) client.send({kp::Kind::Cancel, 7, {}});
  const kp::DecodeResult r = client.frame();
  EXPECT_EQ(r.state, kp::DecodeResult::State::Complete) << r.error.message;
  EXPECT_EQ(r.frame.kind, kp::Kind::Response);
  EXPECT_EQ(r.frame.seq, 7u);
  return r.frame.fields;
}

std::string text(const kp::Fields& fields, int id) {
  const auto it = fields.find(id);
  return it == fields.end() ? "<none>" : std::get<std::string>(it->second);
}

bool hostOwned(int id) { return std::find(std::begin(kHostIds), std::end(kHostIds), id) != std::end(kHostIds); }

// Every field of `request` is in `answer` as sent, but the card's: the number masked, track 2
// and CVV2 left out.
void expectEcho(const kp::Fields& request, const kp::Fields& answer) {
  for (const auto& [id, value] : request) {
    SCOPED_TRACE("field " + std::to_string(id));
    if (id == field::kTRACK2 || id == field::kCVV2) {
      EXPECT_EQ(answer.count(id), 0u);
    } else if (id != field::kPAN && !hostOwned(id)) {
      ASSERT_EQ(answer.count(id), 1u);
      EXPECT_EQ(answer.at(id), value);
    }
  }
}

kestlink::Outcome pay(const Simulator& sim) {
  kestlink::Link link;
  EXPECT_FALSE(link.connect("127.0.0.1", sim.portText()));
  return link.exchange({{field::kAmount, "1001"s}, {field::kOperationCode, operation::kPayment}}, 20s);
}

}  // namespace

TEST(Answer, EchoesTheRequestWithTheCardMasked) {
  const kp::Fields typed = {{field::kAmount, "1001"s},
                            {field::kCurrencyCode, "643"s},
                            {field::kCardEntryMode, 1},
                            {field::kPAN, "4276001234567890"s},
                            {field::kCardExpiryDate, "2612"s},
                            {field::kTerminalDateTime, "20261212154000"s},
                            {field::kOperationCode, operation::kPayment},
                            {field::kTrxIDCRM, 42},
                            {field::kCRMID, "00000001"s},
                            {field::kOrigOperationCode, operation::kPayment},
                            {field::kCVV2, "123"s},
                            {field::kCommodityCode, "C"s},
                            {field::kPaymentDetails, "D"s},
                            {field::kProviderCode, "P"s},
                            {field::kPathParameters, "/x"s},
                            {field::kAmountFee, "5"s},
                            {field::kTerminalOutID, "20000002"s}};
  const kp::Fields track = {{field::kAmount, "500"s},
                            {field::kTRACK2, ";4276009876543210=27011010000?"s},
                            {field::kOperationCode, operation::kPayment}};
  const kp::Fields noCard = {{field::kAmount, "1"s}, {field::kOperationCode, operation::kPayment}};
  const kp::Fields shortNumber = {
      {field::kAmount, "1"s}, {field::kPAN, "12345678"s}, {field::kOperationCode, operation::kPayment}};
  struct Case {
    const char* name;
    const char* action;
    kp::Fields request;
    bool cancel;
    std::string pan, expiry;
    std::int32_t status;
  } cases[] = {
      {"typed card", "approve", typed, false, "427600******7890", "2612", status::kApproved},
      {"card from track 2", "approve", track, false, "427600******3210", "2701", status::kApproved},
      {"no card: one is made up", "approve", noCard, false, "427600******", "2812", status::kApproved},
      {"declined", "decline", typed, false, "427600******7890", "2612", status::kDeclined},
      {"no connection", "no-connection", typed, false, "427600******7890", "2612", status::kNoConnection},
      {"cancelled: Status 53", "approve", typed, true, "427600******7890", "2612", status::kCancelled},
      {"short number", "approve", shortNumber, false, "****5678", "<none>", status::kApproved},
  };
  for (const char* journal : kJournals)
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (*journal ? " with a journal" : " without a journal"));
      Simulator sim(rulesOf(c.action, 1, c.cancel ? 60s : 0s), 60s, journal);
      const kp::Fields answer = answerTo(sim, c.request, c.cancel);
      EXPECT_EQ(std::get<std::int32_t>(answer.at(field::kStatus)), c.status);
      expectEcho(c.request, answer);
      EXPECT_EQ(text(answer, field::kPAN).substr(0, c.pan.size()), c.pan);
      EXPECT_EQ(text(answer, field::kPAN).size(),
                c.request.count(field::kPAN) ? text(c.request, field::kPAN).size() : 16u);
      EXPECT_EQ(text(answer, field::kCardExpiryDate), c.expiry);
    }
}

TEST(Answer, ReceiptByStatusAndRule) {
  struct Case {
    const char* action;
    std::int32_t status;
    std::optional<std::string> receipt;
    const char* expected;  // in the receipt, or "" for none
  } cases[] = {
      {"approve", 1, {}, "КОД АВТОРИЗАЦИИ "}, {"decline", 16, {}, "ОТКАЗАНО~"},
      {"offline", 17, {}, "ОДОБРЕНО OFFLINE~"}, {"reversal", 13, {}, "ВЫПОЛНЕНА АВАРИЙНАЯ ОТМЕНА~"},
      {"no-connection", 34, {}, ""},          {"status", 2, {}, ""},
      {"status", 0, {}, ""},                   {"status", 2, "ЧЕК~"s, "ЧЕК~"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.action) + " " + std::to_string(c.status));
    zenthor::Rules rules = rulesOf(c.action, c.status);
    rules.fallback.receipt = c.receipt;
    Simulator sim(rules);
    const kp::Fields answer = answerTo(sim, {{field::kAmount, "1001"s}, {field::kOperationCode, operation::kPayment}});
    const std::string receipt = host::cp1251::toUtf8(text(answer, field::kReceiptData));
    if (*c.expected)
      EXPECT_NE(receipt.find(c.expected), std::string::npos) << receipt;
    else
      EXPECT_EQ(answer.count(field::kReceiptData), 0u) << receipt;
  }
}

// Requests at the limits: the longest text in each field, the largest body, rules with the
// longest texts, and a cancel of the largest request. Each is answered within the limits
// (the decoder of the test client would refuse anything over them), and the same
// simulator serves the next client.
namespace {

void expectAnswersWithinTheLimits(const std::string& journal) {
  const std::string longest(kp::kMaxText, '7');
  const kp::Fields payment = {{field::kAmount, "1"s}, {field::kOperationCode, operation::kPayment}};
  // A payment of 0.01 with echoed text fields at full length, then one that fills the body
  // to its last byte.
  kp::Fields largest = payment;
  std::size_t body = kp::kIntegerFieldSize + kp::textFieldSize(1);
  for (int id : kEchoedTextIds) {
    if (id == field::kAmount) continue;
    const std::size_t room = kp::kMaxBody - body;
    if (room < kp::textFieldSize(0)) break;
    const std::size_t size = std::min(kp::kMaxText, room - kp::textFieldSize(0));
    largest[id] = longest.substr(0, size);
    body += kp::textFieldSize(size);
  }
  ASSERT_EQ(body, kp::kMaxBody);
  ASSERT_EQ(kp::encode({kp::Kind::Request, 1, largest}).size(), kp::kHeaderSize + kp::kMaxBody);

  zenthor::Rules longTexts = rulesOf("no-connection", 34);
  std::string longUtf8;
  while (longUtf8.size() < 2 * kp::kMaxText) longUtf8 += "Ж";  // one byte in Windows-1251
  longTexts.fallback.textResponse = longTexts.fallback.receipt = longTexts.fallback.responseCode = longUtf8;
  longTexts.fallback.errorCode = 9;
  longTexts.fallback.errorText = longUtf8;

  Simulator plain({}, 60s, journal), withLongTexts(longTexts, 60s, journal),
      slow(rulesOf("approve", 1, 60s), 60s, journal);
  for (int id : kTextIds) {
    SCOPED_TRACE("field " + std::to_string(id) + " at full length");
    kp::Fields request = payment;
    request[id] = longest;
    const kp::Fields answer = answerTo(plain, request);
    // A journal declines an amount that is no amount ("30"), and a card that is no card.
    const bool noAmountOrCard =
        id == field::kAmount || id == field::kPAN || id == field::kCardExpiryDate || id == field::kTRACK2;
    EXPECT_EQ(std::get<std::int32_t>(answer.at(field::kStatus)),
              noAmountOrCard && !journal.empty() ? status::kDeclined : status::kApproved);
    expectEcho(request, answer);
    EXPECT_EQ(text(answer, field::kReceiptData).back(), '~') << "the receipt is cut at a line end";
    EXPECT_EQ(pay(plain).status, status::kApproved);
  }
  struct Case {
    const char* name;
    Simulator& sim;
    bool cancel;
    std::int32_t status;  // of the largest request
    std::int32_t next;    // of a payment after it
  } cases[] = {
      // Its card is no card.
      {"the largest body", plain, false, journal.empty() ? status::kApproved : status::kDeclined, status::kApproved},
      {"the longest rule texts", withLongTexts, false, status::kNoConnection, status::kNoConnection},
      {"the largest body cancelled", slow, true, status::kCancelled, status::kCancelled},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const kp::Fields answer = answerTo(c.sim, largest, c.cancel);
    EXPECT_EQ(std::get<std::int32_t>(answer.at(field::kStatus)), c.status);
    EXPECT_EQ(answer.count(field::kTextResponse), 1u);
    // Of the echo, what fits, as sent; the largest fields are left out.
    std::size_t echoed = 0;
    for (int id : kEchoedTextIds)
      if (largest.count(id) && answer.count(id)) {
        EXPECT_EQ(answer.at(id), largest.at(id)) << id;
        ++echoed;
      }
    EXPECT_GT(echoed, 0u);
    EXPECT_LT(echoed, largest.size() - 1);
    // The same simulator serves the next request.
    EXPECT_EQ(std::get<std::int32_t>(answerTo(c.sim, payment, c.cancel).at(field::kStatus)), c.next);
  }
  EXPECT_EQ(host::cp1251::toUtf8(text(answerTo(withLongTexts, payment), field::kTextResponse)).size(), 2 * kp::kMaxText)
      << "a rule's text is cut to the limit";
}

}  // namespace

TEST(Answer, RequestsAtEveryLimitAreAnsweredWithinTheLimits) {
  for (const char* journal : kJournals) {
    SCOPED_TRACE(*journal ? "with a journal" : "without a journal");
    expectAnswersWithinTheLimits(journal);
  }
}
