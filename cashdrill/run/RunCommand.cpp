/*
 * Implements the `run` subcommand without a window. It parses the options with CLI11 and loads the
 * suite, letting `--address`, `--port` and `--tills` override it. Before any till starts it checks
 * the terminal numbers, the payment component and both report files. It then prints a header, runs
 * the suite with hooks that stream CSV rows and, when stderr is a terminal, redraw a progress
 * line, and prints the result table. Last it writes and commits the reports. A problem before or
 * after the run ends with status 2 through cannotRun; a finished run returns 0 or 1.
 */
#include "run/RunCommand.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "core/Exchange.h"
#include "core/Registration.h"
#include "host/files.h"
#include "run/ReportFile.h"
#include "run/Reports.h"
#include "run/Runner.h"
#include "run/Suite.h"

namespace cashdrill {

const char* const kProgramHelp =
    "Cashdrill, the cash-register emulator.\n"
    "\n"
    "  cashdrill                 the window: pick an operation, edit its fields, run it\n"
    "  cashdrill run SUITE.toml  run a suite of operations without a window\n"
    "                            (cashdrill run --help for its options)\n"
    "\n"
    "Both reach the payment service through the Kestlink component registered in the\n"
    "machine prefix ($KERROW_PREFIX). See man cashdrill.\n";

namespace {

// Exit statuses besides 0: an expectation that did not hold, and a suite that could not run at
// all.
constexpr int kExitFailed = 1;
constexpr int kExitCannotRun = 2;

// Prints the reason after the program's name and yields status 2, so each early exit is a single
// `return cannotRun(...)`.
int cannotRun(const std::string& why) {
  std::fprintf(stderr, "cashdrill: %s\n", why.c_str());
  return kExitCannotRun;
}

// The component the window would use, created once here so that a missing or broken one
// stops the run before any till starts.
std::optional<std::string> componentProblem() {
  // A non-empty error string is how the registration reports failure; an empty one means the
  // component is, or now is, registered.
  if (const std::string error = registerComponentIfMissing(installedComponent()); !error.empty())
    return "cannot register the payment component: " + error;
  // Creating the objects needs an apartment on this thread; it is released again before returning,
  // and each till initializes its own.
  host::com::initialize(host::com::COINIT_APARTMENTTHREADED);
  std::optional<std::string> problem;
  try {
    // The objects are made only to prove that they can be made and are dropped at once; any
    // std::exception becomes the problem text.
    CreateRecord();
    CreateChannel();
  } catch (const std::exception& e) {
    problem = std::string("the payment component cannot be used: ") + e.what();
  }
  host::com::uninitialize();
  return problem;
}

}  // namespace

int RunCommand(int argc, char** argv) {
  CLI::App app("Runs a suite of Cashdrill operations against the payment service, without a window.\n"
               "Exit status: 0 every expectation held, 1 one did not, 2 the suite could not run.",
               "cashdrill run");
  std::string suiteFile, junit, csv, address;
  int port = 0, tills = 0;
  app.add_option("SUITE", suiteFile, "The suite, a UTF-8 TOML file")->required();
  app.add_option("--junit", junit, "Write a JUnit XML report here: one test case per step and till")->type_name("FILE");
  app.add_option("--csv", csv, "Write one CSV row per exchange here")->type_name("FILE");
  app.add_option("--address", address, "The payment service's address, instead of the suite's")->type_name("ADDR");
  app.add_option("--port", port, "The payment service's port, instead of the suite's")
      ->type_name("N")
      ->check(CLI::Range(1, 65535));
  app.add_option("--tills", tills, "How many tills, instead of the suite's")->type_name("N")->check(CLI::Range(1, 1000));
  try {
    // On `--help` CLI11's exit prints the help and gives 0; on a bad option it prints the error,
    // and any non-zero status is turned into 2.
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int status = app.exit(e);
    return status == 0 ? 0 : kExitCannotRun;
  }

  SuiteResult loaded = LoadSuite(suiteFile);
  if (!loaded.suite) return cannotRun(loaded.error);
  Suite& suite = *loaded.suite;
  // An empty address or a zero port or till count means the option was not given, since the range
  // checks refuse 0 for the numbers.
  if (!address.empty()) suite.address = address;
  if (port) suite.port = std::to_string(port);
  if (tills) suite.tills = tills;
  // The problem text starts with the suite's line, so prefixing the file name gives "FILE:LINE:
  // KEY: what is wrong".
  if (const std::optional<std::string> problem = TerminalsProblem(suite)) return cannotRun(suiteFile + ":" + *problem);
  if (const std::optional<std::string> problem = componentProblem()) return cannotRun(*problem);
  // Opened before the run, so that a report that cannot be saved stops it at once.
  std::unique_ptr<ReportFile> junitFile, csvFile;
  try {
    if (!junit.empty()) junitFile = std::make_unique<ReportFile>(junit);
    if (!csv.empty()) csvFile = std::make_unique<ReportFile>(csv);
  } catch (const host::FileError& e) {
    return cannotRun(std::string("the report cannot be saved: ") + e.what());
  }

  std::printf("Suite %s: %zu %s on %d %s against %s:%s\n", suiteFile.c_str(), suite.steps.size(),
              suite.steps.size() == 1 ? "step" : "steps", suite.tills, suite.tills == 1 ? "till" : "tills",
              suite.address.c_str(), suite.port.c_str());
  // Flushed so the header is out before progress lines start going to stderr from the run.
  std::fflush(stdout);

  RunHooks hooks;
  if (csvFile) {
    csvFile->write(CsvHeader());
    // Rows are written while the run goes on; the runner never overlaps these calls, so the file
    // needs no lock here. everyField makes every row carry every response field.
    hooks.exchanged = [&](const Exchanged& e) { csvFile->write(CsvRow(suite, e)); };
    hooks.everyField = true;
  }
  // Only a terminal gets the live line, so redirected stderr does not fill with partial lines.
  const bool live = ::isatty(STDERR_FILENO) == 1;
  // "\r" returns to the start of the line and "\x1b[K" erases what is left of it, so each tick
  // overwrites the one before.
  if (live) hooks.tick = [](const Progress& p) { std::fprintf(stderr, "\r%s\x1b[K", ProgressLine(p).c_str()); };
  const RunReport report = RunSuite(suite, hooks);
  // Erases the last progress line before the table goes to stdout.
  if (live) std::fputs("\r\x1b[K", stderr);
  std::fputs(ResultTable(suite, report).c_str(), stdout);
  std::fflush(stdout);

  try {
    if (junitFile) {
      junitFile->write(JunitXml(suite, report));
      junitFile->commit();
    }
    // The CSV rows were all written during the run, so only the commit is left.
    if (csvFile) csvFile->commit();
  } catch (const host::FileError& e) {
    return cannotRun(std::string("the report cannot be saved: ") + e.what());
  }
  // Status 1 whenever any exchange failed or could not be sent, since passed then falls short of
  // exchanges.
  return report.allPassed() ? 0 : kExitFailed;
}

}  // namespace cashdrill
