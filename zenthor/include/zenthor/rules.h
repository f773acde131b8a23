#pragma once
// The simulator's rules: which answer a request gets, read from a TOML file
// (docs/zenthor.md, "Rules file") or filled by hand.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestlink/protocol.h"
#include "zenthor/journal/ledger.h"

namespace zenthor {

// How a rule answers.
enum class Action {
  Answer,     // a response with `status` and plausible fields
  Drop,       // close the connection without a reply
  Malformed,  // reply with the broken frame `malformation`
  Silent,     // never reply; the client's time limit or cancel ends it
};

// Broken replies, each a fault a client must survive.
enum class Malformation {
  BadMagic,    // a header that is not a frame
  Partial,     // the first half of a valid response, then silence
  Truncated,   // the first half of a valid response, then the connection closes
  Oversize,    // a header announcing a body over the limit
  LongText,    // a text field longer than the limit
  UnknownId,   // a field ID the protocol does not define
  BadInteger,  // a text where an integer field belongs
  WrongSeq,    // a valid response to another exchange, then silence
};

struct Rule {
  // Conditions; an unset one matches everything. Amount is field 0 read as a whole number.
  std::optional<std::int32_t> operation;  // field 25
  std::optional<std::int64_t> amountMin;
  std::optional<std::int64_t> amountMax;

  Action action = Action::Answer;
  Malformation malformation = Malformation::BadMagic;
  std::int32_t status = 1;                     // Status of the response
  std::chrono::milliseconds delay{0};          // before answering (or dropping, or breaking)
  std::optional<std::string> receipt;          // UTF-8, "~" ends each line; default by status
  std::optional<std::string> textResponse;     // UTF-8; default by status
  std::optional<std::string> responseCode;     // ResponseCodeHost; default by status
  std::int32_t errorCode = 0;                  // frame-level ErrorCode when above 0
  std::string errorText;                       // UTF-8, frame-level ErrorText

  bool matches(const kestlink::protocol::Fields& request) const;
};

// The first matching rule answers; with none, `fallback` (approve at once).
struct Rules {
  std::vector<Rule> rules;
  Rule fallback;
  std::vector<journal::Card> cards;  // [[card]]: balances, and the terminals' default cards
  const Rule& pick(const kestlink::protocol::Fields& request) const;
};

// Sets a rule's answer by name: approve, decline, offline, reversal, no-connection, status
// (keeps `status`), drop, silent, or malformed:<kind> with kind one of bad-magic, partial,
// truncated, oversize, long-text, unknown-id, bad-integer, wrong-seq. Returns an error text,
// empty on success.
std::string setAction(Rule& rule, std::string_view name);

// Empty when `utf8` fits a text field once in Windows-1251 (kMaxText bytes); otherwise why
// not.
std::string checkFieldText(std::string_view utf8);

struct RulesResult {
  Rules rules;
  std::string error;  // empty on success; otherwise names the file, line and key
};

// A rules file in TOML; docs/zenthor.md describes the keys.
RulesResult parseRules(std::string_view toml, std::string_view sourceName = "rules");
RulesResult loadRules(const std::string& path);

}  // namespace zenthor
