#include "why.h"

namespace zenthor::control {

namespace {

using nlohmann::json;

// The condition of `rule` that `row` fails, or null when it meets them all.
json failedCondition(const Rule& rule, const journal::Row& row) {
  if (rule.operation && row.operation != rule.operation)
    return {{"condition", "operation"},
            {"wanted", *rule.operation},
            {"got", row.operation ? json(*row.operation) : json(nullptr)}};
  if (rule.amountMin || rule.amountMax) {
    if (!row.amount) return {{"condition", "amount"}, {"wanted", "a whole number"}, {"got", nullptr}};
    if (rule.amountMin && *row.amount < *rule.amountMin)
      return {{"condition", "amount_min"}, {"wanted", *rule.amountMin}, {"got", *row.amount}};
    if (rule.amountMax && *row.amount > *rule.amountMax)
      return {{"condition", "amount_max"}, {"wanted", *rule.amountMax}, {"got", *row.amount}};
  }
  return nullptr;
}

const char* kindName(Decider::Kind kind) {
  switch (kind) {
    case Decider::Kind::Staged: return "staged";
    case Decider::Kind::Rule: return "rule";
    case Decider::Kind::Default: return "default";
    case Decider::Kind::Ledger: return "journal";
  }
  return "";
}

}  // namespace

json explain(const journal::Row& row, const std::optional<Decider>& decider, const Rules& rules) {
  json why = {{"row", row.id}};
  if (!decider) {
    why["decided_by"] = "unknown";
    why["reason"] = "the row is older than this run of the simulator";
    return why;
  }
  why["decided_by"] = kindName(decider->kind);
  if (decider->kind == Decider::Kind::Staged) why["staged_id"] = decider->index;
  if (decider->kind == Decider::Kind::Rule) why["rule"] = decider->index;
  // A staged answer comes before every rule; the others were tried in order up to the one that answered.
  const std::size_t tried = decider->kind == Decider::Kind::Staged ? 0
                            : decider->kind == Decider::Kind::Rule ? decider->index
                                                                   : rules.rules.size();
  json notMatched = json::array();
  for (std::size_t i = 0; i < tried && i < rules.rules.size(); ++i) {
    json failed = failedCondition(rules.rules[i], row);
    if (failed.is_null()) continue;  // met when decided: the row's amount is read as the journal keeps it
    failed["rule"] = i;
    notMatched.push_back(std::move(failed));
  }
  why["rules_not_matched"] = std::move(notMatched);
  json journalPart = {{"kind", journal::nameOf(row.kind)}, {"state", journal::nameOf(row.state)}};
  if (row.original) journalPart["original"] = *row.original;
  if (!decider->note.empty()) journalPart["note"] = decider->note;
  why["journal"] = std::move(journalPart);
  return why;
}

}  // namespace zenthor::control
