/*
 * Builds the service's answer frames. A PreparedAnswer turns one rule into its fixed Windows-1251
 * texts once, at construction. Each of the two public write overloads then gathers what varies
 * into a Parts record and hands it to the private write: one takes the host's numbers straight
 * from the rule, the other takes a journal's decision. The private write picks the amount and
 * card, composes a receipt when one is needed, and collects the answer's own fields. It then
 * encodes a Response frame that interleaves those fields by ID with an echo of the request,
 * dropping the largest echoes when the body would exceed the frame limit. The strings that Parts
 * views point into live in the caller's AnswerScratch during the write. The file also holds the
 * one-line description of an answer, the fixed cancelled answer and deliberately malformed replies
 * cut from a good frame.
 */
#include "answer.h"

#include <algorithm>
#include <array>
#include <bitset>

#include "append.h"
#include "host/codec.h"
#include "zenthor/journal/conventions.h"

namespace zenthor {

namespace kp = kestlink::protocol;
using namespace std::string_literals;

namespace {

// What a status brings by default when the rule does not say otherwise.
struct StatusLook {
  std::int32_t status;
  const char* text;
  const char* responseCode;
  bool hostFields;  // the host took part: RRN, trace number, host transaction ID, card
  bool authorised;  // an authorisation code
  bool receipt;     // a generated receipt when the rule gives none
};

// A status not listed here gets lookOf's fallback.
constexpr StatusLook kLooks[] = {
    {1, "ОДОБРЕНО", "00", true, true, true},
    {13, "ВЫПОЛНЕНА АВАРИЙНАЯ ОТМЕНА", "00", true, false, true},
    {16, "ОТКАЗАНО", "05", true, false, true},
    {17, "ОДОБРЕНО OFFLINE", "Y1", true, true, true},
    {34, "НЕТ СВЯЗИ С ХОСТОМ", "", false, false, false},
    {53, "ОПЕРАЦИЯ ПРЕРВАНА", "", false, false, false},
};

// Any other status keeps the host's fields but gets no text, no response code, no authorisation
// code and no receipt. Status 99, for example, is answered with "СТАТУС 99" by statusText.
StatusLook lookOf(std::int32_t status) {
  for (const StatusLook& look : kLooks)
    if (look.status == status) return look;
  return {status, "", "", true, false, false};
}

// The status's TextResponse; one without a text of its own is named by its number.
std::string statusText(const StatusLook& look) {
  // *look.text is false only for an empty text.
  return *look.text ? look.text : "СТАТУС " + std::to_string(look.status);
}

// Windows-1251 text cut to what a field holds.
std::string fieldText(std::string_view utf8) {
  // The text is converted before it is cut; Windows-1251 uses one byte per character, so the cut
  // never splits one.
  std::string text = host::cp1251::fromUtf8(utf8);
  if (text.size() > kp::kMaxText) text.resize(kp::kMaxText);
  return text;
}

// The fixed words of the generated receipt, in Windows-1251.
struct ReceiptWords {
  // '~' ends a receipt line, so the words that begin with it close the line before them.
  std::string terminal = host::cp1251::fromUtf8("~ТЕРМИНАЛ ");
  std::string operation = host::cp1251::fromUtf8("~ОПЕРАЦИЯ ");
  std::string amount = host::cp1251::fromUtf8("СУММА ");
  std::string card = host::cp1251::fromUtf8("КАРТА ");
  std::string auth = host::cp1251::fromUtf8("КОД АВТОРИЗАЦИИ ");
};

// Built once, on first use.
const ReceiptWords& receiptWords() {
  static const ReceiptWords words;
  return words;
}

// The terminal named when the request sends no TerminalOutID, and the Amount of a balance enquiry
// that sent none.
constexpr std::string_view kTerminalId = "10000001";
constexpr std::string_view kBalance = "1234500";

const std::string* textOf(const kp::Fields& fields, int id) { return kp::valueOf<std::string>(fields, id); }

// 0 when the field is absent or not an integer.
std::int32_t integerOf(const kp::Fields& fields, int id) {
  const std::int32_t* v = kp::valueOf<std::int32_t>(fields, id);
  return v ? *v : 0;
}

// The card a request carries: typed (PAN, with CardExpiryDate beside it) or read from
// track 2.
struct SentCard {
  bool sent = false;
  std::string_view number;
  std::string_view expiry;  // from track 2
};

// A PAN wins over track 2 for the number, but the expiry is taken from track 2 whenever a track is
// sent.
SentCard sentCard(const kp::Fields& request) {
  SentCard card;
  if (const std::string* pan = textOf(request, kp::field::kPAN)) {
    card.sent = true;
    card.number = *pan;
  }
  if (const std::string* track = textOf(request, kp::field::kTRACK2)) {
    const journal::TrackCard read = journal::cardOfTrack2(*track);
    if (!card.sent) {
      card.sent = true;
      card.number = read.number;
    }
    card.expiry = read.expiry;
  }
  return card;
}

// Cuts a receipt over the text limit after its last whole line that fits.
void cutReceipt(std::string& receipt) {
  if (receipt.size() <= kp::kMaxText) return;
  // The search finds the last '~' at or before index kMaxText - 1; keeping it keeps the size
  // within kMaxText. With no '~' there, the text is cut hard at kMaxText.
  const std::size_t lastEnd = receipt.rfind('~', kp::kMaxText - 1);
  receipt.resize(lastEnd == std::string::npos ? kp::kMaxText : lastEnd + 1);
}

// The answer's own fields of one exchange, added in ascending order of ID.
class OwnFields {
 public:
  struct Field {
    int id;
    bool isText;
    std::int32_t number;
    std::string_view text;
  };
  // Text fields keep only a view, so the text must outlive the writing of the frame; each add
  // grows bodySize by the field's encoded size.
  void integer(int id, std::int32_t v) { add({id, false, v, {}}, kp::kIntegerFieldSize); }
  void text(int id, std::string_view v) { add({id, true, 0, v}, kp::textFieldSize(v.size())); }
  // ids_ has room up to kErrorText; the echo filter checks id < kErrorCode before calling has.
  bool has(int id) const { return ids_[static_cast<std::size_t>(id)]; }
  std::size_t bodySize() const { return bodySize_; }
  const Field* begin() const { return fields_.data(); }
  const Field* end() const { return fields_.data() + count_; }

