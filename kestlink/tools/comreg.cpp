// comreg: registers or removes the classes of component libraries in the prefix registry,
// by calling each library's own DllRegisterServer or DllUnregisterServer.
#include <dlfcn.h>

#include <CLI/CLI.hpp>
#include <filesystem>
#include <iostream>

#include "host/com.h"

namespace {

int registerLibrary(const std::string& library, bool unregister) {
  using namespace host::com;
  const char* symbol = unregister ? kUnregisterServerSymbol : kRegisterServerSymbol;
  std::error_code ec;
  const auto path = std::filesystem::absolute(library, ec);
  if (ec || !std::filesystem::is_regular_file(path, ec)) {
    std::cerr << "comreg: " << library << ": no such file\n";
    return 1;
  }
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::cerr << "comreg: " << library << ": " << ::dlerror() << '\n';
    return 1;
  }
  auto entry = reinterpret_cast<DllRegisterServerFn>(::dlsym(handle, symbol));
  if (!entry) {
    std::cerr << "comreg: " << library << ": no entry point " << symbol << '\n';
    return 1;
  }
  try {
    check(entry());
  } catch (const ComError& e) {
    std::cerr << "comreg: " << symbol << " in " << path.string() << " failed: " << e.what() << '\n';
    return 1;
  }
  std::cout << symbol << " in " << path.string() << " succeeded.\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Registers the classes of component libraries in the registry of the machine prefix ($KERROW_PREFIX)."};
  bool unregister = false;
  std::vector<std::string> libraries;
  app.add_flag("-u,--unregister", unregister, "remove the classes instead");
  app.add_option("library", libraries, "shared library of the component")->required();
  CLI11_PARSE(app, argc, argv);
  int rc = 0;
  for (const auto& library : libraries) rc |= registerLibrary(library, unregister);
  return rc;
}
