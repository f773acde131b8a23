/*
 * Turns a TOML suite into a Suite. ParseSuite parses with toml++ and hands the root table to
 * Reader. Reader checks each top-level key and builds each [[step]] from its operation's template
 * fields. It then lays the given fields, expectations and saves over them, and last checks that
 * every ${variable} is saved by an earlier step. Reader reports the first problem by throwing
 * Fault with the TOML line and a dotted key such as step[2].expect.result. ParseSuite turns that,
 * or a toml++ parse error, into "FILE:LINE: ..." text in SuiteResult.error. parseText splits
 * values into literal and variable pieces, with "$$" standing for "$".
 */
#include "run/Suite.h"

#include <toml++/toml.h>

#include <algorithm>
#include <set>

#include "core/FieldTable.h"
#include "core/Record.h"
#include "host/files.h"
#include "vcl/SysUtils.h"

namespace cashdrill {

// An empty text, with no pieces, also counts as literal.
bool Text::literal() const {
  return std::none_of(pieces.begin(), pieces.end(), [](const Piece& p) { return p.variable; });
}

// Variable pieces add their names too, so the result is the real value only for a literal text.
std::string Text::joined() const {
  std::string text;
  for (const Piece& p : pieces) text += p.text;
  return text;
}

namespace {

// The first fault of a suite, with where it is.
struct Fault {
  int line;
  std::string key;
  std::string message;
};

// Always throws; the line is where toml++ says the node begins.
[[noreturn]] void fail(const toml::node& node, const std::string& key, const std::string& message) {
  throw Fault{static_cast<int>(node.source().begin.line), key, message};
}

std::string inQuotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Latin letters, digits and "_", not starting with a digit: "_x" and "a1" pass, "2x" and "a-b" do
// not.
bool isName(std::string_view name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

bool isDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Splits "${name}" references out of a text; the error when one is malformed.
std::optional<std::string> parseText(std::string_view source, Text& text) {
  // A "$" not followed by "$" or "{", or at the very end, stays literal. "$$" gives "$", and
  // "${name}" becomes a variable piece. So "a$${b}" is the literal "a${b}", and "${id}x" is the
  // variable id and then "x".
  std::string literal;
  auto flush = [&] {
    // std::exchange moves the collected text into the piece and leaves literal empty for the next
    // run of characters.
    if (!literal.empty()) text.pieces.push_back({std::exchange(literal, {}), false});
  };
  for (std::size_t i = 0; i < source.size(); ++i) {
    if (source[i] != '$' || i + 1 == source.size() || (source[i + 1] != '$' && source[i + 1] != '{')) {
      literal += source[i];
    } else if (source[i + 1] == '$') {
      literal += '$';
      ++i;
    } else {
      const std::size_t end = source.find('}', i + 2);
      // Without a closing "}" the name is taken as empty, so isName refuses it below.
      const std::string_view name = source.substr(i + 2, end == std::string_view::npos ? 0 : end - i - 2);
      if (end == std::string_view::npos || !isName(name))
        return "\"${\" must start a reference such as ${auth} (write \"$$\" for a \"$\")";
      flush();
      text.pieces.push_back({std::string(name), true});
      // The loop's ++i then steps past the "}".
      i = end;
    }
  }
  flush();
  return std::nullopt;
}

// An empty value has no pieces, so it stays empty when substituted.
Text literalText(std::string_view value) {
  Text text;
  if (!value.empty()) text.pieces.push_back({std::string(value), false});
  return text;
}

class Reader {
 public:
  Suite read(const toml::table& root, const std::string& source) {
    Suite suite;
    suite.name = std::filesystem::path(source).stem().string();
    // Seconds, applied to every step that does not give its own time_limit.
    int timeLimit = 90;
    static const std::set<std::string_view> known = {"name", "address", "port", "tills", "time_limit", "step"};
    for (const auto& [key, node] : root) {
      const std::string k(key.str());
      if (!known.count(k)) fail(node, k, "unknown key (name, address, port, tills, time_limit, step)");
      if (k == "name") suite.name = text(node, k);
      if (k == "address") suite.address = text(node, k);
      if (k == "port") suite.port = std::to_string(integer(node, k, 1, 65535));
      if (k == "tills") suite.tills = static_cast<int>(integer(node, k, 1, 1000));
      if (k == "time_limit") timeLimit = static_cast<int>(integer(node, k, 5, 900));
    }
    // An empty address is refused, with the line of the address key.
    if (suite.address.empty()) fail(*root.get("address"), "address", "must not be empty");
    const toml::node* steps = root.get("step");
    if (!steps) throw Fault{1, "step", "the suite has no [[step]]"};
    if (!steps->is_array_of_tables()) fail(*steps, "step", "must be written [[step]]");
    int index = 0;
    // The array was just checked to hold only tables, so as_table is never null here. Steps are
    // numbered from 1 in keys.
    for (const toml::node& item : *steps->as_array()) {
      suite.steps.push_back(step(*item.as_table(), "step[" + std::to_string(++index) + "]", timeLimit));
    }
    // Runs after all steps are read, since it checks them in order.
    checkVariables(suite);
    return suite;
  }

 private:
  static std::string text(const toml::node& node, const std::string& key) {
    if (!node.is_string()) fail(node, key, "must be a text");
    return *node.value<std::string>();
  }

  static std::int64_t integer(const toml::node& node, const std::string& key, std::int64_t min, std::int64_t max) {
    const auto value = node.value<std::int64_t>();
    // Only TOML integers pass, and the bounds are inclusive.
    if (!node.is_integer() || !value || *value < min || *value > max)
      fail(node, key, "must be a whole number from " + std::to_string(min) + " to " + std::to_string(max));
    return *value;
  }

  static const FieldDef& field(const toml::node& node, const std::string& key, std::string_view name) {
    // A name of one or two digits is taken as a field ID ("4" looks up ID 4); any other name is
    // looked up by name.
    const FieldDef* def = isDigits(name) && name.size() <= 2 ? FieldById(std::stoi(std::string(name))) : FieldByName(name);
    if (!def) fail(node, key, "unknown field " + inQuotes(name));
    return *def;
  }

  // A field value: a text with variables, or a whole number written as one.
  static Text value(const toml::node& node, const std::string& key) {
    Text result;
    // An integer is kept as its decimal text, with no variables.
    if (node.is_integer()) {
      result = literalText(std::to_string(*node.value<std::int64_t>()));
    } else if (!node.is_string()) {
      fail(node, key, "must be a text or a whole number");
    } else if (auto error = parseText(*node.value<std::string>(), result)) {
      fail(node, key, *error);
    }
    // Kept so checkVariables can give the line of a bad reference.
    result.line = static_cast<int>(node.source().begin.line);
    return result;
  }

  Step step(const toml::table& table, const std::string& at, int timeLimit) {
    Step step;
    step.line = static_cast<int>(table.source().begin.line);
    step.timeLimit = timeLimit;
    static const std::set<std::string_view> known = {"name", "operation", "fields", "expect", "save", "repeat",
                                                     "time_limit"};
    for (const auto& [key, node] : table) {
      const std::string k = at + "." + std::string(key.str());
      if (!known.count(key.str())) fail(node, k, "unknown key (name, operation, fields, expect, save, repeat, time_limit)");
      if (key == "repeat") step.repeat = static_cast<int>(integer(node, k, 1, 1'000'000));
      if (key == "time_limit") step.timeLimit = static_cast<int>(integer(node, k, 5, 900));
      // Checked here so the as_table calls below can rely on these keys being tables.
      if ((key == "fields" || key == "expect" || key == "save") && !node.is_table())
        fail(node, k, "must be a table, for example " + std::string(key.str()) + " = { ... }");
    }
    const toml::node* operation = table.get("operation");
    if (!operation) throw Fault{step.line, at + ".operation", "every step names its operation"};
    step.row = row(*operation, at + ".operation");
    // Without a name, a step is called after its operation.
    step.name = table.get("name") ? text(*table.get("name"), at + ".name") : std::string(OperationName(step.row));

    // Rows are 1-based. A non-null template value makes that field part of the step, with the
    // template's text, in template order.
    for (const TemplateRow& t : kTemplates)
      if (const char* v = t.values[step.row - 1]) step.fields.emplace_back(t.id, literalText(v));
    if (const toml::node* fields = table.get("fields")) readFields(*fields->as_table(), at + ".fields", step);
    if (const toml::node* expect = table.get("expect")) readExpect(*expect->as_table(), at + ".expect", step);
    if (const toml::node* save = table.get("save")) readSave(*save->as_table(), at + ".save", step);
    return step;
  }

  // A name is looked up first. A text of digits is taken as a code, and any other unknown text is
  // refused.
  static int row(const toml::node& node, const std::string& key) {
    std::string name;
    if (node.is_string()) {
      name = *node.value<std::string>();
      if (const int row = OperationByName(name)) return row;
      if (!isDigits(name)) fail(node, key, "unknown operation " + inQuotes(name));
    } else if (!node.is_integer()) {
      fail(node, key, "must be an operation's name or code");
    }
    // Only the first 9 digits are read, so stoll stays in range.
    const std::int64_t code = node.is_integer() ? *node.value<std::int64_t>() : std::stoll(name.substr(0, 9));
    // Codes outside -1..1000 are clamped before the int cast and looked up at the bound. A code
    // shared by two operations is refused, and the name is asked for instead.
    const std::vector<int> rows = OperationsByCode(static_cast<int>(std::clamp<std::int64_t>(code, -1, 1000)));
    if (rows.empty()) fail(node, key, "no operation has the code " + std::to_string(code));
    if (rows.size() > 1)
      fail(node, key, "code " + std::to_string(code) + " is both " + inQuotes(OperationName(rows[0])) + " and " +
                          inQuotes(OperationName(rows[1])) + ": name the operation");
    return rows[0];
  }

  // Each field may be given once, must belong to the operation's template, and may not be
  // OperationCode. A template value of " " marks a field that is only shown, except card number
  // and expiry, which the second pass checks.
  static void readFields(const toml::table& table, const std::string& at, Step& step) {
    const std::string operation = inQuotes(OperationName(step.row));
    std::set<int> given;
    for (const auto& [key, node] : table) {
      const std::string k = at + "." + std::string(key.str());
      const FieldDef& def = field(node, k, key.str());
      const char* initial = TemplateValue(step.row, def.id);
      if (!given.insert(def.id).second) fail(node, k, std::string(def.name) + " is given twice");
      if (!initial) fail(node, k, std::string(def.name) + " is not part of " + operation);
      if (def.id == field::kOperationCode) fail(node, k, "OperationCode is fixed by the operation");
      const bool card = def.id == field::kPAN || def.id == field::kCardExpiryDate;
      if (std::string_view(initial) == " " && !card)
        fail(node, k, std::string(def.name) + " is not sent for " + operation + ": only its answer is shown");
      Text text = value(node, k);
      // Only literal integer values are checked now; one made of variables is checked when
      // request() sends it.
      if (IsIntegerField(def.id) && text.literal() && IsValue(text.joined())) {
        // A TOML integer beyond 32 bits changes when cast, so its text no longer matches:
        // 3000000000 fails here.
        if (node.is_integer() && std::to_string(static_cast<std::int32_t>(*node.value<std::int64_t>())) != text.joined())
          fail(node, k, std::string(def.name) + " must fit in a signed 32-bit integer");
        try {
          vcl::StrToInt(text.joined());
        } catch (const vcl::EConvertError& e) {
          fail(node, k, e.what());
        }
      }
      // Replaces the template's entry in place, so the fields keep template order.
      for (auto& [id, current] : step.fields)
        if (id == def.id) current = std::move(text);
    }
    // Card number and expiry are typed in only in the entry modes without a card reader.
    for (const auto& [key, node] : table) {
      const FieldDef& def = field(node, at, key.str());
      if ((def.id != field::kPAN && def.id != field::kCardExpiryDate) || std::string_view(TemplateValue(step.row, def.id)) != " ")
        continue;
      const auto mode = std::find_if(step.fields.begin(), step.fields.end(),
                                     [](const auto& f) { return f.first == field::kCardEntryMode; });
      // A CardEntryMode made of variables never counts as 0, 1 or 6 here.
      const bool literal = mode != step.fields.end() && mode->second.literal();
      const std::string modeText = literal ? mode->second.joined() : "";
      if (modeText != "0" && modeText != "1" && modeText != "6")
        fail(node, at + "." + std::string(key.str()),
             std::string(def.name) + " is typed in only with CardEntryMode 0, 1 or 6 written out (here " +
                 (literal ? inQuotes(modeText) : std::string("a variable")) + ")");
    }
  }

  // The key "result" expects the result text; other keys name a field. A table must be exactly {
  // regex = "..." }, and it is compiled now, so a bad pattern stops the load.
  static void readExpect(const toml::table& table, const std::string& at, Step& step) {
    for (const auto& [key, node] : table) {
      const std::string k = at + "." + std::string(key.str());
      Expectation e;
      if (key == "result") {
        e.label = "result";
      } else {
        const FieldDef& def = field(node, k, key.str());
        e.field = def.id;
        e.label = std::string(PropertyName(def));
      }
      if (const toml::table* pattern = node.as_table()) {
        const toml::node* regex = pattern->get("regex");
        if (pattern->size() != 1 || !regex || !regex->is_string())
          fail(node, k, "must be a text, a whole number or { regex = \"...\" }");
        e.pattern = *regex->value<std::string>();
        std::string error;
        e.regex = Pattern::Compile(e.pattern, error);
        if (!e.regex) fail(*regex, k, "bad regular expression " + inQuotes(e.pattern) + ": " + error);
      } else {
        e.exact = value(node, k);
      }
      step.expect.push_back(std::move(e));
    }
  }

  // The key is the variable's name and the value the field to save, or "result". The runner's own
  // variables cannot be saved over.
  static void readSave(const toml::table& table, const std::string& at, Step& step) {
    for (const auto& [key, node] : table) {
      const std::string k = at + "." + std::string(key.str());
      Save save;
      save.variable = std::string(key.str());
      if (!isName(save.variable)) fail(node, k, "a variable's name is Latin letters, digits and \"_\"");
      if (save.variable == kTillVariable || save.variable == kIterationVariable)
        fail(node, k, "${" + save.variable + "} is set by the runner");
      const std::string name = text(node, k);
      if (name == "result") {
        save.label = name;
      } else {
        const FieldDef& def = field(node, k, name);
        save.field = def.id;
        save.label = std::string(PropertyName(def));
      }
      step.save.push_back(std::move(save));
    }
  }

  // Every variable a step uses must be saved by an earlier step.
  void checkVariables(const Suite& suite) {
    std::set<std::string> saved = {std::string(kTillVariable), std::string(kIterationVariable)};
    for (std::size_t i = 0; i < suite.steps.size(); ++i) {
      const Step& step = suite.steps[i];
      auto check = [&](const Text& text, const std::string& what) {
        for (const Text::Piece& p : text.pieces)
          if (p.variable && !saved.count(p.text))
            throw Fault{text.line, "step[" + std::to_string(i + 1) + "]." + what,
                        "${" + p.text + "} is used before a step saves it"};
      };
      for (const auto& [id, text] : step.fields) check(text, "fields." + std::string(PropertyName(*FieldById(id))));
      for (const Expectation& e : step.expect) check(e.exact, "expect." + e.label);
      for (const Save& s : step.save) saved.insert(s.variable);
    }
  }
};

}  // namespace

// Any Fault or parse error leaves suite empty and error set; otherwise error stays empty.
SuiteResult ParseSuite(std::string_view toml, const std::string& source) {
  SuiteResult result;
  try {
    const toml::table root = toml::parse(toml, source);
    result.suite = Reader().read(root, source);
  } catch (const toml::parse_error& e) {
    result.error = source + ":" + std::to_string(e.source().begin.line) + ": " + std::string(e.description());
  } catch (const Fault& f) {
    result.error = source + ":" + std::to_string(f.line) + ": " + f.key + ": " + f.message;
  }
  return result;
}

// A read failure gives the file error's own text, without a line number.
SuiteResult LoadSuite(const std::filesystem::path& file) {
  std::string text;
  try {
    text = host::readFile(file);
  } catch (const host::FileError& e) {
    SuiteResult result;
    result.error = e.what();
    return result;
  }
  return ParseSuite(text, file.string());
}

}  // namespace cashdrill
