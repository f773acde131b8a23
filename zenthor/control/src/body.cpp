/*
 * Turns a control-API request body into a Stage or a balance, or into a BodyError naming the first
 * field at fault. Each parse first makes sure the body is a JSON object holding only known keys
 * (objectOf, knownKeys). It then reads each key through a Reader, which keeps only the first fault
 * and stops reading once one is recorded. parseStage then checks rules that span keys: the amount
 * range, "malformed" needing its action, and a fault needing an answer and sometimes a delay. It
 * builds a Rule that the Stage shares. On any error, `stage` or `balance` is left unset.
 */
#include "zenthor/control/body.h"

#include <algorithm>
#include <set>

namespace zenthor::control {

namespace {

using nlohmann::json;

// Maps fault names to Fault values in both directions: parseStage looks a fault up by name, and
// faultName looks it up by value. A value not listed here, such as Fault::None, gets "".
constexpr std::pair<std::string_view, Fault> kFaults[] = {
    {"lose-after-commit", Fault::LoseAfterCommit},
    {"late", Fault::Late},
    {"twice", Fault::Twice},
    {"half-then-reset", Fault::HalfThenReset},
};

// Reads the members of one object; the first fault stays in `error`.
class Reader {
 public:
  Reader(const json& object, BodyError& error) : object_(object), error_(error) {}

  // Any field or message counts as a failure, so an error from objectOf, which sets only a
  // message, also makes every read a no-op.
  bool failed() const { return !error_.field.empty() || !error_.message.empty(); }
  void fail(std::string field, std::string message) {
    // Only the first fault is kept; every later call does nothing, so the reply names the earliest
    // bad key in read order.
    if (!failed()) error_ = {std::move(field), std::move(message)};
  }

  template <typename T>
  void integer(const char* key, std::optional<T>& target, std::int64_t min, std::int64_t max) {
    // Null for a missing key, a JSON null, or any read after a failure.
    const json* v = find(key);
    if (!v) return;
    // The unsigned test comes first because a value above INT64_MAX, such as 18446744073709551615,
    // would read as -1 through get<int64_t> and slip past the range check. Fractions and booleans
    // fail is_number_integer.
    if (!v->is_number_integer() || (v->is_number_unsigned() && v->get<std::uint64_t>() > static_cast<std::uint64_t>(max)) ||
        v->get<std::int64_t>() < min || v->get<std::int64_t>() > max)
      return fail(key, "must be a whole number from " + std::to_string(min) + " to " + std::to_string(max));
    // The range was checked above, so narrowing to T (int32_t for status) cannot overflow.
    target = static_cast<T>(v->get<std::int64_t>());
  }

  // `field`: a text that goes into an answer, and so must fit a field.
  void text(const char* key, std::optional<std::string>& target, bool field) {
    const json* v = find(key);
    if (!v) return;
    if (!v->is_string()) return fail(key, "must be a text");
    std::string value = v->get<std::string>();
    // Only texts that go into an answer pass through checkFieldText; action, malformed and fault
    // are names that are checked later against their lists.
    if (const std::string why = field ? checkFieldText(value) : ""; !why.empty()) return fail(key, why);
    target = std::move(value);
  }

 private:
  // A key set to null counts the same as a missing one.
  const json* find(const char* key) const {
    if (failed()) return nullptr;
    const auto it = object_.find(key);
    return it == object_.end() || it->is_null() ? nullptr : &*it;
  }

