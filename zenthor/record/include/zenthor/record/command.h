#pragma once
// The record and replay commands of the zenthor program (docs/zenthor-record.md):
//   zenthor proxy --to HOST:PORT --cassette FILE [--address A] [--port P]
//   zenthor cassette show FILE [--bytes]
//   zenthor cassette diff A B
//   zenthor --replay FILE [--address A] [--port P] [--replay-speed X] [--replay-ignore FIELD]...
// Each returns the program's exit status: 0 done, 1 a file or address that cannot be used
// (for diff: the recordings differ), 2 a fault on the command line.
#include <ostream>

namespace zenthor::record {

// argv[0] is "proxy" or "cassette".
int runCommand(int argc, char** argv, std::ostream& out, std::ostream& err);
// True when the options ask for a replay (--replay).
bool wantsReplay(int argc, char** argv);
int runReplay(int argc, char** argv, std::ostream& out, std::ostream& err);

}  // namespace zenthor::record
