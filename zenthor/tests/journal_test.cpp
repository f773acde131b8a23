// Zenthor remembers, seen from the tills: the flows of the journal end to end on loopback
// (what the ledger decides case by case is in the journal's own tests), and lost answers
// reversed and out of the totals.
#include <gtest/gtest.h>

#include "TempDir.h"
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

// A text field in UTF-8, "<none>" when absent.
std::string text(const kp::Fields& fields, int id) {
  const auto it = fields.find(id);
  // std::get throws if the field holds an integer, so this is only for text fields.
  return it == fields.end() ? "<none>" : host::cp1251::toUtf8(std::get<std::string>(it->second));
}

// -1 when field 39 is absent, which no expected status equals, so a missing Status fails the
// comparison.
std::int32_t status(const kp::Fields& fields) {
  const auto it = fields.find(39);
  return it == fields.end() ? -1 : std::get<std::int32_t>(it->second);
}

// Currency 643 and the operation in 25. The amount (field 0) is set only when given, so a
// settlement (59) or balance request (13) goes without one.
kp::Fields request(std::int32_t operation, const std::string& amount = "") {
  kp::Fields r = {{4, "643"s}, {25, operation}};
  if (!amount.empty()) r[0] = amount;
  return r;
}
kp::Fields payment(const std::string& amount) { return request(1, amount); }
// A cancel (4) names its original by the auth code in field 13.
kp::Fields cancelOf(const std::string& amount, const std::string& authCode) {
  kp::Fields r = request(4, amount);
  r[13] = authCode;
  r[34] = 1;
  return r;
}
// A refund (29) names its original by the RRN in field 14.
kp::Fields refundOf(const std::string& amount, const std::string& rrn) {
  kp::Fields r = request(29, amount);
  r[14] = rrn;
  return r;
}

// Rules whose card, the default of terminal 00000001, has a balance of 12345.00.
zenthor::Rules withCard(zenthor::Rules rules) {
  // The card's balance is in minor units: 1'234'500 is 12345.00.
  rules.cards = {{"5555444433332222", "2907", 1'234'500, {"00000001"}}};
  return rules;
}

// A till: a connection of its own, whose requests carry its terminal number (CRMID).
class Till {
 public:
  // The test expects connect to return a false value; any other result fails it here.
  explicit Till(const Simulator& sim, std::string crmid = "00000001") : crmid_(std::move(crmid)) {
    EXPECT_FALSE(link_.connect("127.0.0.1", sim.portText()));
  }

  // Every request is stamped with the till's terminal in field 27, so the journal books it under
  // that terminal. errorCode 0 only says the exchange worked, whatever Status the answer carries.
  kp::Fields ask(kp::Fields request) {
    request[27] = crmid_;
    const kestlink::Outcome o = link_.exchange(request, 20s);
    EXPECT_EQ(o.errorCode, 0) << o.errorText;
    return o.response;
  }

  // The response code of the answer, whose Status must fit it: 1 for "00", 16 for a decline.
  std::string code(kp::Fields request) {
    const kp::Fields answer = ask(std::move(request));
    const std::string code = text(answer, 15);
    EXPECT_EQ(status(answer), code == "00" ? 1 : 16) << code << ": " << text(answer, 19);
    return code;
  }

  // The totals line of a settlement ("Сверка итогов").
  std::string settle() {
    // Request 59 is the settlement, whose field 19 holds the totals line.
    const kp::Fields answer = ask(request(59));
    EXPECT_EQ(status(answer), 1);
    return text(answer, 19);
  }

 private:
  std::string crmid_;
  kestlink::Link link_;
};

}  // namespace

// The steps depend on each other in order. The repeated cancel gets "12" because the one before it
// succeeded. The refunds of 3000 and 5000 leave 2000 of the 10000, so 2001 is refused with "13".
TEST(Journaled, CancelAndRefundFindTheirOriginal) {
  Simulator sim;
  Till till(sim);
  const kp::Fields paid = till.ask(payment("1001")), big = till.ask(payment("10000"));
  ASSERT_EQ(status(paid), 1);
  // The cancels use the small payment's auth code and the refunds use the large payment's RRN.
  const std::string auth = text(paid, 13), rrn = text(big, 14);
  struct Step {
    const char* what;
    kp::Fields request;
    const char* code;
  } steps[] = {
      {"cancel of no payment", cancelOf("1001", "ZZZZZZ"), "25"},
      {"cancel of another amount", cancelOf("1000", auth), "64"},
      {"cancel", cancelOf("1001", auth), "00"},
      {"the same cancel again", cancelOf("1001", auth), "12"},
      {"partial refund", refundOf("3000", rrn), "00"},
      {"partial refund again", refundOf("5000", rrn), "00"},
      {"refund beyond what is left", refundOf("2001", rrn), "13"},
      {"refund of an unknown RRN", refundOf("1", "000000000000"), "25"},
  };
  for (const Step& s : steps) EXPECT_EQ(till.code(s.request), s.code) << s.what;
}

