/*
 * Locates the component shipped with the program and registers it only when a payment class lacks
 * a registration whose library file still exists.
 */
#include "core/Registration.h"

#include "host/com.h"
#include "host/paths.h"
#include "kestlink/Kestlink_TLB.h"

namespace cashdrill {
namespace fs = std::filesystem;

fs::path installedComponent() { return host::programFolder() / CASHDRILL_COMPONENT_FROM_BIN / "libkestlink.so"; }

std::string registerComponentIfMissing(const fs::path& library) {
  std::error_code ec;
  // A missing library file is no failure: nothing is registered and "" comes back.
  if (!fs::is_regular_file(library, ec)) return {};
  bool usable = true;
  for (const auto& clsid : {Kestlink_TLB::CLSID_TransData, Kestlink_TLB::CLSID_TransChannel}) {
    const fs::path registered = host::com::registeredLibrary(clsid);
    usable = usable && !registered.empty() && fs::is_regular_file(registered, ec);
  }
  return usable ? std::string() : host::com::registerLibrary(library);
}

}  // namespace cashdrill
