#pragma once
// The payment component installed with the program, registered in the machine prefix on
// first use so that an installed Cashdrill runs payments without set-up.
#include <filesystem>
#include <string>

namespace cashdrill {

// Where an installed tree keeps the component: relative to the program's folder, as the
// build's install layout puts it.
std::filesystem::path installedComponent();

// Registers `library` when it exists and either payment class is unregistered or
// registered to a library that is gone; a working registration, also of another library,
// is left as it is. Returns "" or why the registration failed.
std::string registerComponentIfMissing(const std::filesystem::path& library);

}  // namespace cashdrill
