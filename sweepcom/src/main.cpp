// sweepcom: probes the machine's serial ports for the devices of ./devs.xml and prints
// what it found as an XML document.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>

#include "sweepcom/scanner.h"

namespace {

constexpr const char* kUsage =
    "Usage: sweepcom\n"
    "Probes every serial port of the machine prefix ($KERROW_PREFIX, default\n"
    "~/.local/share/kerrow) for the devices described in ./devs.xml and prints what it\n"
    "found as an XML document. Exit code 0 when the document was written.\n";

}  // namespace

int main(int argc, char** argv) {
  // Other arguments are ignored, as callers have always passed what they liked.
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // A reader that went away must surface as a failed write, not kill us silently.
  std::signal(SIGPIPE, SIG_IGN);
  std::string output;
  try {
    output = sweepcom::run();
  } catch (const std::exception&) {
    return 1;
  }
  // The exit code stays 0 as long as what we found reached its reader.
  if (std::fwrite(output.data(), 1, output.size(), stdout) != output.size() ||
      std::fflush(stdout) != 0)
    return 1;
  return 0;
}
