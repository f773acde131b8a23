#pragma once
// A scenario suite: the operations a till runs in turn, each with its request fields over
// the operation's template, what its answer must say, and what it keeps for later steps.
// Read from a UTF-8 TOML file; docs/cashdrill-scenarios.md describes the keys.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "run/Pattern.h"

namespace cashdrill {

// A value that may name variables: "${auth}" stands for the variable's value, "$$" for "$".
struct Text {
  struct Piece {
    std::string text;  // literal text, or the name of a variable
    bool variable = false;
  };
  std::vector<Piece> pieces;
  int line = 0;  // where the suite writes it; 0 for a template's value

  bool literal() const;
  std::string joined() const;  // the literal text; only meaningful when literal()
};

// Field ID of the pseudo field "result", the result text as the window shows it.
inline constexpr int kResultField = -1;

struct Expectation {
  int field = kResultField;  // a field ID, or kResultField
  std::string label;         // "result" or the field's property name
  Text exact;                // when `pattern` is empty
  std::string pattern;       // a regular expression the whole value must match
  std::optional<Pattern> regex;
};

struct Save {
  std::string variable;
  int field = kResultField;
  std::string label;
};

struct Step {
  int line = 0;      // of its [[step]] header
  std::string name;  // for reports: the given name, or the operation's
  int row = 0;       // catalogue row 1..14
  // The request column: every field of the operation's template in ascending ID, with the
  // template's value or the suite's. Markers and empty texts are not sent.
  std::vector<std::pair<int, Text>> fields;
  std::vector<Expectation> expect;
  std::vector<Save> save;
  int repeat = 1;
  int timeLimit = 90;  // seconds
};

struct Suite {
  std::string name;  // for reports: the given name, or the file's name without extension
  std::string address = "127.0.0.1";
  std::string port = "2000";
  int tills = 1;
  std::vector<Step> steps;
};

// Variables every till has without saving them.
inline constexpr std::string_view kTillVariable = "till";            // 1..tills
inline constexpr std::string_view kIterationVariable = "iteration";  // 1..repeat of the step

struct SuiteResult {
  std::optional<Suite> suite;
  std::string error;  // "FILE:LINE: KEY: what is wrong" when there is no suite
};

// `source` names the file in errors and gives the suite's default name.
SuiteResult ParseSuite(std::string_view toml, const std::string& source);
SuiteResult LoadSuite(const std::filesystem::path& file);

}  // namespace cashdrill
