#pragma once
// Runs a suite: every till on a thread of its own with its own payment component objects
// (its own apartment, channel and connection, and terminal number), each running all steps
// in turn, every step `repeat` times, through the same component calls as the window.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "run/Suite.h"

namespace cashdrill {

// One exchange of a till, or one that bad input kept from being made.
struct Exchanged {
  int till = 1;       // 1..tills
  int step = 0;       // index into Suite::steps
  int iteration = 1;  // 1..repeat
  std::vector<std::pair<int, std::string>> request;   // field ID and value, as sent
  std::vector<std::pair<int, std::string>> response;  // field ID and value, as the window shows it
  std::int32_t status = 0;
  std::string result;  // the window's result text: "Одобрено", "Нет соединения", "Отсутствует", ...
  // The window's error box text (the component's error, then the result in parentheses),
  // or, when `ran` is false, why the step could not be sent.
  std::string error;
  bool ran = false;
  std::vector<std::string> differences;  // "Status: expected \"1\", got \"16\""
  std::chrono::nanoseconds latency{};   // of the exchange call

  bool passed() const { return ran && differences.empty(); }
  // The response value of a field as the window shows it, or the result text for kResultField.
  std::string value(int field) const;
};

// One step on one till: its exchanges summed up.
struct CaseTotals {
  int exchanges = 0;
  int passed = 0;
  int failed = 0;  // an expectation did not hold
  int errors = 0;  // the step could not be sent
  std::chrono::nanoseconds time{};
  std::vector<double> latenciesMs;
  std::vector<std::string> messages;  // the first failures and errors, "exchange N: ..."
  std::vector<std::pair<std::string, int>> results;  // result text and how often, in order of first sight

  void countResult(const std::string& result, int times = 1);
};

struct RunReport {
  std::vector<std::vector<CaseTotals>> cases;  // [step][till - 1]
  std::chrono::nanoseconds elapsed{};
  int exchanges = 0;
  int passed = 0;
  bool allPassed() const { return passed == exchanges; }
};

struct Progress {
  int done = 0;
  int total = 0;
  int passed = 0;
  int failed = 0;
  std::chrono::nanoseconds elapsed{};
};

struct RunHooks {
  // Each exchange as it ends; calls never overlap.
  std::function<void(const Exchanged&)> exchanged;
  // Read every response field, for `exchanged` to see; otherwise only the fields that the
  // step's expectations and saves name (TextResponse and Status always), which spares the
  // component calls for the rest.
  bool everyField = false;
  // On the calling thread about every `tickEvery` while tills run.
  std::function<void(const Progress&)> tick;
  std::chrono::milliseconds tickEvery{250};
};

// Runs the suite and returns once every till has finished. The payment component must be
// registered; the calling thread need not be in any apartment.
RunReport RunSuite(const Suite& suite, const RunHooks& hooks = {});

// The terminal number (CRMID) a till sends: the suite's number raised by till - 1, its width
// kept ("00000001" for till 3 is "00000003"). Throws std::invalid_argument when there is
// more than one till and the number is not made of digits, or has too few of them for the
// till ("98" for till 3).
std::string TerminalOfTill(const std::string& crmid, int till);

// Why the last till of the suite cannot send a CRMID that a step writes out: "LINE: KEY:
// what is wrong", or none. A CRMID made of variables is judged when it is sent.
std::optional<std::string> TerminalsProblem(const Suite& suite);

}  // namespace cashdrill
