/*
 * Picks the program folder from the setting, then the installed "bin" layout, then the
 * executable's own folder, and creates the first two.
 */
#include "settings/ProgramFolder.h"

#include <cstdlib>
#include <string>
#include <system_error>

#include "host/paths.h"

namespace velcor {
namespace fs = std::filesystem;

fs::path chooseProgramFolder(const fs::path& executableFolder, const char* setting) {
  fs::path folder;
  if (setting && *setting)
    folder = host::mapPath(setting);
  else if (executableFolder.filename() == "bin")
    folder = host::mapPath("C:\\Tormela");
  else
    return executableFolder;
  std::error_code ec;
  fs::create_directories(folder, ec);
  fs::path absolute = fs::absolute(folder, ec);
  // Creation errors are ignored, since fs::absolute resets ec; only a failed absolute conversion
  // returns the mapped path as it is.
  return ec ? folder : absolute;
}

void useProgramFolder() {
  host::setProgramFolder(chooseProgramFolder(host::programFolder(), std::getenv("VELCOR_PROGRAM_FOLDER")));
}

}  // namespace velcor
