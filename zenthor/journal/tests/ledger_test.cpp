// What each operation means against the journal: the flows a till runs against a host that
// remembers, each step with the response code it must get.
#include <gtest/gtest.h>

#include "TempDir.h"
#include "requests.h"

using namespace zenthor::journal;
using namespace zenthor::journal::testing;

namespace {

// The default card of terminal 00000001, with a balance.
const Card kCard{"5555444433332222", "2907", 1'234'500, {"00000001"}};

// One exchange of a flow: the request, the response code it must get, and a label that names the
// step when the check fails.
struct Step {
  const char* what;
  Request request;
  const char* code;
};

// Books the steps in order through the one ledger, so each step sees what the earlier ones
// changed. EXPECT lets every step run even after one fails.
void expectCodes(Booked& book, const std::vector<Step>& steps) {
  for (const Step& s : steps) EXPECT_EQ(book(s.request).responseCode, s.code) << s.what;
}

// Both helpers take the request by value and return a changed copy, so a request built once can be
// varied per step.
Request withRrn(Request r, const std::string& rrn) {
  r.rrn = rrn;
  return r;
}

Request withTrxIdCrm(Request r, std::int32_t trxIdCrm) {
  r.trxIdCrm = trxIdCrm;
  return r;
}

}  // namespace

TEST(JournalLedger, CancelFindsItsOriginalInTheTerminalsOpenBatch) {
  Booked book;
  // The payment is on terminal 00000001 while the credit and the voucher are on 00000002, so the
  // terminal's own batch limits each search.
  const Decision paid = book(pay("1001"));
  const Decision credit = book(request(3, "500", "00000002"));
  const Decision voucher = book(request(71, "700", "00000002"));
  ASSERT_EQ(paid.responseCode, "00");
  ASSERT_EQ(paid.authCode.size(), 6u);

  // None of these may change the payment, which the cancel below still needs. The amount mismatch
  // answers 64 where the other misses answer 25, and a missing code or amount answers 30.
  const std::vector<Step> notFound = {
      {"unknown authorisation code", cancel("1001", "ZZZZZZ"), "25"},
      {"amount differs", cancel("1000", paid.authCode), "64"},
      {"another terminal", cancel("1001", paid.authCode, std::nullopt, "00000002"), "25"},
      {"a credit's OrigOperationCode", cancel("1001", paid.authCode, 3), "25"},
      {"an OrigOperationCode of neither", cancel("1001", paid.authCode, 13), "25"},
      {"another RRN", withRrn(cancel("1001", paid.authCode), "000000000000"), "25"},
      {"no authorisation code", cancel("1001", ""), "30"},
      {"no amount", cancel("", paid.authCode), "30"},
      {"a credit without OrigOperationCode", cancel("500", credit.authCode, std::nullopt, "00000002"), "25"},
  };
  expectCodes(book, notFound);
  // Carries both OrigOperationCode 1 and the payment's RRN; the step "another RRN" shows that an
  // RRN, when given, must match the original's.
  const Decision cancelled = book(withRrn(cancel("1001", paid.authCode, 1), paid.rrn));
  EXPECT_EQ(cancelled.status, 1);
  EXPECT_EQ(cancelled.note, "cancels row " + std::to_string(paid.row));
  EXPECT_EQ(cancelled.card, paid.card);
  // The cancel gets an authorisation code of its own rather than echoing the original's.
  EXPECT_NE(cancelled.authCode, paid.authCode);
  EXPECT_EQ(book.row(paid.row).state, State::Cancelled);
  // With the payment now Cancelled, a second cancel answers 12. The credit and the voucher are
  // both found by OrigOperationCode 3, while with none the credit was not found.
  const std::vector<Step> after = {
      {"twice", cancel("1001", paid.authCode), "12"},
      {"a credit by OrigOperationCode 3", cancel("500", credit.authCode, 3, "00000002"), "00"},
      {"a voucher by OrigOperationCode 3", cancel("700", voucher.authCode, 3, "00000002"), "00"},
  };
  expectCodes(book, after);

  // Net is 0 on both terminals even though 00000002 has credits 2/1200 and cancels 2/1200, so a
  // cancel undoes its original's movement rather than always subtracting.
  const Totals one = book.openTotals("00000001"), two = book.openTotals("00000002");
  EXPECT_EQ(one.debits, (Tally{1, 1001}));
  EXPECT_EQ(one.cancels, (Tally{1, 1001}));
  EXPECT_EQ(one.net, 0);
  EXPECT_EQ(two.credits, (Tally{2, 1200}));
  EXPECT_EQ(two.cancels, (Tally{2, 1200}));
  EXPECT_EQ(two.net, 0);
}

