/*
 * Decides payment requests against the store. Each request first becomes a Draft with a new row
 * id, its terminal's batch, a reference number and, for card operations, the card's key, masked
 * number and opening balance. decide then approves or declines by operation, and finish adds the
 * auth code, inserts the row and applies its net to the batch totals and the card's movement.
 * record keeps an answer decided elsewhere, and undelivered takes a committed row's effect back. A
 * card's balance is always its opening plus what the store says moved.
 */
#include "zenthor/journal/ledger.h"

#include <algorithm>
#include <ctime>

#include "auth_code.h"
#include "host/codec.h"
#include "zenthor/journal/conventions.h"

namespace zenthor::journal {

namespace {

using Clock = std::chrono::system_clock;
namespace kp = kestlink::protocol;
namespace field = kp::field;
namespace operation = kp::operation;

// An absent operation compares unequal to every code, so it is neither a debit nor a credit.
bool isDebit(std::optional<std::int32_t> op) {
  return op == operation::kPayment || op == operation::kCashWithdrawal || op == operation::kUtilityPayment ||
         op == operation::kThirdPartyPayment;
}
bool isCredit(std::optional<std::int32_t> op) { return op == operation::kCredit || op == operation::kCreditVoucher; }
// OrigOperationCode says whether a cancel voids a debit or a credit; without it, a debit.
Kind cancelledKind(std::optional<std::int32_t> origOperation) {
  if (!origOperation || isDebit(origOperation)) return Kind::Debit;
  // Any other original code gives Kind::None.
  return isCredit(origOperation) ? Kind::Credit : Kind::None;
}
bool isApproval(std::int32_t status) { return status == kp::status::kApproved || status == kp::status::kApprovedOffline; }
// Statuses whose answer the host took no part in: no reference number.
bool withoutHost(std::int32_t status) {
  return status == kp::status::kNoConnection || status == kp::status::kCancelled;
}

// Why the host declines; docs/zenthor.md has the same table.
struct Reason {
  const char* code;
  const char* text;
  const char* note;
};
// An empty note leaves the decision's note untouched.
constexpr Reason kApproved{"00", "ОДОБРЕНО", ""};
constexpr Reason kBadCard{"14", "НЕВЕРНЫЙ НОМЕР КАРТЫ", "the card number is not 8 to 19 digits"};
constexpr Reason kBadTrack2{"14", "НЕВЕРНЫЙ НОМЕР КАРТЫ", "TRACK2 holds no card number and expiry"};
constexpr Reason kBadExpiry{"30", "ОШИБКА ФОРМАТА", "the card's expiry is not YYMM"};
constexpr Reason kAlreadyVoid{"12", "ОПЕРАЦИЯ УЖЕ ОТМЕНЕНА", "the original is already cancelled or reversed"};
constexpr Reason kBeyondLeft{"13", "СУММА БОЛЬШЕ ОСТАТКА ОПЕРАЦИИ", "the refunds would exceed the original"};
constexpr Reason kNoOriginal{"25", "ИСХОДНАЯ ОПЕРАЦИЯ НЕ НАЙДЕНА", "no such original"};
constexpr Reason kFormat{"30", "ОШИБКА ФОРМАТА", "a field the operation needs is missing or not a number"};
constexpr Reason kNoFunds{"51", "НЕДОСТАТОЧНО СРЕДСТВ", "beyond the card's balance"};
constexpr Reason kPartlyRefunded{"57", "ОПЕРАЦИЯ УЖЕ ЧАСТИЧНО ВОЗВРАЩЕНА", "the original is partly refunded"};
constexpr Reason kAmountDiffers{"64", "СУММА НЕ СОВПАДАЕТ С ИСХОДНОЙ", "the amount differs from the original's"};
constexpr Reason kTrxIdUsed{"94", "НОМЕР ТРАНЗАКЦИИ УЖЕ ИСПОЛЬЗОВАН", "TrxIDCRM already used by another request"};
// textOf searches this table by code. kBadTrack2 and kBadExpiry are not listed, but they share
// codes and texts with kBadCard and kFormat.
constexpr Reason kReasons[] = {kApproved, kBadCard,        kAlreadyVoid,   kBeyondLeft, kNoOriginal,
                               kFormat,   kNoFunds,        kPartlyRefunded, kAmountDiffers, kTrxIdUsed};

constexpr const char* kUnlimitedText = "БАЛАНС НЕ ОГРАНИЧЕН";

// decideRepeat uses this to rebuild a stored answer's text; an unknown code gives an empty text.
std::string textOf(const std::string& responseCode) {
  for (const Reason& r : kReasons)
    if (responseCode == r.code) return r.text;
  return {};
}

// Minor units: 1 to 15 digits, above 0.
std::optional<std::int64_t> amountOf(const std::string& text) {
  // Fifteen digits stay far below the int64 limit, so stoll cannot overflow. "0" or "000" pass the
  // digit check but fail on value.
  if (text.empty() || text.size() > 15 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const std::int64_t value = std::stoll(text);
  if (value <= 0) return std::nullopt;
  return value;
}

bool digits(std::string_view text, std::size_t min, std::size_t max) {
  return text.size() >= min && text.size() <= max && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// What is wrong with the card a request sends, if anything. Such a request becomes no card.
const Reason* cardFault(const Request& request) {
  if (request.unreadableTrack2) return &kBadTrack2;
  // An empty PAN is no fault: cardOf then falls back to the terminal's card.
  if (!request.pan.empty() && !digits(request.pan, 8, 19)) return &kBadCard;
  const std::string& e = request.expiry;
  // Month checked as 01 to 12 by string comparison, so "2513" fails; the year is not checked.
  if (!e.empty() && (!digits(e, 4, 4) || e.compare(2, 2, "01") < 0 || e.compare(2, 2, "12") > 0)) return &kBadExpiry;
  return nullptr;
}

std::int64_t millis(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

// The host's numbers derive from the trace number, which grows across runs with the journal:
// reference numbers stay unique in it for ten million rows.
std::string rrnOf(std::int64_t stan, Clock::time_point when) {
  // The day, formatted once a second rather than once a request (the journal's thread).
  thread_local std::time_t second = -1;
  // Each thread keeps its own cached day, reformatted only when the second changes; -1 forces the
  // first call to format it.
  thread_local char day[8];
  if (const std::time_t t = Clock::to_time_t(when); t != second) {
    second = t;
    std::tm local{};
    ::localtime_r(&t, &local);
    std::strftime(day, sizeof day, kRrnDay, &local);
  }
  char rrn[kRrnSize];
  // Only the id's last seven digits reach the reference number.
  writeRrn(day, static_cast<std::uint64_t>(stan), rrn);
  return std::string(rrn, sizeof rrn);
}

// Balances are kept under a hash of the card number, so the file holds masked numbers only.
std::int64_t cardKeyOf(const std::string& pan) {
  // XOR each byte into the hash, then multiply, wrapping at 64 bits. The same PAN always gives the
  // same key.
  std::uint64_t h = 14695981039346656037ull;
  for (const unsigned char c : pan) h = (h ^ c) * 1099511628211ull;
  return static_cast<std::int64_t>(h);
}

std::string text(const kp::Fields& fields, int id) {
  const std::string* value = kp::valueOf<std::string>(fields, id);
  // An absent field and an empty one both give "".
  return value ? host::cp1251::toUtf8(*value) : std::string();
}

std::optional<std::int32_t> integer(const kp::Fields& fields, int id) {
  const std::int32_t* value = kp::valueOf<std::int32_t>(fields, id);
  return value ? std::optional(*value) : std::nullopt;
}

}  // namespace

Request Request::from(const kestlink::protocol::Fields& fields) {
  Request r;
  r.operation = integer(fields, field::kOperationCode);
  r.origOperation = integer(fields, field::kOrigOperationCode);
  r.trxIdCrm = integer(fields, field::kTrxIDCRM);
  r.amount = text(fields, field::kAmount);
  r.currency = text(fields, field::kCurrencyCode);
  r.pan = text(fields, field::kPAN);
  r.expiry = text(fields, field::kCardExpiryDate);
  // The card read from track 2 when none was typed.
  if (const std::string track = text(fields, field::kTRACK2); r.pan.empty() && !track.empty()) {
    const TrackCard card = cardOfTrack2(track);
    // An unreadable track leaves pan empty but flagged, so cardFault declines it instead of
    // falling back to the terminal's card.
    r.unreadableTrack2 = card.expiry.empty() || !digits(card.number, 8, 19);
    if (!r.unreadableTrack2) {
      r.pan = card.number;
      if (r.expiry.empty()) r.expiry = card.expiry;
    }
  }
  r.authCode = text(fields, field::kAuthorizationCode);
  r.rrn = text(fields, field::kReferenceNumber);
  r.crmid = text(fields, field::kCRMID);
  r.terminalOutId = text(fields, field::kTerminalOutID);
  return r;
}

TrackCard cardOfTrack2(std::string_view track) {
  // For example, ";4111111111111111=2512..." gives number 4111111111111111 and expiry 2512.
  // Without '=' or 'D', the whole track is the number and the expiry stays empty.
  if (!track.empty() && track.front() == ';') track.remove_prefix(1);
  const std::size_t separator = track.find_first_of("=D");
  TrackCard card{track.substr(0, separator), {}};
  if (separator != std::string_view::npos) {
    const std::string_view expiry = track.substr(separator + 1, 4);
    if (expiry.size() == 4 && expiry.find_first_not_of("0123456789") == std::string_view::npos) card.expiry = expiry;
  }
  return card;
}

namespace {

struct Group {
  const char* name;
  // A pointer to member, so both totals formats walk the same four tallies in one order.
  Tally Totals::*tally;
};
constexpr Group kGroups[] = {{"ОПЛАТЫ", &Totals::debits},
                             {"КРЕДИТЫ", &Totals::credits},
                             {"ОТМЕНЫ", &Totals::cancels},
                             {"ВОЗВРАТЫ", &Totals::refunds}};

}  // namespace

std::string totalsLine(const Totals& totals) {
  std::string line;
  for (const Group& g : kGroups) {
    const Tally& t = totals.*g.tally;
    // Each group prints as its name, then count/sum, e.g. two rows for 1050 give "2/10.50".
    line += std::string(g.name) + " " + std::to_string(t.count) + "/" + money(t.sum) + " ";
  }
  return line + "ИТОГО " + money(totals.net);
}

std::vector<std::string> totalsReceipt(const Batch& batch) {
  // A till that sends no terminal number (CRMID) has a batch of its own, named by its number alone.
  const std::string terminal = batch.terminal.empty() ? "" : "ТЕРМИНАЛ " + batch.terminal + ", ";
  std::vector<std::string> lines = {"СВЕРКА ИТОГОВ", terminal + "ПАКЕТ " + std::to_string(batch.number)};
  for (const Group& g : kGroups) {
    const Tally& t = batch.totals.*g.tally;
    lines.push_back(std::string(g.name) + ": " + std::to_string(t.count) + " НА " + money(t.sum));
  }
  lines.push_back("ИТОГО: " + money(batch.totals.net));
  return lines;
}

struct Ledger::CardUse {
  std::int64_t key;
  std::string masked;
  std::string expiry;
  // The current balance is this plus store_.cardMoved(key).
  std::optional<std::int64_t> opening;  // none: no limit
};

struct Ledger::Draft {
  // A reference: a Draft must not outlive the request it drafts.
  const Request& request;
  Row row;
  Decision decision;
  std::optional<CardUse> card;
  const Reason* cardFault = nullptr;    // a card operation whose card is no card
  std::optional<std::int64_t> amount;  // the request's, when it is a valid amount

  void answer(std::int32_t status, const Reason& reason) {
    decision.status = status;
    decision.responseCode = reason.code;
    decision.text = reason.text;
    // Only declines carry a note from their reason.
    if (*reason.note) decision.note = std::string("declined ") + reason.code + ": " + reason.note;
  }
  void approve() { answer(1, kApproved); }
  void decline(const Reason& reason) { answer(16, reason); }
  // A cancel or refund acts on its original's card.
  void actOn(const Row& original) {
    // The cancel or refund row takes the original's card and key, so apply moves the original
    // card's balance. The request's expiry no longer applies.
    row.original = original.id;
    row.card = decision.card = original.card;
    row.cardKey = original.cardKey;
    decision.expiry.clear();
  }
};

Ledger::Ledger(Store& store, const std::vector<Card>& cards) : store_(store) {
  // A later card with the same PAN replaces the earlier one, and a terminal listed twice maps to
  // the last card.
  for (const Card& card : cards) {
    cards_[card.pan] = card;
    for (const std::string& terminal : card.terminals) terminalCards_[terminal] = card.pan;
  }
}

Ledger::CardUse Ledger::cardOf(const Request& request) const {
  std::string pan = request.pan;
  // The card's PAN comes from the request (typed or from the track), else from the card configured
  // for its CRMID, else from the test card.
  if (pan.empty()) {
    const auto it = terminalCards_.find(request.crmid);
    pan = it != terminalCards_.end() ? it->second : kTestCardPan;
  }
  const auto known = cards_.find(pan);
  CardUse use{cardKeyOf(pan), maskPan(pan), request.expiry, std::nullopt};
  // An unconfigured PAN has no opening, so its balance has no limit.
  if (known != cards_.end()) {
    use.opening = known->second.balance;
    if (use.expiry.empty()) use.expiry = known->second.expiry;
  } else if (pan == kTestCardPan && use.expiry.empty()) {
    use.expiry = kTestCardExpiry;
  }
  return use;
}

Ledger::Draft Ledger::draft(const Request& request, const std::string& client) {
  // The amount is parsed once; it is nullopt when the request's text is not a valid amount.
  Draft d{request, {}, {}, {}, nullptr, amountOf(request.amount)};
  // To the millisecond, as the row keeps it, so a repeated answer is the same to the byte.
  const Clock::time_point now = std::chrono::floor<std::chrono::milliseconds>(Clock::now());
  Row& r = d.row;
  // The row id is also the trace number and the source of the reference number and auth code.
  r.id = store_.nextId();
  r.time = millis(now);
  r.client = client;
  r.terminal = request.crmid;
  r.terminalOutId = request.terminalOutId;
  r.operation = request.operation;
  r.origOperation = request.origOperation;
  r.amount = d.amount;
  r.currency = request.currency;
  r.trxIdCrm = request.trxIdCrm;
  r.batch = store_.openBatch(r.terminal, r.time);
  d.decision.stan = r.id;
  d.decision.when = now;
  d.decision.rrn = rrnOf(r.id, now);
  // Operations that use no card leave d.card empty.
  if (usesCard(request.operation)) d.cardFault = cardFault(request);
  if (usesCard(request.operation) && !d.cardFault) {
    d.card = cardOf(request);
    r.card = d.decision.card = d.card->masked;
    r.cardKey = d.card->key;
    d.decision.expiry = d.card->expiry;
  }
  return d;
}

Decision Ledger::finish(Draft& d) {
  Decision& decision = d.decision;
  Row& r = d.row;
  if (withoutHost(decision.status)) decision.rrn.clear();
  // A repeat carries the first row's id as stan, so it reproduces the first auth code.
  if (isApproval(decision.status)) decision.authCode = authCodeOf(decision.stan);
  if (r.state != State::Undelivered) {  // a dropped exchange sent nothing
    r.status = decision.status;
    r.responseCode = decision.responseCode;
    r.rrn = decision.rrn;
    r.authCode = decision.authCode;
  }
  // Rows of Kind::None (declines, balances, repeats) change no totals or balances in apply.
  store_.insert(r);
  apply(r, 1);
  decision.row = r.id;
  return decision;
}

void Ledger::apply(const Row& row, int sign) {
  if (row.kind == Kind::None) return;
  store_.count(row, sign);
  // A debit's positive net lowers the card's movement. Reversing a 500 debit with sign -1 moves
  // +500 back.
  if (row.cardKey) store_.moveCard(*row.cardKey, row.card, -row.net * sign);
}

Decision Ledger::decide(const Request& request, const std::string& client) {
  Draft d = draft(request, client);
  if (d.cardFault) {
    d.decline(*d.cardFault);
    return finish(d);
  }
  // A TrxIDCRM of 0 counts as none. The search is limited to this terminal and batch, so the same
  // number in a new batch starts afresh.
  if (request.trxIdCrm && *request.trxIdCrm != 0) {
    // The first answer the client got; an answer that never arrived is no reason to repeat it.
    for (const Row& earlier : store_.rowsWithTrxIdCrm(d.row.terminal, d.row.batch, *request.trxIdCrm))
      if (earlier.state == State::Answered || earlier.state == State::Cancelled) {
        decideRepeat(d, earlier);
        return finish(d);
      }
  }
  const std::optional<std::int32_t> op = request.operation;
  if (isDebit(op)) {
    decideMovement(d, Kind::Debit);
  } else if (isCredit(op)) {
    decideMovement(d, Kind::Credit);
  } else if (op == operation::kCancel) {
    decideCancel(d);
  } else if (op == operation::kRefund) {
    decideRefund(d);
  } else if (op == operation::kSettlement) {
    decideSettlement(d);
  } else if (op == operation::kBalance) {
    d.approve();
    // When d.card is empty, this dereference breaks.
    if (d.card->opening) {
      d.decision.amount = d.row.amount = *d.card->opening + store_.cardMoved(d.card->key);
      d.decision.note = "balance " + money(*d.decision.amount);
    } else {
      d.decision.amount = d.row.amount = kUnlimitedBalance;
      d.decision.text = kUnlimitedText;
      d.decision.note = "balance without a limit";
    }
  } else {
    // Any other operation is approved with no movement.
    d.approve();
  }
  return finish(d);
}

void Ledger::decideMovement(Draft& d, Kind kind) {
  // Only debits on a card with an opening are checked for funds. For example, with opening 1000
  // and moved -300, a debit of 800 is declined 51; credits are never declined for funds.
  if (!d.amount) return d.decline(kFormat);
  const std::int64_t amount = *d.amount;
  const std::optional<std::int64_t> opening = d.card->opening;
  if (kind == Kind::Debit && opening && amount > *opening + store_.cardMoved(d.card->key)) return d.decline(kNoFunds);
  d.approve();
  d.row.kind = kind;
  d.row.net = kind == Kind::Debit ? amount : -amount;
}

void Ledger::decideCancel(Draft& d) {
  const Request& q = d.request;
  if (!d.amount || q.authCode.empty()) return d.decline(kFormat);
  const Kind kind = cancelledKind(q.origOperation);
  std::vector<Row> found;
  for (Row& c : store_.originalsByAuthCode(q.authCode)) {
    // An original must share the cancel's terminal, batch and kind, and match its reference number
    // when one is sent.
    if (c.terminal == d.row.terminal && c.batch == d.row.batch && c.kind == kind && (q.rrn.empty() || c.rrn == q.rrn))
      found.push_back(std::move(c));
  }
  if (found.empty()) return d.decline(kNoOriginal);
  auto sameAmount = [&](const Row& c) { return c.amount == d.amount; };
  auto live = [&](const Row& c) { return sameAmount(c) && c.state == State::Answered; };
  const auto original =
      std::find_if(found.begin(), found.end(), [&](const Row& c) { return live(c) && c.refunded == 0; });
  // The decline reason is picked in order: a live same-amount row that is partly refunded gives
  // 57, a same-amount row no longer answered gives 12, otherwise the amount differs (64).
  if (original == found.end()) {
    if (std::any_of(found.begin(), found.end(), live)) return d.decline(kPartlyRefunded);
    return d.decline(std::any_of(found.begin(), found.end(), sameAmount) ? kAlreadyVoid : kAmountDiffers);
  }
  d.approve();
  d.actOn(*original);
  d.row.kind = Kind::Cancel;
  d.row.net = -original->net;
  // Marking the original Cancelled keeps a second cancel from finding it live.
  store_.setState(original->id, State::Cancelled);
  d.decision.note = "cancels row " + std::to_string(original->id);
}

void Ledger::decideRefund(Draft& d) {
  const Request& q = d.request;
  if (!d.amount || (q.rrn.empty() && q.authCode.empty())) return d.decline(kFormat);
  std::vector<Row> found;
  // Unlike a cancel, a refund searches any terminal and batch, by reference number when sent, else
  // by auth code.
  for (Row& c : q.rrn.empty() ? store_.originalsByAuthCode(q.authCode) : store_.originalsByRrn(q.rrn))
    if (c.kind == Kind::Debit && (q.authCode.empty() || c.authCode == q.authCode)) found.push_back(std::move(c));
  if (found.empty()) return d.decline(kNoOriginal);
  const auto original =
      std::find_if(found.begin(), found.end(), [](const Row& c) { return c.state == State::Answered; });
  if (original == found.end()) return d.decline(kAlreadyVoid);
  // For example, with amount 1000 and 400 refunded, a refund of 700 is declined and one of 600
  // approved.
  const std::int64_t left = original->amount.value_or(0) - original->refunded;
  if (*d.amount > left) return d.decline(kBeyondLeft);
  d.approve();
  d.actOn(*original);
  d.row.kind = Kind::Refund;
  d.row.net = -*d.amount;
  store_.addRefunded(original->id, *d.amount);
  // original->refunded is the copy read before addRefunded, hence the sum.
  d.decision.note = "refunds row " + std::to_string(original->id) + ", " + money(original->refunded + *d.amount) + " of " +
                    money(original->amount.value_or(0)) + " so far";
}

void Ledger::decideSettlement(Draft& d) {
  d.approve();
  // Totals are read before the batch this row belongs to is closed.
  const Batch batch = store_.batch(d.row.terminal, d.row.batch);
  d.decision.text = totalsLine(batch.totals);
  d.decision.receipt = totalsReceipt(batch);
  store_.closeBatch(d.row.terminal, d.row.batch, d.row.time);
  d.decision.note = "settles batch " + std::to_string(d.row.batch) + ": " + d.decision.text;
}

void Ledger::decideRepeat(Draft& d, const Row& first) {
  // The same TrxIDCRM with another operation or amount is declined 94. Otherwise the first answer
  // is copied, with no movement of its own.
  if (first.operation != d.row.operation || first.amount != d.row.amount) return d.decline(kTrxIdUsed);
  Decision& a = d.decision;
  a.status = first.status.value_or(0);
  a.responseCode = first.responseCode;
  a.text = textOf(first.responseCode);
  a.stan = first.id;
  a.when = Clock::time_point(std::chrono::milliseconds(first.time));
  a.rrn = first.rrn;
  a.card = first.card;
  if (first.operation == 13) {
    a.amount = first.amount;
    if (first.amount == kUnlimitedBalance) a.text = kUnlimitedText;
  }
  d.row.original = first.id;
  a.note = "repeats row " + std::to_string(first.id);
}

Decision Ledger::record(const Request& request, const std::string& client, const RuleAnswer& answer) {
  Draft d = draft(request, client);
  d.decision.status = answer.status;
  d.decision.responseCode = answer.responseCode;
  // An unsent answer keeps no status, and it moves nothing.
  if (!answer.sent) {
    d.row.state = State::Undelivered;
  } else if (isApproval(answer.status) && d.amount && (isDebit(request.operation) || isCredit(request.operation))) {
    d.row.kind = isDebit(request.operation) ? Kind::Debit : Kind::Credit;
    d.row.net = d.row.kind == Kind::Debit ? *d.amount : -*d.amount;
  }
  return finish(d);
}

State Ledger::undelivered(std::int64_t id) {
  const std::optional<Row> row = store_.row(id);
  if (!row) throw JournalError("no row " + std::to_string(id));
  // Only an answered row changes, so calling again returns the state set by the first call.
  if (row->state != State::Answered) return row->state;
  State state = State::Undelivered;
  if (row->kind != Kind::None) {
    apply(*row, -1);
    // Undoing a cancel makes its original live again, and undoing a refund gives back the room it
    // used.
    if (row->kind == Kind::Cancel) store_.setState(*row->original, State::Answered);
    if (row->kind == Kind::Refund) store_.addRefunded(*row->original, -row->amount.value_or(0));
    state = State::Reversed;
  } else if (row->operation == operation::kSettlement && row->status && isApproval(*row->status) && !row->original) {
    // The till never heard its totals: the batch goes on, unless the terminal has moved on.
    if (store_.reopenBatch(row->terminal, row->batch)) state = State::Reversed;
  }
  // Rows that moved nothing and were no settlement are only marked Undelivered.
  store_.setState(id, state);
  return state;
}

std::optional<std::int64_t> Ledger::balance(const std::string& pan) {
  const auto known = cards_.find(pan);
  // This gives nullopt for an unknown card or one without a limit.
  if (known == cards_.end() || !known->second.balance) return std::nullopt;
  return *known->second.balance + store_.cardMoved(cardKeyOf(pan));
}

void Ledger::setBalance(const std::string& pan, std::int64_t value) {
  Card& card = cards_[pan];
  card.pan = pan;
  // The opening is stored in cards_ only, chosen so that opening plus moved equals value. For
  // example, with moved -300, a value of 1000 stores 1300.
  card.balance = value - store_.cardMoved(cardKeyOf(pan));
}

}  // namespace zenthor::journal
