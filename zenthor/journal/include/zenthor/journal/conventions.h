#pragma once
// The host's conventions, one home for the journal's answers and the rules' alike: which
// operations carry a card, how a card number is masked, and the authorisation code.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kestlink/fields.h"

namespace zenthor::journal {

// Card operations carry a card; link checks, settlements and parameter loads do not.
inline bool usesCard(std::optional<std::int32_t> operation) {
  namespace op = kestlink::protocol::operation;
  return operation != op::kLinkCheck && operation != op::kSettlement && operation != op::kGetParameters &&
         operation != op::kLoadParameters;
}

// "4276001234567890" as "427600******7890" into `out`; a number too short to show six and
// four keeps only its last four, and one of four or fewer keeps nothing.
inline void maskPan(std::string_view number, std::string& out) {
  out.assign(number);
  const std::size_t head = number.size() >= 13 ? 6 : 0;
  const std::size_t tail = number.size() > 4 ? 4 : 0;
  out.replace(head, out.size() - head - tail, out.size() - head - tail, '*');
}

// The authorisation code of trace number `stan`: six characters that look like a host's and
// lead back to it (idsWithAuthCode in the journal).
void writeAuthCode(std::uint32_t stan, char (&code)[6]);

}  // namespace zenthor::journal
