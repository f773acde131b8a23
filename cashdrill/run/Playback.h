#pragma once
// What one till knows while it plays a suite: its variables, the request column of a step
// with them put in, the verdict on each expectation of an answer, and what the answer
// leaves for later steps. The runner's tills and the window's step-through share it, so
// both send the same values and judge an answer alike.
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "run/Suite.h"

namespace cashdrill {

// One expectation of a step against an answer.
struct Verdict {
  const Expectation* expectation = nullptr;
  bool passed = false;
  std::string difference;  // when failed: "Status: expected \"1\", got \"16\""
};

class Playback {
 public:
  explicit Playback(int till = 1);

  void SetIteration(int iteration);

  // The text with its variables' values; throws std::invalid_argument naming a variable
  // without one and why it has none.
  std::string Substitute(const Text& text) const;

  // The step's request column for this till: every field of its template in ascending ID,
  // variables put in and the till's terminal number, markers (" ", "X") and empty texts
  // kept as they are. Throws std::invalid_argument as Substitute and TerminalOfTill do.
  std::vector<std::pair<int, std::string>> Column(const Step& step) const;

  // `value` gives the answer's value of a field ID (or kResultField) as the window shows it.
  using Answer = std::function<std::string(int field)>;
  std::vector<Verdict> Judge(const Step& step, const Answer& value) const;

  // Saves what step number `index` (from 0) keeps; an empty value unsets the variable, and
  // later uses say why.
  void Keep(const Step& step, int index, const Answer& value);

 private:
  int till_;
  std::map<std::string, std::string> variables_;
  std::map<std::string, std::string> unset_;  // why a saved variable has no value
};

}  // namespace cashdrill
