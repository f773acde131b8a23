// Feeds arbitrary bytes to the suite reader: every input gives either a suite or an error that
// names the file and a line, and a suite holds only what a run can send: catalogue operations
// with their whole templates, limits in range, variables that earlier steps save.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "core/FieldTable.h"
#include "run/Suite.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const cashdrill::SuiteResult r =
      cashdrill::ParseSuite(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.toml");
  if (r.suite.has_value() == !r.error.empty()) std::abort();
  if (!r.suite) {
    if (!r.error.starts_with("fuzz.toml:")) std::abort();
    return 0;
  }
  const cashdrill::Suite& suite = *r.suite;
  if (suite.steps.empty() || suite.tills < 1 || suite.tills > 1000) std::abort();
  std::set<std::string> saved = {"till", "iteration"};
  for (const cashdrill::Step& step : suite.steps) {
    if (step.row < 1 || step.row > cashdrill::kOperationCount || step.repeat < 1 || step.timeLimit < 5 ||
        step.timeLimit > 900)
      std::abort();
    for (const auto& [id, text] : step.fields) {
      if (!cashdrill::TemplateValue(step.row, id)) std::abort();
      for (const cashdrill::Text::Piece& p : text.pieces)
        if (p.variable && !saved.count(p.text)) std::abort();
    }
    for (const cashdrill::Save& s : step.save) saved.insert(s.variable);
  }
  return 0;
}
