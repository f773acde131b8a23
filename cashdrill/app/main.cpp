#include <cstdio>
#include <string_view>

#include "app/App.h"
#include "run/RunCommand.h"

// The window, or with the word "run" a suite without one.
int main(int argc, char** argv) {
  const std::string_view first = argc > 1 ? argv[1] : "";
  if (first == "run") return cashdrill::RunCommand(argc - 1, argv + 1);
  if (first == "--help" || first == "-h") {
    std::fputs(cashdrill::kProgramHelp, stdout);
    return 0;
  }
  return cashdrill::runCashdrill(argc, argv);
}
