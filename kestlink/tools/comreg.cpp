// comreg: registers or removes the classes of component libraries in the prefix registry,
// by calling each library's own DllRegisterServer or DllUnregisterServer.
#include <CLI/CLI.hpp>
#include <filesystem>
#include <iostream>

#include "host/com.h"

int main(int argc, char** argv) {
  CLI::App app{"Registers the classes of component libraries in the registry of the machine prefix ($KERROW_PREFIX)."};
  bool unregister = false;
  std::vector<std::string> libraries;
  app.add_flag("-u,--unregister", unregister, "remove the classes instead");
  app.add_option("library", libraries, "shared library of the component")->required();
  CLI11_PARSE(app, argc, argv);
  int rc = 0;
  for (const auto& library : libraries) {
    if (const std::string error = host::com::registerLibrary(library, unregister); !error.empty()) {
      std::cerr << "comreg: " << error << '\n';
      rc = 1;
      continue;
    }
    using namespace host::com;
    std::error_code ec;
    std::cout << (unregister ? kUnregisterServerSymbol : kRegisterServerSymbol) << " in "
              << std::filesystem::absolute(library, ec).string() << " succeeded.\n";
  }
  return rc;
}