TEST(Journaled, SettlementAnswersTheBatchsTotalsThenTheNextBatchStartsEmpty) {
  // withCard makes the balance 12345.00, so a payment of 999999.99 is declined "51".
  Simulator sim(withCard({}));
  Till one(sim), two(sim, "00000002");
  const kp::Fields a = one.ask(payment("1001")), b = one.ask(payment("2002"));
  // Operation 3 is counted as a credit (КРЕДИТЫ 1/5.00); ask() does not check its code.
  one.ask(request(3, "500"));
  EXPECT_EQ(one.code(cancelOf("2002", text(b, 13))), "00");
  EXPECT_EQ(one.code(refundOf("300", text(a, 14))), "00");
  EXPECT_EQ(one.code(payment("99999999")), "51");  // declined: in no total
  two.ask(payment("700"));

  const kp::Fields settled = one.ask(request(59));
  EXPECT_EQ(status(settled), 1);
  EXPECT_EQ(text(settled, 15), "00");
  // Payments 1001 + 2002 = 30.03, counted even though one was cancelled. The net is 30.03 - 5.00 -
  // 20.02 - 3.00 = 2.01. Terminal 00000002's 7.00 is not in it.
  EXPECT_EQ(text(settled, 19), "ОПЛАТЫ 2/30.03 КРЕДИТЫ 1/5.00 ОТМЕНЫ 1/20.02 ВОЗВРАТЫ 1/3.00 ИТОГО 2.01");
  EXPECT_EQ(text(settled, 90),
            "СВЕРКА ИТОГОВ~ТЕРМИНАЛ 00000001, ПАКЕТ 1~ОПЛАТЫ: 2 НА 30.03~КРЕДИТЫ: 1 НА 5.00~ОТМЕНЫ: 1 НА 20.02~"
            "ВОЗВРАТЫ: 1 НА 3.00~ИТОГО: 2.01~");
  EXPECT_EQ(settled.count(10), 0u) << "a settlement carries no card";

  // A second settlement finds batch 1 closed, so the new batch 2 is empty.
  const kp::Fields empty = one.ask(request(59));
  EXPECT_EQ(text(empty, 19), "ОПЛАТЫ 0/0.00 КРЕДИТЫ 0/0.00 ОТМЕНЫ 0/0.00 ВОЗВРАТЫ 0/0.00 ИТОГО 0.00");
  EXPECT_NE(text(empty, 90).find("ПАКЕТ 2~"), std::string::npos) << text(empty, 90);
  // Terminal 00000002 has its own batch, untouched by terminal 00000001's settlements.
  EXPECT_EQ(two.settle(), "ОПЛАТЫ 1/7.00 КРЕДИТЫ 0/0.00 ОТМЕНЫ 0/0.00 ВОЗВРАТЫ 0/0.00 ИТОГО 7.00");
}

// The balance moves 5000, then 3000 paid leaves 2000, so 2001 is declined "51". The credit of 1000
// (op 3) brings it to 3000, and the cancel of 3000 gives 6000.
TEST(Journaled, BalanceGoesDownAndUpAndAPaymentBeyondItIsDeclined51) {
  zenthor::Rules rules;
  rules.cards = {{"5555444433332222", "2907", 5000, {"00000001"}}};
  Simulator sim(rules);
  Till till(sim);
  auto balance = [&] {
    // The balance request carries no card, so the answer shows the rules' card of terminal
    // 00000001, masked, with its balance in field 0.
    const kp::Fields answer = till.ask(request(13));
    EXPECT_EQ(text(answer, 10), "555544******2222");
    EXPECT_EQ(text(answer, 11), "2907");
    return text(answer, 0);
  };
  EXPECT_EQ(balance(), "5000");
  const kp::Fields paid = till.ask(payment("3000"));
  EXPECT_EQ(text(paid, 10), "555544******2222");
  EXPECT_EQ(balance(), "2000");
  EXPECT_EQ(till.code(payment("2001")), "51");
  EXPECT_EQ(till.code(request(3, "1000")), "00");
  EXPECT_EQ(balance(), "3000");
  EXPECT_EQ(till.code(cancelOf("3000", text(paid, 13))), "00");
  EXPECT_EQ(balance(), "6000");
}

TEST(Journaled, ARepeatedTrxIdCrmGetsTheFirstAnswerAgainAndDebitsOnce) {
  Simulator sim;
  Till till(sim);
  kp::Fields numbered = payment("1001");
  // Field 26 is the trxIdCrm that marks the repeat.
  numbered[26] = 7;
  const kp::Fields first = till.ask(numbered), again = till.ask(numbered);
  ASSERT_EQ(status(first), 1);
  // Each listed field of the repeat equals the first answer's, and the settlement counts a single
  // payment of 10.01.
  for (int id : {6, 10, 11, 13, 14, 15, 19, 23, 39, 54, 90}) EXPECT_EQ(again.at(id), first.at(id)) << "field " << id;
  EXPECT_EQ(till.settle(), "ОПЛАТЫ 1/10.01 КРЕДИТЫ 0/0.00 ОТМЕНЫ 0/0.00 ВОЗВРАТЫ 0/0.00 ИТОГО 10.01");
}