TEST(JournalLedger, RefundsOfOneOriginalNeverExceedItInTotal) {
  Booked book;
  // The 10000 payment (100.00) is refunded in parts; the other payment, cancelled at once, is the
  // cancelled original refused with 12 below.
  const Decision paid = book(pay("10000"));
  const Decision other = book(pay("700"));
  ASSERT_EQ(book(cancel("700", other.authCode)).responseCode, "00");

  const Decision first = book(refund("3000", paid.rrn));
  EXPECT_EQ(first.note, "refunds row " + std::to_string(paid.row) + ", 30.00 of 100.00 so far");
  // Traced: 3000 + 5000 = 8000 leaves 2000, so 2001 answers 13 and exactly 2000 is accepted, after
  // which even 1 answers 13. An amount with a decimal point is no amount and answers 30.
  const std::vector<Step> steps = {
      {"partial again", refund("5000", paid.rrn), "00"},
      {"beyond what is left", refund("2001", paid.rrn), "13"},
      {"the rest, by authorisation code", refund("2000", "", paid.authCode), "00"},
      {"nothing left", refund("1", paid.rrn), "13"},
      {"RRN and code of two originals", refund("1", paid.rrn, other.authCode), "25"},
      {"unknown RRN", refund("1", "000000000000"), "25"},
      {"a cancelled original", refund("100", other.rrn), "12"},
      {"neither RRN nor code", refund("100", ""), "30"},
      {"not an amount", refund("1.00", paid.rrn), "30"},
  };
  expectCodes(book, steps);
  // The original holds the refunded sum and stays Answered even when fully refunded.
  EXPECT_EQ(book.row(paid.row).refunded, 10000);
  EXPECT_EQ(book.row(paid.row).state, State::Answered);
  const Totals t = book.openTotals();
  // Debits count the cancelled payment too: 10700 - 700 - 10000 = 0.
  EXPECT_EQ(t.debits, (Tally{2, 10700}));
  EXPECT_EQ(t.cancels, (Tally{1, 700}));
  EXPECT_EQ(t.refunds, (Tally{3, 10000}));
  EXPECT_EQ(t.net, 0);

  const Decision partly = book(pay("900"));
  // Once partly refunded, a payment can no longer be cancelled (57).
  ASSERT_EQ(book(refund("100", partly.rrn)).responseCode, "00");
  EXPECT_EQ(book(cancel("900", partly.authCode)).responseCode, "57");

  // A refund reaches back beyond the settlement; its batch is the one it is made in.
  const Decision older = book(pay("400"));
  // The settlement closes the batch that holds the 400 payment.
  book(request(59));
  EXPECT_EQ(book(refund("400", older.rrn)).responseCode, "00");
  // The new batch holds only the refund, so its net goes negative.
  EXPECT_EQ(book.openTotals().refunds, (Tally{1, 400}));
  EXPECT_EQ(book.openTotals().net, -400);
}

