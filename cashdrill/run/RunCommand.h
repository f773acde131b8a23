#pragma once
// The command line of the program: `cashdrill run SUITE.toml [options]` runs a suite
// without a window; `cashdrill --help` tells both ways of starting it.

namespace cashdrill {

// The help of the whole program, for `cashdrill --help`.
extern const char* const kProgramHelp;

// `argv[0]` is the word "run". Runs the suite, prints the table, writes the reports; the
// exit status: 0 when every expectation held, 1 when one did not, 2 when the suite could
// not run (bad options, a bad suite, no payment component, a report that cannot be saved).
// Creates no QApplication: nothing of Qt's widgets or display is used.
int RunCommand(int argc, char** argv);

}  // namespace cashdrill