 private:
  void add(const Field& field, std::size_t size) {
    fields_[count_++] = field;
    ids_.set(static_cast<std::size_t>(field.id));
    bodySize_ += size;
  }
  // The private write adds at most 18 fields, within the 20 slots.
  std::array<Field, 20> fields_;
  std::size_t count_ = 0;
  std::bitset<kp::kErrorText + 1> ids_;
  std::size_t bodySize_ = 0;
};

std::size_t fieldSize(const kp::Value& value) {
  const auto* text = std::get_if<std::string>(&value);
  return text ? kp::textFieldSize(text->size()) : kp::kIntegerFieldSize;
}

}  // namespace

// The RRN is built from the day of the year and the trace number, and the authorisation code from
// the trace number alone, each in HostNumbers' own buffers.
HostNumbers::HostNumbers(std::uint32_t trace, const LocalTime& time) : stan(trace), second(time.second()) {
  journal::writeRrn(time.yearDay(), stan, rrn);
  journal::writeAuthCode(stan, auth);
}

// What varies between two answers of one rule: the host's numbers and time, and what the
// journal decided.
struct PreparedAnswer::Parts {
  std::int32_t status;
  bool hostFields;   // the host took part: its date and time, trace numbers, a card
  bool makeReceipt;  // the generated receipt; otherwise `receipt`, when not empty
  std::string_view text, responseCode, receipt, errorText;  // Windows-1251
  std::int32_t errorCode;
  std::int64_t stan;             // 0: no trace number
  std::string_view rrn, auth;    // empty: none
  std::string_view card, expiry;  // the journal's card (masked); empty: the request's
  bool inventCard;               // a card operation that sent no card gets one made up
  std::optional<std::string_view> amount;  // an Amount instead of the request's (a balance)
};

PreparedAnswer::PreparedAnswer(const Rule& rule) {
  const StatusLook look = lookOf(rule.status);
  status_ = rule.status;
  hostFields_ = look.hostFields;
  authorised_ = look.authorised;
  text_ = fieldText(rule.textResponse.value_or(statusText(look)));
  responseCodeUtf8_ = rule.responseCode.value_or(look.responseCode);
  responseCode_ = fieldText(responseCodeUtf8_);
  ownReceipt_ = rule.receipt.has_value();
  if (ownReceipt_) receipt_ = fieldText(*rule.receipt);
  makeReceipt_ = !ownReceipt_ && look.receipt;
  // A rule's own positive error code wins. Otherwise status 34 (no link to the host) gets error 34
  // with a default text.
  if (rule.errorCode > 0) {
    errorCode_ = rule.errorCode;
    errorText_ = fieldText(rule.errorText);
  } else if (rule.status == 34) {
    errorCode_ = 34;
    errorText_ = fieldText(rule.errorText.empty() ? "Нет связи с хостом авторизации" : rule.errorText);
  }
}

void PreparedAnswer::write(std::string& out, std::uint32_t seq, const kp::Fields& request, const HostNumbers& numbers,
                           AnswerScratch& scratch) const {
  // The receipt and date fields use the time of the host's numbers.
  scratch.time.refresh(numbers.second);
  // The RRN goes in only when the status has host fields and the authorisation code only when it
  // is authorised. inventCard lets a card operation that sent no card get a made-up one.
  const Parts parts{.status = status_,
                    .hostFields = hostFields_,
                    .makeReceipt = makeReceipt_,
                    .text = text_,
                    .responseCode = responseCode_,
                    .receipt = receipt_,
                    .errorText = errorText_,
                    .errorCode = errorCode_,
                    .stan = numbers.stan,
                    .rrn = hostFields_ ? numbers.rrnText() : std::string_view(),
                    .auth = authorised_ ? numbers.authText() : std::string_view(),
                    .card = {},
                    .expiry = {},
                    .inventCard = true,
                    .amount = {}};
  write(out, seq, request, parts, scratch);
}

void PreparedAnswer::write(std::string& out, std::uint32_t seq, const kp::Fields& request,
                           const journal::Decision& decision, AnswerScratch& scratch) const {
  // The time is the journal decision's, not the clock's.
  scratch.time.refresh(std::chrono::system_clock::to_time_t(decision.when));
  const StatusLook look = lookOf(decision.status);
  // A rule's answer that the journal only numbered keeps the rule's texts, receipt and error.
  const bool rulesOwn = decision.text.empty() && decision.status == status_;
  // The response code always comes from the decision, even when the rule's texts are kept.
  scratch.responseCode = fieldText(decision.responseCode);
  std::string_view text = text_, receipt = receipt_, errorText = errorText_;
  bool makeReceipt = makeReceipt_;
  std::int32_t errorCode = errorCode_;
  if (!rulesOwn) {
    scratch.text = fieldText(!decision.text.empty() ? decision.text : statusText(look));
    text = scratch.text;
    makeReceipt = look.receipt;
    receipt = {};
    errorCode = 0;
    errorText = {};
  }
  // A receipt from the journal replaces any other: its lines end with '~' each and are cut like a
  // generated one.
  if (!decision.receipt.empty()) {
    std::string lines;
    for (const std::string& line : decision.receipt) lines += line + '~';
    scratch.receipt = host::cp1251::fromUtf8(lines);
    cutReceipt(scratch.receipt);
    receipt = scratch.receipt;
    makeReceipt = false;
  }
  // amount lives until the write below returns, so the view passed in Parts stays valid.
  std::string amount;
  if (decision.amount) amount = std::to_string(*decision.amount);
  const Parts parts{.status = decision.status,
                    .hostFields = look.hostFields,
                    .makeReceipt = makeReceipt,
                    .text = text,
                    .responseCode = scratch.responseCode,
                    .receipt = receipt,
                    .errorText = errorText,
                    .errorCode = errorCode,
                    .stan = decision.stan,
                    .rrn = decision.rrn,
                    .auth = decision.authCode,
                    .card = decision.card,
                    .expiry = decision.expiry,
                    .inventCard = false,
                    .amount = decision.amount ? std::optional<std::string_view>(amount) : std::nullopt};
  write(out, seq, request, parts, scratch);
}

void PreparedAnswer::write(std::string& out, std::uint32_t seq, const kp::Fields& request, const Parts& parts,
                           AnswerScratch& scratch) const {
  const LocalTime& time = scratch.time;
  const std::int32_t operation = integerOf(request, kp::field::kOperationCode);
  const std::string* sentAmount = textOf(request, kp::field::kAmount);
  const std::string* sentTerminal = textOf(request, kp::field::kTerminalOutID);
  const bool sentExpiry = request.count(kp::field::kCardExpiryDate) > 0;

  // The Amount is the decision's if it gave one. Otherwise a balance enquiry with host fields that
  // sent no Amount gets kBalance. Otherwise it is whatever the request sent.
  std::string_view amount = sentAmount ? std::string_view(*sentAmount) : std::string_view();
  if (parts.amount)
    amount = *parts.amount;
  else if (!sentAmount && parts.hostFields && operation == kp::operation::kBalance)
    amount = kBalance;
  // The answer writes Amount itself only when it differs from the request's; otherwise the
  // request's Amount is echoed.
  const bool ownAmount = parts.amount || (!sentAmount && !amount.empty());

  // The journal's card; else the card that was sent, masked; else, for a card operation,
  // one made up.
  const SentCard sent = sentCard(request);
  const bool inventCard = !sent.sent && parts.inventCard && parts.hostFields && journal::usesCard(operation);
  std::string_view expiry = sent.expiry;
  if (!parts.card.empty()) {
    scratch.card.assign(parts.card);
    expiry = parts.expiry;
  } else if (sent.sent) {
    journal::maskPan(sent.number, scratch.card);
  } else if (inventCard) {
    // The test card's first six digits, its expiry, and four digits of the RRN.
    scratch.card.assign(std::string_view(journal::kTestCardPan).substr(0, 6));
    scratch.card.append(6, '*');
    // The last four characters of the RRN, or all of a shorter one; an empty RRN adds nothing.
    scratch.card.append(parts.rrn.substr(parts.rrn.size() >= 4 ? parts.rrn.size() - 4 : 0));
    expiry = journal::kTestCardExpiry;
  }
  // cardNotSent covers the journal's card and a made-up one; for these the answer sets
  // CardEntryMode.
  const bool hasCard = !parts.card.empty() || sent.sent || inventCard;
  const bool cardNotSent = hasCard && !sent.sent;

  std::string_view receipt = parts.receipt;
  if (parts.makeReceipt) {
    const ReceiptWords& words = receiptWords();
    std::string& r = scratch.receipt;
    // "ZENTHOR" stands alone on the receipt's first line, since the next word begins with '~'.
    r.assign("ZENTHOR");
    r += words.terminal;
    r += sentTerminal ? std::string_view(*sentTerminal) : kTerminalId;
    r += '~';
    r += time.receipt();
    r += words.operation;
    appendNumber(r, operation);
    r += '~';
    if (!amount.empty()) {
      r += words.amount;
      journal::appendMoney(r, amount);
      r += " RUB~";
    }
    if (hasCard) {
      r += words.card;
      r += scratch.card;
      r += '~';
    }
    if (!parts.auth.empty()) {
      r += words.auth;
      r += parts.auth;
      r += '~';
    }
    if (!parts.rrn.empty()) {
      r += "RRN ";
      r += parts.rrn;
      r += '~';
    }
    r += parts.text;
    r += '~';
    // The cut drops whole lines from the end, so the status text, last in the receipt, is the
    // first to go.
    cutReceipt(r);
    receipt = r;
  }

  using namespace kp::field;
  // Fields are added in ascending ID order, which writeOwnBefore relies on when merging them with
  // the echo.
  OwnFields own;
  if (ownAmount) own.text(kAmount, amount);
  if (parts.hostFields) own.text(kTransDateTime, time.compact());
  if (cardNotSent && !request.count(kCardEntryMode)) own.integer(kCardEntryMode, 3);
  if (hasCard) own.text(kPAN, scratch.card);
  if (!sentExpiry && !expiry.empty()) own.text(kCardExpiryDate, expiry);
  if (!parts.auth.empty()) own.text(kAuthorizationCode, parts.auth);
  if (!parts.rrn.empty()) own.text(kReferenceNumber, parts.rrn);
  if (!parts.responseCode.empty()) own.text(kResponseCodeHost, parts.responseCode);
  own.text(kTextResponse, parts.text);
  // A TerminalDateTime the request sent is echoed instead.
  if (parts.hostFields && !request.count(kTerminalDateTime)) own.text(kTerminalDateTime, time.compact());
  // A trace number of 1234567 gives TrxID 234567 and, below, TrxIDHost 101234567.
  if (parts.hostFields && parts.stan > 0) own.integer(kTrxID, static_cast<std::int32_t>(parts.stan % 1'000'000));
  own.integer(kStatus, parts.status);
  own.integer(kProcessingFlag, 0);
  if (parts.hostFields && parts.stan > 0)
    own.integer(kTrxIDHost, static_cast<std::int32_t>(100'000'000 + parts.stan % 100'000'000));
  if (!receipt.empty()) own.text(kReceiptData, receipt);
  // A TerminalOutID the request sent is echoed instead.
  if (!sentTerminal) own.text(kTerminalOutID, kTerminalId);
  if (parts.errorCode > 0) {
    own.integer(kp::kErrorCode, parts.errorCode);
    own.text(kp::kErrorText, parts.errorText);
  }

  // The echo: every transaction field of the request that the answer does not set itself,
  // except the card's secrets.
  auto echoed = [&](int id) { return id < kp::kErrorCode && id != kTRACK2 && id != kCVV2 && !own.has(id); };
  std::size_t echoSize = 0;
  for (const auto& [id, value] : request)
    if (echoed(id)) echoSize += fieldSize(value);
  std::bitset<kp::kErrorCode> left;  // echo fields that do not fit
  // When the body would exceed kMaxBody, echoed fields are dropped largest first (ties by higher
  // ID first) until it fits. With own fields of 900, echoes of 300, 200 and 50, and a limit of
  // 1000: dropping 300 leaves 1150 and dropping 200 leaves 950, so the 50 stays.
  if (own.bodySize() + echoSize > kp::kMaxBody) {
    std::array<std::pair<std::size_t, int>, kp::kErrorCode> bySize;
    std::size_t count = 0;
    for (const auto& [id, value] : request)
      if (echoed(id)) bySize[count++] = {fieldSize(value), id};
    std::sort(bySize.begin(), bySize.begin() + static_cast<std::ptrdiff_t>(count), std::greater<>());
    for (std::size_t i = 0; i < count && own.bodySize() + echoSize > kp::kMaxBody; ++i) {
      left.set(static_cast<std::size_t>(bySize[i].second));
      echoSize -= bySize[i].first;
    }
  }

  kp::FrameWriter writer(out, kp::Kind::Response, seq);
  auto next = own.begin();
  // Writes every own field with an ID below id, so they land between the echoed fields in
  // ascending order.
  auto writeOwnBefore = [&](int id) {
    for (; next != own.end() && next->id < id; ++next) {
      if (next->isText)
        writer.text(next->id, next->text);
      else
        writer.integer(next->id, next->number);
    }
  };
  for (const auto& [id, value] : request) {
    if (!echoed(id) || left[static_cast<std::size_t>(id)]) continue;
    writeOwnBefore(id);
    if (const auto* text = std::get_if<std::string>(&value))
      writer.text(id, *text);
    else
      writer.integer(id, std::get<std::int32_t>(value));
  }
  // Writes the own fields left after the last echoed one, up to ErrorText.
  writeOwnBefore(kp::kErrorText + 1);
  writer.finish();
}

void PreparedAnswer::describe(std::string& line, const HostNumbers& numbers, bool withStatus) const {
  describeAnswer(line, withStatus ? std::optional(status_) : std::nullopt,
                 hostFields_ ? numbers.rrnText() : std::string_view(),
                 authorised_ ? numbers.authText() : std::string_view());
}

void describeAnswer(std::string& line, std::optional<std::int32_t> status, std::string_view rrn,
                    std::string_view auth) {
  if (status) {
    line += "status=";
    appendNumber(line, *status);
  }
  if (!rrn.empty()) {
    line += " rrn=";
    line += rrn;
  }
  if (!auth.empty()) {
    line += " auth=";
    line += auth;
  }
}

// Status 53 takes its text from kLooks and has no host fields, authorisation or receipt; it is
// built once, on first use.
const PreparedAnswer& cancelledAnswer() {
  static const PreparedAnswer answer = [] {
    Rule rule;
    rule.status = 53;
    return PreparedAnswer(rule);
  }();
  return answer;
}

std::string malformedReply(Malformation kind, std::uint32_t seq, const std::string& good) {
  std::string header = good.substr(0, kp::kHeaderSize);
  auto withBody = [&](const std::string& body) {
    const auto n = static_cast<std::uint32_t>(body.size());
    // Bytes 8 to 11 of the header hold the body length big-endian, and are rewritten to fit the
    // new body.
    header.replace(8, 4, {char(n >> 24), char(n >> 16 & 0xFF), char(n >> 8 & 0xFF), char(n & 0xFF)});
    return header + body;
  };
  switch (kind) {
    case Malformation::BadMagic:
      // Only the first two bytes change; the rest of the good frame stays.
      return "XX" + good.substr(2);
    case Malformation::Partial:
    case Malformation::Truncated:
      // Partial and Truncated both send the first half of the bytes: 11 of a 22-byte frame.
      return good.substr(0, good.size() / 2);
    case Malformation::Oversize:
      return withBody("").replace(8, 4, "\x00\x10\x00\x01"s);  // 1 MiB + 1
    case Malformation::LongText:
      // A body with one text field kMaxText + 1 bytes long.
      return withBody("\x13\x20\x01"s + std::string(kp::kMaxText + 1, 'A'));
    case Malformation::UnknownId:
      return withBody("\x01\x00\x00\x00\x01\x27\x00\x00\x00\x01"s);
    case Malformation::BadInteger:
      return withBody("\x27\x00\x01"  "1"s);  // Status written as a one-byte text
    case Malformation::WrongSeq: {
      std::string other = good;
      const std::uint32_t s = seq + 1000;
      // Bytes 4 to 11 hold the sequence number big-endian, and it is replaced by seq + 1000, so an
      // answer to 7 claims to answer 1007.
      other.replace(4, 4, {char(s >> 24), char(s >> 16 & 0xFF), char(s >> 8 & 0xFF), char(s & 0xFF)});
      return other;
    }
  }
  // Reached only with a value outside the enumeration, which is answered with the good frame.
  return good;
}

const char* malformationName(Malformation kind) {
  switch (kind) {
    case Malformation::BadMagic: return "bad-magic";
    case Malformation::Partial: return "partial";
    case Malformation::Truncated: return "truncated";
    case Malformation::Oversize: return "oversize";
    case Malformation::LongText: return "long-text";
    case Malformation::UnknownId: return "unknown-id";
    case Malformation::BadInteger: return "bad-integer";
    case Malformation::WrongSeq: return "wrong-seq";
  }
  return "?";
}

}  // namespace zenthor
