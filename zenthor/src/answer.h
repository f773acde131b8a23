#pragma once
// What the simulator answers: plausible response fields, and the broken frames of the
// malformed-reply rules.
#include <cstdint>
#include <ctime>
#include <string>

#include "kestlink/protocol.h"
#include "zenthor/server.h"

namespace zenthor {

// Numbers the host side hands out per transaction.
struct HostNumbers {
  std::uint32_t stan;    // trace number, also the tail of the RRN and the host transaction ID
  std::tm when;          // local time of the answer
};

// The response to `request` under `rule` (which answers, not drops or breaks): the request
// fields echoed, then the host's fields for its status, texts in Windows-1251.
kestlink::protocol::Fields respond(const kestlink::protocol::Fields& request, const Rule& rule,
                                   const HostNumbers& numbers);

// The response a cancelled exchange gets.
kestlink::protocol::Fields cancelledResponse(const kestlink::protocol::Fields& request);

// The bytes of `rule.malformation` standing in for a response to exchange `seq`; `good` is
// the encoded valid response it is made from.
std::string malformedReply(Malformation kind, std::uint32_t seq, const std::string& good);

}  // namespace zenthor
