#pragma once
// The JSON bodies the control API reads, checked into what the simulator uses; no I/O.
// docs/zenthor-control.md describes the keys. Errors name the field at fault.
#include <chrono>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "zenthor/server.h"

namespace zenthor::control {

// A bad body: the field at fault ("" for a body that is no JSON object) and why.
struct BodyError {
  std::string field;
  std::string message;
};

// A staged answer as asked for: its conditions and answer in `rule` (the rules' keys),
// the terminal it is for (any when unset), how many requests it answers and for how long.
struct Stage {
  std::optional<std::string> terminal;  // CRMID, UTF-8
  std::shared_ptr<const Rule> rule;
  Fault fault = Fault::None;
  std::int64_t count = 1;
  std::optional<std::chrono::milliseconds> expiresIn;
  nlohmann::json given;  // the body as read, for listing
};

struct StageParse {
  std::optional<Stage> stage;
  BodyError error;
};
StageParse parseStage(std::string_view body);

struct BalanceParse {
  std::optional<std::int64_t> balance;
  BodyError error;
};
BalanceParse parseBalance(std::string_view body);

const char* faultName(Fault fault);

}  // namespace zenthor::control
