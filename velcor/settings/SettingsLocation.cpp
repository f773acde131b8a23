/*
 * Picks Tor-Mela.ini in the working folder when that file exists, else the program folder's copy
 * when that folder is not the executable's, else the working folder's path for a first save.
 */
#include "settings/SettingsLocation.h"

#include <string>
#include <system_error>

#include "settings/SettingsKeys.h"

namespace velcor {
namespace fs = std::filesystem;

fs::path programFolderSettingsFile(const fs::path& programFolder) {
  return programFolder / std::string(kSettingsFileName);
}

fs::path defaultSettingsFile(const fs::path& workingFolder, const fs::path& programFolder,
                             const fs::path& executableFolder) {
  const fs::path here = workingFolder / std::string(kSettingsFileName);
  std::error_code ec;
  if (fs::exists(here, ec)) return here;
  // A failed comparison sets ec and keeps the working folder.
  if (!fs::equivalent(programFolder, executableFolder, ec) && !ec) return programFolderSettingsFile(programFolder);
  return here;
}

}  // namespace velcor
