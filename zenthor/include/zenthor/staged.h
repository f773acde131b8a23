#pragma once
// What a control plane hands the simulator (zenthor/control): answers staged before the
// rules, faults timed around the journal's commit, and a record of what decided each row.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "kestlink/protocol.h"

namespace zenthor {

struct Rule;

// Faults of a staged answer that a rule cannot time.
enum class Fault {
  None,
  LoseAfterCommit,  // committed as answered, then the connection closes instead of the reply
  Late,             // the delay runs out even when the client cancels first
  Twice,            // the reply is written two times
  HalfThenReset,    // the first half of the reply, then the connection is reset
};

struct StagedAnswer {
  std::uint64_t id = 0;
  std::shared_ptr<const Rule> rule;
  Fault fault = Fault::None;
};

// What decided a row of the journal.
struct Decider {
  enum class Kind { Staged, Rule, Default, Ledger } kind = Kind::Ledger;
  std::uint64_t index = 0;  // the staged answer's id, or the rule's place in the file (0-based)
  std::string note;         // the journal's own word on the row ("cancels row 12")
};

// Called on the I/O thread for every request before the rules; a staged answer returned
// answers it instead of them.
using StagedSource = std::function<std::shared_ptr<const StagedAnswer>(const kestlink::protocol::Fields&)>;
// Called on the journal's thread once a row is committed.
using DeciderSink = std::function<void(std::int64_t row, Decider decider)>;

}  // namespace zenthor
