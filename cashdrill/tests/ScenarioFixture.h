#pragma once
// Suites run in-process against the real payment component, registered in a machine
// prefix of the test's own, and a payment service on a loopback port.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "TempDir.h"
#include "run/Runner.h"
#include "run/Suite.h"

namespace cashdrill {

class ScenarioTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(std::system(COMREG " " KESTLINK_LIBRARY " >/dev/null"), 0); }

  // The suite of `body` with the service's port in front.
  static Suite suiteOf(const std::string& port, const std::string& body) {
    const SuiteResult r = ParseSuite("port = " + port + "\n" + body, "t.toml");
    if (!r.suite) ADD_FAILURE() << r.error;
    return r.suite.value_or(Suite{});
  }

  // Runs a suite; every exchange in the order they ended.
  std::vector<Exchanged> run(const Suite& suite) {
    std::vector<Exchanged> exchanges;
    RunHooks hooks;
    hooks.exchanged = [&](const Exchanged& e) { exchanges.push_back(e); };
    hooks.everyField = everyField;
    report = RunSuite(suite, hooks);
    return exchanges;
  }

  static std::string requestValue(const Exchanged& e, int id) {
    for (const auto& [field, value] : e.request)
      if (field == id) return value;
    return "(not sent)";
  }

  host::testing::ScopedPrefix prefix;
  RunReport report;
  bool everyField = true;
};

}  // namespace cashdrill
