#pragma once
// A session in the window written down as a suite that `cashdrill run` accepts as it
// stands: each run of an operation a step with the fields the tester changed from the
// template, what its answer must say again, and, where a request value is a value an
// earlier answer gave (the authorisation code typed into a cancel), a variable that the
// earlier step saves. docs/cashdrill-scenarios.md shows what it writes.
#include <map>
#include <set>
#include <string>
#include <vector>

namespace cashdrill {

// One run as the window made it.
struct RecordedRun {
  int row = 0;                        // catalogue row 1..14
  std::map<int, std::string> request;  // the request column by field ID, markers included
  std::map<int, std::string> response;  // the values the response column shows
  std::string result;                 // the window's result text
  int timeLimit = 90;
};

class Recorder {
 public:
  // A run of "Выполнить", or of a loop: `loop` names the loop (any number the caller
  // picks per start of a loop, 0 for none), and runs of the same loop make one step.
  void Add(RecordedRun run, int loop = 0);
  bool Empty() const { return steps_.empty(); }
  std::size_t Steps() const { return steps_.size(); }
  void Clear() { steps_.clear(); }

  // The suite's TOML text, for the service at `address` and `port`.
  std::string Suite(const std::string& address, const std::string& port) const;

 private:
  struct RecordedStep {
    RecordedRun run;  // the first run; a loop's later runs only count
    int loop = 0;
    int repeat = 1;
    std::set<int> unstable;  // exact answers (field IDs, kResultField) a later run of the loop changed
  };
  std::vector<RecordedStep> steps_;
};

}  // namespace cashdrill
