/*
 * Reads a TOML rules file into Rules: a [default] table becomes the fallback rule, each [[rule]]
 * table becomes a rule kept in file order, and each [[card]] becomes a journal card. Every fault
 * stops the parse at the first one found and comes back as "source: line N: what" in
 * RulesResult::error instead of throwing. Rules::pick gives the first rule whose operation and
 * amount conditions match a request, or the fallback when none does. setAction turns an action
 * word into an Action and status, and is shared with the command line. checkFieldText bounds texts
 * that go into answers.
 */
#include <toml++/toml.h>

#include <charconv>
#include <fstream>
#include <set>
#include <sstream>

#include "host/codec.h"
#include "zenthor/rules.h"

namespace zenthor {

namespace kp = kestlink::protocol;

namespace {

// The amount is sent as text and must parse whole as a decimal integer: "1250" gives 1250, while
// "12.50" stops at the dot and gives no amount.
std::optional<std::int64_t> amountOf(const kp::Fields& request) {
  const std::string* amount = kp::valueOf<std::string>(request, kp::field::kAmount);
  if (!amount) return std::nullopt;
  const std::string& text = *amount;
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The kinds accepted after "malformed:" by setAction, and listed in its error text.
constexpr std::pair<std::string_view, Malformation> kMalformations[] = {
    {"bad-magic", Malformation::BadMagic},   {"partial", Malformation::Partial},
    {"truncated", Malformation::Truncated},  {"oversize", Malformation::Oversize},
    {"long-text", Malformation::LongText},   {"unknown-id", Malformation::UnknownId},
    {"bad-integer", Malformation::BadInteger}, {"wrong-seq", Malformation::WrongSeq},
};

// Each of these words makes the rule answer with the status paired with it.
constexpr std::pair<std::string_view, std::int32_t> kStatusActions[] = {
    {"approve", 1}, {"decline", 16}, {"offline", 17}, {"reversal", 13}, {"no-connection", 34},
};

// A fault of the rules file at a line: "line 4: what". parseRules puts the file's name before
// it; every error of the file is built here.
std::string atLine(const toml::source_region& where, std::string_view what) {
  return "line " + std::to_string(where.begin.line) + ": " + std::string(what);
}

// Reads one rule table; `error` names the first bad key.
Rule readRule(const toml::table& table, const Rule& base, std::string& error) {
  // Every key is checked before any value is read, so a misspelt key such as "amout" fails the
  // file instead of being ignored.
  static const std::set<std::string_view> known = {
      "operation", "amount", "amount_min", "amount_max", "action", "status", "malformed",
      "delay_ms", "receipt", "text", "response_code", "error_code", "error_text"};
  Rule rule = base;
  // The rule is returned alongside the error through the comma operator; callers look at `error`,
  // not at the rule.
  auto fail = [&](const toml::node& node, const std::string& what) { error = atLine(node.source(), what); };
  for (const auto& [key, node] : table)
    if (!known.count(key.str())) return fail(node, "unknown key \"" + std::string(key.str()) + "\""), rule;

  // Does nothing once an error is set, so the first bad key is the one reported; a float such as
  // 1.0 fails is_integer.
  auto integer = [&](std::string_view key, auto& target, std::int64_t min, std::int64_t max) {
    const toml::node* node = table.get(key);
    if (!node || !error.empty()) return;
    const auto v = node->value<std::int64_t>();
    if (!node->is_integer() || !v || *v < min || *v > max)
      return fail(*node, std::string(key) + " must be a whole number from " + std::to_string(min) +
                             " to " + std::to_string(max));
    // Every target is a std::optional; the range check above makes the cast to its value_type keep
    // the value.
    target = static_cast<typename std::remove_reference_t<decltype(target)>::value_type>(*v);
  };
  // `field`: a text that goes into an answer, and so must fit a field.
  auto text = [&](std::string_view key, auto& target, bool field = false) {
    const toml::node* node = table.get(key);
    if (!node || !error.empty()) return;
    if (!node->is_string()) return fail(*node, std::string(key) + " must be a text");
    const std::string value = *node->value<std::string>();
    // Only texts that go into an answer are held to the field limit; action and malformed words
    // are not.
    if (const std::string why = field ? checkFieldText(value) : ""; !why.empty())
      return fail(*node, std::string(key) + ": " + why);
    target = value;
  };
  constexpr std::int64_t i32min = INT32_MIN, i32max = INT32_MAX;
  std::optional<std::int32_t> operation, status, errorCode;
  std::optional<std::int64_t> amount, delay;
  integer("operation", operation, i32min, i32max);
  // A single amount sets both bounds below, after amount_min and amount_max are read: amount = 500
  // with amount_min = 100 matches exactly 500.
  integer("amount", amount, INT64_MIN, INT64_MAX);
  integer("amount_min", rule.amountMin, INT64_MIN, INT64_MAX);
  integer("amount_max", rule.amountMax, INT64_MIN, INT64_MAX);
  integer("status", status, i32min, i32max);
  integer("delay_ms", delay, 0, 3'600'000);
  integer("error_code", errorCode, 0, i32max);
  text("receipt", rule.receipt, true);
  text("text", rule.textResponse, true);
  text("response_code", rule.responseCode, true);
  std::optional<std::string> errorText, action, malformed;
  text("error_text", errorText, true);
  text("action", action);
  text("malformed", malformed);
  // Nothing is applied to the rule once any key has failed.
  if (!error.empty()) return rule;

  if (operation) rule.operation = operation;
  if (amount) rule.amountMin = rule.amountMax = amount;
  if (status) rule.status = *status;
  if (delay) rule.delay = std::chrono::milliseconds(*delay);
  if (errorCode) rule.errorCode = *errorCode;
  if (errorText) rule.errorText = *errorText;
  // A malformed kind without action = "malformed" is an error, reported at the malformed key.
  if (malformed && (!action || *action != "malformed"))
    return fail(*table.get("malformed"), "malformed needs action = \"malformed\""), rule;
  if (action) {
    // action = "malformed" with no kind given means bad-magic.
    const std::string name = *action == "malformed" ? "malformed:" + malformed.value_or("bad-magic") : *action;
    if (std::string why = setAction(rule, name); !why.empty()) fail(*table.get("action"), why);
  }
  return rule;
}

// Reads one [[card]] table; `error` names the first bad key.
journal::Card readCard(const toml::table& table, std::string& error) {
  static const std::set<std::string_view> known = {"pan", "expiry", "balance", "terminals"};
  journal::Card card;
  // Returns the card, so each check can end readCard with `return fail(...)`.
  auto fail = [&](const toml::node& node, const std::string& what) {
    error = atLine(node.source(), what);
    return card;
  };
  for (const auto& [key, node] : table)
    if (!known.count(key.str())) return fail(node, "unknown key \"" + std::string(key.str()) + "\"");
  const auto digits = [](const std::string& text, std::size_t min, std::size_t max) {
    return text.size() >= min && text.size() <= max && text.find_first_not_of("0123456789") == std::string::npos;
  };
  const toml::node* pan = table.get("pan");
  if (!pan) return fail(table, "a card needs its pan");
  // The pan is stored inside the check itself; a number, or a text of 7 or 20 digits, fails.
  if (!pan->is_string() || !digits(card.pan = *pan->value<std::string>(), 8, 19))
    return fail(*pan, "pan must be a text of 8 to 19 digits");
  if (const toml::node* expiry = table.get("expiry")) {
    card.expiry = expiry->value_or(std::string());
    // Only the month is bounded, by comparing two digits as text: "2613" fails since "13" > "12",
    // while the year is any two digits. A non-text expiry becomes empty and fails the digit check.
    if (!digits(card.expiry, 4, 4) || card.expiry.substr(2) < "01" || card.expiry.substr(2) > "12")
      return fail(*expiry, "expiry must be a text YYMM");
  }
  if (const toml::node* balance = table.get("balance")) {
    const auto value = balance->value<std::int64_t>();
    // is_integer is tested first, so the value is only read when it exists.
    if (!balance->is_integer() || *value < 0)
      return fail(*balance, "balance must be a whole number of minor units, 0 or more");
    card.balance = *value;
  }
  if (const toml::node* terminals = table.get("terminals")) {
    const toml::array* list = terminals->as_array();
    // An empty list is accepted; a non-empty one must hold texts only.
    if (!list || (!list->empty() && !list->is_homogeneous(toml::node_type::string)))
      return fail(*terminals, "terminals must be a list of texts (CRMID)");
    for (const toml::node& terminal : *list) card.terminals.push_back(*terminal.value<std::string>());
  }
  return card;
}

}  // namespace

// A rule with no operation and no amount bounds matches every request. Bounds are inclusive, and a
// request without a parsable amount fails any rule that has one.
bool Rule::matches(const kp::Fields& request) const {
  if (operation) {
    const std::int32_t* sent = kp::valueOf<std::int32_t>(request, kp::field::kOperationCode);
    if (!sent || *sent != *operation) return false;
  }
  if (amountMin || amountMax) {
    const auto amount = amountOf(request);
    if (!amount || (amountMin && *amount < *amountMin) || (amountMax && *amount > *amountMax))
      return false;
  }
  return true;
}

// Earlier rules shadow later ones that match the same requests.
const Rule& Rules::pick(const kp::Fields& request) const {
  for (const Rule& rule : rules)
    if (rule.matches(request)) return rule;
  return fallback;
}

// Returns an empty text on success; an unknown word leaves the rule unchanged and returns the
// words it accepts.
std::string setAction(Rule& rule, std::string_view name) {
  for (const auto& [word, status] : kStatusActions)
    if (name == word) {
      rule.action = Action::Answer;
      rule.status = status;
      return {};
    }
  // "status" keeps the status the rule already has, such as one set by a status key or --status.
  if (name == "status") {
    rule.action = Action::Answer;
    return {};
  }
  if (name == "drop") return rule.action = Action::Drop, std::string();
  if (name == "silent") return rule.action = Action::Silent, std::string();
  if (name.starts_with("malformed:")) {
    // Drops the 10 characters of "malformed:", leaving the kind.
    name.remove_prefix(10);
    for (const auto& [word, kind] : kMalformations)
      if (name == word) {
        rule.action = Action::Malformed;
        rule.malformation = kind;
        return {};
      }
    return "unknown malformation \"" + std::string(name) +
           "\" (bad-magic, partial, truncated, oversize, long-text, unknown-id, bad-integer, wrong-seq)";
  }
  return "unknown action \"" + std::string(name) +
         "\" (approve, decline, offline, reversal, no-connection, status, drop, silent, malformed)";
}

std::string checkFieldText(std::string_view utf8) {
  // The size is counted after conversion to Windows-1251, so a Cyrillic letter, two bytes in
  // UTF-8, counts as one.
  const std::size_t size = host::cp1251::fromUtf8(utf8).size();
  if (size <= kp::kMaxText) return {};
  return "a text of " + std::to_string(size) + " bytes in Windows-1251, over the limit of " +
         std::to_string(kp::kMaxText);
}

// Only default, rule and card are allowed at the top level. Each [[rule]] starts from Rule{}, not
// from [default].
RulesResult parseRules(std::string_view text, std::string_view sourceName) {
  RulesResult result;
  auto failed = [&](const std::string& why) {
    result.error = std::string(sourceName) + ": " + why;
    return result;
  };
  toml::table root;
  try {
    root = toml::parse(text, sourceName);
  } catch (const toml::parse_error& e) {
    return failed(atLine(e.source(), e.description()));
  }
  for (const auto& [key, node] : root)
    if (key != "default" && key != "rule" && key != "card")
      return failed(atLine(node.source(), "unknown key \"" + std::string(key.str()) + "\""));
  std::string error;
  if (const toml::node* node = root.get("default")) {
    if (!node->is_table()) return failed("default must be a table");
    result.rules.fallback = readRule(*node->as_table(), Rule{}, error);
    if (!error.empty()) return failed(error);
  }
  if (const toml::node* node = root.get("rule")) {
    if (!node->is_array_of_tables()) return failed("rule must be written [[rule]]");
    for (const toml::node& item : *node->as_array()) {
      // is_array_of_tables above guarantees that every item is a table.
      result.rules.rules.push_back(readRule(*item.as_table(), Rule{}, error));
      if (!error.empty()) return failed(error);
    }
  }
  if (const toml::node* node = root.get("card")) {
    if (!node->is_array_of_tables()) return failed("card must be written [[card]]");
    // A pan may appear on one card only, and a terminal may belong to one card only.
    std::set<std::string> pans, terminals;
    for (const toml::node& item : *node->as_array()) {
      journal::Card card = readCard(*item.as_table(), error);
      if (!error.empty()) return failed(error);
      if (!pans.insert(card.pan).second) return failed(atLine(item.source(), "card " + card.pan + " is given twice"));
      for (const std::string& terminal : card.terminals)
        if (!terminals.insert(terminal).second)
          return failed(atLine(item.source(), "terminal " + terminal + " already has a card"));
      result.rules.cards.push_back(std::move(card));
    }
  }
  return result;
}

// The path doubles as the source name, so errors read "path: line N: what".
RulesResult loadRules(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    RulesResult r;
    r.error = path + ": cannot be read";
    return r;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return parseRules(text.str(), path);
}

}  // namespace zenthor
