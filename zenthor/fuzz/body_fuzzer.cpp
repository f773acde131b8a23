// Feeds arbitrary bytes to the readers of the control API's bodies: each either reads a
// body or names why not, never both and never neither.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "zenthor/control/body.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const zenthor::control::StageParse stage = zenthor::control::parseStage(body);
  if (stage.stage.has_value() == !stage.error.message.empty()) std::abort();
  if (stage.stage && (!stage.stage->rule || stage.stage->count < 1)) std::abort();
  const zenthor::control::BalanceParse balance = zenthor::control::parseBalance(body);
  if (balance.balance.has_value() == !balance.error.message.empty()) std::abort();
  return 0;
}
