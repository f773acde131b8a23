#pragma once
// The fields that differ between two runs of the same exchange (dates and times, trace
// numbers, the reference number, the authorisation code): made afresh by the replay, left
// out of the diff.
#include <cstdint>
#include <map>
#include <string>

#include "kestlink/protocol.h"

namespace zenthor::record {

bool isVolatile(int id);

// `text` with every volatile value of `frame` in it (its dates in the layouts receipts
// use) replaced by "*", so that a receipt compares equal across runs.
std::string maskVolatile(const kestlink::protocol::Fields& frame, std::string text);

// Makes a recorded answer's volatile fields afresh in the recorded format, one trace number
// per answer, by the host's conventions where the recorded values follow them. A value
// recorded twice (a repeated request's answer) gets the same fresh value twice; fresh()
// leads a fresh reference back to the recorded one.
class Freshener {
 public:
  Freshener();
  // The answer to send: `answer` as recorded, its volatile fields made afresh, the texts
  // that carry them changed to match, and the fields it echoed from `recordedRequest` taken
  // from `liveRequest`.
  kestlink::protocol::Fields freshen(const kestlink::protocol::Fields& answer,
                                     const kestlink::protocol::Fields& recordedRequest,
                                     const kestlink::protocol::Fields& liveRequest);
  // The recorded value a fresh text of field `id` stands for; "" when this run did not make it.
  std::string recorded(int id, const std::string& fresh) const;

 private:
  std::string freshText(int id, const std::string& recorded, std::uint32_t stan, std::int64_t now);
  std::uint32_t stan_;
  std::map<std::pair<int, std::string>, std::string> fresh_, recorded_;
  std::map<std::pair<int, std::int32_t>, std::int32_t> freshNumbers_;
};

}  // namespace zenthor::record
