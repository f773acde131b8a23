#pragma once
// What decided a journal row, as the control API tells it.
#include <nlohmann/json.hpp>
#include <optional>

#include "zenthor/journal/store.h"
#include "zenthor/server.h"

namespace zenthor::control {

// `decider` is what the simulator recorded for the row (none for a row of an earlier run);
// the rules before the one that answered are each given the condition that failed for it.
nlohmann::json explain(const journal::Row& row, const std::optional<Decider>& decider, const Rules& rules);

}  // namespace zenthor::control
