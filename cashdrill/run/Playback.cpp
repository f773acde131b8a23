/*
 * Holds one till's variables, seeded with its till number and updated with the iteration and with
 * saved answers, and uses them to fill a step's request column and to judge its answer. Column,
 * Judge and Keep all rely on Substitute; Keep must run after each answer so that later steps see
 * what it saved.
 */
#include "run/Playback.h"

#include <stdexcept>

#include "core/FieldTable.h"
#include "core/Record.h"
#include "run/Runner.h"

namespace cashdrill {

namespace {

std::string inQuotes(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

Playback::Playback(int till) : till_(till) { variables_[std::string(kTillVariable)] = std::to_string(till); }

void Playback::SetIteration(int iteration) { variables_[std::string(kIterationVariable)] = std::to_string(iteration); }

std::string Playback::Substitute(const Text& text) const {
  std::string value;
  for (const Text::Piece& p : text.pieces) {
    if (!p.variable) {
      value += p.text;
    } else if (const auto it = variables_.find(p.text); it != variables_.end()) {
      value += it->second;
    } else {
      // A variable that no step ever saved has no entry in unset_, so the message then names only
      // the variable.
      const auto why = unset_.find(p.text);
      throw std::invalid_argument("${" + p.text + "} has no value" + (why == unset_.end() ? "" : ": " + why->second));
    }
  }
  return value;
}

std::vector<std::pair<int, std::string>> Playback::Column(const Step& step) const {
  std::vector<std::pair<int, std::string>> column;
  for (const auto& [id, text] : step.fields) {
    std::string value = Substitute(text);
    // Only a real CRMID value is turned into the till's terminal; markers and empty text pass
    // through unchanged.
    if (id == field::kCRMID && IsValue(value)) value = TerminalOfTill(value, till_);
    column.emplace_back(id, std::move(value));
  }
  return column;
}

std::vector<Verdict> Playback::Judge(const Step& step, const Answer& value) const {
  std::vector<Verdict> verdicts;
  for (const Expectation& x : step.expect) {
    Verdict v{&x, true, {}};
    const std::string actual = value(x.field);
    if (!x.pattern.empty()) {
      if (!x.regex->MatchesWhole(actual))
        v.difference = x.label + ": expected to match /" + x.pattern + "/, got " + inQuotes(actual);
    } else {
      try {
        const std::string expected = Substitute(x.exact);
        if (actual != expected) v.difference = x.label + ": expected " + inQuotes(expected) + ", got " + inQuotes(actual);
      } catch (const std::invalid_argument& error) {
        v.difference = x.label + ": " + error.what();
      }
    }
    v.passed = v.difference.empty();
    verdicts.push_back(std::move(v));
  }
  return verdicts;
}

void Playback::Keep(const Step& step, int index, const Answer& value) {
  for (const Save& s : step.save) {
    const std::string saved = value(s.field);
    if (IsValue(saved)) {
      variables_[s.variable] = saved;
      unset_.erase(s.variable);
    } else {
      // Erasing the old value makes later uses throw with this reason, instead of silently sending
      // the value an earlier iteration saved.
      variables_.erase(s.variable);
      unset_[s.variable] = "step " + std::to_string(index + 1) + " (" + inQuotes(step.name) + ") got no " + s.label +
                           " (result " + inQuotes(value(kResultField)) + ")";
    }
  }
}

}  // namespace cashdrill
