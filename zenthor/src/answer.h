#pragma once
// What the simulator answers: the response frame of a rule, prepared once per rule and
// patched per exchange with the request's echo and the host's numbers, and the broken
// frames of the malformed-reply rules. No I/O.
//
// An answer never breaks the frame limits, whatever the request holds: a generated receipt
// is cut to kMaxText at a line end, rule texts are cut to kMaxText when prepared, and when
// the echo would take the body over kMaxBody its largest fields are left out until it fits
// (the answer's own fields take at most about 33 KiB).
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "kestlink/protocol.h"
#include "local_time.h"
#include "zenthor/journal/ledger.h"
#include "zenthor/rules.h"

namespace zenthor {

// Numbers the host side hands out to one transaction when no journal decides it.
struct HostNumbers {
  std::uint32_t stan = 0;  // trace number, also the tail of the RRN and the host transaction ID
  char rrn[12] = {};       // year and day of year, then seven digits of the trace number
  char auth[6] = {};       // authorisation code, made from the trace number
  std::time_t second = 0;  // when it was decided: the answer's date and time

  HostNumbers() = default;
  HostNumbers(std::uint32_t stan, const LocalTime& time);
  std::string_view rrnText() const { return {rrn, sizeof rrn}; }
  std::string_view authText() const { return {auth, sizeof auth}; }
};

// Buffers an answer is built in, kept between answers so that building one allocates
// nothing once they have grown.
struct AnswerScratch {
  std::string card;     // the masked card number
  std::string receipt;  // the generated receipt, or the journal's
  std::string text, responseCode;  // the journal's, in Windows-1251
  LocalTime time;       // the answer's date and time
};

// A rule's answer with its texts already in Windows-1251.
class PreparedAnswer {
 public:
  explicit PreparedAnswer(const Rule& rule);

  // Appends the response to exchange `seq` of `request`: the request's fields echoed (the
  // card number masked; track 2 and CVV2 never), then the host's fields for the status.
  void write(std::string& out, std::uint32_t seq, const kestlink::protocol::Fields& request,
             const HostNumbers& numbers, AnswerScratch& scratch) const;
  // The same with what the journal decided: its numbers, date and card always; its status,
  // response code, texts and receipt where it gives them, the rule's own where it leaves
  // them (Decision::text empty, the rule's status).
  void write(std::string& out, std::uint32_t seq, const kestlink::protocol::Fields& request,
             const journal::Decision& decision, AnswerScratch& scratch) const;

  // What a log line says of this answer (describeAnswer()).
  void describe(std::string& line, const HostNumbers& numbers, bool withStatus = true) const;

  std::int32_t status() const { return status_; }
  // ResponseCodeHost in UTF-8, as the journal keeps it.
  const std::string& responseCode() const { return responseCodeUtf8_; }

 private:
  struct Parts;
  void write(std::string& out, std::uint32_t seq, const kestlink::protocol::Fields& request, const Parts& parts,
             AnswerScratch& scratch) const;

  std::int32_t status_;
  bool hostFields_;  // the host took part: RRN, trace number, host transaction ID, card
  bool authorised_;  // an authorisation code
  bool ownReceipt_;  // the rule's receipt, not the generated one
  bool makeReceipt_;
  std::string text_, responseCode_, receipt_, errorText_;  // Windows-1251
  std::string responseCodeUtf8_;
  std::int32_t errorCode_ = 0;
};

// What a log line says of an answer: "status=1 rrn=263460000001 auth=7K3D0A"; without the
// status when none is given, and without an empty RRN or authorisation code.
void describeAnswer(std::string& line, std::optional<std::int32_t> status, std::string_view rrn,
                    std::string_view auth);

// The answer to an exchange the client cancelled: Status 53 with the request's echo.
const PreparedAnswer& cancelledAnswer();

// The bytes of `kind` standing in for a response to exchange `seq`; `good` is the encoded
// valid response it is made from.
std::string malformedReply(Malformation kind, std::uint32_t seq, const std::string& good);

const char* malformationName(Malformation kind);

}  // namespace zenthor
