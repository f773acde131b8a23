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
using zenthor::testing::RawClient;
using zenthor::testing::rulesOf;
using zenthor::testing::Simulator;

namespace {

// The two ways an answer is built: from the journal's decision, and by the rules alone.
constexpr const char* kJournals[] = {":memory:", ""};

constexpr int kTextIds[] = {0, 4, 6, 10, 11, 12, 13, 14, 15, 19, 21, 27, 47, 80, 81, 82, 89, 90, 92, 93};
// Text fields that come back as sent.
constexpr int kEchoedTextIds[] = {0, 4, 11, 21, 27, 80, 81, 82, 89, 92, 93};
// Fields the answer sets itself, whatever the request held.
constexpr int kHostIds[] = {6, 13, 14, 15, 19, 23, 39, 53, 54, 90};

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
    if (id == 12 || id == 47) {
      EXPECT_EQ(answer.count(id), 0u);
    } else if (id != 10 && !hostOwned(id)) {
      ASSERT_EQ(answer.count(id), 1u);
      EXPECT_EQ(answer.at(id), value);
    }
  }
}

kestlink::Outcome pay(const Simulator& sim) {
  kestlink::Link link;
  EXPECT_FALSE(link.connect("127.0.0.1", sim.portText()));
  return link.exchange({{0, "1001"s}, {25, 1}}, 20s);
}

}  // namespace

TEST(Answer, EchoesTheRequestWithTheCardMasked) {
  const kp::Fields typed = {{0, "1001"s}, {4, "643"s}, {8, 1}, {10, "4276001234567890"s}, {11, "2612"s},
                            {21, "20261212154000"s}, {25, 1}, {26, 42}, {27, "00000001"s}, {34, 1},
                            {47, "123"s}, {80, "C"s}, {81, "D"s}, {82, "P"s}, {89, "/x"s}, {92, "5"s},
                            {93, "20000002"s}};
  kp::Fields track = {{0, "500"s}, {12, ";4276009876543210=27011010000?"s}, {25, 1}};
  struct Case {
    const char* name;
    const char* action;
    kp::Fields request;
    bool cancel;
    std::string pan, expiry;
    std::int32_t status;
  } cases[] = {
      {"typed card", "approve", typed, false, "427600******7890", "2612", 1},
      {"card from track 2", "approve", track, false, "427600******3210", "2701", 1},
      {"no card: one is made up", "approve", {{0, "1"s}, {25, 1}}, false, "427600******", "2812", 1},
      {"declined", "decline", typed, false, "427600******7890", "2612", 16},
      {"no connection", "no-connection", typed, false, "427600******7890", "2612", 34},
      {"cancelled: Status 53", "approve", typed, true, "427600******7890", "2612", 53},
      {"short number", "approve", {{0, "1"s}, {10, "12345678"s}, {25, 1}}, false, "****5678", "<none>", 1},
  };
  for (const char* journal : kJournals)
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (*journal ? " with a journal" : " without a journal"));
      Simulator sim(rulesOf(c.action, 1, c.cancel ? 60s : 0s), 60s, journal);
      const kp::Fields answer = answerTo(sim, c.request, c.cancel);
      EXPECT_EQ(std::get<std::int32_t>(answer.at(39)), c.status);
      expectEcho(c.request, answer);
      EXPECT_EQ(text(answer, 10).substr(0, c.pan.size()), c.pan);
      EXPECT_EQ(text(answer, 10).size(), c.request.count(10) ? text(c.request, 10).size() : 16u);
      EXPECT_EQ(text(answer, 11), c.expiry);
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
    const kp::Fields answer = answerTo(sim, {{0, "1001"s}, {25, 1}});
    const std::string receipt = host::cp1251::toUtf8(text(answer, 90));
    if (*c.expected)
      EXPECT_NE(receipt.find(c.expected), std::string::npos) << receipt;
    else
      EXPECT_EQ(answer.count(90), 0u) << receipt;
  }
}

// Requests at the limits: the longest text in each field, the largest body, rules with the
// longest texts, and a cancel of the largest request. Each is answered within the limits
// (the decoder of the test client would refuse anything over them), and the same
// simulator serves the next client.
namespace {

void expectAnswersWithinTheLimits(const std::string& journal) {
  const std::string longest(kp::kMaxText, '7');
  const kp::Fields payment = {{0, "1"s}, {25, 1}};
  // A payment of 0.01 with echoed text fields at full length, then one that fills the body
  // to its last byte.
  kp::Fields largest = payment;
  std::size_t body = kp::kIntegerFieldSize + kp::textFieldSize(1);
  for (int id : kEchoedTextIds) {
    if (id == 0) continue;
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
    const bool noAmountOrCard = id == 0 || id == 10 || id == 11 || id == 12;
    EXPECT_EQ(std::get<std::int32_t>(answer.at(39)), noAmountOrCard && !journal.empty() ? 16 : 1);
    expectEcho(request, answer);
    EXPECT_EQ(text(answer, 90).back(), '~') << "the receipt is cut at a line end";
    EXPECT_EQ(pay(plain).status, 1);
  }
  struct Case {
    const char* name;
    Simulator& sim;
    bool cancel;
    std::int32_t status;  // of the largest request
    std::int32_t next;    // of a payment after it
  } cases[] = {
      {"the largest body", plain, false, journal.empty() ? 1 : 16, 1},  // its card is no card
      {"the longest rule texts", withLongTexts, false, 34, 34},
      {"the largest body cancelled", slow, true, 53, 53},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const kp::Fields answer = answerTo(c.sim, largest, c.cancel);
    EXPECT_EQ(std::get<std::int32_t>(answer.at(39)), c.status);
    EXPECT_EQ(answer.count(19), 1u);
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
    EXPECT_EQ(std::get<std::int32_t>(answerTo(c.sim, payment, c.cancel).at(39)), c.next);
  }
  EXPECT_EQ(host::cp1251::toUtf8(text(answerTo(withLongTexts, payment), 19)).size(), 2 * kp::kMaxText)
      << "a rule's text is cut to the limit";
}

}  // namespace

TEST(Answer, RequestsAtEveryLimitAreAnsweredWithinTheLimits) {
  for (const char* journal : kJournals) {
    SCOPED_TRACE(*journal ? "with a journal" : "without a journal");
    expectAnswersWithinTheLimits(journal);
  }
}