// Answers decided but never received: one exchange cancelled by its client during the
// host's delay, one whose connection closed first. Both are reversed; a later run of the
// simulator on the same journal finds them in no total and the card's balance whole.
TEST(Journaled, LostAnswersAreReversedAndCountNowhere) {
  host::testing::TempDir dir;
  // The journal is a file in the temporary folder, so the second simulator reopens what the first
  // wrote.
  const std::string journal = (dir / "journal.sqlite").string();
  kp::Fields paying = payment("1001");
  // RawClient sends without a Till's stamping, so the terminal is set here to match the Till used
  // later.
  paying[27] = "00000001"s;  // the till's terminal, as below
  {
    Simulator slow(withCard(rulesOf("approve", 1, 60s)), 60s, journal);
    RawClient cancelling(slow.port()), closing(slow.port());
    // The request and its Cancel go in one send, so the Cancel arrives during the 60 s delay and
    // the answer is Status 53.
    cancelling.send(kp::encode({kp::Kind::Request, 1, paying}) + kp::encode({kp::Kind::Cancel, 1, {}}));
    const kp::DecodeResult r = cancelling.frame();
    ASSERT_EQ(r.state, kp::DecodeResult::State::Complete) << r.error.message;
    EXPECT_EQ(status(r.frame.fields), 53);
    // This client closes without reading, so its answer cannot be delivered.
    closing.send({kp::Kind::Request, 1, paying});
    closing.close();
    // Waiting for both log lines makes sure the two reversals were written before the simulator
    // goes out of scope.
    ASSERT_TRUE(slow.waitForLine("status=53 cancelled, undelivered rrn="));
    ASSERT_TRUE(slow.waitForLine("undelivered: connection closed"));
    for (const char* lost : {"status=53 cancelled", "connection closed"}) {
      const std::string line = slow.lineWith(lost);
      EXPECT_NE(line.find(" auth="), std::string::npos) << line;
      EXPECT_NE(line.find(", reversed "), std::string::npos) << line;
    }
  }
  Simulator later(withCard({}), 60s, journal);
  Till till(later);
  // The whole 1234500 means both lost debits were reversed.
  EXPECT_EQ(text(till.ask(request(13)), 0), "1234500");
  const kp::Fields paid = till.ask(paying);
  // Field 23, the trace number, continues from the numbers the first run used.
  EXPECT_EQ(std::get<std::int32_t>(paid.at(23)), 4) << "trace numbers go on from the journal";
  // Only the new payment is counted; the two lost ones are in no total.
  EXPECT_EQ(till.settle(), "ОПЛАТЫ 1/10.01 КРЕДИТЫ 0/0.00 ОТМЕНЫ 0/0.00 ВОЗВРАТЫ 0/0.00 ИТОГО 10.01");
}

// A card that is no card is declined "14" (its expiry "30"), and becomes no card of the journal.
TEST(Journaled, ACardThatIsNoCardIsDeclinedAndKeptAsNone) {
  host::testing::TempDir dir;
  const std::string journal = (dir / "journal.sqlite").string();
  Simulator sim({}, 60s, journal);
  Till till(sim);
  auto withField = [](int id, const std::string& value) {
    kp::Fields r = payment("1001");
    r[id] = value;
    return r;
  };
  struct Case {
    const char* what;
    kp::Fields request;
    const char* code;
  } cases[] = {
      {"a PAN of 8192 characters", withField(10, std::string(kp::kMaxText, '4')), "14"},
      {"a PAN of letters", withField(10, "41111111x1111111"), "14"},
      {"a TRACK2 without an expiry", withField(12, ";4111111111111111="), "14"},
      {"an expiry that is no YYMM", withField(11, "12/28"), "30"},
      {"a good TRACK2", withField(12, ";4111111111111111=2812101?"), "00"},
  };
  for (const Case& c : cases) EXPECT_EQ(till.code(c.request), c.code) << c.what;
  // This request is the journal's sixth row.
  EXPECT_EQ(text(till.ask(withField(10, "12")), 19), "НЕВЕРНЫЙ НОМЕР КАРТЫ");

  // The simulator is stopped before a read-only Store opens the same journal.
  sim.stop();
  zenthor::journal::Store reader(journal, zenthor::journal::Store::Access::Read);
  std::vector<std::string> cards;
  reader.forEachRow({}, [&](const zenthor::journal::Row& r) { cards.push_back(r.card); });
  // The five cases and then the "12" request, in order. Only the good TRACK2 keeps a card, masked,
  // so the summary counts one card.
  EXPECT_EQ(cards, (std::vector<std::string>{"", "", "", "", "411111******1111", ""}));
  EXPECT_EQ(reader.summary().cards, 1);
}