TEST(JournalLedger, SettlementAnswersTheOpenBatchsTotalsThenTheNextStartsEmpty) {
  // kCard gives terminal 00000001 a card with a balance, which the 99999999 payment exceeds.
  Booked book(":memory:", {kCard});
  const Decision a = book(pay("1001")), b = book(pay("2002"));
  book(request(3, "500"));
  book(cancel("2002", b.authCode));
  book(refund("300", a.rrn));
  EXPECT_EQ(book(pay("99999999")).responseCode, "51");  // declined: in no total
  book(pay("700", "00000002"));

  // Traced: payments 10.01 + 20.02 = 30.03, less the 5.00 credit, the cancelled 20.02 and the 3.00
  // refund, gives 2.01. The declined payment and terminal 00000002's 700 are left out.
  const Decision settled = book(request(59));
  EXPECT_EQ(settled.status, 1);
  EXPECT_EQ(settled.responseCode, "00");
  EXPECT_EQ(settled.card, "");
  EXPECT_EQ(settled.text, "ОПЛАТЫ 2/30.03 КРЕДИТЫ 1/5.00 ОТМЕНЫ 1/20.02 ВОЗВРАТЫ 1/3.00 ИТОГО 2.01");
  EXPECT_EQ(settled.receipt, (std::vector<std::string>{"СВЕРКА ИТОГОВ", "ТЕРМИНАЛ 00000001, ПАКЕТ 1",
                                                       "ОПЛАТЫ: 2 НА 30.03", "КРЕДИТЫ: 1 НА 5.00", "ОТМЕНЫ: 1 НА 20.02",
                                                       "ВОЗВРАТЫ: 1 НА 3.00", "ИТОГО: 2.01"}));
  EXPECT_EQ(book.row(settled.row).batch, 1);

  // After settlement the payment's batch is closed, so the cancel no longer finds it.
  EXPECT_EQ(book(cancel("1001", a.authCode)).responseCode, "25");  // its batch is closed
  // A second settlement straight after reports batch 2 with every total zero.
  const Decision empty = book(request(59));
  EXPECT_EQ(empty.text, "ОПЛАТЫ 0/0.00 КРЕДИТЫ 0/0.00 ОТМЕНЫ 0/0.00 ВОЗВРАТЫ 0/0.00 ИТОГО 0.00");
  EXPECT_EQ(empty.receipt[1], "ТЕРМИНАЛ 00000001, ПАКЕТ 2");
  EXPECT_EQ(book.openTotals("00000002").debits, (Tally{1, 700}));  // another terminal's batch goes on
  // A till without a terminal number has batches numbered on their own from 1, and its receipt
  // line names only the batch.
  book(pay("400", ""));
  EXPECT_EQ(book(request(59, "", "")).receipt[1], "ПАКЕТ 1") << "a till without a terminal number";

  // Closed batch 1 of terminal 00000001 keeps its totals; net 201 is the 2.01 above in minor
  // units.
  const std::vector<Batch> closed = book.store().batches({"00000001", 1, false});
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_TRUE(closed[0].closed);
  EXPECT_EQ(closed[0].totals.net, 201);
}

TEST(JournalLedger, BalanceGoesDownAndUpAndDeclinesBeyondIt) {
  const std::vector<Card> cards = {{"5555444433332222", "2907", 5000, {"00000001"}},
                                   {"4111111111111111", "2512", 100, {}}};
  Booked book(":memory:", cards);
  // A missing amount becomes -1, so it can never pass for a balance.
  auto balanceOf = [&](const Request& r) { return book(r).amount.value_or(-1); };

  // Without a PAN the request uses its terminal's card from the cards list, and the card comes
  // back with only its first six and last four digits shown.
  const Decision first = book(request(13));
  EXPECT_EQ(first.amount, 5000);
  EXPECT_EQ(first.card, "555544******2222");
  EXPECT_EQ(first.expiry, "2907");
  const Decision paid = book(pay("3000"));
  // 5000 - 3000 = 2000, so the payment of 2001 below is declined.
  EXPECT_EQ(balanceOf(request(13)), 2000);
  const Decision declined = book(pay("2001"));
  EXPECT_EQ(declined.status, 16);
  EXPECT_EQ(declined.responseCode, "51");
  EXPECT_EQ(declined.text, "НЕДОСТАТОЧНО СРЕДСТВ");
  EXPECT_EQ(declined.authCode, "");
  // Traced from 2000: the credit adds 1000 (3000), cancelling the 3000 payment gives it back
  // (6000), and paying 1000 then refunding 400 ends at 5400.
  book(request(3, "1000"));
  EXPECT_EQ(balanceOf(request(13)), 3000);
  book(cancel("3000", paid.authCode));
  EXPECT_EQ(balanceOf(request(13)), 6000);
  const Decision again = book(pay("1000"));
  book(refund("400", again.rrn));
  EXPECT_EQ(balanceOf(request(13)), 5400);

  Request typed = request(13);
  // A typed PAN selects the second card, which is linked to no terminal.
  typed.pan = "4111111111111111";
  const Decision other = book(typed);
  EXPECT_EQ(other.amount, 100);
  EXPECT_EQ(other.card, "411111******1111");
  EXPECT_EQ(other.expiry, "2512");
  // A card without a balance in the rules file, and the test card, have no limit.
  typed.pan = "2200000000000004";
  EXPECT_EQ(balanceOf(typed), kUnlimitedBalance);
  // Terminal 00000002 has no card in the list, so its requests fall to the test card, which does
  // not decline even this amount.
  EXPECT_EQ(book(pay("999999999999999", "00000002")).responseCode, "00");
  const Decision test = book(request(13, "", "00000002"));
  EXPECT_EQ(test.amount, kUnlimitedBalance);
  EXPECT_EQ(test.text, "БАЛАНС НЕ ОГРАНИЧЕН");
  EXPECT_EQ(test.card, "427600******0009");
  EXPECT_EQ(test.expiry, "2812");
}