  const json& object_;
  BodyError& error_;
};

// The body as a JSON object, or why not.
std::optional<json> objectOf(std::string_view body, BodyError& error) {
  json parsed;
  try {
    parsed = json::parse(body);
  } catch (const json::exception& e) {  // a syntax error, or a number no double holds
    error = {"", "not JSON: " + std::string(e.what())};
    return std::nullopt;
  }
  // Arrays, strings and numbers at the top level fail here with an empty field.
  if (!parsed.is_object()) {
    error = {"", "must be a JSON object"};
    return std::nullopt;
  }
  return parsed;
}

// The first unknown key in the object's own order is named, and the body is rejected before any
// value is read.
bool knownKeys(const json& object, const std::set<std::string_view>& known, BodyError& error) {
  for (const auto& [key, value] : object.items())
    if (!known.count(key)) {
      error = {key, "unknown key"};
      return false;
    }
  return true;
}

}  // namespace

const char* faultName(Fault fault) {
  for (const auto& [name, f] : kFaults)
    if (f == fault) return name.data();
  return "";
}

StageParse parseStage(std::string_view body) {
  static const std::set<std::string_view> known = {
      "terminal", "operation", "amount",   "amount_min",    "amount_max", "count",      "expires_in_ms", "action",
      "status",   "malformed", "delay_ms", "receipt",       "text",       "response_code", "error_code", "error_text",
      "fault"};
  StageParse result;
  BodyError& error = result.error;
  const std::optional<json> object = objectOf(body, error);
  if (!object || !knownKeys(*object, known, error)) return result;

  Reader read(*object, error);
  Stage stage;
  auto rule = std::make_shared<Rule>();
  // operation and status take the full int32 range; error_code must be 0 or above.
  constexpr std::int64_t i32min = INT32_MIN, i32max = INT32_MAX;
  std::optional<std::int32_t> status, errorCode;
  std::optional<std::int64_t> amount, delay, count, expires;
  std::optional<std::string> receipt, text, responseCode, errorText, action, malformed, fault;
  read.text("terminal", stage.terminal, true);
  read.integer("operation", rule->operation, i32min, i32max);
  read.integer("amount", amount, INT64_MIN, INT64_MAX);
  read.integer("amount_min", rule->amountMin, INT64_MIN, INT64_MAX);
  read.integer("amount_max", rule->amountMax, INT64_MIN, INT64_MAX);
  // count is 1 to 1,000,000 and expires_in_ms is 1 ms to 24 hours; when absent, Stage keeps its
  // count of 1 and has no expiry.
  read.integer("count", count, 1, 1'000'000);
  read.integer("expires_in_ms", expires, 1, 86'400'000);
  read.integer("status", status, i32min, i32max);
  read.integer("delay_ms", delay, 0, 3'600'000);
  read.integer("error_code", errorCode, 0, i32max);
  read.text("receipt", receipt, true);
  read.text("text", text, true);
  read.text("response_code", responseCode, true);
  read.text("error_text", errorText, true);
  read.text("action", action, false);
  read.text("malformed", malformed, false);
  read.text("fault", fault, false);
  // Each key is checked on its own first; the combined checks below run only when all of them
  // passed.
  if (read.failed()) return result;

  // "amount" pins both bounds to one value and overrides amount_min and amount_max: amount 500
  // gives min = max = 500. With amount_min 900 and amount_max 100, the check below fails on
  // amount_max.
  if (amount) rule->amountMin = rule->amountMax = amount;
  if (rule->amountMin && rule->amountMax && *rule->amountMin > *rule->amountMax)
    return read.fail("amount_max", "is below amount_min"), result;
  if (status) rule->status = *status;
  if (delay) rule->delay = std::chrono::milliseconds(*delay);
  if (errorCode) rule->errorCode = *errorCode;
  if (errorText) rule->errorText = *errorText;
  // Assigned as optionals, so an absent key leaves that field of the rule unset.
  rule->receipt = receipt;
  rule->textResponse = text;
  rule->responseCode = responseCode;
  // An unset action is not equal to "malformed", so "malformed" given without any action also
  // fails.
  if (malformed && action != "malformed") return read.fail("malformed", "needs \"action\": \"malformed\""), result;
  if (action) {
    // "action": "malformed" without a kind becomes "malformed:bad-magic"; any other action name
    // goes to setAction as given.
    const std::string name = *action == "malformed" ? "malformed:" + malformed.value_or("bad-magic") : *action;
    if (std::string why = setAction(*rule, name); !why.empty())
      return read.fail(malformed ? "malformed" : "action", why), result;
  }
  if (fault) {
    const auto known = std::find_if(std::begin(kFaults), std::end(kFaults), [&](const auto& f) { return f.first == *fault; });
    if (known == std::end(kFaults))
      return read.fail("fault", "unknown fault (lose-after-commit, late, twice, half-then-reset)"), result;
    stage.fault = known->second;
    // A fault changes how an answer is delivered, so the rule must answer.
    if (rule->action != Action::Answer) return read.fail("fault", "needs an answer, not the action \"" + *action + "\""), result;
    // A late fault with a zero delay is rejected on delay_ms, the key the client has to add.
    if (stage.fault == Fault::Late && rule->delay.count() == 0)
      return read.fail("delay_ms", "a late answer needs a delay longer than the client's time limit"), result;
  }
  if (count) stage.count = *count;
  if (expires) stage.expiresIn = std::chrono::milliseconds(*expires);
  stage.rule = std::move(rule);
  // The body as read is kept so that GET /staged can echo it back.
  stage.given = std::move(*object);
  result.stage = std::move(stage);
  return result;
}

// The balance must be present and from 0 to 999,999,999,999,999; it is set in the result only when
// it is valid.
BalanceParse parseBalance(std::string_view body) {
  BalanceParse result;
  const std::optional<json> object = objectOf(body, result.error);
  if (!object || !knownKeys(*object, {"balance"}, result.error)) return result;
  Reader read(*object, result.error);
  read.integer("balance", result.balance, 0, 999'999'999'999'999);
  // {} and {"balance": null} pass the key check and read nothing, so a missing balance is caught
  // here.
  if (!read.failed() && !result.balance) read.fail("balance", "is missing");
  // Clears a balance that was read before a later fault, so callers can test `balance` alone.
  if (read.failed()) result.balance.reset();
  return result;
}

}  // namespace zenthor::control
