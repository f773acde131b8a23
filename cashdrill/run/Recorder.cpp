#include "run/Recorder.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "core/FieldTable.h"
#include "core/Record.h"
#include "host/codec.h"
#include "kestlink/fields.h"
#include "run/Suite.h"

namespace cashdrill {

namespace {

// Shorter values (a trace number 1) meet what a tester types by chance: no variable for them.
constexpr std::size_t kShortestCarried = 4;

// The answers that change with every run (dates, the host's codes and trace numbers): a
// repeat is checked against a pattern of them, and a later request that carries one gets it
// from a variable. Each with the variable's name.
struct Volatile {
  int id;
  const char* variable;
};
constexpr Volatile kVolatile[] = {
    {field::kTransDateTime, "trans_date_time"},
    {field::kAuthorizationCode, "auth"},
    {field::kReferenceNumber, "rrn"},
    {field::kTerminalDateTime, "terminal_date_time"},
    {field::kTrxID, "trx_id"},
    {field::kTrxIDHost, "trx_id_host"},
};

const Volatile* volatileField(int id) {
  const auto it = std::find_if(std::begin(kVolatile), std::end(kVolatile), [id](const Volatile& v) { return v.id == id; });
  return it == std::end(kVolatile) ? nullptr : it;
}

// Answers a repeat must give again, besides the result and the Status.
bool isExactAnswer(int id) { return id == field::kResponseCodeHost || id == field::kTextResponse; }

// A TOML basic string.
std::string tomlString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(c));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

// A literal value of a suite, where "$" starts a variable.
std::string literal(std::string_view text) {
  std::string out;
  for (const char c : text) out += c == '$' ? std::string("$$") : std::string(1, c);
  return out;
}

// A pattern of the value's shape: the kinds of its characters and, for texts, its length.
// An authorisation code mixes digits and letters, even where one sample has only one kind.
std::string patternOf(int id, std::string_view value) {
  if (IsIntegerField(id)) return value.starts_with('-') ? "-?[0-9]+" : "[0-9]+";
  const bool digits = std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
  const bool code = std::all_of(value.begin(), value.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
  });
  std::string pattern = !code ? "(?s)." : digits && id != field::kAuthorizationCode ? "[0-9]" : "[0-9A-Z]";
  pattern += '{';
  pattern += std::to_string(host::utf8::charCount(value));
  pattern += '}';
  return pattern;
}

std::string propertyName(int id) { return std::string(PropertyName(*FieldById(id))); }

std::string inlineTable(const std::vector<std::string>& items) {
  std::string out = "{ ";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i];
  return out + " }";
}

}  // namespace

void Recorder::Add(RecordedRun run, int loop) {
  if (loop != 0 && !steps_.empty() && steps_.back().loop == loop) {
    RecordedStep& step = steps_.back();
    ++step.repeat;
    if (run.result != step.run.result) step.unstable.insert(kResultField);
    for (const auto& [id, value] : step.run.response) {
      const auto now = run.response.find(id);
      if (now == run.response.end() || now->second != value) step.unstable.insert(id);
    }
    return;
  }
  steps_.push_back({std::move(run), loop, 1, {}});
}

std::string Recorder::Suite(const std::string& address, const std::string& port) const {
  if (steps_.empty()) throw std::invalid_argument("nothing is recorded");
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
      std::stoi(port) < 1 || std::stoi(port) > 65535)
    throw std::invalid_argument("the port \"" + port + "\" is no number from 1 to 65535");

  // The variables: a request value equal to a volatile answer of an earlier step, the
  // latest such answer first. A loop's step saves nothing: its answers are the last run's.
  std::vector<std::map<int, std::string>> saves(steps_.size());  // per step: field ID -> variable
  std::vector<std::map<int, std::string>> uses(steps_.size());    // per step: field ID -> variable
  std::set<std::string> names;
  for (std::size_t s = 0; s < steps_.size(); ++s) {
    for (const auto& [id, value] : steps_[s].run.request) {
      const char* initial = TemplateValue(steps_[s].run.row, id);
      if (!initial || !IsValue(value) || value == initial) continue;
      for (std::size_t earlier = s; earlier-- > 0 && !uses[s].count(id);) {
        if (steps_[earlier].repeat > 1) continue;
        for (const auto& [answerId, answer] : steps_[earlier].run.response) {
          const Volatile* v = volatileField(answerId);
          if (!v || answer != value || value.size() < kShortestCarried) continue;
          std::string& name = saves[earlier][answerId];
          if (name.empty()) {
            name = v->variable;
            if (!names.insert(name).second) names.insert(name += "_" + std::to_string(earlier + 1));
          }
          uses[s][id] = name;
          break;
        }
      }
    }
  }

  const int timeLimit = steps_.front().run.timeLimit;
  std::string out = "# Recorded in Cashdrill's window; cashdrill run plays it again.\n";
  out += "address = " + tomlString(address) + "\nport = " + port + "\ntime_limit = " + std::to_string(timeLimit) + "\n";
  std::map<int, int> seen;  // catalogue row -> steps so far
  for (std::size_t s = 0; s < steps_.size(); ++s) {
    const RecordedStep& step = steps_[s];
    const RecordedRun& run = step.run;
    const std::string operation(OperationName(run.row));
    const int nth = ++seen[run.row];
    out += "\n[[step]]\nname = " + tomlString(nth == 1 ? operation : operation + " (" + std::to_string(nth) + ")") + "\n";
    out += "operation = " + tomlString(operation) + "\n";

    std::vector<std::string> fields;
    for (const auto& [id, value] : run.request) {
      const char* initial = TemplateValue(run.row, id);
      if (!initial || value == initial || (!IsValue(value) && !IsValue(initial))) continue;
      const auto variable = uses[s].find(id);
      const std::string text = !IsValue(value) ? "" : variable != uses[s].end() ? "${" + variable->second + "}" : literal(value);
      fields.push_back(propertyName(id) + " = " + tomlString(text));
    }
    if (!fields.empty()) out += "fields = " + inlineTable(fields) + "\n";

    std::vector<std::string> expect;
    if (!step.unstable.count(kResultField)) expect.push_back("result = " + tomlString(literal(run.result)));
    for (const auto& [id, value] : run.response) {
      if (id == field::kStatus && !step.unstable.count(id)) {
        expect.push_back("Status = " + value);
      } else if (isExactAnswer(id) && !step.unstable.count(id)) {
        expect.push_back(propertyName(id) + " = " + tomlString(literal(value)));
      } else if (volatileField(id)) {
        expect.push_back(propertyName(id) + " = { regex = " + tomlString(patternOf(id, value)) + " }");
      }
    }
    if (!expect.empty()) out += "expect = " + inlineTable(expect) + "\n";

    std::vector<std::string> save;
    for (const auto& [id, variable] : saves[s]) save.push_back(variable + " = " + tomlString(propertyName(id)));
    if (!save.empty()) out += "save = " + inlineTable(save) + "\n";
    if (step.repeat > 1) out += "repeat = " + std::to_string(step.repeat) + "\n";
    if (run.timeLimit != timeLimit) out += "time_limit = " + std::to_string(run.timeLimit) + "\n";
  }
  return out;
}

}  // namespace cashdrill