// A card that is no card is declined and kept as no card: nothing of it is in the row.
TEST(JournalLedger, ACardThatIsNoCardIsDeclined) {
  Booked book;
  // Sets the card fields and the TRACK2 flag directly on a payment, as if already read.
  auto withCard = [](const std::string& pan, const std::string& expiry, bool unreadableTrack2 = false) {
    Request r = pay("1001");
    r.pan = pan;
    r.expiry = expiry;
    r.unreadableTrack2 = unreadableTrack2;
    return r;
  };
  // Traced bounds: 8 and 19 digits are accepted, while 7 and 20 answer 14, as do non-digits and an
  // unparseable TRACK2. An empty expiry is allowed, but a present one must be four digits with
  // month 01 to 12, or it answers 30.
  const std::vector<Step> steps = {
      {"seven digits", withCard("4111111", ""), "14"},
      {"twenty digits", withCard("41111111111111111111", ""), "14"},
      {"not digits", withCard("4111-1111-1111-1111", ""), "14"},
      {"a long text", withCard(std::string(8192, '4') + "x", ""), "14"},
      {"TRACK2 that does not parse", withCard("", "", true), "14"},
      {"expiry not four digits", withCard("4111111111111111", "28123"), "30"},
      {"month 13", withCard("4111111111111111", "2813"), "30"},
      {"month 00", withCard("4111111111111111", "2800"), "30"},
      {"eight digits", withCard("41111111", "2812"), "00"},
      {"nineteen digits", withCard("4111111111111111111", ""), "00"},
  };
  expectCodes(book, steps);
  // The longest bad input is booked again to check that neither the answer nor its row keeps any
  // of it.
  const Decision declined = book(withCard(std::string(8192, '4') + "x", ""));
  EXPECT_EQ(declined.text, "НЕВЕРНЫЙ НОМЕР КАРТЫ");
  EXPECT_EQ(declined.card, "");
  const Row row = book.row(declined.row);
  EXPECT_EQ(row.card, "");
  EXPECT_FALSE(row.cardKey);
  EXPECT_EQ(book.record(withCard("12", ""), {1, "00"}).card, "") << "a rule's answer keeps no such card either";
  // A balance or a link check without a card is no card fault.
  EXPECT_EQ(book(request(26)).responseCode, "00");
}

TEST(JournalLedger, Track2IsReadIntoACardOrFlaggedUnreadable) {
  // Each case goes through Request::from, the way a till's fields arrive.
  struct Case {
    const char* track;
    const char* pan;
    const char* expiry;
    bool unreadable;
  } cases[] = {
      {";4111111111111111=2812101?", "4111111111111111", "2812", false},
      {"4111111111111111D2812", "4111111111111111", "2812", false},
      {";4111111111111111=", "", "", true},
      {";41111=2812", "", "", true},
      {"nonsense", "", "", true},
      {"", "", "", false},
  };
  // The sentinels ';' and '?' are optional and '=' or 'D' separates PAN from expiry. A PAN that is
  // too short or a missing expiry flags the track unreadable, while an empty track is simply no
  // card.
  for (const Case& c : cases) {
    const Request r = Request::from({{12, std::string(c.track)}, {25, 1}});
    EXPECT_EQ(r.pan, c.pan) << c.track;
    EXPECT_EQ(r.expiry, c.expiry) << c.track;
    EXPECT_EQ(r.unreadableTrack2, c.unreadable) << c.track;
  }
  EXPECT_FALSE(Request::from({{10, std::string("4111111111111111")}, {12, std::string("x")}}).unreadableTrack2)
      << "a typed PAN comes first";
}

TEST(JournalLedger, ARepeatedTrxIdCrmGetsTheFirstAnswerAgain) {
  Booked book(":memory:", {kCard});
  // A numbered voucher on terminal 00000002, booked twice with the same TrxIdCrm.
  const Request voucher = withTrxIdCrm(request(71, "1001", "00000002"), 7);
  const Decision first = book(voucher), again = book(voucher);
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.responseCode, "00");
  EXPECT_EQ(again.authCode, first.authCode);
  EXPECT_EQ(again.rrn, first.rrn);
  EXPECT_EQ(again.stan, first.stan);
  EXPECT_EQ(again.when, first.when);
  // The repeat is journaled as a row of its own, while the credit totals count the voucher once.
  EXPECT_NE(again.row, first.row);
  EXPECT_EQ(again.note, "repeats row " + std::to_string(first.row));
  EXPECT_EQ(book.openTotals("00000002").credits, (Tally{1, 1001}));

  Request otherAmount = voucher;
  otherAmount.amount = "2002";
  // The same number with another amount is no repeat and answers 94.
  EXPECT_EQ(book(otherAmount).responseCode, "94");
  const Request big = withTrxIdCrm(pay("99999999"), 9);
  EXPECT_EQ(book(big).responseCode, "51");
  const Decision declinedAgain = book(big);
  EXPECT_EQ(declinedAgain.responseCode, "51");
  // A decline is repeated too, and its repeat is the row just after it.
  EXPECT_EQ(declinedAgain.note, "repeats row " + std::to_string(declinedAgain.row - 1));

  // TrxIdCrm 0 is no number, so both bookings count: 1001 + 2 × 1001 = 3003 over 3.
  const Request unnumbered = withTrxIdCrm(request(71, "1001", "00000002"), 0);
  book(unnumbered);
  book(unnumbered);
  EXPECT_EQ(book.openTotals("00000002").credits, (Tally{3, 3003}));

  // An answer that never arrived is no answer to repeat.
  const Request lost = withTrxIdCrm(pay("100"), 11);
  const Decision lostFirst = book(lost);
  // Marking the first approval undelivered reverses it, so the retry is approved afresh and only
  // the retry counts.
  book.undelivered(lostFirst.row);
  const Decision retried = book(lost);
  EXPECT_EQ(retried.status, 1);
  EXPECT_NE(retried.authCode, lostFirst.authCode);
  EXPECT_EQ(book.openTotals().debits, (Tally{1, 100}));

  // The number is free again in the next batch.
  book(request(59, "", "00000002"));
  const Decision next = book(voucher);
  EXPECT_NE(next.authCode, first.authCode);
  EXPECT_EQ(book.openTotals("00000002").credits, (Tally{1, 1001}));
}

TEST(JournalLedger, AnUndeliveredApprovalIsReversedAndCountsNowhere) {
  Booked book(":memory:", {kCard});
  const Decision paid = book(pay("1001"));
  // An approval the till never received is Reversed: the totals are empty and the balance is back
  // in full.
  EXPECT_EQ(book.undelivered(paid.row), State::Reversed);
  EXPECT_EQ(book.openTotals(), Totals{});
  EXPECT_EQ(book(request(13)).amount, kCard.balance);
  EXPECT_EQ(book(cancel("1001", paid.authCode)).responseCode, "12");
  EXPECT_EQ(book.undelivered(paid.row), State::Reversed);  // once is enough

  const Decision p2 = book(pay("500"));
  // Reversing a lost cancel puts its original back to Answered, so the original can be cancelled
  // again.
  const Decision lostCancel = book(cancel("500", p2.authCode));
  EXPECT_EQ(book.undelivered(lostCancel.row), State::Reversed);
  EXPECT_EQ(book.row(p2.row).state, State::Answered);
  EXPECT_EQ(book(cancel("500", p2.authCode)).responseCode, "00");

  const Decision p3 = book(pay("800"));
  // Reversing a lost refund takes its sum off the original, so the full 800 can still be refunded.
  const Decision lostRefund = book(refund("300", p3.rrn));
  EXPECT_EQ(book.undelivered(lostRefund.row), State::Reversed);
  EXPECT_EQ(book.row(p3.row).refunded, 0);
  EXPECT_EQ(book(refund("800", p3.rrn)).responseCode, "00");

  // A decline and a balance inquiry move nothing, so they stay Undelivered instead of Reversed.
  EXPECT_EQ(book.undelivered(book(pay("99999999")).row), State::Undelivered);
  EXPECT_EQ(book.undelivered(book(request(13)).row), State::Undelivered);
  const Totals t = book.openTotals();
  // Traced: debits 500 + 800 = 1300, less the 500 cancel and the 800 refund, net 0. The reversed
  // 1001 counts nowhere.
  EXPECT_EQ(t.debits, (Tally{2, 1300}));
  EXPECT_EQ(t.cancels, (Tally{1, 500}));
  EXPECT_EQ(t.refunds, (Tally{1, 800}));
  EXPECT_EQ(t.net, 0);

  // A settlement the till never heard leaves its batch open, unless the terminal moved on.
  const Decision lostSettlement = book(request(59));
  // The batch stays open, so the next settlement reports the same totals and closes batch 1.
  EXPECT_EQ(book.undelivered(lostSettlement.row), State::Reversed);
  EXPECT_EQ(book(request(59)).text, lostSettlement.text);
  const Decision lateSettlement = book(request(59));
  // A payment after the late settlement shows the terminal has moved on to batch 3, so that
  // settlement is not reversed and batch 2 stays closed.
  book(pay("1"));
  EXPECT_EQ(book.undelivered(lateSettlement.row), State::Undelivered);
  EXPECT_EQ(book.store().batches({"00000001", std::nullopt, true}).at(0).number, 3);
}

TEST(JournalLedger, RuleAnswersAreJournaledAndOnlyTheirApprovedMovementsCount) {
  Booked book;
  // A rule's answer is journaled, and an approval still gets an authorisation code and an RRN from
  // the journal.
  const Decision approved = book.record(pay("1001"), {1, "00"});
  EXPECT_EQ(approved.authCode.size(), 6u);
  EXPECT_FALSE(approved.rrn.empty());
  EXPECT_EQ(approved.text, "");  // the rule's own
  book.record(pay("10"), {17, "Y1"});
  book.record(pay("500"), {16, "05"});
  // With the third field false the row is kept Undelivered, with no status and no RRN.
  const Decision dropped = book.record(pay("500"), {1, "", false});
  const Decision noHost = book.record(pay("5"), {34, ""});
  EXPECT_EQ(noHost.rrn, "");
  EXPECT_EQ(noHost.authCode, "");
  const Row droppedRow = book.row(dropped.row);
  EXPECT_EQ(droppedRow.state, State::Undelivered);
  EXPECT_FALSE(droppedRow.status);
  EXPECT_EQ(droppedRow.rrn, "");

  // A rule's cancel marks no original; the ledger's own cancel finds the rule's payment.
  book.record(cancel("1001", approved.authCode), {1, "00"});
  // The rule's cancel leaves the payment Answered, so the ledger's own cancel after it still finds
  // the payment.
  EXPECT_EQ(book.row(approved.row).state, State::Answered);
  EXPECT_EQ(book(cancel("1001", approved.authCode)).responseCode, "00");
  const Totals t = book.openTotals();
  // Of the payments recorded through rules, only 1001 and 10 are counted: 2/1011.
  EXPECT_EQ(t.debits, (Tally{2, 1011}));
  EXPECT_EQ(t.cancels, (Tally{1, 1001}));
}

TEST(JournalLedger, AJournalFileCarriesTraceNumbersBatchesAndBalancesAcrossRuns) {
  host::testing::TempDir dir;
  const std::string path = (dir / "journal.sqlite").string();
  Decision first;
  {
    Booked book(path, {kCard});
    first = book(pay("1001"));
  }
  Booked again(path, {kCard});
  const Decision second = again(pay("1001"));
  // The trace number carries on from the file, and the balance reflects the payment made in the
  // first run.
  EXPECT_EQ(second.stan, first.stan + 1);
  EXPECT_NE(second.rrn, first.rrn);
  EXPECT_NE(second.authCode, first.authCode);
  EXPECT_EQ(again(cancel("1001", first.authCode)).responseCode, "00");
  EXPECT_EQ(again(request(13)).amount, *kCard.balance - 1001);
}

TEST(JournalLedger, LookupsNeverScanTheJournal) {
  Booked book;
  // 600 rounds over two terminals mix cancels, refunds, repeated TrxIdCrm numbers, lost answers,
  // balance inquiries and a settlement every 100, so every lookup path runs on a journal of some
  // size.
  for (int i = 1; i <= 600; ++i) {
    const Decision paid = book(withTrxIdCrm(pay(std::to_string(i), i % 2 ? "00000001" : "00000002"), i));
    if (i % 3 == 0) book(cancel(std::to_string(i), paid.authCode, 1, i % 2 ? "00000001" : "00000002"));
    if (i % 5 == 0) book(refund("1", paid.rrn));
    if (i % 7 == 0) book(withTrxIdCrm(pay(std::to_string(i), i % 2 ? "00000001" : "00000002"), i));
    if (i % 11 == 0) book.undelivered(paid.row);
    if (i % 13 == 0) book(request(13));
    if (i % 100 == 0) book(request(59));
  }
  // fullScanSteps counts the steps spent scanning whole tables, and it must stay 0 across all of
  // these lookups.
  EXPECT_EQ(book.store().fullScanSteps(), 0);
}
